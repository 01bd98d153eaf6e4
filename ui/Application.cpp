#include "ui/Application.h"

#include "trainer/Texts.h"

#include <QFont>
#include <QIcon>
#include <QKeyEvent>
#include <QImage>
#include <QLibraryInfo>
#include <QLocale>
#include <QMessageBox>
#include <QPixmap>
#include <QResource>
#include <QTranslator>

#include <exception>

namespace {

void report(const QString& message)
{
    QMessageBox::critical(QApplication::activeWindow(), QApplication::applicationDisplayName(), message);
}

} // namespace

Application::Application(int& argc, char** argv)
    : QApplication(argc, argv)
{
    setApplicationName(QStringLiteral("password-typing-trainer"));
    setApplicationDisplayName(trainer::texts::title());
    // Matches the window with its launcher entry.
    setDesktopFileName(QStringLiteral(APP_ID));
    // The window's font from the start: widgets made before the form sets
    // it would otherwise open the default font as well.
    setFont(QFont(QStringLiteral("Liberation Sans"), 8));
    installQtTranslations(*this, QLocale());
}

bool Application::notify(QObject* receiver, QEvent* event)
{
    // A masked key back from the accessibility bridge: the real key in its
    // place, the key time stamper taking it for the bridge's copy of it, or
    // (at a widget) for its original going on.
    if (const auto real = m_maskedKeys.real(receiver, event)) {
        if (!receiver->isWindowType())
            m_keyTimeStamper.wentOn(real.get());
        const bool handled = notify(receiver, real.get());
        event->setAccepted(real->isAccepted());
        return handled;
    }
    // Composed before its time is stamped: the key that completes a
    // composition is known by its composed text from here on.
    const bool composing = m_composer.feed(receiver, event);
    if (m_keyTimeStamper.observe(receiver, event))
        return true;
    if (composing) {
        // A key of a composition in progress goes no further, as Qt's
        // compose context keeps it from the window.
        const auto* key = static_cast<const QKeyEvent*>(event);
        m_composer.swallowed(key);
        m_keyTimeStamper.wentOn(key);
        event->accept();
        return true;
    }
    // A screen reader's command that was told as it is: whether the reader
    // took it or not, the masked field must not type what it gave away.
    if (m_maskedKeys.keptFromField(receiver, event)) {
        event->accept();
        return true;
    }
    if (const auto real = m_maskedKeys.makeStandIn(receiver, event)) {
        const bool handled = deliver(receiver, event);
        accessibility::MaskedKeys::restore(event, *real);
        return handled;
    }
    return deliver(receiver, event);
}

bool Application::deliver(QObject* receiver, QEvent* event)
{
    // Report and carry on, with whatever state the handler had reached.
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& error) {
        report(QString::fromUtf8(error.what()));
    } catch (...) {
        report(trainer::texts::unknownError());
    }
    return false;
}

bool installQtTranslations(QCoreApplication& app, const QLocale& locale)
{
    auto* translator = new QTranslator(&app);
    if (!translator->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete translator;
        return false;
    }
    return QCoreApplication::installTranslator(translator);
}

QIcon applicationIcon()
{
    // Raw pixels rather than PNG: decoding any image format first loads every
    // image format plugin, which would cost the start-up time and memory.
    QIcon icon;
    for (int size : {APP_ICON_SIZES}) {
        const QResource resource(QStringLiteral(":/icons/%1.rgba").arg(size));
        const QByteArray pixels = resource.uncompressedData();
        const int stride = size * 4;
        Q_ASSERT(pixels.size() == qsizetype(stride) * size);
        const QImage view(reinterpret_cast<const uchar*>(pixels.constData()), size, size, stride,
                          QImage::Format_RGBA8888);
        icon.addPixmap(QPixmap::fromImage(view.convertToFormat(QImage::Format_ARGB32_Premultiplied)));
    }
    return icon;
}

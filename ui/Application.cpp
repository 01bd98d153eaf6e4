#include "ui/Application.h"

#include "trainer/Texts.h"

#include <QFont>
#include <QIcon>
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
    setWindowIcon(applicationIcon());
    // The window's font from the start: widgets made before the form sets
    // it would otherwise open the default font as well.
    setFont(QFont(QStringLiteral("Liberation Sans"), 8));
    installQtTranslations(*this, QLocale());
}

bool Application::notify(QObject* receiver, QEvent* event)
{
    if (m_keyTimeStamper.observe(receiver, event))
        return true;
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

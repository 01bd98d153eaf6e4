// What a screen reader's key listeners are told of the keys typed into the
// fields, and what the fields then hold, whether the reader takes a key or
// not: a masked field's characters go out as stand-ins it can still take
// (its learn mode takes every key), and its commands go out as they are and
// never type into a masked field.

#include "WindowFixture.h"

#include "ui/Application.h"

#include <QCheckBox>
#include <QKeyEvent>
#include <QTest>
#include <QtTest/qtestspontaneevent.h>

#include <map>

namespace {

// A key of a US keyboard as X11 delivers it: its Qt code and modifiers,
// its keysym (the native virtual key) and its text.
struct Native
{
    int code;
    Qt::KeyboardModifiers modifiers;
    quint32 keysym;
    QString text;
};

// X's Mod2, where Num Lock is.
constexpr quint32 kNumLock = 0x10;

const std::map<QString, Native>& keys()
{
    static const std::map<QString, Native> known{
        {"q", {Qt::Key_Q, {}, 0x71, "q"}},
        {"KP_Add", {Qt::Key_Plus, Qt::KeypadModifier, 0xffab, "+"}},
        {"Insert", {Qt::Key_Insert, {}, 0xff63, ""}},
    };
    return known;
}

// A screen reader on Qt's bridge, which takes the keys at the window: it
// hears each key press as "text/keysym" and takes the presses it has a
// command for, or in learn mode every one. As Orca 43 does, it can neither
// take nor say a key whose keysym it cannot name (0), which goes on.
// Whatever it does not take goes on as a copy, posted as the bridge posts
// it.
class Reader : public QObject
{
public:
    QStringList heard;
    QStringList commands;
    bool learning = false;

    bool eventFilter(QObject* target, QEvent* event) override
    {
        if (!event->spontaneous() || !target->isWindowType()
            || (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease))
            return false;
        auto* key = static_cast<QKeyEvent*>(event);
        const auto told = key->text() + u'/' + QString::number(key->nativeVirtualKey(), 16);
        if (key->type() == QEvent::KeyPress)
            heard << told;
        if (key->nativeVirtualKey() && (learning || commands.contains(told)))
            return true;
        QCoreApplication::postEvent(target, new QKeyEvent(key->type(), key->key(), key->modifiers(),
                                                          key->nativeScanCode(), key->nativeVirtualKey(),
                                                          key->nativeModifiers(), key->text()));
        return true;
    }
};

} // namespace

class MaskedKeysTest : public QObject, public WindowFixture
{
    Q_OBJECT

    // Presses ("+Insert"), releases ("-Insert") or types the named keys at
    // the window as the window system delivers them; "KP_Add numlock"
    // while Num Lock is on.
    void type(const QStringList& steps)
    {
        ulong tick = 1000;
        for (const auto& step : steps) {
            const bool held = step.startsWith(u'+') || step.startsWith(u'-');
            const auto words = (held ? step.mid(1) : step).split(u' ');
            const auto& key = keys().at(words.front());
            const quint32 native = words.contains("numlock") ? kNumLock : 0;
            QList<QEvent::Type> types{QEvent::KeyPress, QEvent::KeyRelease};
            if (held)
                types = {step.startsWith(u'+') ? QEvent::KeyPress : QEvent::KeyRelease};
            for (const auto type : types) {
                // A text of its own, as the window system gives each key.
                const QString text(key.text.constData(), key.text.size());
                QKeyEvent event(type, key.code, key.modifiers, 0, key.keysym, native, text);
                event.setTimestamp(tick += 100);
                // As Qt's platform sends it: sendEvent() would make it no
                // window system's.
                QSpontaneKeyEvent::setSpontaneous(&event);
                qApp->notify(m_window->windowHandle(), &event);
            }
            QCoreApplication::sendPostedEvents();
        }
    }

private slots:
    void init() { openWindow(); }
    void cleanup() { closeWindow(); }

    void screenReaderKeysNeverTypeIntoAMaskedField_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<bool>("masked");
        QTest::addColumn<QStringList>("typed");
        QTest::addColumn<QStringList>("commands");
        QTest::addColumn<bool>("learning");
        QTest::addColumn<QStringList>("heard");
        QTest::addColumn<QString>("added");

        const QStringList sayAll{"+/ffab"};
        const QStringList none;
        for (const QString field : {"E1", "E2"}) {
            const auto row = [&field](const char* what) -> QTestData& {
                return QTest::newRow(qPrintable((field == "E1" ? "reference" : "training field") + QString(what)));
            };
            row(", masked: KP_Add, the reader's say all")
                << field << true << QStringList{"KP_Add"} << sayAll << false << sayAll << "";
            row(", masked: KP_Add, no command of the reader's")
                << field << true << QStringList{"KP_Add"} << none << false << sayAll << "";
            row(", masked: KP_Add with Num Lock on types its plus")
                << field << true << QStringList{"KP_Add numlock"} << sayAll << false << QStringList{"*/2a"} << "+";
            row(", shown: KP_Add, no command of the reader's")
                << field << false << QStringList{"KP_Add"} << none << false << sayAll << "+";
            row(", masked: a letter in learn mode")
                << field << true << QStringList{"q"} << none << true << QStringList{"*/2a"} << "";
            row(", masked: KP_Add in learn mode") << field << true << QStringList{"KP_Add"} << none << true << sayAll
                                                  << "";
            row(", masked: a letter") << field << true << QStringList{"q"} << none << false << QStringList{"*/2a"}
                                      << "q";
            row(", masked: Insert with a letter it has no command for")
                << field << true << QStringList{"+Insert", "q", "-Insert"} << QStringList{"/ff63"} << false
                << QStringList{"/ff63", "q/71"} << "";
        }
    }

    void screenReaderKeysNeverTypeIntoAMaskedField()
    {
        QFETCH(QString, field);
        QFETCH(bool, masked);
        QFETCH(QStringList, typed);
        QFETCH(QStringList, commands);
        QFETCH(bool, learning);
        QFETCH(QStringList, heard);
        QFETCH(QString, added);

        e1()->setText("qw");
        control<QCheckBox>("ChkBIsPassword")->setChecked(masked);
        auto* edit = control<QLineEdit>(qPrintable(field));
        edit->setFocus(Qt::OtherFocusReason);
        edit->deselect();
        edit->end(false);
        const auto before = edit->text();
        Reader reader;
        reader.commands = commands;
        reader.learning = learning;
        qApp->installEventFilter(&reader);
        type(typed);
        qApp->removeEventFilter(&reader);
        QCOMPARE(reader.heard, heard);
        QCOMPARE(edit->text(), before + added);
    }
};

int main(int argc, char* argv[])
{
    Application app(argc, argv);
    MaskedKeysTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_maskedkeys.moc"

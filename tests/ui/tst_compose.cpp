// Dead keys and Compose sequences in masked fields: composed in the program
// (MaskedComposer), as Qt's compose context composes them in shown ones,
// each composed character one key to the trainer, begun at the sequence's
// first key, and never told to a screen reader's key listeners.

#include "WindowFixture.h"

#include "trainer/TimeText.h"
#include "ui/Application.h"
#include "ui/MaskedComposer.h"

#include <QCheckBox>
#include <QKeyEvent>
#include <QTest>
#include <QtTest/qtestspontaneevent.h>

#include <map>
#include <utility>
#include <vector>

namespace {

// A key of us(intl) with Compose on Right Alt, as the window system
// delivers it: its Qt code, its keysym (the native virtual key) and its
// text.
struct Native
{
    int code;
    quint32 keysym;
    QString text;
};

const std::map<QString, Native>& keys()
{
    static const std::map<QString, Native> known{
        {"x", {Qt::Key_X, 0x78, "x"}},
        {"e", {Qt::Key_E, 0x65, "e"}},
        {"k", {Qt::Key_K, 0x6b, "k"}},
        {"o", {Qt::Key_O, 0x6f, "o"}},
        {"c", {Qt::Key_C, 0x63, "c"}},
        {"q", {Qt::Key_Q, 0x71, "q"}},
        {"Shift_L", {Qt::Key_Shift, 0xffe1, ""}},
        {"dead_acute", {Qt::Key_Dead_Acute, 0xfe51, ""}},
        {"Multi_key", {Qt::Key_Multi_key, 0xff20, ""}},
    };
    return known;
}

// What a screen reader's key listeners are told of the key presses that
// reach a window: Qt's bridge takes them there, as this filter on the
// application does. Passing, it lets each go on; else it holds each back
// and posts a copy without a time, as the bridge does while a listener
// takes keys, once released.
class Bridge : public QObject
{
public:
    QStringList told;
    bool passing = true;

    bool eventFilter(QObject* target, QEvent* event) override
    {
        if (!event->spontaneous() || !target->isWindowType()
            || (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease))
            return false;
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->type() == QEvent::KeyPress)
            told << key->text();
        if (passing)
            return false;
        m_held.emplace_back(target, new QKeyEvent(key->type(), key->key(), key->modifiers(), key->nativeScanCode(),
                                                  key->nativeVirtualKey(), key->nativeModifiers(), key->text(),
                                                  key->isAutoRepeat(), static_cast<quint16>(key->count())));
        return true;
    }

    void release()
    {
        for (auto [target, copy] : std::exchange(m_held, {}))
            QCoreApplication::postEvent(target, copy);
    }

private:
    std::vector<std::pair<QObject*, QKeyEvent*>> m_held;
};

// Each key press the training field gets, as the window makes it the
// trainer's key (it runs before the window's own filter).
class TrainerKeys : public QObject
{
public:
    struct Seen
    {
        QString text;
        bool composed;
        std::optional<trainer::Tick> tick;
        std::optional<trainer::Tick> firstTick;
    };
    std::vector<Seen> seen;

    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress)
            return false;
        auto* key = static_cast<QKeyEvent*>(event);
        const auto text = key->text();
        trainer::Key made{key->key(), key->modifiers(), text, trainer::keyTick(key->timestamp())};
        MaskedComposer::describe(key, made);
        seen.push_back({text, made.composed, made.tick, made.firstTick});
        return false;
    }
};

} // namespace

class ComposeTest : public QObject, public WindowFixture
{
    Q_OBJECT

    // Presses and releases the named keys at the window as the window system
    // delivers them, the i-th at ticks[i].
    void type(const QStringList& names, const QList<trainer::Tick>& ticks = {})
    {
        for (qsizetype i = 0; i < names.size(); ++i) {
            const auto& key = keys().at(names[i]);
            const ulong tick = i < ticks.size() ? ticks[i] : ulong(100 * i + 1000);
            for (const auto type : {QEvent::KeyPress, QEvent::KeyRelease}) {
                QKeyEvent event(type, key.code, Qt::NoModifier, 0, key.keysym, 0, key.text);
                event.setTimestamp(tick);
                // As Qt's platform sends it: sendEvent() would make it no
                // window system's.
                QSpontaneKeyEvent::setSpontaneous(&event);
                qApp->notify(m_window->windowHandle(), &event);
            }
        }
    }

    void setMasked(bool masked) { control<QCheckBox>("ChkBIsPassword")->setChecked(masked); }

private slots:
    void initTestCase()
    {
        // The compose table is read at the first key typed masked, for the
        // locale Qt's compose context would take.
        qputenv("LC_ALL", "en_US.UTF-8");
    }

    void init() { openWindow(); }
    void cleanup() { closeWindow(); }

    void composesInMaskedFieldsAsInShownOnes_data()
    {
        QTest::addColumn<bool>("training");
        QTest::addColumn<bool>("masked");
        QTest::addColumn<QStringList>("typed");
        QTest::addColumn<QString>("holds");
        const QStringList deadKey{"x", "dead_acute", "e", "k"};
        const QStringList compose{"x", "Multi_key", "o", "c", "k"};
        for (const bool training : {false, true}) {
            const QByteArray field = training ? "training field" : "reference";
            QTest::newRow(field + ", masked: a dead key") << training << true << deadKey << QString::fromUtf8("xék");
            QTest::newRow(field + ", masked: a Compose sequence")
                << training << true << compose << QString::fromUtf8("x©k");
            QTest::newRow(field + ", masked: Shift within a Compose sequence")
                << training << true << QStringList{"x", "Multi_key", "Shift_L", "o", "c", "k"}
                << QString::fromUtf8("x©k");
            // As Qt's context cancels one: its keys are gone, and the key
            // that cancelled it types itself; the next sequence composes.
            QTest::newRow(field + ", masked: a cancelled dead key")
                << training << true << QStringList{"x", "dead_acute", "q", "dead_acute", "e", "k"}
                << QString::fromUtf8("xqék");
            QTest::newRow(field + ", masked: a cancelled Compose sequence")
                << training << true << QStringList{"x", "Multi_key", "o", "q", "k"} << QString("xqk");
            // Shown, the field takes input methods, and Qt's context
            // composes before the window (here, offscreen, nothing does):
            // the program leaves the keys alone.
            QTest::newRow(field + ", shown: a dead key") << training << false << deadKey << QString("xek");
            QTest::newRow(field + ", shown: a Compose sequence") << training << false << compose << QString("xock");
        }
    }

    void composesInMaskedFieldsAsInShownOnes()
    {
        QFETCH(bool, training);
        QFETCH(bool, masked);
        QFETCH(QStringList, typed);
        QFETCH(QString, holds);
        auto* field = training ? e2() : e1();
        if (training)
            enterReference("zzzzzz");
        setMasked(masked);
        field->setFocus();
        type(typed);
        QCOMPARE(field->text(), holds);
        QCOMPARE(field->cursorPosition(), holds.size());
    }

    void aComposedCharacterIsOneKeyBegunAtItsFirst_data()
    {
        QTest::addColumn<bool>("holding");
        QTest::newRow("the bridge passes keys on") << false;
        QTest::newRow("the bridge holds keys back") << true;
    }

    void aComposedCharacterIsOneKeyBegunAtItsFirst()
    {
        QFETCH(bool, holding);
        enterReference(QString::fromUtf8("xé©k"));
        setMasked(true);
        Bridge bridge;
        bridge.passing = !holding;
        qApp->installEventFilter(&bridge);
        TrainerKeys trainerKeys;
        e2()->installEventFilter(&trainerKeys);
        type({"x", "dead_acute", "e", "Multi_key", "o", "c", "k"}, {1000, 1100, 1250, 1400, 1500, 1650, 1800});
        bridge.release();
        QTRY_COMPARE(entries().size(), 1);
        qApp->removeEventFilter(&bridge);

        // Keys of a composition in progress reach neither the field nor the
        // trainer; each character is one key, with the time of the key that
        // completed it and, composed, that of its first.
        QCOMPARE(trainerKeys.seen.size(), 4u);
        const QStringList texts{"x", QString::fromUtf8("é"), QString::fromUtf8("©"), "k"};
        const bool composed[] = {false, true, true, false};
        const trainer::Tick ticks[] = {1000, 1250, 1650, 1800};
        const std::optional<trainer::Tick> firstTicks[] = {std::nullopt, 1100, 1400, std::nullopt};
        for (std::size_t i = 0; i < 4; ++i) {
            const auto& seen = trainerKeys.seen[i];
            QCOMPARE(seen.text, texts[qsizetype(i)]);
            QCOMPARE(seen.composed, composed[i]);
            QCOMPARE(seen.tick, std::optional<trainer::Tick>(ticks[i]));
            QCOMPARE(seen.firstTick, firstTicks[i]);
        }
        // The attempt, from its first key to its last.
        QCOMPARE(entries(), QStringList{trainer::timeText(trainer::elapsedBetween(1000, 1800))});

        // The bridge tells a star for each key that types, and nothing of
        // the keys that compose.
        QCOMPARE(bridge.told, QStringList(4, "*"));
    }

    void aCompositionInProgressStartsNoAttempt()
    {
        enterReference(QString::fromUtf8("é"));
        setMasked(true);
        TrainerKeys trainerKeys;
        e2()->installEventFilter(&trainerKeys);
        type({"dead_acute"}, {1000});
        QCOMPARE(e2()->text(), QString());
        QVERIFY(trainerKeys.seen.empty());
        // The focus moves on: the sequence ends there, and comes back to
        // nothing begun.
        e1()->setFocus();
        e2()->setFocus();
        type({"e"}, {1200});
        QCOMPARE(e2()->text(), QString("e"));
    }
};

int main(int argc, char* argv[])
{
    Application app(argc, argv);
    ComposeTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_compose.moc"

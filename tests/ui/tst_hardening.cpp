/*
 * Drives the window with odd, oversized and fast input, and checks what a masked field gives to
 * the clipboard, the context menu, assistive technology and input methods. Key events carry
 * explicit timestamps, so the expected times follow from the numbers in the test and not from how
 * fast it runs. Accessibility events end in a recorder installed before the first window opens;
 * the window's own handler sits in front of it, and tests fetch that handler and call it directly.
 * What was recorded is shared by all tests, so a test clears it before it counts on it.
 */
#include "WindowFixture.h"

#include "trainer/Texts.h"

#include <QAccessible>
#include <QCheckBox>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QMenu>
#include <QMimeData>
#include <QTest>

using trainer::Tick;

namespace {

// What the window tells assistive technology: each text event's object and
// text, and the objects it says have the focus.
struct Announced
{
    // Each entry is the object's name, then + for inserted or - for removed, then the text, as in
    // "E2+qj".
    QStringList texts;
    QStringList focused;
};
// Global because Qt takes a plain function as update handler, which can carry no state of its own.
Announced g_announced;

void recordAnnouncement(QAccessibleEvent* event)
{
    // An event without an object is recorded under an empty name.
    const auto name = event->object() ? event->object()->objectName() : QString();
    switch (event->type()) {
    case QAccessible::TextInserted:
        g_announced.texts << name + u'+' + static_cast<QAccessibleTextInsertEvent*>(event)->textInserted();
        break;
    case QAccessible::TextRemoved:
        g_announced.texts << name + u'-' + static_cast<QAccessibleTextRemoveEvent*>(event)->textRemoved();
        break;
    // An update becomes two entries, the removal first: replacing "qj" by "qzx" in E2 gives
    // "E2-qj" and "E2+qzx".
    case QAccessible::TextUpdated: {
        const auto* update = static_cast<QAccessibleTextUpdateEvent*>(event);
        g_announced.texts << name + u'-' + update->textRemoved() << name + u'+' + update->textInserted();
        break;
    }
    case QAccessible::Focus:
        g_announced.focused << name;
        break;
    default:
        break;
    }
}

} // namespace

// What the window does with input that is odd, large or hostile, and what a
// masked field lets out of the process.
class HardeningTest : public QObject, public WindowFixture
{
    Q_OBJECT

    void mask(bool masked) { control<QCheckBox>("ChkBIsPassword")->setChecked(masked); }

    // The texts of the standard context menu's enabled actions.
    QStringList enabledMenuActions(QLineEdit* field)
    {
        // Sent as if the menu key had been pressed. The handler has to return with the menu still
        // open, since the menu is then looked up as the active popup.
        QContextMenuEvent menuEvent(QContextMenuEvent::Keyboard, QPoint(5, 5), field->mapToGlobal(QPoint(5, 5)));
        QApplication::sendEvent(field, &menuEvent);
        QStringList enabled;
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu)
            return {"no menu"};
        // An action's text may carry its shortcut after a tab, which is cut off; the & of the
        // mnemonic stays, so callers compare with "&Copy" and not "Copy".
        for (auto* action : menu->actions()) {
            if (action->isEnabled() && !action->isSeparator())
                enabled << action->text().section(u'\t', 0, 0);
        }
        // An open popup would go on grabbing the keys and mouse meant for the field.
        menu->close();
        return enabled;
    }

    // Joins the two ways a reader can get at the content, the value and the text interface, so
    // that one check covers both. Without a text interface the part after the bar is empty.
    static QString accessibleText(QLineEdit* field)
    {
        auto* accessible = QAccessible::queryAccessibleInterface(field);
        auto* text = accessible->textInterface();
        return accessible->text(QAccessible::Value) + u'|' + (text ? text->text(0, text->characterCount()) : QString());
    }

private slots:
    // Qt Test calls this once, ahead of the first init(), so the recorder is already installed
    // when a window opens.
    void initTestCase()
    {
        // The window's own guard passes what it lets out on to this.
        QAccessible::installUpdateHandler(recordAnnouncement);
        QAccessible::setActive(true);
    }
    void init() { openWindow(); }
    void cleanup() { closeWindow(); }

    void maskedFieldsLetNothingOut_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("reference") << "E1";
        QTest::newRow("training field") << "E2";
    }

    void maskedFieldsLetNothingOut()
    {
        QFETCH(QString, name);
        auto* field = control<QLineEdit>(qPrintable(name));
        field->setText("s3cret");
        mask(true);
        auto* clipboard = QGuiApplication::clipboard();
        // A known text on the clipboard makes any copy visible as a change; an empty clipboard
        // could not be told from a copy of nothing.
        clipboard->setText("unrelated");

        field->setFocus(Qt::MouseFocusReason);
        field->selectAll();
        QTest::keyClick(field, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(clipboard->text(), QString("unrelated"));
        // Cutting deletes, and still copies nothing.
        QTest::keyClick(field, Qt::Key_X, Qt::ControlModifier);
        QCOMPARE(clipboard->text(), QString("unrelated"));
        // The cut has emptied the field, so the text is put back before the next way of copying is
        // tried.
        field->setText("s3cret");
        field->selectAll();
        field->copy();
        QCOMPARE(clipboard->text(), QString("unrelated"));
        // Copy and Cut are disabled in any field without a selection, so without this the menu
        // checks would prove nothing about masking.
        field->selectAll();
        const auto actions = enabledMenuActions(field);
        // Looked up in the QLineEdit context, so that the comparison also holds when Qt's own
        // texts are translated.
        QVERIFY2(!actions.contains(QCoreApplication::translate("QLineEdit", "&Copy")), qPrintable(actions.join(',')));
        QVERIFY2(!actions.contains(QCoreApplication::translate("QLineEdit", "Cu&t")), qPrintable(actions.join(',')));
        QVERIFY(!field->dragEnabled());
        QVERIFY(!accessibleText(field).contains("s3cret"));
        QVERIFY(QAccessible::queryAccessibleInterface(field)->state().passwordEdit);

        // Shown again, the field behaves as any other.
        mask(false);
        // The counterpart of the checks above: the same calls do bring the text out once the mask
        // is off, so it was the mask that held it back.
        field->selectAll();
        field->copy();
        QCOMPARE(clipboard->text(), QString("s3cret"));
        QCOMPARE(accessibleText(field), QString("s3cret|s3cret"));
    }

    void maskedFieldsAnnounceOnlyStars_data()
    {
        QTest::addColumn<bool>("masked");
        QTest::addColumn<QStringList>("announced");
        // One star for each character, so the lengths 2, 1, 2 and 3 of the texts below remain
        // visible while the letters do not.
        QTest::newRow("masked") << true << QStringList{"E2+**", "E2-*", "E2-**", "E2+***"};
        QTest::newRow("shown") << false << QStringList{"E2+qj", "E2-j", "E2-qj", "E2+qzx"};
    }

    void maskedFieldsAnnounceOnlyStars()
    {
        // Events do not flow on the offscreen platform: hand the window's
        // guard the events the field makes (the end-to-end test sees the
        // real ones on the bus).
        QFETCH(bool, masked);
        QFETCH(QStringList, announced);
        mask(masked);
        e2()->setText("qj");
        // Installing a handler returns the one before it, which is how the guard is obtained; it
        // is put back at once. It must differ from the recorder, or the events would be recorded
        // without passing through the window's code.
        const auto guard = QAccessible::installUpdateHandler(nullptr);
        QAccessible::installUpdateHandler(guard);
        QVERIFY(guard && guard != recordAnnouncement);
        // Cleared after setText(), so that only the events handed over below are counted.
        g_announced = {};

        // The events only describe an edit. The field keeps holding "qj" throughout, so the text
        // announced has to come from the event.
        QAccessibleTextInsertEvent typed(e2(), 0, "qj");
        guard(&typed);
        QAccessibleTextRemoveEvent backspace(e2(), 1, "j");
        guard(&backspace);
        QAccessibleTextUpdateEvent replaced(e2(), 0, "qj", "qzx");
        guard(&replaced);
        QCOMPARE(g_announced.texts, announced);
    }

    void onlyTheFocusedListAnnouncesFocus_data()
    {
        QTest::addColumn<bool>("listFocused");
        QTest::newRow("the list has the focus") << true;
        QTest::newRow("the training field has it") << false;
    }

    void onlyTheFocusedListAnnouncesFocus()
    {
        // A completed attempt makes its time the list's current entry.
        QFETCH(bool, listFocused);
        (listFocused ? static_cast<QWidget*>(list()) : e2())->setFocus(Qt::TabFocusReason);
        const auto guard = QAccessible::installUpdateHandler(nullptr);
        QAccessible::installUpdateHandler(guard);
        g_announced = {};
        // Child 0 stands for the list's first entry: the event reports a new current entry, not
        // that the keyboard focus has moved.
        QAccessibleEvent current(list(), QAccessible::Focus);
        current.setChild(0);
        guard(&current);
        // E1 has the focus in neither row and is still expected in both, so the filter must hold
        // back the list's events alone.
        QAccessibleEvent field(e1(), QAccessible::Focus);
        guard(&field);
        const QStringList expected = listFocused ? QStringList{"LBTopResult", "E1"} : QStringList{"E1"};
        QCOMPARE(g_announced.focused, expected);
    }

    void maskedFieldsTellInputMethodsNothing_data()
    {
        QTest::addColumn<bool>("masked");
        QTest::addColumn<QString>("field");
        QTest::newRow("masked reference") << true << "E1";
        QTest::newRow("masked training field") << true << "E2";
        QTest::newRow("shown training field") << false << "E2";
    }

    void maskedFieldsTellInputMethodsNothing()
    {
        QFETCH(bool, masked);
        QFETCH(QString, field);
        auto* target = control<QLineEdit>(qPrintable(field));
        // queryFocusObject() below asks whichever object has the focus, so it has to be this
        // field.
        target->setFocus(Qt::TabFocusReason);
        target->setText("qzxjv");
        // Selects "zx", with the anchor at 1 and the cursor at 3. "qzx" then lies before the
        // cursor and "jv" after it, so no answer of a shown field is empty or 0, and an empty or 0
        // answer can only come from masking. It has to follow setText(), which drops a selection.
        target->setSelection(1, 2);
        mask(masked);

        // Both ways an input method asks: by event, and by calling the
        // focus object.
        const auto queries = Qt::ImSurroundingText | Qt::ImCurrentSelection | Qt::ImTextBeforeCursor
            | Qt::ImTextAfterCursor | Qt::ImCursorPosition | Qt::ImAnchorPosition | Qt::ImAbsolutePosition;
        // One event carries all the queries, and the field fills in a value for each.
        QInputMethodQueryEvent asked(queries);
        QApplication::sendEvent(target, &asked);
        const QString expectedText = masked ? QString() : QString("qzxjv");
        QCOMPARE(asked.value(Qt::ImSurroundingText).toString(), expectedText);
        QCOMPARE(QGuiApplication::inputMethod()->queryFocusObject(Qt::ImSurroundingText, {}).toString(), expectedText);
        QCOMPARE(QGuiApplication::inputMethod()->queryFocusObject(Qt::ImCurrentSelection, {}).toString(),
                 masked ? QString() : QString("zx"));
        for (auto query : {Qt::ImCurrentSelection, Qt::ImTextBeforeCursor, Qt::ImTextAfterCursor})
            QCOMPARE(asked.value(query).toString().isEmpty(), masked);
        for (auto query : {Qt::ImCursorPosition, Qt::ImAnchorPosition, Qt::ImAbsolutePosition}) {
            // A query left unanswered yields an invalid value, which also reads as 0, so a masked
            // field may either answer 0 or not answer.
            QCOMPARE(asked.value(query).toInt() == 0, masked);
            QCOMPARE(QGuiApplication::inputMethod()->queryFocusObject(query, {}).toInt() == 0, masked);
        }
        // Masked, no input method takes the field's keys at all.
        QCOMPARE(QGuiApplication::inputMethod()->queryFocusObject(Qt::ImEnabled, {}).toBool(), !masked);
        // Whatever else an input method needs still comes.
        QInputMethodQueryEvent hints(Qt::ImHints);
        QApplication::sendEvent(target, &hints);
        const auto told = Qt::InputMethodHints(hints.value(Qt::ImHints).toInt());
        // Expected in both states, unlike the hidden-text hint, which has to follow the mask.
        QVERIFY(told.testFlag(Qt::ImhSensitiveData));
        // What fcitx5's Qt frontend turns into its password capability.
        QCOMPARE(told.testFlag(Qt::ImhHiddenText), masked);
        QCOMPARE(target->text(), QString("qzxjv"));
    }

    // The longest reference is taken whole and can be completed; a longer
    // one is refused with a message, never cut short.
    void longestReferenceIsCompleted()
    {
        const QString reference(trainer::kMaxReferenceLength, u'k');
        e1()->setFocus(Qt::TabFocusReason);
        // One character over the limit, which is the smallest paste that has to be refused.
        QGuiApplication::clipboard()->setText(reference + "k");
        QTest::keyClick(e1(), Qt::Key_V, Qt::ControlModifier);
        QVERIFY(e1()->text().isEmpty());
        // Still there after the key's release, below the field.
        const auto* message = notice();
        QVERIFY(message);
        // The number is formatted by the locale, as the message may contain group separators.
        QVERIFY(message->text().contains(QLocale().toString(trainer::kMaxReferenceLength)));
        // The message is a window of its own with its geometry in screen coordinates, so the
        // field's rectangle is mapped to the screen before the two are compared.
        QVERIFY(!message->geometry().intersects(QRect(e1()->mapToGlobal(QPoint(0, 0)), e1()->size())));
        // The message goes away by itself. Waiting for that lets the check after the next paste
        // show that an accepted text brings up none.
        QTRY_VERIFY_WITH_TIMEOUT(!notice(), 10000);

        QGuiApplication::clipboard()->setText(reference);
        QTest::keyClick(e1(), Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(e1()->text(), reference);
        QVERIFY(!notice());
        // One more key is refused the same way.
        QTest::keyClick(e1(), Qt::Key_K);
        QCOMPARE(e1()->text(), reference);
        QVERIFY(notice());

        // Typed key by key: text that came otherwise would leave it untimed.
        e2()->setFocus(Qt::TabFocusReason);
        // Keys come 2 ticks apart, so n of them take 2 * (n - 1). The 1998 expected below means n
        // = 1000, so this expected time has to change along with kMaxReferenceLength.
        for (qsizetype i = 0; i < reference.size(); ++i)
            press(e2(), Qt::Key_K, "k", 1000 + 2 * ulong(i));
        QCOMPARE(timeShown(), QString("1:998"));
        QVERIFY(e2()->text().isEmpty());
    }

    // Whatever no key can type into the training field stays out of the
    // reference, however it comes in.
    void referenceKeepsOnlyWhatCanBeTyped_data()
    {
        QTest::addColumn<QString>("way");
        QTest::addColumn<QString>("text");
        // Holds a line feed, a carriage return and a tab between the letters; what must remain is
        // "abcdef".
        const QString text = "ab\ncd\r\n\tef\n";
        QTest::newRow("pasted") << "paste" << text;
        QTest::newRow("dropped") << "drop" << text;
        QTest::newRow("set by assistive technology") << "accessible" << text;
        // Past what a line edit holds by default, and not cut there.
        QTest::newRow("pasted after 40,000 line breaks") << "paste" << QString(40000, u'\n') + "abcdef";
    }

    void referenceKeepsOnlyWhatCanBeTyped()
    {
        QFETCH(QString, way);
        QFETCH(QString, text);
        e1()->setFocus(Qt::TabFocusReason);
        if (way == "paste") {
            QGuiApplication::clipboard()->setText(text);
            QTest::keyClick(e1(), Qt::Key_V, Qt::ControlModifier);
        } else if (way == "drop") {
            QMimeData data;
            data.setText(text);
            const QPoint at = e1()->rect().center();
            // A drop is played as the window system would deliver it: enter, move, then drop, all
            // with the same data, which lives on the stack until the last one is handled.
            QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(e1(), &enter);
            QDragMoveEvent move(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(e1(), &move);
            QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(e1(), &drop);
        } else {
            QAccessible::queryAccessibleInterface(e1())->setText(QAccessible::Value, text);
        }
        // With 40,000 line breaks in front, a cut at QLineEdit's default of 32,767 characters
        // would leave no letters at all, so the length has to be judged after the filtering.
        QCOMPARE(e1()->text(), QString("abcdef"));
        e2()->setFocus(Qt::TabFocusReason);
        // Typing it proves that the reference compared against is the filtered one too, and not
        // just the text on display: six keys from 0 to 50 give 0:050.
        typeAt(e2(), "abcdef", {0, 10, 20, 30, 40, 50});
        QCOMPARE(timeShown(), QString("0:050"));
    }

    void charactersOutsideTheBmpAreTypedWhole()
    {
        // This character takes two UTF-16 units, so the reference has six units but is typed with
        // four keys. Code that counted a unit per key would compare the wrong lengths.
        const QString face = QString::fromUtf16(u"\U0001F600");
        const QString reference = "a" + face + "b" + face;
        enterReference(reference);
        typeStamped(e2(), {{"a", 100}, {face, 200}, {"b", 300}});
        QCOMPARE(e2()->text(), "a" + face + "b");
        // The last key completes the attempt: 450 - 100 = 350.
        typeStamped(e2(), {{face, 450}});
        QCOMPARE(timeShown(), QString("0:350"));
        QVERIFY(e2()->text().isEmpty());
    }

    void controlKeysReachTheFieldAndCompleteNothing_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<QString>("text");
        // An empty time means that the attempt was not completed.
        QTest::addColumn<QString>("time");
        QTest::addColumn<QString>("field");

        // After "ab" of "abc", the control key, then "c".
        QTest::newRow("Ctrl+A selects all, and c types over it")
            << int(Qt::Key_A) << int(Qt::ControlModifier) << "\x01" << "" << "c";
        // The field then holds "abpasted", and c makes it "abpastedc", which is not the reference.
        QTest::newRow("Ctrl+V pastes, and c no longer completes")
            << int(Qt::Key_V) << int(Qt::ControlModifier) << "\x16" << "" << "abpastedc";
        // The attempt goes on as if the key had not come: c at 400 completes it, 300 after a at
        // 100.
        QTest::newRow("Escape changes nothing") << int(Qt::Key_Escape) << 0 << "\x1b" << "0:300" << "";
    }

    void controlKeysReachTheFieldAndCompleteNothing()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(QString, text);
        QFETCH(QString, time);
        QFETCH(QString, field);

        enterReference("abc");
        QGuiApplication::clipboard()->setText("pasted");
        typeStamped(e2(), {{"a", 100}, {"b", 200}});
        // Built by hand because the control character has to arrive as the event's text, where it
        // could be mistaken for a typed one.
        QKeyEvent down(QEvent::KeyPress, key, Qt::KeyboardModifiers(modifiers), text);
        down.setTimestamp(300);
        QApplication::sendEvent(e2(), &down);
        QVERIFY(timeShown().isEmpty());
        typeStamped(e2(), {{"c", 400}});
        QCOMPARE(timeShown(), time);
        QCOMPARE(e2()->text(), field);
    }

    void tabLeavesTheTrainingFieldMidAttempt()
    {
        enterReference("abc");
        typeStamped(e2(), {{"a", 100}, {"b", 200}});
        // Tab must move the focus and not be taken as a typed character; the half-typed attempt
        // stays in the field.
        QTest::keyClick(e2(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget()->objectName(), QString("SpTBXButton1"));
        QCOMPARE(e2()->text(), QString("ab"));
        QVERIFY(timeShown().isEmpty());
    }

    void keysWithoutTextStartNothing()
    {
        enterReference("ab");
        // Had one of these keys at 50 started the attempt, the time would be 1250 - 50, shown as
        // 1:200, and not 0:250.
        for (int key : {Qt::Key_Shift, Qt::Key_Left, Qt::Key_F5, Qt::Key_CapsLock})
            press(e2(), key, {}, 50);
        typeStamped(e2(), {{"a", 1000}, {"b", 1250}});
        QCOMPARE(timeShown(), QString("0:250"));
    }

    // Keys as "<text>@<timestamp>", a "+" after the text for one the window
    // system repeated while the key was held; Backspace is "\b".
    void heldKeysTypeNoTimedAttempt_data()
    {
        QTest::addColumn<QString>("reference");
        QTest::addColumn<QStringList>("keys");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QStringList>("listed");
        QTest::addColumn<QString>("left");

        // The repeats do type: they fill the field up to the reference and it is emptied as after
        // any completion, but no time is shown or listed.
        QTest::newRow("a held letter's repeats complete it untimed")
            << "aaaa" << QStringList{"a@1000", "a+@1500", "a+@1533", "a+@1566"} << "" << QStringList{} << "";
        // The repeated a does enter the field, since b then completes "ab" and empties it.
        QTest::newRow("a repeat in the empty field starts nothing")
            << "ab" << QStringList{"a+@1000", "b@1200"} << "" << QStringList{} << "";
        // The two Backspaces remove both x, the second one as a repeat, and c completes "abc"
        // without a time.
        QTest::newRow("held Backspace leaves the attempt untimed")
            << "abc" << QStringList{"a@1000", "b@1100", "x@1200", "x@1300", "\b@1400", "\b+@1900", "c@2000"}
            << "" << QStringList{} << "";
        // The repeat leaves the field empty, which ends the spoilt attempt, so the time runs from
        // a at 2000 to b at 2250.
        QTest::newRow("held Backspace that empties the field leaves the next keys their attempt")
            << "ab" << QStringList{"a@1000", "x@1100", "\b@1200", "\b+@1700", "a@2000", "b@2250"} << "0:250"
            << QStringList{"0:250"} << "";
        QTest::newRow("the attempt after a held key's is timed")
            << "ab" << QStringList{"a@1000", "b+@1500", "a@2000", "b@2300"} << "0:300" << QStringList{"0:300"}
            << "";
    }

    void heldKeysTypeNoTimedAttempt()
    {
        QFETCH(QString, reference);
        QFETCH(QStringList, keys);
        QFETCH(QString, shown);
        QFETCH(QStringList, listed);
        QFETCH(QString, left);
        enterReference(reference);
        for (const auto& step : keys) {
            auto text = step.section(u'@', 0, 0);
            const bool repeated = text.endsWith(u'+');
            text.chop(repeated ? 1 : 0);
            // Letters are recognised by their text, so any key code will do; Backspace has to be
            // named by its code to delete.
            QKeyEvent key(QEvent::KeyPress, text == u"\b" ? Qt::Key_Backspace : Qt::Key_unknown, Qt::NoModifier,
                          text, repeated);
            // The constructor sets no timestamp, so it has to be given before the event is sent.
            key.setTimestamp(step.section(u'@', 1).toULong());
            QApplication::sendEvent(e2(), &key);
        }
        QCOMPARE(timeShown(), shown);
        QCOMPARE(entries(), listed);
        QCOMPARE(e2()->text(), left);
    }

    // No key is left to complete an attempt whose last text came without
    // one: it ends as that text makes the field hold the reference.
    void textThatCompletesWithoutAKeyEndsTheAttempt_data()
    {
        QTest::addColumn<QString>("way");
        QTest::addColumn<QString>("typed");
        QTest::newRow("the rest pasted with Ctrl+V") << "shortcut" << "ab";
        QTest::newRow("the rest pasted from the context menu") << "menu" << "ab";
        QTest::newRow("the whole reference pasted into the empty field") << "shortcut" << "";
    }

    void textThatCompletesWithoutAKeyEndsTheAttempt()
    {
        QFETCH(QString, way);
        QFETCH(QString, typed);
        enterReference("abcd");
        // A timed attempt comes first, so that the time label and the list both hold 1:234 and it
        // shows which of them the untimed one changes.
        typeAt(e2(), "abcd", {0, 400, 800, 1234});
        ulong timestamp = 2000;
        for (const auto& key : typed)
            typeStamped(e2(), {{key, timestamp += 100}});
        // The rest of the reference after the typed part: "cd" after "ab", and all of it after
        // nothing.
        QGuiApplication::clipboard()->setText(QString("abcd").sliced(typed.size()));
        if (way == "shortcut") {
            QTest::keyClick(e2(), Qt::Key_V, Qt::ControlModifier);
        } else {
            QContextMenuEvent menuEvent(QContextMenuEvent::Keyboard, QPoint(5, 5), e2()->mapToGlobal(QPoint(5, 5)));
            QApplication::sendEvent(e2(), &menuEvent);
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            QVERIFY(menu);
            const auto actions = menu->actions();
            // Found by its translated text without the shortcut, as the menu gives its actions no
            // other mark to rely on here.
            const auto paste = std::find_if(actions.begin(), actions.end(), [](const QAction* action) {
                return action->text().section(u'\t', 0, 0) == QCoreApplication::translate("QLineEdit", "&Paste");
            });
            QVERIFY(paste != actions.end());
            (*paste)->trigger();
            menu->close();
        }
        QCOMPARE(e2()->text(), QString());
        QCOMPARE(timeShown(), QString());
        // The time label has been blanked, yet the list keeps the earlier time and gains no entry.
        QCOMPARE(entries(), QStringList{"1:234"});
        // Where the time went is shown below the field, as it is said.
        const auto* shown = notice();
        QVERIFY(shown);
        QCOMPARE(shown->text(), trainer::texts::untimedAttempt(trainer::Untimed::NotTyped));
        QVERIFY(shown->geometry().top() >= e2()->mapToGlobal(QPoint(0, e2()->height())).y());
        // The next keys begin the next attempt, as after any completion.
        typeAt(e2(), "abcd", {5000, 5100, 5200, 5300});
        QCOMPARE(timeShown(), QString("0:300"));
    }

    // A reference edited while an attempt at the old one is under way.
    void anAttemptBegunAgainstAnotherReferenceIsUntimed()
    {
        enterReference("abcd");
        typeStamped(e2(), {{"a", 100}, {"b", 200}});
        e1()->setFocus(Qt::MouseFocusReason);
        // The keys turn "abcd" into "ab" and then "abxy", while the training field still holds the
        // "ab" typed against the old reference.
        QTest::keyClick(e1(), Qt::Key_End);
        QTest::keyClick(e1(), Qt::Key_Backspace);
        QTest::keyClick(e1(), Qt::Key_Backspace);
        QTest::keyClicks(e1(), "xy");
        // Focus by mouse leaves the text unselected; focus by Tab would select "ab", and x would
        // then replace it.
        e2()->setFocus(Qt::MouseFocusReason);
        // This makes the field match the new reference and so empties it. Counted from the first
        // a, the time would have been 2053 - 100, a mix of two references.
        typeStamped(e2(), {{"x", 2000}, {"y", 2053}});
        QCOMPARE(e2()->text(), QString());
        QCOMPARE(timeShown(), QString());
        QCOMPARE(entries(), QStringList{});
        typeAt(e2(), "abxy", {3000, 3100, 3200, 3300});
        QCOMPARE(entries(), QStringList{"0:300"});
    }

    void floodOfQueuedKeysIsHandledInFull()
    {
        // All queued before the first is handled, as a burst from the window
        // system arrives.
        const QString reference = QString("0123456789").repeated(10);
        enterReference(reference);
        ulong timestamp = 1;
        for (int attempt = 0; attempt < 100; ++attempt) {
            for (QChar c : reference) {
                for (auto type : {QEvent::KeyPress, QEvent::KeyRelease}) {
                    // Allocated on the heap because postEvent() takes ownership and the event
                    // queue deletes it.
                    auto* key = new QKeyEvent(type, Qt::Key_unknown, Qt::NoModifier, c);
                    key->setTimestamp(timestamp);
                    QCoreApplication::postEvent(e2(), key);
                }
                // The stamp rises once per character, so press and release share one. The first
                // attempt runs from 1 to 100, which is 99.
                ++timestamp;
            }
        }
        // Nothing has been handled yet, since the event loop has not run since the posting; this
        // proves that the whole burst of 20,000 events was waiting.
        QVERIFY(timeShown().isEmpty());
        QTRY_VERIFY(!timeShown().isEmpty());
        QTRY_COMPARE(e2()->text(), QString());
        // Each attempt took its 99 gaps of a millisecond.
        QCOMPARE(timeShown(), QString("0:099"));
        // A hundred equal times make a single entry.
        QCOMPARE(entries(), QStringList{"0:099"});
    }

    void tickWrapsMidAttempt()
    {
        enterReference("abc");
        // The 32-bit count wraps between b and c. Unsigned subtraction still gives the distance: 6
        // ticks up to the wrap and 9 after it make 15.
        typeStamped(e2(), {{"a", 4294967290ul}, {"b", 4294967295ul}, {"c", 9}});
        QCOMPARE(timeShown(), QString("0:015"));
    }

private:
    // The message shown for a refused edit, if one shows.
    static const QLabel* notice()
    {
        // The captions inside the window are child widgets and so not in this list; a visible
        // label that is a window of its own can only be the message.
        for (const auto* widget : QApplication::topLevelWidgets())
            if (const auto* label = qobject_cast<const QLabel*>(widget); label && label->isVisible())
                return label;
        return nullptr;
    }
};

QTEST_MAIN(HardeningTest)
#include "tst_hardening.moc"

/*
 * Checks what a screen reader can read from and write to a text field. The segment table calls
 * textSegment directly, while the other tests put a MaskableField behind Qt's accessible
 * interfaces, as assistive technology would reach it. A shown field gives its text and accepts
 * edits its validator allows; a masked one gives stars of the right number and keeps its text
 * against edits.
 */
#include "ui/AccessibleField.h"
#include "ui/MaskableField.h"

#include <QAccessible>
#include <QTest>
#include <QRegularExpressionValidator>

using Side = TextSide;

class AccessibleFieldTest : public QObject
{
    Q_OBJECT

private slots:
    void segmentsAnswerWhereverAsked_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("offset");
        QTest::addColumn<int>("boundary");
        QTest::addColumn<int>("side");
        QTest::addColumn<QString>("segment");
        QTest::addColumn<int>("start");

        const QString words = QStringLiteral("abc def");
        // The enums travel as int to match the columns declared above, and the test casts them
        // back. A start of -1 with an empty segment means that there is no such segment.
        const auto row = [&](const char* name, const QString& text, int offset, QAccessible::TextBoundaryType b,
                             Side side, const QString& segment, int start) {
            QTest::newRow(name) << text << offset << int(b) << int(side) << segment << start;
        };
        // Offset 7 is the length of "abc def", one past the "f" at 6. Words and sentences count
        // that position as part of their last segment; characters do not, as the CharBoundary row
        // for the same offset shows.
        row("the word at the end of the text is the last word", words, 7, QAccessible::WordBoundary, Side::At,
            QStringLiteral("def"), 4);
        row("before the end, the space before the last word", words, 7, QAccessible::WordBoundary, Side::Before,
            QStringLiteral(" "), 3);
        row("nothing after the end", words, 7, QAccessible::WordBoundary, Side::After, {}, -1);
        row("the sentence at the end is the whole sentence", words, 7, QAccessible::SentenceBoundary, Side::At,
            words, 0);
        row("no character at the end", words, 7, QAccessible::CharBoundary, Side::At, {}, -1);
        row("the character before the end is the last", words, 7, QAccessible::CharBoundary, Side::Before,
            QStringLiteral("f"), 6);
        row("a word in the middle", words, 1, QAccessible::WordBoundary, Side::At, QStringLiteral("abc"), 0);
        // The space at offset 3 is a segment of its own, so the one after it is "def", starting at
        // 4.
        row("the word after a space", words, 3, QAccessible::WordBoundary, Side::After, QStringLiteral("def"), 4);
        row("nothing before the first word", words, 0, QAccessible::WordBoundary, Side::Before, {}, -1);
        // The first sentence takes the space that follows it, offsets 0 to 3, so the second starts
        // at 4.
        row("a second sentence", QStringLiteral("Ab. Cd."), 5, QAccessible::SentenceBoundary, Side::At,
            QStringLiteral("Cd."), 4);
        row("a line is the whole field", words, 2, QAccessible::LineBoundary, Side::At, words, 0);
        row("no line before the only one", words, 2, QAccessible::LineBoundary, Side::Before, {}, -1);
        // The "e" at 1 and its combining accent at 2 must come back together, giving start 1 and
        // end 3.
        row("an accented letter of two code units is one character", QStringLiteral("xe\u0301y"), 1,
            QAccessible::CharBoundary, Side::At, QStringLiteral("e\u0301"), 1);
        row("punctuation in a row stays one stretch", QStringLiteral("a!!b"), 2, QAccessible::WordBoundary, Side::At,
            QStringLiteral("!!"), 1);
        row("an empty text has nothing", {}, 0, QAccessible::WordBoundary, Side::At, {}, -1);
        row("past the end is nothing", words, 8, QAccessible::WordBoundary, Side::At, {}, -1);
        row("before the start is nothing", words, -3, QAccessible::CharBoundary, Side::At, {}, -1);
    }

    void segmentsAnswerWhereverAsked()
    {
        QFETCH(QString, text);
        QFETCH(int, offset);
        QFETCH(int, boundary);
        QFETCH(int, side);
        QFETCH(QString, segment);
        QFETCH(int, start);
        // Zero differs from the -1 expected when nothing is found, so those rows also prove that
        // both outputs are written.
        int from = 0;
        int to = 0;
        QCOMPARE(textSegment(text, offset, QAccessible::TextBoundaryType(boundary), Side(side), &from, &to), segment);
        QCOMPARE(from, start);
        // The end is exclusive: "def" starts at 4 and ends at 4 + 3 = 7.
        QCOMPARE(to, start == -1 ? -1 : start + int(segment.size()));
    }

    void shownFieldTakesTextFromAssistiveTechnologyThroughItsValidator()
    {
        MaskableField field;
        QRegularExpressionValidator digits(QRegularExpression(QStringLiteral("\\d*")));
        field.setValidator(&digits);
        field.setText(QStringLiteral("12"));
        auto* editable = QAccessible::queryAccessibleInterface(&field)->editableTextInterface();
        QVERIFY(editable);
        editable->insertText(2, QStringLiteral("3"));
        QCOMPARE(field.text(), QStringLiteral("123"));
        // This would make "x23", which the digits-only validator refuses. The whole replacement
        // must be dropped, leaving the "1" in place, not just the "x" left out.
        editable->replaceText(0, 1, QStringLiteral("x"));
        QCOMPARE(field.text(), QStringLiteral("123"));
        editable->deleteText(0, 1);
        QCOMPARE(field.text(), QStringLiteral("23"));
    }

    // A reader that builds a line from attribute runs gets all of it: one
    // run over the whole text, wherever asked, the end included.
    void attributesRunOverTheWholeText_data()
    {
        QTest::addColumn<int>("offset");
        QTest::newRow("start") << 0;
        QTest::newRow("inside") << 3;
        QTest::newRow("the last character") << 6;
        QTest::newRow("the end") << 7;
    }

    void attributesRunOverTheWholeText()
    {
        QFETCH(int, offset);
        MaskableField field;
        field.setText(QStringLiteral("kx7mq9z"));
        // Starts at -1 so that the 0 expected below can only come from the call.
        int start = -1;
        int end = -1;
        QCOMPARE(QAccessible::queryAccessibleInterface(&field)->textInterface()->attributes(offset, &start, &end),
                 QString());
        QCOMPARE(start, 0);
        QCOMPARE(end, 7);
    }

    void maskedFieldTellsOnlyItsLength()
    {
        MaskableField field;
        field.setText(QStringLiteral("secret"));
        field.setMasked(true);
        auto* iface = QAccessible::queryAccessibleInterface(&field);
        QVERIFY(iface->state().passwordEdit);
        QCOMPARE(iface->text(QAccessible::Value), QStringLiteral("******"));
        auto* text = iface->textInterface();
        QCOMPARE(text->characterCount(), 6);
        // Its length, for the caret's moves and "where am I", and no letter.
        QCOMPARE(text->text(0, 6), QStringLiteral("******"));
        // The end offset is exclusive here too, so 1 to 3 covers two characters.
        QCOMPARE(text->text(1, 3), QStringLiteral("**"));
        int start = 0;
        int end = 0;
        QCOMPARE(text->textAtOffset(2, QAccessible::CharBoundary, &start, &end), QStringLiteral("*"));
        QCOMPARE(start, 2);
        // Through the interface, offset -1 still gets the whole line, whereas the table above
        // expects textSegment to find nothing at -3.
        QCOMPARE(text->textAtOffset(-1, QAccessible::LineBoundary, &start, &end), QStringLiteral("******"));
        QCOMPARE(end, 6);
        // Two separate ways in, the editable text interface and the accessible value, and neither
        // may change a masked field. Reading field.text() directly shows the real content, which
        // the interface would give only as stars.
        iface->editableTextInterface()->replaceText(0, 6, QStringLiteral("guess"));
        iface->setText(QAccessible::Value, QStringLiteral("guess"));
        QCOMPARE(field.text(), QStringLiteral("secret"));
    }
};

// The fields are widgets, so this needs the full QApplication that QTEST_MAIN creates.
QTEST_MAIN(AccessibleFieldTest)
#include "tst_accessiblefield.moc"

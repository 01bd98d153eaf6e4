/*
 * Presents a line edit to assistive technology, with its text hidden behind asterisks while it is
 * masked. accessibleFieldFactory() makes one AccessibleField for a widget; it keeps no copy of the
 * text and asks the field anew at each call. Text handed out passes through exposed(), and
 * questions about the character, word or sentence near an offset go on through segment() to
 * textSegment(), which picks a stretch between two of the edges that segmentEdges() finds. Edits
 * from outside meet in replaceText(), which decides whether the field takes them.
 */
#include "ui/AccessibleField.h"

#include "ui/MaskableField.h"

#include <QAccessibleWidget>
#include <QList>
#include <QTextBoundaryFinder>
#include <QValidator>

#include <algorithm>

namespace {

// Gives the ascending offsets at which stretches begin and end, so that stretch i runs from edge i
// to edge i + 1. For words, "ab cd" gives 0, 2, 3, 5: the space is a stretch of its own.
// textSegment() counts on the first edge being 0 and the last being text.size(), and passes no
// empty text.
QList<int> segmentEdges(const QString& text, QAccessible::TextBoundaryType boundary)
{
    QTextBoundaryFinder::BoundaryType type;
    switch (boundary) {
    case QAccessible::CharBoundary:
        type = QTextBoundaryFinder::Grapheme;
        break;
    case QAccessible::WordBoundary:
        type = QTextBoundaryFinder::Word;
        break;
    case QAccessible::SentenceBoundary:
        type = QTextBoundaryFinder::Sentence;
        break;
    default:
        // One line, one paragraph.
        return {0, int(text.size())};
    }
    QList<int> edges{0};
    QTextBoundaryFinder finder(type, text);
    // Between two marks of punctuation, say, a word boundary begins and
    // ends nothing: the marks stay one stretch.
    constexpr auto kItemEdge = QTextBoundaryFinder::StartOfItem | QTextBoundaryFinder::EndOfItem;
    for (qsizetype at = finder.toNextBoundary(); at > 0; at = finder.toNextBoundary()) {
        if (at == text.size() || type == QTextBoundaryFinder::Grapheme || (finder.boundaryReasons() & kItemEdge))
            edges.push_back(int(at));
    }
    if (edges.back() != text.size())
        edges.push_back(int(text.size()));
    return edges;
}

// Offsets in both text interfaces count UTF-16 units of the field's real text, masked or not.
class AccessibleField final : public QAccessibleWidget,
                              public QAccessibleTextInterface,
                              public QAccessibleEditableTextInterface
{
public:
    explicit AccessibleField(MaskableField* field)
        : QAccessibleWidget(field, QAccessible::EditableText)
    {
        // Qt reports objects connected to this signal as controlled by the field.
        addControllingSignal(QStringLiteral("textChanged(QString)"));
    }

    void* interface_cast(QAccessible::InterfaceType type) override
    {
        // The casts matter: each base sits at its own address within the object, and the caller
        // turns the void pointer straight back into the interface it asked for. A plain "this"
        // would give it the wrong one.
        if (type == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface*>(this);
        if (type == QAccessible::EditableTextInterface)
            return static_cast<QAccessibleEditableTextInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    QAccessible::State state() const override
    {
        auto state = QAccessibleWidget::state();
        state.editable = !field()->isReadOnly();
        state.readOnly = field()->isReadOnly();
        state.passwordEdit = field()->isMasked();
        state.selectableText = true;
        return state;
    }

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Value)
            return exposed();
        if (t == QAccessible::Description)
            return field()->description();
        return QAccessibleWidget::text(t);
    }

    void setText(QAccessible::Text t, const QString& text) override
    {
        // Going through replaceText() over the whole length puts a new value under the same
        // refusals as any other edit.
        if (t == QAccessible::Value)
            replaceText(0, characterCount(), text);
        else
            QAccessibleWidget::setText(t, text);
    }

    // QAccessibleTextInterface
    void selection(int selectionIndex, int* startOffset, int* endOffset) const override
    {
        *startOffset = *endOffset = 0;
        if (selectionIndex != 0 || !field()->hasSelectedText())
            return;
        *startOffset = field()->selectionStart();
        *endOffset = *startOffset + int(field()->selectedText().size());
    }
    int selectionCount() const override { return field()->hasSelectedText() ? 1 : 0; }
    // A line edit has one selection at most, so adding one replaces what was selected.
    void addSelection(int startOffset, int endOffset) override { setSelection(0, startOffset, endOffset); }
    void removeSelection(int selectionIndex) override
    {
        if (selectionIndex == 0)
            field()->deselect();
    }
    void setSelection(int selectionIndex, int startOffset, int endOffset) override
    {
        if (selectionIndex == 0)
            field()->setSelection(startOffset, endOffset - startOffset);
    }
    int cursorPosition() const override { return field()->cursorPosition(); }
    void setCursorPosition(int position) override { field()->setCursorPosition(position); }
    // The real length equals that of exposed(), which has one asterisk per unit, so an offset
    // means the same place in either.
    int characterCount() const override { return int(field()->text().size()); }
    QRect characterRect(int offset) const override { return field()->characterRect(offset); }
    int offsetAtPoint(const QPoint& point) const override
    {
        return field()->cursorPositionAt(field()->mapFromGlobal(point));
    }
    void scrollToSubstring(int startIndex, int endIndex) override
    {
        // The line edit scrolls to keep its caret in view, so visiting the end and then the start
        // shows as much of the range as fits, the start for certain. The order decides that, and
        // the caret stays at startIndex.
        field()->setCursorPosition(endIndex);
        field()->setCursorPosition(startIndex);
    }
    QString attributes(int offset, int* startOffset, int* endOffset) const override
    {
        // One run with no attributes over the whole text. Qt's empty run at
        // each offset had Orca rebuild the line from them, one character
        // short.
        Q_UNUSED(offset);
        *startOffset = 0;
        *endOffset = characterCount();
        return {};
    }

    QString text(int startOffset, int endOffset) const override
    {
        if (startOffset > endOffset)
            return {};
        // mid() cuts a range that reaches past the end down to what is there.
        return exposed().mid(startOffset, endOffset - startOffset);
    }
    QString textBeforeOffset(int offset, QAccessible::TextBoundaryType boundary, int* startOffset,
                             int* endOffset) const override
    {
        return segment(offset, boundary, TextSide::Before, startOffset, endOffset);
    }
    QString textAtOffset(int offset, QAccessible::TextBoundaryType boundary, int* startOffset,
                         int* endOffset) const override
    {
        return segment(offset, boundary, TextSide::At, startOffset, endOffset);
    }
    QString textAfterOffset(int offset, QAccessible::TextBoundaryType boundary, int* startOffset,
                            int* endOffset) const override
    {
        return segment(offset, boundary, TextSide::After, startOffset, endOffset);
    }

    // QAccessibleEditableTextInterface
    void deleteText(int startOffset, int endOffset) override { replaceText(startOffset, endOffset, {}); }
    void insertText(int offset, const QString& text) override { replaceText(offset, offset, text); }
    void replaceText(int startOffset, int endOffset, const QString& text) override
    {
        // Masked, only keys type: anything else could learn the reference
        // from what the field then shows of the attempt.
        if (field()->isMasked() || field()->isReadOnly() || startOffset < 0 || startOffset > endOffset)
            return;
        auto changed = field()->text();
        if (startOffset > changed.size())
            return;
        // Works on a copy, so a refusal below leaves the field untouched. Equal offsets insert, a
        // start at the very end appends, and an end beyond the text replaces up to its end: in
        // "abcd", 2 to 9 with "x" gives "abx".
        changed.replace(startOffset, endOffset - startOffset, text);
        if (const auto* validator = field()->validator()) {
            int position = 0;
            // Text that is only Intermediate is refused like Invalid text. The validator may also
            // rewrite its argument, and what it leaves in "changed" is what the field gets.
            if (validator->validate(changed, position) != QValidator::Acceptable)
                return;
        }
        field()->setText(changed);
    }

private:
    MaskableField* field() const { return static_cast<MaskableField*>(widget()); }

    // Masked, a "*" for each character, as the field shows it and as a
    // password entry's text reads: caret moves and "where am I" give the
    // length, and no character.
    QString exposed() const
    {
        return field()->isMasked() ? QString(field()->text().size(), u'*') : field()->text();
    }

    // Cuts up the exposed text, not the real one: masked, the word edges are those of a row of
    // asterisks and do not tell where a space stands. The special offsets must be resolved first,
    // since textSegment() answers any negative offset with nothing.
    QString segment(int offset, QAccessible::TextBoundaryType boundary, TextSide side, int* startOffset,
                    int* endOffset) const
    {
        // -2 asks at the caret, -1 at the end.
        if (offset == -2)
            offset = field()->cursorPosition();
        else if (offset == -1)
            offset = characterCount();
        return textSegment(exposed(), offset, boundary, side, startOffset, endOffset);
    }
};

} // namespace

QString textSegment(const QString& text, int offset, QAccessible::TextBoundaryType boundary, TextSide side,
                    int* start, int* end)
{
    *start = *end = -1;
    if (text.isEmpty() || offset < 0 || offset > text.size())
        return {};
    const auto edges = segmentEdges(text, boundary);
    const auto segments = int(edges.size()) - 1;
    // The segment that holds offset; at the end, the last one, or for a
    // character the empty one after it.
    int holding = int(std::upper_bound(edges.begin(), edges.end(), offset) - edges.begin()) - 1;
    // upper_bound() finds no edge beyond the end, which leaves holding one past the last stretch.
    // Words and sentences step back to the last one; characters stay there, so At finds nothing
    // while Before still gives the last character.
    if (offset == text.size())
        holding = boundary == QAccessible::CharBoundary ? segments : segments - 1;
    // With "ab cd" by words, offset 2 is held by stretch 1, the space: Before gives "ab" (0 to 2)
    // and After gives "cd" (3 to 5).
    const int wanted = holding + (side == TextSide::Before ? -1 : side == TextSide::After ? 1 : 0);
    if (wanted < 0 || wanted >= segments)
        return {};
    *start = edges[wanted];
    *end = edges[wanted + 1];
    return text.mid(*start, *end - *start);
}

QAccessibleInterface* accessibleFieldFactory(const QString& className, QObject* object)
{
    // Both checks guard the cast, which tests nothing itself. A null result tells Qt that this
    // factory has no interface for the class, and Qt looks further. The new interface passes to
    // Qt's accessibility cache, which deletes it.
    if (className == QLatin1String("MaskableField") && object && object->isWidgetType())
        return new AccessibleField(static_cast<MaskableField*>(object));
    return nullptr;
}


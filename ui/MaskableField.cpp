#include "ui/MaskableField.h"

#include "trainer/Texts.h"
#include "ui/Accessibility.h"
#include "ui/ControlStyle.h"
#include "ui/FieldPaste.h"
#include "ui/InputMethodWatcher.h"
#include "ui/TextInputGate.h"
#include "ui/WarningIcon.h"

#include <QAccessible>
#include <QAction>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QEvent>
#include <QIcon>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QStyleHints>
#include <QStringList>
#include <QTextLayout>
#include <QToolButton>
#include <QToolTip>

#include <algorithm>

namespace {

constexpr Qt::InputMethodHints kSensitiveHints = Qt::ImhSensitiveData | Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase;

// What the mark puts behind the text of a field whose usual background is
// base.
QColor mistypedBase(const QColor& base)
{
    // Light red behind dark text, dark red behind light text: the text
    // keeps its contrast either way.
    const bool light = base.lightnessF() >= 0.5;
    const QColor red = light ? QColor(235, 60, 60) : QColor(200, 40, 40);
    const float share = light ? 0.25F : 0.45F;
    const auto mix = [&](float from, float to) { return from + (to - from) * share; };
    return QColor::fromRgbF(mix(base.redF(), red.redF()), mix(base.greenF(), red.greenF()),
                            mix(base.blueF(), red.blueF()));
}

} // namespace

MaskableField::MaskableField(QWidget* parent)
    : QLineEdit(parent)
    , m_paste(new FieldPaste(this))
{
    connect(m_paste, &FieldPaste::dropped, this, &MaskableField::pasteDropped);
    setStyle(controlStyle());
    accessibility::install();
    setInputMethodHints(inputMethodHints() | kSensitiveHints);
    // Made before the window shows, so that it hears it get the keyboard.
    TextInputGate::instance();
    InputMethodWatcher::instance();
}

void MaskableField::setMasked(bool masked)
{
    if (masked == isMasked())
        return;
    setEchoMode(masked ? Password : Normal);
    // What was selected while shown must not stay on offer to every other
    // program as the primary selection.
    if (masked && QGuiApplication::clipboard()->ownsSelection())
        QGuiApplication::clipboard()->clear(QClipboard::Selection);
    // Switching the echo mode drops these.
    setInputMethodHints(inputMethodHints() | kSensitiveHints);
    // The input method must let go of the focused field now, not after the
    // next key has reached it; what it was composing goes in first, as when
    // a field stops taking input methods.
    if (hasFocus()) {
        if (masked)
            QGuiApplication::inputMethod()->commit();
        if (auto* gate = TextInputGate::instance())
            gate->follow(this);
        QGuiApplication::inputMethod()->update(Qt::ImEnabled | Qt::ImHints);
    }
    // Qt 6.4 and 6.8 announce no change of the echo mode, and assistive
    // technology keeps the field's old role. A new accessible object has
    // the new one.
    if (auto* old = QAccessible::queryAccessibleInterface(this)) {
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(old));
        if (hasFocus()) {
            QAccessibleEvent focus(this, QAccessible::Focus);
            QAccessible::updateAccessibility(&focus);
        }
    }
    emit maskedChanged(masked);
}

bool MaskableField::showsLetters() const
{
    if (isMasked())
        return false;
    const auto shown = text();
    return std::any_of(shown.cbegin(), shown.cend(), [](QChar c) { return c.isLetterOrNumber() || c == u'_'; });
}

void MaskableField::setMistyped(bool mistyped)
{
    if (mistyped == m_mistyped)
        return;
    m_mistyped = mistyped;
    showMark();
    describe();
}

void MaskableField::setDetails(const QString& details)
{
    m_details = details;
    describe();
}

QString MaskableField::description() const
{
    QStringList parts;
    // The mark first: it is what the field's text is now.
    if (m_mistyped)
        parts << trainer::texts::mistyped();
    if (m_capsLockWarning && m_capsLockWarning->isVisible())
        parts << m_capsLockWarning->text();
    if (!accessibility::kDescriptionChangesSaid && !m_details.isEmpty())
        parts << m_details;
    return parts.join(QStringLiteral(". "));
}

void MaskableField::describe(bool quietly)
{
    auto now = description();
    if (now == m_described)
        return;
    m_described = std::move(now);
    if (quietly && accessibility::kDescriptionChangesSaid)
        return;
    QAccessibleEvent changed(this, QAccessible::DescriptionChanged);
    QAccessible::updateAccessibility(&changed);
}

void MaskableField::setCapsLockWarning(bool shown, bool quietly)
{
    // Made the first time it is needed, not at start: its button, icon and
    // the code behind them are start-up time and memory few ever use.
    if (shown && !m_capsLockWarning) {
        m_capsLockWarning = new QAction(warningIcon(), trainer::texts::capsLockOn(), this);
        m_capsLockWarning->setToolTip(m_capsLockWarning->text());
        addAction(m_capsLockWarning, TrailingPosition);
        for (auto* button : findChildren<QToolButton*>(Qt::FindDirectChildrenOnly)) {
            if (button->defaultAction() == m_capsLockWarning) {
                m_capsLockIcon = button;
                button->installEventFilter(this);
            }
        }
    }
    if (m_capsLockWarning)
        m_capsLockWarning->setVisible(shown);
    describe(quietly);
}

QRect MaskableField::characterRect(int offset) const
{
    const auto shown = displayText();
    if (offset < 0 || offset >= shown.size())
        return {};
    // The caret stands where the text is drawn; the text's own layout tells
    // how far the character is from it.
    QTextLayout layout(shown, font());
    layout.beginLayout();
    const auto line = layout.createLine();
    layout.endLayout();
    const auto x = [&line](int at) { return qRound(line.cursorToX(at)); };
    const QRect caret = cursorRect();
    // Qt's caret rectangle starts 5 pixels before the caret's place.
    const int left = caret.left() + 5 + x(offset) - x(cursorPosition());
    const QRect drawn(left, caret.top(), x(offset + 1) - x(offset), caret.height() - 1);
    return drawn.translated(mapToGlobal(QPoint(0, 0)));
}

void MaskableField::changeEvent(QEvent* event)
{
    // A new palette from the desktop while the mark shows: tint its base.
    if (event->type() == QEvent::PaletteChange && m_mistyped && !m_showingMark)
        showMark();
    QLineEdit::changeEvent(event);
}

void MaskableField::keyPressEvent(QKeyEvent* event)
{
    if (event->matches(QKeySequence::Paste) && !isReadOnly()) {
        // Ctrl+Shift+Insert pastes the selection where there is one, as in
        // Qt's own handling of the key.
        const bool selection = event->key() == Qt::Key_Insert
                               && event->modifiers() == (Qt::ControlModifier | Qt::ShiftModifier)
                               && QGuiApplication::clipboard()->supportsSelection();
        m_paste->paste(selection ? QClipboard::Selection : QClipboard::Clipboard, event->timestamp());
        event->accept();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

void MaskableField::mouseReleaseEvent(QMouseEvent* event)
{
    // The middle button pastes the selection, as Qt's does, where the
    // press put the caret. Qt's release does nothing else for it.
    if (event->button() == Qt::MiddleButton && !isReadOnly() && QGuiApplication::clipboard()->supportsSelection()) {
        deselect();
        m_paste->paste(QClipboard::Selection, event->timestamp());
        event->accept();
        return;
    }
    QLineEdit::mouseReleaseEvent(event);
}

void MaskableField::contextMenuEvent(QContextMenuEvent* event)
{
    // Qt's standard menu, less its question to the clipboard's holder
    // whether there is text to paste, which waits as a paste does: Paste is
    // always offered. The texts are Qt's, in its translations.
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("qt_edit_menu"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    const auto add = [this, menu](const char* text, QKeySequence::StandardKey key, const char* icon, bool enabled,
                                  auto slot) {
        auto caption = QLineEdit::tr(text);
        if (key != QKeySequence::UnknownKey && QGuiApplication::styleHints()->showShortcutsInContextMenus())
            caption += u'\t' + QKeySequence(key).toString(QKeySequence::NativeText);
        auto* action = menu->addAction(caption, this, slot);
        action->setEnabled(enabled);
        const auto themed = QIcon::fromTheme(QLatin1String(icon));
        if (!themed.isNull())
            action->setIcon(themed);
    };
    const bool shown = echoMode() == Normal;
    if (!isReadOnly()) {
        add("&Undo", QKeySequence::Undo, "edit-undo", isUndoAvailable(), &QLineEdit::undo);
        add("&Redo", QKeySequence::Redo, "edit-redo", isRedoAvailable(), &QLineEdit::redo);
        menu->addSeparator();
        add("Cu&t", QKeySequence::Cut, "edit-cut", hasSelectedText() && shown, &QLineEdit::cut);
    }
    add("&Copy", QKeySequence::Copy, "edit-copy", hasSelectedText() && shown, &QLineEdit::copy);
    if (!isReadOnly()) {
        add("&Paste", QKeySequence::Paste, "edit-paste", true,
            [this] { m_paste->paste(QClipboard::Clipboard, 0); });
        add("Delete", QKeySequence::UnknownKey, "edit-delete", hasSelectedText(), &QLineEdit::del);
    }
    menu->addSeparator();
    add("Select All", QKeySequence::SelectAll, "edit-select-all", !text().isEmpty() && selectedText() != text(),
        &QLineEdit::selectAll);
    menu->popup(event->globalPos());
}

bool MaskableField::eventFilter(QObject* watched, QEvent* event)
{
    // The tooltip goes below the field, never over the text being typed.
    if (watched == m_capsLockIcon && event->type() == QEvent::ToolTip) {
        QToolTip::showText(mapToGlobal(QPoint(m_capsLockIcon->x(), height())), m_capsLockWarning->toolTip(), this);
        return true;
    }
    return QLineEdit::eventFilter(watched, event);
}

void MaskableField::showMark()
{
    m_showingMark = true;
    setPalette(QPalette());
    if (m_mistyped) {
        auto colours = palette();
        for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
            colours.setColor(group, QPalette::Base, mistypedBase(colours.color(group, QPalette::Base)));
        setPalette(colours);
    }
    m_showingMark = false;
}

QVariant MaskableField::inputMethodQuery(Qt::InputMethodQuery query) const
{
    return inputMethodQuery(query, {});
}

QVariant MaskableField::inputMethodQuery(Qt::InputMethodQuery query, QVariant argument) const
{
    const auto answer = QLineEdit::inputMethodQuery(query, std::move(argument));
    // Keys given to an input method that has gone would be lost.
    if (query == Qt::ImEnabled && !InputMethodWatcher::instance()->isAvailable())
        return false;
    if (!isMasked())
        return answer;
    switch (query) {
    // No input method gets a masked field's keys: fcitx5 takes a password
    // field's keys, every one over the session bus, though it composes
    // nothing there. The keys go in as they are, dead keys composed still.
    case Qt::ImEnabled:
        return false;
    case Qt::ImSurroundingText:
    case Qt::ImCurrentSelection:
    case Qt::ImTextBeforeCursor:
    case Qt::ImTextAfterCursor:
        return QString();
    case Qt::ImCursorPosition:
    case Qt::ImAnchorPosition:
    case Qt::ImAbsolutePosition:
        return 0;
    default:
        return answer;
    }
}

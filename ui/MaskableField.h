#pragma once

#include <QLineEdit>

class FieldPaste;
class QAction;

// A line edit for a password: masked, it shows "*" for each character with
// no delay, takes no input method and answers them without its text, and tells assistive
// technology at once that it is a password field. Shown, it takes no input
// method that has gone (InputMethodWatcher). It always asks input
// methods for discretion, shown or not. It can mark its text as mistyped
// and warn that Caps Lock is on, masked or not. Its pastes never wait for
// the clipboard (FieldPaste).
class MaskableField : public QLineEdit
{
    Q_OBJECT

public:
    explicit MaskableField(QWidget* parent = nullptr);

    void setMasked(bool masked);
    bool isMasked() const { return echoMode() != Normal; }
    // Whether a screen reader finds letters or digits in the field's text as
    // assistive technology gets it (masked, it has none: "*" alone).
    bool showsLetters() const;

    // A red background, and a description for assistive technology.
    void setMistyped(bool mistyped);

    // More for assistive technology to read after the field's name and in
    // "where am I", unless accessibility::kDescriptionChangesSaid: the last
    // result, say.
    void setDetails(const QString& details);

    // A warning icon at the right edge, with its text as tooltip and name,
    // and in the description after the mark. Quietly: where a screen reader
    // says each change of the description, the change is not told (the lock
    // itself has been said), only read with the field next time.
    void setCapsLockWarning(bool shown, bool quietly = false);

    // For assistive technology: the mark, the warning and the details.
    QString description() const;

    // Where the character at offset is drawn, on the screen; none past the
    // end.
    QRect characterRect(int offset) const;

    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;
    // Input methods also call this overload by name.
    Q_INVOKABLE QVariant inputMethodQuery(Qt::InputMethodQuery query, QVariant argument) const;

signals:
    void maskedChanged(bool masked);
    // A paste whose text did not come in time, and never will.
    void pasteDropped();

protected:
    void changeEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showMark();
    void describe(bool quietly = false);

    FieldPaste* m_paste;
    QAction* m_capsLockWarning = nullptr;
    QWidget* m_capsLockIcon = nullptr;
    QString m_details;
    QString m_described;
    bool m_mistyped = false;
    bool m_showingMark = false;
};

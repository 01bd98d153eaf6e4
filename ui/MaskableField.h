#pragma once

#include <QLineEdit>

class QAction;

// A line edit for a password: masked, it shows "*" for each character with
// no delay, answers input methods without its text, and tells assistive
// technology at once that it is a password field. It always asks input
// methods for discretion, shown or not. It can mark its text as mistyped
// and warn that Caps Lock is on, masked or not.
class MaskableField : public QLineEdit
{
    Q_OBJECT

public:
    explicit MaskableField(QWidget* parent = nullptr);

    void setMasked(bool masked);
    bool isMasked() const { return echoMode() != Normal; }

    // A red background, and a description for assistive technology.
    // Returns whether the mark came or went.
    bool setMistyped(bool mistyped);

    // More for assistive technology to find in the description, after the
    // mark, such as the last result: "where am I" reads it.
    void setDetails(const QString& details);

    // A warning icon at the right edge, with its text as tooltip and name,
    // and in the description after the mark.
    void setCapsLockWarning(bool shown);

    // Where the character at offset is drawn, on the screen; none past the
    // end.
    QRect characterRect(int offset) const;

    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;
    // Input methods also call this overload by name.
    Q_INVOKABLE QVariant inputMethodQuery(Qt::InputMethodQuery query, QVariant argument) const;

protected:
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showMark();
    void describe();

    QAction* m_capsLockWarning;
    QWidget* m_capsLockIcon = nullptr;
    QString m_details;
    bool m_mistyped = false;
    bool m_showingMark = false;
};

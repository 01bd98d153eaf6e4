#pragma once

#include <QLineEdit>

#include <memory>

class QStyle;

// A line edit for a password: masked, it shows "*" for each character with
// no delay, answers input methods without its text, and tells assistive
// technology at once that it is a password field. It always asks input
// methods for discretion, shown or not.
class MaskableField : public QLineEdit
{
    Q_OBJECT

public:
    explicit MaskableField(QWidget* parent = nullptr);
    ~MaskableField() override;

    void setMasked(bool masked);
    bool isMasked() const { return echoMode() != Normal; }

    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;
    // Input methods also call this overload by name.
    Q_INVOKABLE QVariant inputMethodQuery(Qt::InputMethodQuery query, QVariant argument) const;

private:
    std::unique_ptr<QStyle> m_style;
};

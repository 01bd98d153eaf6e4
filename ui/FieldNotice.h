#pragma once

#include <QLabel>
#include <QTimer>

// A short message below a field for a few seconds. A tooltip would not do:
// Qt hides one at the next key release, which is the very key that caused
// the message.
class FieldNotice final : public QLabel
{
public:
    explicit FieldNotice(QWidget* window);

    void showBelow(QWidget* field, const QString& text);

private:
    QTimer m_hide;
};

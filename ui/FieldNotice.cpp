/*
 * A label that is a window of its own, placed under a field and hidden again by a single-shot
 * timer.
 */
#include "ui/FieldNotice.h"

#include <chrono>

using namespace std::chrono_literals;

FieldNotice::FieldNotice(QWidget* window)
    : QLabel(window, Qt::ToolTip | Qt::FramelessWindowHint)
{
    // Drawn as the desktop draws tooltips.
    setForegroundRole(QPalette::ToolTipText);
    setBackgroundRole(QPalette::ToolTipBase);
    setAutoFillBackground(true);
    setFrameStyle(QFrame::Box | QFrame::Plain);
    setMargin(3);
    m_hide.setSingleShot(true);
    m_hide.setInterval(5s);
    connect(&m_hide, &QTimer::timeout, this, &QWidget::hide);
}

void FieldNotice::showBelow(QWidget* field, const QString& text)
{
    setText(text);
    adjustSize();
    move(field->mapToGlobal(QPoint(0, field->height())));
    show();
    // Starting a running timer restarts it: a second message after 3 seconds stays up until second
    // 8.
    m_hide.start();
}

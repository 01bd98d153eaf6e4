#include "ui/FitText.h"

#include <QAbstractItemView>
#include <QLabel>

#include <cmath>

namespace {

constexpr double kLayoutDpi = 96;
constexpr double kSmallestPointSize = 5;
constexpr double kPointStep = 0.25;

// The width the control asks for its text. A label's size hint lays its
// text out three times; one plain line is measured once here, as the label
// measures it.
int wanted(const QWidget* control)
{
    const auto* label = qobject_cast<const QLabel*>(control);
    if (!label || label->textFormat() != Qt::PlainText || label->wordWrap() || label->indent() > 0
        || label->frameWidth() > 0)
        return control->sizeHint().width();
    const int flags = Qt::AlignLeft | (label->buddy() ? Qt::TextShowMnemonic : 0);
    const int text = label->fontMetrics().boundingRect(QRect(0, 0, 2000, 2000), flags, label->text()).width();
    return text + 2 * label->margin() + label->width() - label->contentsRect().width();
}

bool textFits(const QWidget* control, int width)
{
    return control->fontMetrics().height() <= control->contentsRect().height() && width <= control->width();
}

// Edges scaled, not sizes: neighbours stay apart.
QRect scaled(const QRect& rect, double scale)
{
    const auto at = [scale](int figure) { return int(std::lround(figure * scale)); };
    return QRect(QPoint(at(rect.left()), at(rect.top())),
                 QPoint(at(rect.left() + rect.width()) - 1, at(rect.top() + rect.height()) - 1));
}

// One step smaller; false when the font is as small as it may get.
bool shrink(QWidget* control)
{
    QFont font = control->font();
    if (font.pointSizeF() - kPointStep < kSmallestPointSize)
        return false;
    font.setPointSizeF(font.pointSizeF() - kPointStep);
    control->setFont(font);
    return true;
}

} // namespace

double layoutScale(const QWidget* window)
{
    return window->logicalDpiY() / kLayoutDpi;
}

void scaleLayout(QWidget* window, double scale)
{
    if (scale == 1)
        return;
    for (auto* child : window->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (!child->isWindow())
            child->setGeometry(scaled(child->geometry(), scale));
    }
    window->resize(scaled(window->rect(), scale).size());
}

void fitText(QWidget* control, int rightEdge)
{
    for (;;) {
        const int width = wanted(control);
        const int room = rightEdge - control->x();
        if (width > control->width() && room > control->width())
            control->resize(std::min(width, room), control->height());
        if (textFits(control, width) || !shrink(control))
            return;
    }
}

int fitRows(QAbstractItemView* list, int rows)
{
    // Before the list is shown its viewport has no size yet.
    const int row = list->contentsRect().height() / rows;
    while (QFontMetrics(list->font()).height() > row && shrink(list)) {
    }
    return row;
}

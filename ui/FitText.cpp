#include "ui/FitText.h"

#include <QAbstractItemView>
#include <QLabel>

#include <cmath>

namespace {

constexpr double kLayoutDpi = 96;
constexpr double kSmallestPointSize = 5;
constexpr double kPointStep = 0.25;

bool textFits(const QWidget* control)
{
    const QFontMetrics metrics(control->font());
    const QRect box = control->contentsRect();
    if (metrics.height() > box.height())
        return false;
    return control->sizeHint().width() <= control->width();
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
    const auto grow = [&] {
        const int room = rightEdge - control->x();
        if (control->sizeHint().width() > control->width() && room > control->width())
            control->resize(std::min(control->sizeHint().width(), room), control->height());
    };
    grow();
    while (!textFits(control) && shrink(control))
        grow();
}

int fitRows(QAbstractItemView* list, int rows)
{
    // Before the list is shown its viewport has no size yet.
    const int row = list->contentsRect().height() / rows;
    while (QFontMetrics(list->font()).height() > row && shrink(list)) {
    }
    return row;
}

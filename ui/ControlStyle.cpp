#include "ui/ControlStyle.h"

#include "ui/Contrast.h"

#include <QAbstractScrollArea>
#include <QCoreApplication>
#include <QFocusFrame>
#include <QHash>
#include <QImage>
#include <QPainter>
#include <QProxyStyle>
#include <QStyleOption>
#include <QTimer>

#include <cmath>
#include <deque>
#include <vector>

namespace {

constexpr QChar kMaskChar = u'*';
constexpr double kEdgeContrast = 3.0;
// Room around an element for what a style draws just outside its rectangle.
constexpr int kMargin = 3;
// Below this opacity a pixel is the edge's soft fringe or a shadow, not the
// edge itself.
constexpr int kSolid = 128;

std::size_t indexOf(int x, int y, int width)
{
    return static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x);
}

// The pixels of image that form the outermost ring of what is drawn in it,
// width pixels wide: what lies within width of the transparent surroundings
// (outside the image too), not what lies around a hollow inside, such as an
// inner shadow or a check mark.
std::vector<bool> outerRing(const QImage& image, int width)
{
    const int w = image.width();
    const int h = image.height();
    const auto size = static_cast<std::size_t>(w) * static_cast<std::size_t>(h);
    const auto alpha = [&](int x, int y) { return qAlpha(image.pixel(x, y)); };
    // The surroundings: what the borders reach through the faint pixels.
    std::vector<bool> outside(size, false);
    std::deque<QPoint> reached;
    const auto reach = [&](int x, int y) {
        if (x < 0 || y < 0 || x >= w || y >= h || outside[indexOf(x, y, w)] || alpha(x, y) >= kSolid)
            return;
        outside[indexOf(x, y, w)] = true;
        reached.emplace_back(x, y);
    };
    for (int x = 0; x < w; ++x) {
        reach(x, 0);
        reach(x, h - 1);
    }
    for (int y = 0; y < h; ++y) {
        reach(0, y);
        reach(w - 1, y);
    }
    while (!reached.empty()) {
        const QPoint p = reached.front();
        reached.pop_front();
        reach(p.x() - 1, p.y());
        reach(p.x() + 1, p.y());
        reach(p.x(), p.y() - 1);
        reach(p.x(), p.y() + 1);
    }
    std::vector<bool> ring(size, false);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            if (alpha(x, y) == 0)
                continue;
            bool near = outside[indexOf(x, y, w)];
            for (int j = y - width; j <= y + width && !near; ++j) {
                for (int i = x - width; i <= x + width && !near; ++i)
                    near = i < 0 || j < 0 || i >= w || j >= h || outside[indexOf(i, j, w)];
            }
            ring[indexOf(x, y, w)] = near;
        }
    }
    return ring;
}

class ControlStyle final : public QProxyStyle
{
public:
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override
    {
        switch (hint) {
        case SH_LineEdit_PasswordCharacter:
            return kMaskChar.unicode();
        case SH_LineEdit_PasswordMaskDelay:
            return 0;
        default:
            return QProxyStyle::styleHint(hint, option, widget, returnData);
        }
    }

    void polish(QWidget* widget) override
    {
        QProxyStyle::polish(widget);
        widget->installEventFilter(this);
    }

    void unpolish(QWidget* widget) override
    {
        widget->removeEventFilter(this);
        QProxyStyle::unpolish(widget);
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Breeze outlines the focused control from a frame beside it, drawn
        // in the application's style: that frame takes this one, once
        // Breeze has put it in place.
        if (event->type() == QEvent::FocusIn && watched->isWidgetType()) {
            auto* control = static_cast<QWidget*>(watched);
            QTimer::singleShot(0, control, [this, control] {
                if (!control->parentWidget())
                    return;
                for (auto* frame : control->parentWidget()->findChildren<QFocusFrame*>(Qt::FindDirectChildrenOnly)) {
                    if (frame->widget() == control && frame->style() != this)
                        frame->setStyle(this);
                }
            });
        }
        return QProxyStyle::eventFilter(watched, event);
    }

    int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override
    {
        const int metricValue = QProxyStyle::pixelMetric(metric, option, widget);
        // Breeze gives a list no frame at all; its edge needs a pixel
        // beside the rows to be drawn in.
        if (metric == PM_DefaultFrameWidth && qobject_cast<const QAbstractScrollArea*>(widget))
            return std::max(metricValue, 1);
        return metricValue;
    }

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget) const override
    {
        const auto draw = [&](QPainter* on) { QProxyStyle::drawPrimitive(element, option, on, widget); };
        switch (element) {
        case PE_IndicatorCheckBox:
            if (qstyleoption_cast<const QStyleOptionButton*>(option))
                return drawWithEdge(painter, option, draw);
            break;
        // The whole field, not only its frame: Breeze draws its focus over
        // the frame afterwards.
        case PE_PanelLineEdit:
            return drawWithEdge(painter, option, draw);
        default:
            break;
        }
        draw(painter);
    }

    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override
    {
        const auto draw = [&](QPainter* on) { QProxyStyle::drawControl(element, option, on, widget); };
        // The list's frame: Fusion draws it as a primitive, Breeze here, and
        // draws next to nothing.
        if (element == CE_ShapedFrame && qstyleoption_cast<const QStyleOptionFrame*>(option))
            return drawWithEdge(painter, option, draw, OutlineIfBare);
        // Breeze draws a focused field's outline from a frame of its own,
        // over the field's.
        if (element == CE_FocusFrame)
            return drawWithEdge(painter, option, draw);
        draw(painter);
    }

private:
    enum Bare { LeaveBare, OutlineIfBare };

    // What the style draws, with the edge in the style's own shape and
    // colours, each changed as little as needed to stand out from the
    // window; where the style draws nothing, a plain outline if asked.
    template <typename Draw>
    static void drawWithEdge(QPainter* painter, const QStyleOption* option, Draw draw, Bare bare = LeaveBare)
    {
        const qreal scale = painter->device()->devicePixelRatioF();
        const QRect area = option->rect.adjusted(-kMargin, -kMargin, kMargin, kMargin);
        QImage drawn(area.size() * scale, QImage::Format_ARGB32_Premultiplied);
        drawn.setDevicePixelRatio(scale);
        drawn.fill(Qt::transparent);
        {
            QPainter on(&drawn);
            on.setFont(painter->font());
            on.translate(-area.topLeft());
            draw(&on);
        }
        const QColor window = option->palette.color(QPalette::Window);
        const auto ring = outerRing(drawn, std::max(1, int(std::lround(scale))));
        QHash<QRgb, QRgb> seen;
        bool drewAny = false;
        for (int y = 0; y < drawn.height(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(drawn.scanLine(y));
            for (int x = 0; x < drawn.width(); ++x) {
                if (!ring[indexOf(x, y, drawn.width())])
                    continue;
                drewAny = true;
                const QRgb pixel = qUnpremultiply(line[x]);
                auto made = seen.find(pixel);
                if (made == seen.end()) {
                    // The edge as it shows over the window; its soft fringe,
                    // or a focus glow, only in its own colour.
                    const double opacity = qAlpha(pixel) >= kSolid ? qAlpha(pixel) / 255.0 : 1.0;
                    made = seen.insert(pixel, contrastingOn(QColor(pixel | 0xff000000U), window, kEdgeContrast, opacity).rgb());
                }
                line[x] = qPremultiply(qRgba(qRed(*made), qGreen(*made), qBlue(*made), qAlpha(pixel)));
            }
        }
        painter->drawImage(area.topLeft(), drawn);
        if (drewAny || bare == LeaveBare)
            return;
        painter->save();
        painter->setPen(contrastingOn(window, window, kEdgeContrast));
        painter->setBrush(Qt::NoBrush);
        painter->drawRect(option->rect.adjusted(0, 0, -1, -1));
        painter->restore();
    }
};

} // namespace

QStyle* controlStyle()
{
    // A proxy without a base makes a whole style of its own: one is enough.
    static auto* const style = [] {
        auto* made = new ControlStyle;
        // QWidget::setStyle() takes no ownership, so the parent has to delete the style.
        made->setParent(QCoreApplication::instance());
        return made;
    }();
    return style;
}

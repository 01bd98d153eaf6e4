#include "ui/WarningIcon.h"

#include <QIconEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <algorithm>

namespace {

// Amber with a dark rim and mark: the rim stands out from a light field,
// the amber from a dark one.
constexpr QRgb kFill = 0xfff0b000;
constexpr QRgb kInk = 0xff3d2c00;

class DrawnWarningEngine final : public QIconEngine
{
public:
    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State) override
    {
        const qreal side = std::min(rect.width(), rect.height());
        const QRectF box(rect.x() + (rect.width() - side) / 2, rect.y() + (rect.height() - side) / 2, side, side);
        const qreal rim = std::max(1.0, side / 16);
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        if (mode == QIcon::Disabled)
            painter->setOpacity(0.5);
        QPainterPath triangle;
        triangle.moveTo(box.center().x(), box.top() + rim);
        triangle.lineTo(box.right() - rim / 2, box.bottom() - rim);
        triangle.lineTo(box.left() + rim / 2, box.bottom() - rim);
        triangle.closeSubpath();
        painter->setPen(QPen(QColor(kInk), rim, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter->setBrush(QColor(kFill));
        painter->drawPath(triangle);
        // The exclamation mark: a stroke and a dot.
        const qreal x = box.center().x();
        const qreal stroke = std::max(1.0, side / 8);
        painter->setPen(QPen(QColor(kInk), stroke, Qt::SolidLine, Qt::RoundCap));
        painter->drawLine(QPointF(x, box.top() + side * 0.38), QPointF(x, box.top() + side * 0.64));
        painter->drawPoint(QPointF(x, box.top() + side * 0.78));
        painter->restore();
    }

    // At the size asked for, which for a high-density screen is already in
    // its pixels: drawn there, never scaled up.
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        QPixmap drawn(size);
        drawn.fill(Qt::transparent);
        QPainter painter(&drawn);
        paint(&painter, QRect(QPoint(), size), mode, state);
        return drawn;
    }

    QIconEngine* clone() const override { return new DrawnWarningEngine; }
};

} // namespace

QIcon warningIcon()
{
    return QIcon(new DrawnWarningEngine);
}

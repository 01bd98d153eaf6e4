/*
 * The base style paints each primitive first, then drawEdge() strokes a new outline over three of
 * them, so all others look as before. controlStyle() builds the style on its first call and
 * returns the same object from then on; the application object must exist by that first call, as
 * it becomes the owner.
 */
#include "ui/ControlStyle.h"

#include "ui/Contrast.h"

#include <QCoreApplication>
#include <QPainter>
#include <QProxyStyle>
#include <QStyleOption>

namespace {

constexpr QChar kMaskChar = u'*';
constexpr double kEdgeContrast = 3.0;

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

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget) const override
    {
        QProxyStyle::drawPrimitive(element, option, painter, widget);
        const bool focused = option->state.testFlag(State_HasFocus);
        // Over the style's own outline, in its place: Fusion's geometry.
        switch (element) {
        case PE_IndicatorCheckBox:
            if (!qstyleoption_cast<const QStyleOptionButton*>(option))
                return;
            // A check box that got its focus from a mouse click keeps the plain edge, while a line
            // edit is highlighted on any focus.
            drawEdge(painter, option, focused && option->state.testFlag(State_KeyboardFocusChange),
                     [](QPainter* p, const QRect& rect) {
                         p->setRenderHint(QPainter::Antialiasing);
                         // An antialiased line on a whole coordinate would blur over two pixels.
                         // An outline also covers one pixel more than its width: a 13-pixel box
                         // needs a width of 12.
                         p->translate(0.5, 0.5);
                         p->drawRect(rect.adjusted(0, 0, -1, -1));
                     });
            return;
        case PE_FrameLineEdit:
            drawEdge(painter, option, focused, [](QPainter* p, const QRect& rect) {
                p->setRenderHint(QPainter::Antialiasing);
                p->translate(0.5, 0.5);
                p->drawRoundedRect(rect.adjusted(0, 0, -1, -1), 2, 2);
            });
            return;
        case PE_Frame:
            drawEdge(painter, option, false,
                     [](QPainter* p, const QRect& rect) { p->drawRect(rect.adjusted(0, 0, -1, -1)); });
            return;
        default:
            return;
        }
    }

private:
    template <typename Draw>
    static void drawEdge(QPainter* painter, const QStyleOption* option, bool highlighted, Draw draw)
    {
        const QColor window = option->palette.color(QPalette::Window);
        // The window colour has a contrast of 1 with itself, so contrastingOn() must shift its
        // lightness to reach 3.
        const QColor from = highlighted ? option->palette.color(QPalette::Highlight) : window;
        painter->save();
        painter->setPen(contrastingOn(from, window, kEdgeContrast));
        // Without a brush, what the base style drew inside the outline stays visible.
        painter->setBrush(Qt::NoBrush);
        draw(painter, option->rect);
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

/*
 * Measures the contrast of two colours by their relative luminance, and moves a colour's
 * lightness, keeping hue and saturation, until it stands out enough from a background.
 */
#include "ui/Contrast.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kReadable = 4.5;

double luminance(const QColor& colour)
{
    const auto linear = [](float channel) {
        return channel <= 0.04045F ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
    };
    const auto rgb = colour.toRgb();
    return 0.2126 * linear(rgb.redF()) + 0.7152 * linear(rgb.greenF()) + 0.0722 * linear(rgb.blueF());
}

} // namespace

double contrastRatio(const QColor& a, const QColor& b)
{
    const double first = luminance(a);
    const double second = luminance(b);
    // The lighter goes on top, so argument order is irrelevant; white and black give 1.05 / 0.05 =
    // 21.
    return (std::max(first, second) + 0.05) / (std::min(first, second) + 0.05);
}

QColor contrastingOn(const QColor& colour, const QColor& background, double ratio)
{
    const float step = background.lightnessF() < 0.5F ? 0.01F : -0.01F;
    float hue = 0;
    float saturation = 0;
    float lightness = 0;
    colour.getHslF(&hue, &saturation, &lightness);
    QColor readable = colour;
    // Steps away from the background's lightness, up on dark and down on light. Reaching 0 or 1
    // ends the loop even if the ratio is not met.
    while (contrastRatio(readable, background) < ratio && lightness > 0 && lightness < 1) {
        lightness = std::clamp(lightness + step, 0.0F, 1.0F);
        readable = QColor::fromHslF(hue, saturation, lightness).toRgb();
    }
    return readable;
}

QColor readableOn(const QColor& colour, const QColor& background)
{
    return contrastingOn(colour, background, kReadable);
}

/*
 * Measures contrast from luminance and steps a colour's HSL lightness until the ratio is met. Each
 * try is blended and rounded as it would be drawn before it is measured. Hue and saturation stay
 * those of the original colour.
 */
#include "ui/Contrast.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kReadable = 4.5;

double luminance(const QColor& colour)
{
    // Undoes the sRGB curve, as the weights below apply to linear light: 0.5 becomes about 0.214.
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
    // Lighter over darker, so argument order doesn't matter; white and black give 1.05 / 0.05 =
    // 21.
    return (std::max(first, second) + 0.05) / (std::min(first, second) + 0.05);
}

QColor contrastingOn(const QColor& colour, const QColor& background, double ratio, double opacity)
{
    const auto shown = [&](const QColor& drawn) {
        const auto mix = [&](double over, double under) { return over * opacity + under * (1 - opacity); };
        return QColor(QColor::fromRgbF(float(mix(drawn.redF(), background.redF())),
                                       float(mix(drawn.greenF(), background.greenF())),
                                       float(mix(drawn.blueF(), background.blueF())))
                          .rgb());
    };
    const float step = background.lightnessF() < 0.5F ? 0.01F : -0.01F;
    float hue = 0;
    float saturation = 0;
    float lightness = 0;
    colour.getHslF(&hue, &saturation, &lightness);
    QColor readable = colour;
    // Pure white on a light background can still darken, black on a dark
    // one lighten: only the end it moves towards stops it.
    const auto canMove = [&] { return step > 0 ? lightness < 1 : lightness > 0; };
    // A colour that already passes is returned untouched; one that reaches white or black is
    // returned even if short of ratio.
    while (contrastRatio(shown(readable), background) < ratio && canMove()) {
        // Without the clamp, 0.995 + 0.01 would pass 1, which fromHslF rejects with an invalid
        // colour.
        lightness = std::clamp(lightness + step, 0.0F, 1.0F);
        // As it will be drawn: in 8 bits a channel.
        readable = QColor(QColor::fromHslF(hue, saturation, lightness).rgb());
    }
    return readable;
}

QColor readableOn(const QColor& colour, const QColor& background)
{
    return contrastingOn(colour, background, kReadable);
}

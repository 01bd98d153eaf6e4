/*
 * Settles two sources that can disagree: the scheme the desktop asks for and the palette it
 * supplies. The palette is judged by its own colours, and the built-in dark one replaces it just
 * when dark is asked for and that test fails. In other cases the desktop's palette passes through
 * unchanged.
 */
#include "ui/ColourScheme.h"

// Compares lightness in the palette's current colour group; equal values count as not dark. The
// fallback palette passes: its window is about 0.21, its text about 0.93.
bool isDark(const QPalette& palette)
{
    return palette.color(QPalette::Window).lightnessF() < palette.color(QPalette::WindowText).lightnessF();
}

QPalette paletteFor(ColourScheme scheme, const QPalette& desktop)
{
    // A Light or Unknown scheme leaves even a dark palette alone.
    if (scheme == ColourScheme::Dark && !isDark(desktop))
        return fallbackDarkPalette();
    return desktop;
}

QPalette fallbackDarkPalette()
{
    const QColor window(0x35, 0x35, 0x35);
    const QColor base(0x2d, 0x2d, 0x2d);
    const QColor text(0xee, 0xee, 0xec);
    const QColor disabledText(0xa0, 0xa0, 0x9e);
    QPalette dark;
    for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        const bool disabled = group == QPalette::Disabled;
        const QColor shown = disabled ? disabledText : text;
        dark.setColor(group, QPalette::Window, window);
        dark.setColor(group, QPalette::WindowText, shown);
        dark.setColor(group, QPalette::Base, base);
        dark.setColor(group, QPalette::AlternateBase, QColor(0x32, 0x32, 0x32));
        dark.setColor(group, QPalette::Text, shown);
        dark.setColor(group, QPalette::PlaceholderText, disabledText);
        dark.setColor(group, QPalette::Button, window);
        dark.setColor(group, QPalette::ButtonText, shown);
        dark.setColor(group, QPalette::BrightText, Qt::white);
        dark.setColor(group, QPalette::Light, QColor(0x4a, 0x4a, 0x4a));
        dark.setColor(group, QPalette::Midlight, QColor(0x40, 0x40, 0x40));
        dark.setColor(group, QPalette::Mid, QColor(0x28, 0x28, 0x28));
        dark.setColor(group, QPalette::Dark, QColor(0x1b, 0x1b, 0x1b));
        dark.setColor(group, QPalette::Shadow, QColor(0x0f, 0x0f, 0x0f));
        // In the disabled group a selection takes the field's own background, so it no longer
        // stands out.
        dark.setColor(group, QPalette::Highlight, disabled ? base : QColor(0x15, 0x53, 0x9e));
        dark.setColor(group, QPalette::HighlightedText, disabled ? disabledText : QColor(Qt::white));
        dark.setColor(group, QPalette::ToolTipBase, QColor(0x26, 0x26, 0x26));
        // Not dimmed in the disabled group.
        dark.setColor(group, QPalette::ToolTipText, text);
        dark.setColor(group, QPalette::Link, QColor(0x78, 0xae, 0xed));
        dark.setColor(group, QPalette::LinkVisited, QColor(0xc0, 0x8f, 0xe8));
    }
    return dark;
}

// SPDX-License-Identifier: MIT
#include "contrast.h"

#include <algorithm>
#include <cmath>

namespace {

// Reduces each colour to its relative luminance, 0 for black to 1 for white; the contrast ratio,
// the dark-palette test and the lightening loop all compare that number.
double RelativeLuminance(const QColor& colour) {
    const auto linear = [](double channel) {
        // Undoes the sRGB gamma, since the weights below hold for linear light.
        return channel <= 0.04045 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
    };
    const QColor rgb = colour.toRgb();
    return 0.2126 * linear(rgb.redF()) + 0.7152 * linear(rgb.greenF()) +
           0.0722 * linear(rgb.blueF());
}

} // namespace

double ContrastRatio(const QColor& a, const QColor& b) {
    const double la = RelativeLuminance(a), lb = RelativeLuminance(b);
    // The larger on top makes the argument order irrelevant; 0.05 keeps the divisor above zero.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

bool IsDarkPalette(const QPalette& palette) {
    return RelativeLuminance(palette.color(QPalette::Window)) <
           RelativeLuminance(palette.color(QPalette::WindowText));
}

QColor LightenedToContrast(QColor colour, const QColor& background, double ratio) {
    constexpr float kStep = 0.01F;
    float hue = 0, saturation = 0, lightness = 0;
    colour.getHslF(&hue, &saturation, &lightness);
    // Measured as drawn, in eight bits a channel.
    QColor drawn(colour.rgb());
    // Lightness 1 is white, so the loop ends even where the ratio is out of reach.
    while (ContrastRatio(drawn, background) < ratio && lightness < 1) {
        lightness = std::min(1.0F, lightness + kStep);
        colour.setHslF(hue, saturation, lightness);
        drawn = QColor(colour.rgb());
    }
    return drawn;
}

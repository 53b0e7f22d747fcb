// SPDX-License-Identifier: MIT
#include "form_palette.h"

#include "contrast.h"

namespace {

// What text, frames and the heading must reach against their background.
constexpr double kTextContrast = 4.5;
constexpr double kFrameContrast = 3.0;

constexpr QPalette::ColorGroup kColorGroups[] = {QPalette::Active, QPalette::Inactive,
                                                 QPalette::Disabled};

// The face a text colour is drawn on.
QPalette::ColorRole BackgroundOf(QPalette::ColorRole textRole) {
    switch (textRole) {
    case QPalette::Text:
        return QPalette::Base;
    case QPalette::ButtonText:
        return QPalette::Button;
    default:
        return QPalette::Window;
    }
}

} // namespace

// Roles that `palette` does not set itself stay unset in the result, so they can still be taken
// from another palette when the two are combined.
QPalette OwnColours(const QPalette& palette) {
    QPalette own;
    for (const auto group : kColorGroups)
        for (int role = 0; role < QPalette::NColorRoles; ++role)
            if (palette.isBrushSet(group, QPalette::ColorRole(role)))
                own.setBrush(group, QPalette::ColorRole(role),
                             palette.brush(group, QPalette::ColorRole(role)));
    return own;
}

// Starts from an empty palette and holds only the adjusted colours; whatever is skipped stays
// unset.
QPalette ReadableOnDark(const QPalette& described, const QPalette& theme) {
    QPalette readable;
    for (const auto group : kColorGroups) {
        for (int index = 0; index < QPalette::NColorRoles; ++index) {
            const auto role = QPalette::ColorRole(index);
            const QColor colour = described.color(group, role);
            // Black, white and greys have no saturation and are skipped, so only real hues are
            // carried over from the description.
            if (!described.isBrushSet(group, role) || colour.hslSaturation() == 0)
                continue;
            // The background comes from `theme`, not from `described`: a Text colour is measured
            // against the theme's Base, a ButtonText colour against its Button.
            readable.setColor(
                group, role,
                LightenedToContrast(colour, theme.color(group, BackgroundOf(role)), kTextContrast));
        }
        // Set in each group whether or not `described` sets it. It starts from the theme's own
        // Light and needs only the lower contrast of 3.0 against Window.
        readable.setColor(group, QPalette::Light,
                          LightenedToContrast(theme.color(group, QPalette::Light),
                                              theme.color(group, QPalette::Window),
                                              kFrameContrast));
    }
    return readable;
}

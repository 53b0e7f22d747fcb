// SPDX-License-Identifier: MIT
#include "font_configuration.h"

#include <fontconfig/fontconfig.h>

// FcInit reads the same configuration, from the same environment, as Qt's
// own call would; a second call finds it loaded.
FontConfigurationAhead::FontConfigurationAhead() : thread_([] { FcInit(); }) {}

FontConfigurationAhead::~FontConfigurationAhead() {
    Wait();
}

void FontConfigurationAhead::Wait() {
    if (thread_.joinable())
        thread_.join();
}

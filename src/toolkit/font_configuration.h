// SPDX-License-Identifier: MIT
#pragma once

#include <pthread.h>

// Reads fontconfig's configuration and the caches of every installed face on
// a thread of its own, from its construction until Wait(). Qt's font
// database would read them in the main thread at the first use of a font;
// this way they are read while Qt connects to the display, which needs no
// font, and Qt finds fontconfig started. Where no thread can be started, or
// where it would take a thread that Qt's start needs (RLIMIT_NPROC near the
// user's threads), Qt reads them as ever.
class FontConfigurationAhead {
public:
    FontConfigurationAhead();
    FontConfigurationAhead(const FontConfigurationAhead&) = delete;
    FontConfigurationAhead& operator=(const FontConfigurationAhead&) = delete;
    ~FontConfigurationAhead();

    // Returns once fontconfig has started. Called before anything uses a font,
    // so that fontconfig is never started twice at once.
    void Wait();

    // Whether the user may start the thread and, beside it, those of Qt's start.
    static bool ThreadToSpare();

private:
    pthread_t thread_{};
    bool running_ = false;
};

// SPDX-License-Identifier: MIT
// Times how long a key takes to show on an X server: presses a key chord through XTest
// and polls the pixels of a region of a window until enough of them have changed. Then
// sends the keys that bring the window back to a state to press in again, waits until
// the whole window has settled, takes the region as it then looks, and does it again.
// A program need not look exactly as before after the reset (a calculator's history
// grows with each result); each press only has to change the region.
//
//   latency-timer RUNS WINDOW X Y WIDTH HEIGHT PRESS RESET [PIXELS]
//   latency-timer --settle WINDOW [PIXELS]
//
// WINDOW is an X window id; X, Y, WIDTH and HEIGHT give the watched region inside it.
// PRESS and RESET are key chords as xdotool names them ("alt+b", "Return", "8"),
// separated by blanks. Prints each time in milliseconds, one a line. A caret blinking in
// the window changes a few pixels: give PIXELS, the fewest changed pixels that count as a
// change (default 1), above the caret's. With --settle it presses nothing and returns
// once the window has painted (it shows more than one colour) and settled.
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

int changedPixels = 1;
constexpr auto kDeadline = 10s;
// How long the window must stay unchanged to count as settled: longer than a program
// takes to handle a burst of keys, shorter than a caret's blink.
constexpr auto kSettled = 150ms;

struct Image {
    std::vector<unsigned long> pixels;
};

Image Grab(Display* dpy, Window w, int x, int y, int width, int height) {
    Image image;
    XImage* grabbed = XGetImage(dpy, w, x, y, static_cast<unsigned>(width),
                                static_cast<unsigned>(height), AllPlanes, ZPixmap);
    if (!grabbed) {
        return image;
    }
    image.pixels.reserve(static_cast<size_t>(width) * static_cast<size_t>(height));
    for (int row = 0; row < height; ++row) {
        for (int column = 0; column < width; ++column) {
            image.pixels.push_back(XGetPixel(grabbed, column, row));
        }
    }
    XDestroyImage(grabbed);
    return image;
}

int Differing(const Image& a, const Image& b) {
    if (a.pixels.size() != b.pixels.size()) {
        return changedPixels;
    }
    int count = 0;
    for (size_t i = 0; i < a.pixels.size(); ++i) {
        count += a.pixels[i] != b.pixels[i];
    }
    return count;
}

// Presses and releases one chord ("alt+b"), modifiers first, through XTest.
bool SendChord(Display* dpy, const std::string& chord) {
    std::vector<KeyCode> codes;
    std::stringstream parts(chord);
    std::string part;
    while (std::getline(parts, part, '+')) {
        const std::string name = part == "alt"     ? "Alt_L"
                                 : part == "shift" ? "Shift_L"
                                 : part == "ctrl"  ? "Control_L"
                                                   : part;
        const KeySym sym = XStringToKeysym(name.c_str());
        const KeyCode code = sym == NoSymbol ? 0 : XKeysymToKeycode(dpy, sym);
        if (code == 0) {
            std::fprintf(stderr, "latency-timer: no key for %s\n", name.c_str());
            return false;
        }
        // A symbol on the key's second level needs Shift.
        if (XkbKeycodeToKeysym(dpy, code, 0, 0) != sym &&
            XkbKeycodeToKeysym(dpy, code, 0, 1) == sym) {
            codes.push_back(XKeysymToKeycode(dpy, XK_Shift_L));
        }
        codes.push_back(code);
    }
    for (const KeyCode code : codes) {
        XTestFakeKeyEvent(dpy, code, True, CurrentTime);
    }
    for (auto it = codes.rbegin(); it != codes.rend(); ++it) {
        XTestFakeKeyEvent(dpy, *it, False, CurrentTime);
    }
    XFlush(dpy);
    return true;
}

bool SeveralColours(const Image& image) {
    for (const unsigned long pixel : image.pixels) {
        if (pixel != image.pixels.front()) {
            return true;
        }
    }
    return false;
}

// Waits until `grab` has shown more than one colour and then stayed the same for
// kSettled; where `before` is given, only once it has shown something else than that
// (keys sent may show only later); false after kDeadline.
template <class Grab> bool Settle(const Grab& grab, const Image* before) {
    const auto start = Clock::now();
    Image last = grab();
    auto unchangedSince = Clock::now();
    bool changed = !before || Differing(last, *before) >= changedPixels;
    while (!changed || !SeveralColours(last) || Clock::now() - unchangedSince < kSettled) {
        if (Clock::now() - start > kDeadline) {
            return false;
        }
        std::this_thread::sleep_for(2ms);
        Image now = grab();
        if (Differing(now, last) >= changedPixels) {
            changed = changed || !before || Differing(now, *before) >= changedPixels;
            unchangedSince = Clock::now();
            last = std::move(now);
        }
    }
    return true;
}

bool SendKeys(Display* dpy, const std::string& keys) {
    std::stringstream chords(keys);
    std::string chord;
    while (chords >> chord) {
        if (!SendChord(dpy, chord)) {
            return false;
        }
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    const bool settleOnly = argc > 1 && std::string(argv[1]) == "--settle";
    if (settleOnly ? argc != 3 && argc != 4 : argc != 9 && argc != 10) {
        std::fprintf(stderr,
                     "usage: %s RUNS WINDOW X Y WIDTH HEIGHT PRESS RESET [PIXELS]\n"
                     "       %s --settle WINDOW [PIXELS]\n",
                     argv[0], argv[0]);
        return 2;
    }
    const Window window = std::strtoul(argv[2], nullptr, 0);
    if (argc == (settleOnly ? 4 : 10)) {
        changedPixels = std::atoi(argv[argc - 1]);
    }

    Display* dpy = XOpenDisplay(nullptr);
    if (!dpy) {
        std::fprintf(stderr, "latency-timer: cannot open the display\n");
        return 1;
    }
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(dpy, window, &attributes)) {
        std::fprintf(stderr, "latency-timer: no window %lu\n", window);
        return 1;
    }
    const auto whole = [&] { return Grab(dpy, window, 0, 0, attributes.width, attributes.height); };
    if (settleOnly) {
        const bool settled = Settle(whole, nullptr);
        if (!settled) {
            std::fprintf(stderr, "latency-timer: the window did not settle\n");
        }
        XCloseDisplay(dpy);
        return settled ? 0 : 1;
    }
    const int runs = std::atoi(argv[1]);
    const int x = std::atoi(argv[3]), y = std::atoi(argv[4]);
    const int width = std::atoi(argv[5]), height = std::atoi(argv[6]);
    const std::string press = argv[7], reset = argv[8];
    const auto region = [&] { return Grab(dpy, window, x, y, width, height); };
    Image ready = region();

    for (int run = 0; run < runs; ++run) {
        const auto start = Clock::now();
        if (!SendKeys(dpy, press)) {
            return 1;
        }
        while (Differing(region(), ready) < changedPixels) {
            if (Clock::now() - start > kDeadline) {
                std::fprintf(stderr, "latency-timer: \"%s\" changed nothing\n", press.c_str());
                return 1;
            }
        }
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        std::printf("%.2f\n", ms);
        // The press's whole effect shown, so that the reset's shows apart from it.
        if (!Settle(whole, nullptr)) {
            std::fprintf(stderr, "latency-timer: the window did not settle after \"%s\"\n",
                         press.c_str());
            return 1;
        }
        const Image pressed = whole();
        if (!SendKeys(dpy, reset)) {
            return 1;
        }
        // The next press is timed against the region as the settled window shows it.
        if (!Settle(whole, &pressed)) {
            std::fprintf(stderr, "latency-timer: the window did not settle after \"%s\"\n",
                         reset.c_str());
            return 1;
        }
        ready = region();
    }
    XCloseDisplay(dpy);
    return 0;
}

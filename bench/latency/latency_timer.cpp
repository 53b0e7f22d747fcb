// SPDX-License-Identifier: MIT
// Times how long a key takes to show on an X server: presses a key chord through XTest
// and waits for the server's damage reports on the window. Where a report falls in the
// watched region, it reads the pixels drawn there so far and stops once enough of them
// differ from the region as it looked before the press. The meter reads only what the
// program drew, never polls, so its own cost is the same for a small field and a whole
// window. Then it sends the keys that bring the window back to a state to press in again,
// waits until the whole window has settled, takes the region as it then looks, and does
// it again. A program need not look exactly as before after the reset (a calculator's
// history grows with each result); each press only has to change the region.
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
#include <X11/extensions/Xdamage.h>

#include <poll.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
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

struct Box {
    int left = 0, top = 0, right = 0, bottom = 0;

    bool Empty() const { return right <= left || bottom <= top; }
    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
};

Box Intersection(const Box& a, const Box& b) {
    return {std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
            std::min(a.bottom, b.bottom)};
}

Box Union(const Box& a, const Box& b) {
    if (a.Empty()) {
        return b;
    }
    if (b.Empty()) {
        return a;
    }
    return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
            std::max(a.bottom, b.bottom)};
}

struct Image {
    Box box;
    std::vector<unsigned long> pixels;

    unsigned long At(int x, int y) const {
        return pixels[static_cast<size_t>(y - box.top) * static_cast<size_t>(box.Width()) +
                      static_cast<size_t>(x - box.left)];
    }
};

Image Grab(Display* dpy, Window w, const Box& box) {
    Image image{box, {}};
    XImage* grabbed = XGetImage(dpy, w, box.left, box.top, static_cast<unsigned>(box.Width()),
                                static_cast<unsigned>(box.Height()), AllPlanes, ZPixmap);
    if (!grabbed) {
        image.box = {};
        return image;
    }
    image.pixels.reserve(static_cast<size_t>(box.Width()) * static_cast<size_t>(box.Height()));
    for (int row = 0; row < box.Height(); ++row) {
        for (int column = 0; column < box.Width(); ++column) {
            image.pixels.push_back(XGetPixel(grabbed, column, row));
        }
    }
    XDestroyImage(grabbed);
    return image;
}

// Pixels of `part` that differ from `whole` where both lie; a failed grab counts as a change.
int Differing(const Image& part, const Image& whole) {
    if (part.box.Empty() || whole.box.Empty() || part.pixels.size() > whole.pixels.size()) {
        return changedPixels;
    }
    const Box both = Intersection(part.box, whole.box);
    int count = 0;
    for (int y = both.top; y < both.bottom; ++y) {
        for (int x = both.left; x < both.right; ++x) {
            count += part.At(x, y) != whole.At(x, y);
        }
    }
    return count;
}

// The server's reports of drawing in one window, its children included; they end with the
// connection.
class DamageWatch {
public:
    DamageWatch(Display* dpy, Window w) : dpy_(dpy) {
        int errorBase = 0;
        if (XDamageQueryExtension(dpy_, &eventBase_, &errorBase)) {
            damage_ = XDamageCreate(dpy_, w, XDamageReportRawRectangles);
        }
    }
    bool Valid() const { return damage_ != 0; }

    // Forgets what was drawn before now.
    void Drain() {
        XSync(dpy_, False);
        while (XPending(dpy_) > 0) {
            XEvent e;
            XNextEvent(dpy_, &e);
        }
    }

    // Waits for reports until `deadline`; returns when the first arrived and the part of
    // `within` that they and those read with them cover (empty for drawing elsewhere).
    std::optional<std::pair<Clock::time_point, Box>> Next(const Box& within,
                                                          Clock::time_point deadline) {
        while (XPending(dpy_) == 0) {
            const auto left = deadline - Clock::now();
            if (left <= 0s) {
                return std::nullopt;
            }
            pollfd fd{ConnectionNumber(dpy_), POLLIN, 0};
            poll(&fd, 1, static_cast<int>(std::max<Clock::duration>(left, 1ms) / 1ms));
        }
        const auto arrived = Clock::now();
        Box drawn;
        while (XPending(dpy_) > 0) {
            XEvent e;
            XNextEvent(dpy_, &e);
            if (e.type == eventBase_ + XDamageNotify) {
                const auto& area = reinterpret_cast<const XDamageNotifyEvent&>(e).area;
                drawn = Union(drawn, Intersection(within, {area.x, area.y, area.x + area.width,
                                                           area.y + area.height}));
            }
        }
        return std::pair{arrived, drawn};
    }

private:
    Display* dpy_;
    int eventBase_ = 0;
    Damage damage_ = 0;
};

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
// (keys sent may show only later); false after kDeadline. Untimed, so it simply polls.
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
    const auto whole = [&] {
        return Grab(dpy, window, {0, 0, attributes.width, attributes.height});
    };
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
    const Box region{x, y, x + std::atoi(argv[5]), y + std::atoi(argv[6])};
    const std::string press = argv[7], reset = argv[8];
    DamageWatch damage(dpy, window);
    if (!damage.Valid()) {
        std::fprintf(stderr, "latency-timer: the X server reports no damage\n");
        return 1;
    }
    Image ready = Grab(dpy, window, region);

    for (int run = 0; run < runs; ++run) {
        damage.Drain();
        const auto start = Clock::now();
        if (!SendKeys(dpy, press)) {
            return 1;
        }
        // Everything drawn in the region since the press is compared, not only the last
        // report's part: a program may draw a change in several steps.
        Box drawn;
        std::optional<Clock::time_point> shown;
        while (!shown) {
            const auto report = damage.Next(region, start + kDeadline);
            if (!report) {
                std::fprintf(stderr, "latency-timer: \"%s\" changed nothing\n", press.c_str());
                return 1;
            }
            if (report->second.Empty()) {
                continue;
            }
            drawn = Union(drawn, report->second);
            if (Differing(Grab(dpy, window, drawn), ready) >= changedPixels) {
                shown = report->first;
            }
        }
        const double ms = std::chrono::duration<double, std::milli>(*shown - start).count();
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
        ready = Grab(dpy, window, region);
    }
    XCloseDisplay(dpy);
    return 0;
}

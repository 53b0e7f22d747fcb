// SPDX-License-Identifier: MIT
// Times how long a program takes to show content on an X server: from fork to the first
// frame in which its top-level window holds more than one colour. Then closes the
// program and reports its peak resident memory.
//
//   startup-timer [-t SECONDS] [-p LIBRARY] COMMAND [ARG...]
//
// Prints "<milliseconds> ms <peak RSS> KiB" on success. The server is the one named by
// DISPLAY; it should have a plain root (Xvfb -br) so that a window without a background
// cannot pass for one with content. With -p, LIBRARY is preloaded into the program alone
// (startup-trace.so), and where STARTUP_TRACE_FILE names a file, the timer appends to it the
// moments it sees, as that library does: "fork", "viewable" (the window manager has mapped
// the window) and "content", each "<name> <nanoseconds>" on the monotonic clock.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xdamage.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <set>
#include <string>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// The program's windows come and go while we query them; a failed query just counts as
// "not yet", so errors are ignored rather than fatal.
int ignoreError(Display*, XErrorEvent*) {
    return 0;
}

bool childRunning(pid_t pid) {
    siginfo_t info{};
    return waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
           info.si_pid == 0;
}

bool viewable(Display* dpy, Window w) {
    XWindowAttributes a;
    return XGetWindowAttributes(dpy, w, &a) != 0 && a.map_state == IsViewable &&
           a.c_class == InputOutput;
}

// Top-level windows are created on the root; a window manager then reparents each into a
// frame of its own, whose decoration must not be mistaken for the program's content.
class TopLevelWatch {
public:
    TopLevelWatch(Display* dpy, Window root) : dpy_(dpy), root_(root) {
        XSelectInput(dpy_, root_, SubstructureNotifyMask);
        XSync(dpy_, False);
    }

    // Returns the first of the program's top-levels to become viewable.
    std::optional<Window> waitForMapped(pid_t pid, Clock::time_point deadline) {
        for (;;) {
            while (XPending(dpy_) > 0) {
                XEvent e;
                XNextEvent(dpy_, &e);
                if (const auto w = handle(e)) {
                    return w;
                }
            }
            const auto left = deadline - Clock::now();
            if (left <= 0s || !childRunning(pid)) {
                return std::nullopt;
            }
            // Wakes up now and then to notice a program that died before mapping a window.
            pollfd fd{ConnectionNumber(dpy_), POLLIN, 0};
            poll(&fd, 1, static_cast<int>(std::min<Clock::duration>(left, 50ms) / 1ms));
        }
    }

private:
    std::optional<Window> handle(const XEvent& e) {
        switch (e.type) {
        case CreateNotify:
            if (e.xcreatewindow.parent == root_ && !e.xcreatewindow.override_redirect) {
                candidates_.insert(e.xcreatewindow.window);
            }
            return std::nullopt;
        case DestroyNotify:
            candidates_.erase(e.xdestroywindow.window);
            return std::nullopt;
        case ReparentNotify:
            if (e.xreparent.parent != root_ && candidates_.contains(e.xreparent.window)) {
                candidates_.erase(e.xreparent.parent);
                // The client's own map now happens inside the frame, out of the root's sight.
                XSelectInput(dpy_, e.xreparent.window, StructureNotifyMask);
            }
            return firstViewable();
        case MapNotify:
            return firstViewable();
        default:
            return std::nullopt;
        }
    }

    std::optional<Window> firstViewable() {
        for (const Window w : candidates_) {
            if (viewable(dpy_, w)) {
                return w;
            }
        }
        return std::nullopt;
    }

    Display* dpy_;
    Window root_;
    std::set<Window> candidates_;
};

// Whether any pixel of the image differs from `first`, the colour of the window's first pixel
// (taken from the image when there is none yet). Pixels of 32 bits are compared in place, as
// XGetPixel costs a call each.
bool differsFrom(const XImage& image, std::optional<unsigned long>& first) {
    auto* pixels = const_cast<XImage*>(&image);
    if (!first) {
        first = XGetPixel(pixels, 0, 0);
    }
    if (image.bits_per_pixel == 32 && image.byte_order == LSBFirst) {
        const std::uint32_t mask =
            image.depth >= 32 ? ~std::uint32_t{0} : (std::uint32_t{1} << image.depth) - 1;
        const auto wanted = static_cast<std::uint32_t>(*first) & mask;
        for (int y = 0; y < image.height; ++y) {
            const char* row = image.data + static_cast<std::ptrdiff_t>(y) * image.bytes_per_line;
            for (int x = 0; x < image.width; ++x) {
                std::uint32_t pixel = 0;
                std::memcpy(&pixel, row + 4 * static_cast<std::ptrdiff_t>(x), sizeof pixel);
                if ((pixel & mask) != wanted) {
                    return true;
                }
            }
        }
        return false;
    }
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            if (XGetPixel(pixels, x, y) != *first) {
                return true;
            }
        }
    }
    return false;
}

// Reads the part of the window that lies on the screen (XGetImage refuses anything else), a
// band of rows at a time from the top, and stops at the first band with a second colour: a
// large window then costs the timer no more to read than a small one, once it shows content.
bool showsContent(Display* dpy, Window w) {
    XWindowAttributes a;
    if (XGetWindowAttributes(dpy, w, &a) == 0 || a.map_state != IsViewable) {
        return false;
    }
    int rootX = 0;
    int rootY = 0;
    Window child = 0;
    XTranslateCoordinates(dpy, w, a.root, 0, 0, &rootX, &rootY, &child);
    const int x0 = std::max(0, -rootX);
    const int y0 = std::max(0, -rootY);
    const int x1 = std::min(a.width, WidthOfScreen(a.screen) - rootX);
    const int y1 = std::min(a.height, HeightOfScreen(a.screen) - rootY);
    if (x1 <= x0 || y1 <= y0) {
        return false;
    }
    constexpr int kBand = 16;
    std::optional<unsigned long> first;
    for (int y = y0; y < y1; y += kBand) {
        XImage* image =
            XGetImage(dpy, w, x0, y, static_cast<unsigned>(x1 - x0),
                      static_cast<unsigned>(std::min(kBand, y1 - y)), AllPlanes, ZPixmap);
        if (image == nullptr) {
            return false;
        }
        const bool mixed = differsFrom(*image, first);
        XDestroyImage(image);
        if (mixed) {
            return true;
        }
    }
    return false;
}

// Waits until the server reports drawing in the window, or for a while: the reports are only
// a hint of when to look again, never taken for content.
void waitForDrawing(Display* dpy, int damageEventBase, Clock::time_point deadline) {
    const auto until = std::min(deadline, Clock::now() + 10ms);
    for (;;) {
        while (XPending(dpy) > 0) {
            XEvent e;
            XNextEvent(dpy, &e);
            if (e.type == damageEventBase + XDamageNotify) {
                return;
            }
        }
        const auto left = until - Clock::now();
        if (left <= 0s) {
            return;
        }
        pollfd fd{ConnectionNumber(dpy), POLLIN, 0};
        poll(&fd, 1, static_cast<int>(std::max<Clock::duration>(left, 1ms) / 1ms));
    }
}

bool offersDelete(Display* dpy, Window w, Atom deleteWindow) {
    Atom* protocols = nullptr;
    int count = 0;
    if (XGetWMProtocols(dpy, w, &protocols, &count) == 0) {
        return false;
    }
    const bool found = std::find(protocols, protocols + count, deleteWindow) != protocols + count;
    XFree(protocols);
    return found;
}

bool exitsWithin(pid_t pid, Clock::duration limit) {
    const auto deadline = Clock::now() + limit;
    while (childRunning(pid)) {
        if (Clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

// Asks politely as a window manager's close button would, then insists.
void closeProgram(Display* dpy, Window w, pid_t pid) {
    const Atom protocols = XInternAtom(dpy, "WM_PROTOCOLS", False);
    const Atom deleteWindow = XInternAtom(dpy, "WM_DELETE_WINDOW", False);
    if (offersDelete(dpy, w, deleteWindow)) {
        XEvent e{};
        e.xclient.type = ClientMessage;
        e.xclient.window = w;
        e.xclient.message_type = protocols;
        e.xclient.format = 32;
        e.xclient.data.l[0] = static_cast<long>(deleteWindow);
        e.xclient.data.l[1] = CurrentTime;
        XSendEvent(dpy, w, False, NoEventMask, &e);
        XFlush(dpy);
        if (exitsWithin(pid, 3s)) {
            return;
        }
    }
    kill(pid, SIGTERM);
    if (!exitsWithin(pid, 2s)) {
        kill(pid, SIGKILL);
    }
}

int usage(const char* self) {
    std::fprintf(stderr, "usage: %s [-t SECONDS] [-p LIBRARY] COMMAND [ARG...]\n", self);
    return 2;
}

void noteMoment(const char* name, Clock::time_point when) {
    if (const char* path = std::getenv("STARTUP_TRACE_FILE")) {
        std::ofstream(path, std::ios::app)
            << name << ' '
            << std::chrono::duration_cast<std::chrono::nanoseconds>(when.time_since_epoch()).count()
            << '\n';
    }
}

} // namespace

int main(int argc, char** argv) {
    int timeoutSeconds = 30;
    const char* preload = nullptr;
    int opt = 0;
    while ((opt = getopt(argc, argv, "+t:p:")) != -1) {
        if (opt == 't') {
            timeoutSeconds = std::atoi(optarg);
        } else if (opt == 'p') {
            preload = optarg;
        } else {
            return usage(argv[0]);
        }
    }
    if (optind >= argc || timeoutSeconds <= 0) {
        return usage(argv[0]);
    }

    Display* dpy = XOpenDisplay(nullptr);
    if (dpy == nullptr) {
        std::fprintf(stderr, "%s: cannot open display \"%s\"\n", argv[0], XDisplayName(nullptr));
        return 1;
    }
    XSetErrorHandler(ignoreError);
    fcntl(ConnectionNumber(dpy), F_SETFD, FD_CLOEXEC);
    TopLevelWatch watch(dpy, DefaultRootWindow(dpy));

    const auto start = Clock::now();
    const pid_t pid = fork();
    if (pid < 0) {
        std::perror("fork");
        return 1;
    }
    if (pid == 0) {
        if (preload != nullptr) {
            setenv("LD_PRELOAD", preload, 1);
        }
        execvp(argv[optind], argv + optind);
        std::perror(argv[optind]);
        _exit(127);
    }

    noteMoment("fork", start);
    const auto deadline = start + std::chrono::seconds(timeoutSeconds);
    std::optional<Clock::duration> shown;
    const std::optional<Window> window = watch.waitForMapped(pid, deadline);
    if (window) {
        noteMoment("viewable", Clock::now());
        // The window is looked at when the server reports drawing in it (DAMAGE), so that the
        // timer neither lags behind a frame by a polling interval nor loads the server.
        int damageEventBase = 0;
        int damageErrorBase = 0;
        const Damage damage = XDamageQueryExtension(dpy, &damageEventBase, &damageErrorBase)
                                  ? XDamageCreate(dpy, *window, XDamageReportNonEmpty)
                                  : 0;
        while (Clock::now() < deadline && childRunning(pid)) {
            if (damage != 0) {
                // What is drawn from here on is reported anew.
                XDamageSubtract(dpy, damage, None, None);
            }
            if (showsContent(dpy, *window)) {
                const auto now = Clock::now();
                shown = now - start;
                noteMoment("content", now);
                break;
            }
            waitForDrawing(dpy, damageEventBase, deadline);
        }
        closeProgram(dpy, *window, pid);
    } else if (childRunning(pid)) {
        kill(pid, SIGKILL);
    }

    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    XCloseDisplay(dpy);
    if (!shown) {
        if (Clock::now() >= deadline) {
            std::fprintf(stderr, "%s: %s showed no content within %d s\n", argv[0], argv[optind],
                         timeoutSeconds);
        } else {
            std::fprintf(stderr, "%s: %s ended before showing content\n", argv[0], argv[optind]);
        }
        return 1;
    }
    std::printf("%.1f ms %ld KiB\n", std::chrono::duration<double, std::milli>(*shown).count(),
                usage.ru_maxrss);
    return 0;
}

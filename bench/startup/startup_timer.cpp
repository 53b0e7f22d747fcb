// SPDX-License-Identifier: MIT
// Times how long a program takes to show content on an X server: from fork to the first
// frame in which its top-level window holds more than one colour. Then closes the
// program and reports its peak resident memory.
//
//   startup-timer [-t SECONDS] COMMAND [ARG...]
//
// Prints "<milliseconds> ms <peak RSS> KiB" on success. The server is the one named by
// DISPLAY; it should have a plain root (Xvfb -br) so that a window without a background
// cannot pass for one with content.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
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

// Reads the part of the window that lies on the screen; XGetImage refuses anything else.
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
    XImage* image = XGetImage(dpy, w, x0, y0, static_cast<unsigned>(x1 - x0),
                              static_cast<unsigned>(y1 - y0), AllPlanes, ZPixmap);
    if (image == nullptr) {
        return false;
    }
    const unsigned long first = XGetPixel(image, 0, 0);
    bool mixed = false;
    for (int y = 0; y < image->height && !mixed; ++y) {
        for (int x = 0; x < image->width && !mixed; ++x) {
            mixed = XGetPixel(image, x, y) != first;
        }
    }
    XDestroyImage(image);
    return mixed;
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
    std::fprintf(stderr, "usage: %s [-t SECONDS] COMMAND [ARG...]\n", self);
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    int timeoutSeconds = 30;
    int opt = 0;
    while ((opt = getopt(argc, argv, "+t:")) != -1) {
        if (opt != 't') {
            return usage(argv[0]);
        }
        timeoutSeconds = std::atoi(optarg);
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
        execvp(argv[optind], argv + optind);
        std::perror(argv[optind]);
        _exit(127);
    }

    const auto deadline = start + std::chrono::seconds(timeoutSeconds);
    std::optional<Clock::duration> shown;
    const std::optional<Window> window = watch.waitForMapped(pid, deadline);
    if (window) {
        while (Clock::now() < deadline && childRunning(pid)) {
            if (showsContent(dpy, *window)) {
                shown = Clock::now() - start;
                break;
            }
            std::this_thread::sleep_for(1ms);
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

// SPDX-License-Identifier: MIT
// Where a Qt program's start-up goes, seen from inside: preloaded into the program
// (LD_PRELOAD), it notes the moments between which the start-up's parts lie and the time the
// main thread spends in fontconfig, and appends them to the file STARTUP_TRACE_FILE names, one
// "<name> <nanoseconds>" a line, on the same clock as the start-up timer's:
//
//   main         the C library starts the program: the dynamic loader is done
//   application  QApplication's constructor begins, and (application-end) returns
//   show         the window is first shown: the form is built
//   map          the window is first mapped (xcb_map_window)
//   frame        the first picture goes to the X server (MIT-SHM or a copy from a pixmap)
//   fontconfig   the main thread's time in fontconfig until then, a duration
//
// The functions are found after this library in the lookup order (RTLD_NEXT); each is only
// timed, and called with what it was given.
#include <dlfcn.h>
#include <fcntl.h>
#include <fontconfig/fontconfig.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace {

std::int64_t Now() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return std::int64_t{t.tv_sec} * 1'000'000'000 + t.tv_nsec;
}

void Note(const char* name, std::int64_t ns) {
    static const int file = [] {
        const char* path = std::getenv("STARTUP_TRACE_FILE");
        return path ? open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644) : -1;
    }();
    if (file < 0) {
        return;
    }
    char line[64];
    const int length =
        std::snprintf(line, sizeof line, "%s %lld\n", name, static_cast<long long>(ns));
    if (length > 0) {
        [[maybe_unused]] const ssize_t written = write(file, line, static_cast<size_t>(length));
    }
}

// Notes a moment the first time it comes.
void First(std::atomic<bool>& seen, const char* name) {
    if (!seen.exchange(true)) {
        Note(name, Now());
    }
}

std::atomic<std::int64_t> fontconfigNs{0};

bool OnMainThread() {
    return syscall(SYS_gettid) == getpid();
}

// The next definition of `name`; one in a library that a plugin brought (loaded on its own,
// out of the global lookup order) is asked of `library`.
template <class Function> Function* Next(const char* name, const char* library = nullptr) {
    static_assert(sizeof(Function*) == sizeof(void*));
    void* found = dlsym(RTLD_NEXT, name);
    if (found == nullptr && library != nullptr) {
        if (void* handle = dlopen(library, RTLD_LAZY | RTLD_NOLOAD)) {
            found = dlsym(handle, name);
        }
    }
    if (found == nullptr) {
        std::fprintf(stderr, "startup-trace: %s not found\n", name);
        std::abort();
    }
    return reinterpret_cast<Function*>(found);
}

// Calls the next definition of a fontconfig function, adding its time on the main thread.
template <class Function, class... Args> auto Timed(Function* next, Args... args) {
    const std::int64_t start = Now();
    const auto result = next(args...);
    if (OnMainThread()) {
        fontconfigNs += Now() - start;
    }
    return result;
}

std::atomic<bool> mapped{false};
std::atomic<bool> framed{false};

void Framed() {
    if (!framed.exchange(true)) {
        Note("frame", Now());
        Note("fontconfig", fontconfigNs);
    }
}

} // namespace

using MainFunction = int(int, char**, char**);
using StartMain = int(MainFunction*, int, char**, void (*)(), void (*)(), void (*)(), void*);

extern "C" int __libc_start_main(MainFunction* program, int argc, char** argv, void (*init)(),
                                 void (*fini)(), void (*rtldFini)(), void* stackEnd) {
    static auto* next = Next<StartMain>("__libc_start_main");
    Note("main", Now());
    return next(program, argc, argv, init, fini, rtldFini, stackEnd);
}

// QApplication::QApplication(int&, char**, int): the complete object's constructor, and the
// base's, which a class derived from QApplication calls.
using ApplicationConstructor = void(void*, int&, char**, int);
extern "C" void ApplicationComplete(void*, int&, char**, int) __asm__("_ZN12QApplicationC1ERiPPci");
extern "C" void ApplicationBase(void*, int&, char**, int) __asm__("_ZN12QApplicationC2ERiPPci");

namespace {
void ConstructApplication(ApplicationConstructor* next, void* self, int& argc, char** argv,
                          int flags) {
    Note("application", Now());
    next(self, argc, argv, flags);
    Note("application-end", Now());
}
} // namespace

extern "C" void ApplicationComplete(void* self, int& argc, char** argv, int flags) {
    static auto* next = Next<ApplicationConstructor>("_ZN12QApplicationC1ERiPPci");
    ConstructApplication(next, self, argc, argv, flags);
}

extern "C" void ApplicationBase(void* self, int& argc, char** argv, int flags) {
    static auto* next = Next<ApplicationConstructor>("_ZN12QApplicationC2ERiPPci");
    ConstructApplication(next, self, argc, argv, flags);
}

// QWidget::show().
using ShowFunction = void(void*);
extern "C" void WidgetShow(void*) __asm__("_ZN7QWidget4showEv");
extern "C" void WidgetShow(void* self) {
    static auto* next = Next<ShowFunction>("_ZN7QWidget4showEv");
    static std::atomic<bool> shown{false};
    First(shown, "show");
    next(self);
}

extern "C" xcb_void_cookie_t xcb_map_window(xcb_connection_t* c, xcb_window_t window) {
    static auto* next = Next<decltype(xcb_map_window)>("xcb_map_window", "libxcb.so.1");
    First(mapped, "map");
    return next(c, window);
}

extern "C" xcb_void_cookie_t
xcb_shm_put_image(xcb_connection_t* c, xcb_drawable_t drawable, xcb_gcontext_t gc,
                  uint16_t totalWidth, uint16_t totalHeight, uint16_t srcX, uint16_t srcY,
                  uint16_t srcWidth, uint16_t srcHeight, int16_t dstX, int16_t dstY, uint8_t depth,
                  uint8_t format, uint8_t sendEvent, uint32_t shmseg, uint32_t offset) {
    using PutImage = xcb_void_cookie_t(xcb_connection_t*, xcb_drawable_t, xcb_gcontext_t, uint16_t,
                                       uint16_t, uint16_t, uint16_t, uint16_t, uint16_t, int16_t,
                                       int16_t, uint8_t, uint8_t, uint8_t, uint32_t, uint32_t);
    static auto* next = Next<PutImage>("xcb_shm_put_image", "libxcb-shm.so.0");
    const auto cookie = next(c, drawable, gc, totalWidth, totalHeight, srcX, srcY, srcWidth,
                             srcHeight, dstX, dstY, depth, format, sendEvent, shmseg, offset);
    if (mapped) {
        Framed();
    }
    return cookie;
}

extern "C" xcb_void_cookie_t xcb_copy_area(xcb_connection_t* c, xcb_drawable_t src,
                                           xcb_drawable_t dst, xcb_gcontext_t gc, int16_t srcX,
                                           int16_t srcY, int16_t dstX, int16_t dstY, uint16_t width,
                                           uint16_t height) {
    static auto* next = Next<decltype(xcb_copy_area)>("xcb_copy_area", "libxcb.so.1");
    const auto cookie = next(c, src, dst, gc, srcX, srcY, dstX, dstY, width, height);
    if (mapped) {
        Framed();
    }
    return cookie;
}

// fontconfig's start, its list of every face, and what each font and fallback asks of it.
extern "C" FcBool FcInit() {
    static auto* next = Next<decltype(FcInit)>("FcInit");
    return Timed(next);
}

extern "C" FcFontSet* FcFontList(FcConfig* config, FcPattern* p, FcObjectSet* os) {
    static auto* next = Next<decltype(FcFontList)>("FcFontList");
    return Timed(next, config, p, os);
}

extern "C" FcPattern* FcFontMatch(FcConfig* config, FcPattern* p, FcResult* result) {
    static auto* next = Next<decltype(FcFontMatch)>("FcFontMatch");
    return Timed(next, config, p, result);
}

extern "C" FcFontSet* FcFontSort(FcConfig* config, FcPattern* p, FcBool trim, FcCharSet** csp,
                                 FcResult* result) {
    static auto* next = Next<decltype(FcFontSort)>("FcFontSort");
    return Timed(next, config, p, trim, csp, result);
}

extern "C" FcBool FcConfigSubstitute(FcConfig* config, FcPattern* p, FcMatchKind kind) {
    static auto* next = Next<decltype(FcConfigSubstitute)>("FcConfigSubstitute");
    return Timed(next, config, p, kind);
}

// SPDX-License-Identifier: MIT
#include "font_configuration.h"

#include <fontconfig/fontconfig.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

// The threads Qt's start adds to the main thread: the display's event reader and the D-Bus
// connection of the screen readers' bridge. Where the fontconfig thread took the slot of one,
// the window never showed, or showed with no screen reader seeing it.
constexpr rlim_t kQtStartThreads = 2;

// Every thread the user runs, as the kernel counts them against RLIMIT_NPROC.
rlim_t UsersThreads() {
    const std::string uid = std::to_string(getuid());
    rlim_t threads = 0;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
        const std::string name = entry.path().filename();
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        // A process that ended meanwhile has no status left, and counts no more.
        std::ifstream status(entry.path() / "status");
        bool users = false;
        for (std::string line; std::getline(status, line);) {
            if (line.starts_with("Uid:"))
                users = line.substr(line.find_first_not_of(" \t", 4)).starts_with(uid + '\t');
            else if (users && line.starts_with("Threads:"))
                threads += std::stoul(line.substr(8));
        }
    }
    return threads;
}

// FcInit reads the same configuration, from the same environment, as Qt's
// own call would; a second call finds it loaded.
void* StartFontconfig(void*) {
    FcInit();
    return nullptr;
}

} // namespace

bool FontConfigurationAhead::ThreadToSpare() {
    rlimit limit{};
    if (getrlimit(RLIMIT_NPROC, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return true;
    const rlim_t needed = 1 + kQtStartThreads;
    // A limit above every thread of the system leaves room whoever runs them, and is the rule:
    // the fourth field of /proc/loadavg counts them. Only below it are the user's counted.
    std::ifstream load("/proc/loadavg");
    std::string skipped, entities;
    if (load >> skipped >> skipped >> skipped >> entities) {
        const auto slash = entities.find('/');
        if (slash != std::string::npos &&
            std::stoul(entities.substr(slash + 1)) + needed <= limit.rlim_cur)
            return true;
    }
    return UsersThreads() + needed <= limit.rlim_cur;
}

FontConfigurationAhead::FontConfigurationAhead() {
    if (!ThreadToSpare())
        return;
    // Started on the main thread's processor, the thread waits there, or
    // pushes the main thread aside, until the scheduler moves one of them
    // (2 ms of the start on the machine the benchmarks run on): it is given
    // the other processors.
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    cpu_set_t processors;
    const int here = sched_getcpu();
    if (here >= 0 && sched_getaffinity(0, sizeof processors, &processors) == 0 &&
        CPU_ISSET(here, &processors) && CPU_COUNT(&processors) > 1) {
        CPU_CLR(here, &processors);
        pthread_attr_setaffinity_np(&attributes, sizeof processors, &processors);
    }
    running_ = pthread_create(&thread_, &attributes, StartFontconfig, nullptr) == 0 ||
               pthread_create(&thread_, nullptr, StartFontconfig, nullptr) == 0;
    pthread_attr_destroy(&attributes);
}

FontConfigurationAhead::~FontConfigurationAhead() {
    Wait();
}

void FontConfigurationAhead::Wait() {
    if (!running_)
        return;
    // While the main thread waits, its processor is free for the thread too.
    cpu_set_t processors;
    if (sched_getaffinity(0, sizeof processors, &processors) == 0)
        pthread_setaffinity_np(thread_, sizeof processors, &processors);
    pthread_join(thread_, nullptr);
    running_ = false;
}

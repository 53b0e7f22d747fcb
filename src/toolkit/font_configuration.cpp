// SPDX-License-Identifier: MIT
#include "font_configuration.h"

#include <fontconfig/fontconfig.h>
#include <sched.h>

namespace {

// FcInit reads the same configuration, from the same environment, as Qt's
// own call would; a second call finds it loaded.
void* StartFontconfig(void*) {
    FcInit();
    return nullptr;
}

} // namespace

FontConfigurationAhead::FontConfigurationAhead() {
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

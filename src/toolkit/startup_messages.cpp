// SPDX-License-Identifier: MIT
#include "startup_messages.h"

#include "environment_check.h"
#include "platform_choice.h"

#include <QByteArray>
#include <QString>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <vector>

namespace {

// Holds back the messages Qt logs while it starts, then hands them on in their order to the
// handler that was installed before. The constructor prepares the one shared DisplayOpening and
// puts HoldWhileOpening in Qt's way; DisplayOpened() opens the gate and empties the store. A fatal
// message before that ends the process with a line on stderr.
struct HeldMessage {
    QtMsgType type;
    // A copy, as QMessageLogContext carries a bare pointer that need not outlive the handler's
    // call.
    QByteArray category;
    QString text;
};

struct DisplayOpening {
    std::mutex mutex;
    bool open = false;
    QByteArray program;
    std::vector<HeldMessage> held;
    QtMessageHandler next = nullptr;
};

DisplayOpening& Opening() {
    static DisplayOpening opening;
    return opening;
}

void HoldWhileOpening(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    DisplayOpening& opening = Opening();
    std::unique_lock lock(opening.mutex);
    if (opening.open) {
        // Released first: the next handler may log itself, and this mutex cannot be locked twice
        // by one thread.
        lock.unlock();
        opening.next(type, context, text);
    } else if (type == QtFatalMsg) {
        // The only fatal error while Qt starts: no platform plugin could
        // open a display. Qt would abort and leave a core.
        std::fprintf(stderr,
                     "%s: Keine Anzeige ließ sich öffnen. Die Anzeige wählen DISPLAY (X11), "
                     "WAYLAND_DISPLAY (Wayland) und QT_QPA_PLATFORM (xcb, wayland); hier: "
                     "DISPLAY=%s WAYLAND_DISPLAY=%s QT_QPA_PLATFORM=%s\n",
                     opening.program.constData(), qgetenv("DISPLAY").constData(),
                     qgetenv("WAYLAND_DISPLAY").constData(),
                     qgetenv("QT_QPA_PLATFORM").constData());
        std::fflush(stderr);
        // Returning would let Qt abort; this also skips destructors and exit handlers.
        std::_Exit(EXIT_FAILURE);
    } else {
        opening.held.push_back({type, context.category, text});
    }
}

} // namespace

StartupMessages::StartupMessages(int argc, char** argv) : qtArgumentCount_(argc > 0 ? 1 : 0) {
    const QByteArray path(argc > 0 && argv[0] ? argv[0] : "");
    startedByName_ = !path.isEmpty();
    // "/usr/bin/app" has its last slash at 8 and gives "app"; without a slash, -1 + 1 keeps the
    // whole.
    programName_ = path.mid(path.lastIndexOf('/') + 1);
    ExitOnUnusableScaleFactor(programName_);
    ChoosePlatform();
    DisplayOpening& opening = Opening();
    opening.program = programName_;
    opening.open = false;
    if (!opening.next) // once: a second handler of ours would hand messages to itself
        opening.next = qInstallMessageHandler(HoldWhileOpening);
}

void StartupMessages::DisplayOpened() {
    DisplayOpening& opening = Opening();
    std::vector<HeldMessage> held;
    {
        const std::lock_guard lock(opening.mutex);
        opening.open = true;
        // Taken out under the lock but replayed after it, since the next handler may log in turn.
        held.swap(opening.held);
    }
    for (const HeldMessage& message : held)
        opening.next(message.type,
                     QMessageLogContext(nullptr, 0, nullptr, message.category.constData()),
                     message.text);
}

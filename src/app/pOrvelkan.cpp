// SPDX-License-Identifier: MIT
// Orvelkan: the perimeter, the area and the diagonal of a rectangle.

#include "application.h"
#include "uOrvelkan.h"

#include "resources/orvelkan.xpm"

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace {

// Texts of megabytes come and go (a paste, its error box). Once glibc has
// freed one it raises its threshold for mapping blocks of their own to that
// size and keeps later ones in its heap, which it seldom gives back: with the
// threshold fixed, a cleared field's memory goes back to the system.
void GiveLargeTextsBackWhenFreed() {
#ifdef __GLIBC__
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
#endif
}

} // namespace

int main(int argc, char* argv[]) {
    GiveLargeTextsBackWhenFreed();
    TApplication application(argc, argv);
    application.setWindowIcon(QIcon(QPixmap(MAINICON)));
    // Lets the desktop match the windows to the installed desktop entry.
    application.setDesktopFileName(QStringLiteral("org.example.Orvelkan"));
    application.CreateForm<TForm1>();
    return application.Run();
}

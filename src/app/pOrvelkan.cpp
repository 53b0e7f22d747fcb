// SPDX-License-Identifier: MIT
// Orvelkan: the perimeter, the area and the diagonal of a rectangle.

#include "application.h"
#include "uOrvelkan.h"

#include "resources/orvelkan.xpm"

int main(int argc, char* argv[]) {
    TApplication application(argc, argv);
    application.setWindowIcon(QIcon(QPixmap(MAINICON)));
    // Lets the desktop match the windows to the installed desktop entry.
    application.setDesktopFileName(QStringLiteral("org.example.Orvelkan"));
    application.CreateForm<TForm1>();
    return application.Run();
}

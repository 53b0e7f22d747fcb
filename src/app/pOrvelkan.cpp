// Orvelkan: the perimeter, the area and the diagonal of a rectangle.

#include "toolkit/application.h"
#include "uOrvelkan.h"

#include "resources/orvelkan.xpm"

int main(int argc, char* argv[]) {
    TApplication application(argc, argv);
    application.setWindowIcon(QIcon(QPixmap(MAINICON)));
    application.CreateForm<TForm1>();
    return application.Run();
}

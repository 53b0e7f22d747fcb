// SPDX-License-Identifier: MIT
// Times what the installed fonts cost a Qt program: fontconfig's start and its list of every
// face, Qt's font database filled on the first use of a font (which the first paint needs),
// and the first fallback for glyphs the form's font lacks (Chinese, emoji, Hebrew), as a paste
// of such text asks for. Prints one line; set FONTCONFIG_FILE to time another set of fonts.
#include <QElapsedTimer>
#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>

#include <fontconfig/fontconfig.h>

#include <cstdio>

int main(int argc, char** argv) {
    QElapsedTimer clock;
    clock.start();
    auto lap = [&clock, last = qint64{0}]() mutable {
        const qint64 now = clock.nsecsElapsed();
        const double ms = static_cast<double>(now - last) / 1e6;
        last = now;
        return ms;
    };

    FcInit();
    const double init = lap();
    // The properties Qt asks for when it fills its database.
    FcObjectSet* properties = FcObjectSetBuild(
        FC_FAMILY, FC_STYLE, FC_WEIGHT, FC_SLANT, FC_SPACING, FC_FILE, FC_INDEX, FC_LANG,
        FC_CHARSET, FC_FOUNDRY, FC_SCALABLE, FC_PIXEL_SIZE, FC_WIDTH, FC_FAMILYLANG, nullptr);
    FcPattern* all = FcPatternCreate();
    FcFontSet* faces = FcFontList(nullptr, all, properties);
    const int count = faces ? faces->nfont : 0;
    FcFontSetDestroy(faces);
    FcPatternDestroy(all);
    FcObjectSetDestroy(properties);
    const double list = lap();

    QGuiApplication app(argc, argv);
    lap();
    const QFont font(QStringLiteral("Arial"), 8);
    const int latin = QFontMetrics(font).horizontalAdvance(QStringLiteral("Seite a:"));
    const double database = lap();
    const int others = QFontMetrics(font).horizontalAdvance(QString::fromUtf8("漢字 😀 שלום"));
    const double fallback = lap();

    std::printf("%d faces: fontconfig's start %.1f ms, its list of all %.1f ms; Qt's database "
                "%.1f ms; first fallback %.1f ms (%d, %d px)\n",
                count, init, list, database, fallback, latin, others);
    return 0;
}

// SPDX-License-Identifier: MIT
#include "environment_check.h"

#include <QByteArray>
#include <QString>
#include <cmath>
#include <cstdio>
#include <cstdlib>

void ExitOnUnusableScaleFactor(const QByteArray& programName) {
    const char* name = "QT_SCALE_FACTOR";
    // Empty is as good as unset, to Qt and here.
    const QString value = qEnvironmentVariable(name);
    if (value.isEmpty())
        return;
    // Read as Qt reads it: a number in the C locale, blanks around it allowed.
    bool number = false;
    const double factor = value.toDouble(&number);
    if (number && std::isfinite(factor) && factor > 0)
        return;
    QString shown = value;
    for (QChar& c : shown) {
        if (!c.isPrint())
            c = u'?';
    }
    std::fprintf(stderr,
                 "%s: %s=\"%s\" ist kein Vergrößerungsfaktor, den Qt verwenden kann. Erlaubt ist "
                 "eine Zahl größer als 0, mit Punkt (etwa 1.5); ohne %s gilt 1.\n",
                 programName.constData(), name, shown.toUtf8().constData(), name);
    std::fflush(stderr);
    std::_Exit(EXIT_FAILURE);
}

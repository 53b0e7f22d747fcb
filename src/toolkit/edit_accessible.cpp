// SPDX-License-Identifier: MIT
#include "edit_accessible.h"

QAccessibleInterface* TEditAccessible::Factory(const QString& className, QObject* object) {
    if (className == QLatin1String("TEdit") && object && object->isWidgetType())
        return new TEditAccessible(static_cast<TEdit*>(object));
    return nullptr;
}

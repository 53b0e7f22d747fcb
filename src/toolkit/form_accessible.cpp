// SPDX-License-Identifier: MIT
#include "form_accessible.h"

#include <QAccessibleWidget>
#include <QWidget>

namespace {

// Qt asks the factory installed here for an object's interface; it answers for top-level widgets
// of this class and returns null for others, leaving them to Qt.
const QMetaObject* announcedClass = nullptr;

QAccessibleInterface* AccessibleAsWindow(const QString&, QObject* object) {
    auto* widget = qobject_cast<QWidget*>(object);
    return widget && widget->isWindow() && widget->metaObject()->inherits(announcedClass)
               ? new QAccessibleWidget(widget, QAccessible::Window)
               : nullptr;
}

} // namespace

void AnnounceAsWindows(const QMetaObject& windowClass) {
    // Still null means the factory is not installed yet, so later calls do not install it twice.
    if (!announcedClass)
        QAccessible::installFactory(AccessibleAsWindow);
    announcedClass = &windowClass;
}

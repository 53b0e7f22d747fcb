// SPDX-License-Identifier: MIT
#include "form_accessible.h"

#include "forms.h"

#include <QAccessibleWidget>

namespace {

QAccessibleInterface* AccessibleAsWindow(const QString&, QObject* object) {
    auto* form = qobject_cast<TForm*>(object);
    return form && form->isWindow() ? new QAccessibleWidget(form, QAccessible::Window) : nullptr;
}

} // namespace

void InstallFormAccessible() {
    static const bool installed = (QAccessible::installFactory(AccessibleAsWindow), true);
    Q_UNUSED(installed);
}

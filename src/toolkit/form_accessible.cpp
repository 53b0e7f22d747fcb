// SPDX-License-Identifier: MIT
#include "form_accessible.h"

#include "forms.h"

#include <QAccessibleWidget>

namespace {

QAccessibleInterface* FormAccessible(const QString&, QObject* object) {
    auto* form = qobject_cast<TForm*>(object);
    return form && form->isWindow() ? new QAccessibleWidget(form, QAccessible::Window) : nullptr;
}

} // namespace

void AnnounceFormsAsWindows() {
    static const bool installed = (QAccessible::installFactory(FormAccessible), true);
    Q_UNUSED(installed);
}

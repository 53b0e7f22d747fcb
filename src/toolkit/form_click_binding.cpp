// SPDX-License-Identifier: MIT
// How a form's buttons reach their commands: by the method name the
// description gives each.

#include "application.h"
#include "controls.h"
#include "forms.h"

#include <QMetaMethod>
#include <stdexcept>

void TForm::BindClickHandlers() {
    for (auto* button : findChildren<TButton*>()) {
        if (button->OnClick().isEmpty())
            continue;
        const QByteArray signature = button->OnClick().toLatin1() + "(QObject*)";
        const int index = metaObject()->indexOfMethod(signature.constData());
        if (index < 0)
            throw std::logic_error("form " + objectName().toStdString() + ": button " +
                                   button->objectName().toStdString() + " is bound to " +
                                   signature.toStdString() + ", which the form does not have");
        const QMetaMethod method = metaObject()->method(index);
        connect(button, &QAbstractButton::clicked, this, [this, method, button] {
            // The command's errors end here, at the edge of the program's own
            // code, and go to the application's error box.
            RunGuarded([&] { method.invoke(this, Qt::DirectConnection, Q_ARG(QObject*, button)); });
        });
    }
}

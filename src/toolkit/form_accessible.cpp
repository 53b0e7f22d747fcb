// SPDX-License-Identifier: MIT
#include "form_accessible.h"

#include "forms.h"

#include <QAccessibleWidget>

namespace {

// A top-level form, announced as a window. Qt's views tell that a button
// controls the form it is connected to, and nothing tells the form: it names
// each of its controllers back, as a screen reader's validator expects.
class FormAccessible : public QAccessibleWidget {
public:
    explicit FormAccessible(TForm* form) : QAccessibleWidget(form, QAccessible::Window) {}

    QList<std::pair<QAccessibleInterface*, QAccessible::Relation>>
    relations(QAccessible::Relation match) const override {
        auto found = QAccessibleWidget::relations(match);
        if (match & QAccessible::Controller)
            AddControllers(this, &found);
        return found;
    }

private:
    void
    AddControllers(const QAccessibleInterface* below,
                   QList<std::pair<QAccessibleInterface*, QAccessible::Relation>>* found) const {
        for (int i = 0; i < below->childCount(); ++i) {
            QAccessibleInterface* child = below->child(i);
            if (!child)
                continue;
            for (const auto& [target, relation] : child->relations(QAccessible::Controlled)) {
                if (target && target->object() == object()) {
                    found->append({child, QAccessible::Controller});
                    break;
                }
            }
            AddControllers(child, found);
        }
    }
};

QAccessibleInterface* AccessibleAsWindow(const QString&, QObject* object) {
    auto* form = qobject_cast<TForm*>(object);
    return form && form->isWindow() ? new FormAccessible(form) : nullptr;
}

} // namespace

void InstallFormAccessible() {
    static const bool installed = (QAccessible::installFactory(AccessibleAsWindow), true);
    Q_UNUSED(installed);
}

/*
 * Bridges the drawn controls to Qt's accessibility framework. The factory that
 * installAccessibility adds gives each ControlWidget a ControlAccessible, which reads role and
 * name from the owning control and turns the press action into Activate(). An Announcer gets a
 * Notification role. dropEarlyAccessible discards a plain interface Qt built before these widgets
 * were finished, so that the factory is asked again.
 */
#include "platform/ui/ControlAccessible.h"

#include "platform/ui/ControlUI.h"
#include "platform/ui/ControlWidget.h"
#include "platform/ui/ListUI.h"
#include "platform/ui/RichTextView.h"

#include <QAccessibleWidget>

namespace {

class ControlAccessible : public QAccessibleWidget {
public:
    explicit ControlAccessible(ControlWidget* widget) : QAccessibleWidget(widget) {}

    QAccessible::Role role() const override
    {
        const CControlUI* control = owner();
        // A widget without an owner reports a generic Client role.
        return control != nullptr ? control->GetAccessibleRole() : QAccessible::Client;
    }

    QString text(QAccessible::Text kind) const override
    {
        const CControlUI* control = owner();
        if (kind == QAccessible::Name && control != nullptr)
            return QString::fromUtf8(control->GetAccessibleName().GetData());
        return QAccessibleWidget::text(kind);
    }

    QStringList actionNames() const override
    {
        QStringList names = QAccessibleWidget::actionNames();
        // The press action is offered only when the role is Button, and it is listed first.
        if (role() == QAccessible::Button)
            names.prepend(pressAction());
        return names;
    }

    void doAction(const QString& action) override
    {
        CControlUI* control = owner();
        // Role and owner are checked again, so any other action or a non-button falls to Qt's
        // default handling.
        if (action == pressAction() && control != nullptr && role() == QAccessible::Button)
            control->Activate();
        else
            QAccessibleWidget::doAction(action);
    }

private:
    CControlUI* owner() const { return static_cast<ControlWidget*>(widget())->owner(); }
};

QAccessibleInterface* controlAccessibleFactory(const QString&, QObject* object)
{
    // Returning null lets the other factories or Qt's defaults answer for this object.
    if (auto* widget = dynamic_cast<ControlWidget*>(object))
        return new ControlAccessible(widget);
    if (auto* announcer = dynamic_cast<Announcer*>(object))
        return new QAccessibleWidget(announcer, QAccessible::Notification);
    return nullptr;
}

}  // namespace

void installAccessibility()
{
    static bool installed = false;
    // The static flag keeps repeated calls from installing the factories twice.
    if (installed)
        return;
    installed = true;
    // Each factory answers for its own kinds of widget; the last installed is asked first.
    QAccessible::installFactory(controlAccessibleFactory);
    QAccessible::installFactory(accessibleListArea);
    QAccessible::installFactory(accessibleTextRow);
}

void dropEarlyAccessible(QWidget* widget)
{
    if (!QAccessible::isActive())
        return;
    QAccessibleInterface* early = QAccessible::queryAccessibleInterface(widget);
    // Only a plain Client-role interface that this factory did not build is dropped, which is the
    // answer Qt gives before the subclass exists.
    if (early != nullptr && early->role() == QAccessible::Client && dynamic_cast<ControlAccessible*>(early) == nullptr)
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(early));
}

Announcer::Announcer(QWidget* window) : QWidget(window)
{
    dropEarlyAccessible(this);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    setGeometry(0, 0, 1, 1);
    hide();
}

void Announcer::announce(const QString& text)
{
    // Hiding and showing again makes each text, even a repeated one, appear anew. lower keeps the
    // one-pixel widget beneath the window's other children.
    hide();
    setAccessibleName(text);
    show();
    lower();
}

/*
 * Puts the keyboard focus back on the login or main page after the page's controls change. mark is
 * called before the change and records the control under LoginContentLayout or MainContentLayout
 * that had focus. restore is called after it with that mark: it leaves a focus that is still on a
 * shown page button or field, and otherwise picks a target. pending_ carries an unplaced focus
 * over to the next mark.
 */
#include "app/PageFocus.h"

#include "platform/ui/UIlib.h"

#include <array>

namespace {

// The buttons of the check page in Tab order.
constexpr std::array<const char*, 5> kPageButtons = {"BtnCheckCancel", "BtnCheckResume", "BtnCheckAgain",
                                                     "BtnImportLog", "BtnQuit"};

bool shown(const CControlUI* control)
{
    return control != nullptr && control->GetWidget() != nullptr && control->GetWidget()->isVisible();
}

// Walks up from control through its parents, so a container counts as inside itself and a null
// container matches nothing.
bool inside(const CControlUI* control, const CControlUI* container)
{
    for (; control != nullptr; control = control->GetParent())
        if (control == container)
            return true;
    return false;
}

}  // namespace

CControlUI* PageFocus::find(const char* name)
{
    return manager_.FindControl(name);
}

CControlUI* PageFocus::focusedOnPage()
{
    CControlUI* focused = manager_.GetFocus();
    return inside(focused, find("LoginContentLayout")) || inside(focused, find("MainContentLayout")) ? focused : nullptr;
}

PageFocus::Mark PageFocus::mark()
{
    Mark result;
    result.before = focusedOnPage();
    result.keep = result.before != nullptr || pending_;
    return result;
}

void PageFocus::restore(const Mark& mark)
{
    if (!mark.keep)
        return;
    pending_ = false;
    CControlUI* now = focusedOnPage();
    const bool pageControl =
        now != nullptr && (now->GetInterface("Button") != nullptr || now->GetInterface("Edit") != nullptr);
    if (now != nullptr && (now == mark.before || (shown(now) && pageControl)))
        return;
    CControlUI* before = mark.before;
    // The old pointer is used only if a control with that same address is still found in the tree
    // under the root.
    const bool alive = before != nullptr && manager_.GetRoot() != nullptr &&
                       manager_.GetRoot()->FindControl([before](CControlUI* c) { return c == before; }) != nullptr;
    if (alive && shown(before)) {
        before->SetFocus();
        return;
    }
    if (shown(find("LoginContentLayout"))) {
        if (CControlUI* address = find("editMailBoxUserID"))
            address->SetFocus();
        return;
    }
    for (const char* name : kPageButtons) {
        if (CControlUI* button = find(name); shown(button)) {
            button->SetFocus();
            return;
        }
    }
    pending_ = true;
}

#pragma once

class CControlUI;
class CPaintManagerUI;

// Keeps the keyboard focus on the window's pages while their buttons come and go with the run.
// Qt moves the focus of a button that hides on to whatever comes next (the message list, the
// caption); after a change, a focus that was on the page goes back: to the button or field of
// the shown page it landed on, else to the control it was on if still shown, else to the first
// button the check page shows or the address field of the login page. While the page shows no
// button yet (a stage starting), the move waits for the next change.
class PageFocus {
public:
    struct Mark {
        CControlUI* before = nullptr;
        bool keep = false;
    };

    explicit PageFocus(CPaintManagerUI& manager) : manager_(manager) {}

    // Before a change.
    Mark mark();
    // After it.
    void restore(const Mark& mark);

private:
    CControlUI* focusedOnPage();
    CControlUI* find(const char* name);

    CPaintManagerUI& manager_;
    bool pending_ = false;
};

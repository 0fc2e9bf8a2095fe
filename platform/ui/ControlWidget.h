#pragma once

#include "platform/ui/UIDefs.h"

#include <QWidget>

class CControlUI;

// The Qt widget of a drawn control: paints through the control and turns pointer input
// into the control's events. Presses that the control does not take go to the parent
// widget (so the window's caption area can be dragged through labels).
class ControlWidget : public QWidget {
public:
    explicit ControlWidget(CControlUI* owner);
    void detach() { owner_ = nullptr; }
    CControlUI* owner() const { return owner_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    // Space and Enter go to the control; keys it does not take go on to the window.
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    bool deliver(int type, const QPoint& position, WPARAM wParam = 0);

    CControlUI* owner_;
};

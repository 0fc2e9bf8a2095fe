#pragma once

#include <QWidget>

// Makes the drawn controls visible to assistive technology (AT-SPI on Linux): each control's
// widget answers with the control's role and name, and buttons offer a press action; a list's
// scrolling area is a list and its text rows are list items. Once per process, before the first
// window.
void installAccessibility();

// Qt may ask for a widget's accessible interface while its QWidget base is being built and keeps
// that plain answer; a finished control widget drops it, so that the next query reaches us.
void dropEarlyAccessible(QWidget* widget);

// An empty widget in a corner of a window that speaks for it: each announcement becomes its
// accessible name and shows it anew, which screen readers present as a notification.
class Announcer : public QWidget {
public:
    explicit Announcer(QWidget* window);
    void announce(const QString& text);
};

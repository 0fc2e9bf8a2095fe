#pragma once

#include <string>

class CWindowWnd;

// Where the user left the main window, remembered per screen: its normal rectangle and
// whether it was maximised, in "window.conf" of the user's configuration folder
// ($XDG_CONFIG_HOME/postgauge), one section per screen named by the screen's geometry in
// device-independent pixels ("1366x768+0+0").
class WindowPlacement {
public:
    // `file` "": the user's window.conf.
    explicit WindowPlacement(std::string file = std::string());

    const std::string& file() const { return file_; }
    // Puts the window where it was left on its screen, within the screen's available area;
    // false (nothing changed) when nothing is remembered for that screen.
    bool restore(CWindowWnd& window) const;
    // Remembers where the window is now, for the screen it is on.
    void save(const CWindowWnd& window) const;

private:
    std::string file_;
};

#pragma once

#include "platform/ui/UIlib.h"

#include <string>
#include <vector>

namespace gui {

// A window built from a test skin, whose factory knows the program's own controls
// ("StaticUI"); it records the custom messages it receives.
class SkinWindow : public WindowImplBase {
public:
    struct Message {
        UINT msg;
        WPARAM wParam;
        LPARAM lParam;
    };

    SkinWindow(std::string skinFile, bool& destroyed) : file_(std::move(skinFile)), destroyed_(destroyed) {}
    CControlUI* CreateControl(LPCTSTR className) override;
    std::vector<Message> messages;

protected:
    LPCTSTR GetWindowClassName() const override { return "SkinWindow"; }
    CDuiString GetSkinFolder() override { return ""; }
    CDuiString GetSkinFile() override { return file_.c_str(); }
    LRESULT HandleCustomMessage(UINT msg, WPARAM wParam, LPARAM lParam, BOOL& handled) override;
    void OnFinalMessage(HWND hwnd) override;

private:
    std::string file_;
    bool& destroyed_;
};

// A GIF of 1x1 frames, frame i in palette colour i (at most four frames), with the given
// delays in hundredths of a second.
std::string makeGif(const std::vector<unsigned>& delays);
// The four palette colours of makeGif.
extern const unsigned kGifColours[4];

}  // namespace gui

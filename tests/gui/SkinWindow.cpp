/*
 * A test window that builds its skin through the paint manager, adds CStaticUI to the control
 * factory and records the custom messages it receives for tests to inspect. makeGif writes small
 * animated GIFs for the image tests.
 */
#include "tests/gui/SkinWindow.h"

#include "app/WindowMessages.h"
#include "app/controls/StaticUI.h"

namespace gui {

const unsigned kGifColours[4] = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00};

CControlUI* SkinWindow::CreateControl(LPCTSTR className)
{
    return equalsNoCase(className, "StaticUI") ? new CStaticUI : nullptr;
}

LRESULT SkinWindow::HandleCustomMessage(UINT msg, WPARAM wParam, LPARAM lParam, BOOL& handled)
{
    // Messages at or above WM_USER, and WM_MENU_CLICK, are recorded and marked handled; others are
    // left unhandled.
    handled = msg >= WM_USER || msg == WM_MENU_CLICK;
    if (handled)
        messages.push_back({msg, wParam, lParam});
    return 0;
}

void SkinWindow::OnFinalMessage(HWND hwnd)
{
    WindowImplBase::OnFinalMessage(hwnd);
    // The flag is a reference to the test's bool, set before delete so the test can see the
    // destruction without touching this object.
    destroyed_ = true;
    delete this;
}

std::string makeGif(const std::vector<unsigned>& delays)
{
    std::string gif = "GIF89a";
    gif += std::string("\x01\x00\x01\x00", 4);
    gif += std::string("\xF1\x00\x00", 3);  // global table of four colours
    for (unsigned colour : kGifColours) {
        gif += char((colour >> 16) & 0xFF);
        gif += char((colour >> 8) & 0xFF);
        gif += char(colour & 0xFF);
    }
    gif += std::string("\x21\xFF\x0BNETSCAPE2.0\x03\x01\x00\x00\x00", 19);  // loop forever
    // At most four frames, one per palette colour; delays beyond the fourth are ignored.
    for (size_t frame = 0; frame < delays.size() && frame < 4; ++frame) {
        gif += std::string("\x21\xF9\x04\x04", 4);  // graphic control: dispose to none
        gif += char(delays[frame] & 0xFF);
        gif += char((delays[frame] >> 8) & 0xFF);
        gif += std::string("\x00\x00", 2);
        gif += std::string("\x2C\x00\x00\x00\x00\x01\x00\x01\x00\x00", 10);
        // LZW, minimum code size 2: clear (4), the colour index, end (5) in 3-bit codes.
        gif += std::string("\x02\x02", 2);
        gif += char(0x44 | (frame << 3));
        gif += std::string("\x01\x00", 2);
    }
    gif += ';';
    return gif;
}

}  // namespace gui

#pragma once

#include "tests/gui/GuiHarness.h"
#include "tests/gui/SkinWindow.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <string>

namespace gui {

// A test skin in a temporary folder and one window built from it; the resource path is
// restored and the window closed afterwards.
class SkinWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ensureApplication();
        savedPath = CPaintManagerUI::GetResourcePath().str();
    }

    void TearDown() override
    {
        if (window != nullptr && !destroyed) {
            window->Close();
            EXPECT_TRUE(waitUntil([this] { return destroyed; }));
        }
        settle();
        CPaintManagerUI::SetResourcePath(savedPath.c_str());
    }

    // Builds the window from `skinFile` in `folder` (a folder of `dir`, or "").
    SkinWindow* openWindow(const std::string& folder, const std::string& skinFile, DWORD style = 0, int x = 0,
                           int y = 0)
    {
        CPaintManagerUI::SetResourcePath((dir.path() + "/" + folder).c_str());
        window = new SkinWindow(skinFile, destroyed);
        if (window->Create(nullptr, skinFile.c_str(), style, 0, x, y) == nullptr)
            window = nullptr;  // it deleted itself
        settle();
        return window;
    }

    TempDir dir;
    SkinWindow* window = nullptr;
    bool destroyed = false;

private:
    std::string savedPath;
};

}  // namespace gui

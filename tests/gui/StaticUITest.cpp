// The animated image control on a real window: frames, delays, wrap-around and loading.
#include "tests/gui/SkinWindowTest.h"

#include "app/controls/AnimationClock.h"
#include "app/controls/StaticUI.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

class StaticUITest : public gui::SkinWindowTest {
protected:
    void SetUp() override
    {
        gui::SkinWindowTest::SetUp();
        ::mkdir((dir.path() + "/xml").c_str(), 0700);
        ::mkdir((dir.path() + "/images").c_str(), 0700);
        dir.write("images/spin.gif", gui::makeGif({0, 5, 20}));
        dir.write("images/still.gif", gui::makeGif({0}));
        dir.write("images/broken.gif", "GIF89a not an image");
        dir.write("xml/static.xml", R"(<?xml version="1.0" encoding="UTF-8"?>
<Window size="120,60">
  <HorizontalLayout bkcolor="#FFFFFFFF">
    <StaticUI name="spin" bkimage="..\images\spin.gif" width="20" height="20" text="文字" bkcolor="#FF808080"/>
    <StaticUI name="still" bkimage="file='..\images\still.gif'" width="20" height="20"/>
    <StaticUI name="broken" bkimage="..\images\broken.gif" width="20" height="20"/>
    <StaticUI name="missing" bkimage="..\images\none.gif" width="20" height="20"/>
    <StaticUI name="smooth" bkimage="..\images\spin.gif" smooth="true" width="20" height="20"/>
  </HorizontalLayout>
</Window>)");
        ASSERT_NE(openWindow("xml/", "static.xml"), nullptr);
        manager = window->GetPaintManager();
    }

    CStaticUI* control(const char* name) { return static_cast<CStaticUI*>(manager->FindControl(name)); }

    // Paints the control with the given paint rectangle (control coordinates) into an image
    // and returns the colour of its top-left pixel (white when nothing was drawn there).
    static unsigned paint(CStaticUI* control, RECT area = RECT{0, 0, 20, 20})
    {
        QImage canvas(20, 20, QImage::Format_RGB32);
        canvas.fill(Qt::white);
        QPainter painter(&canvas);
        control->DoPaint(painter, area);
        painter.end();
        return canvas.pixel(0, 0) & 0xFFFFFF;
    }

    static void tick(CStaticUI* control, WPARAM timer = CStaticUI::kFrameTimerId)
    {
        TEventUI event;
        event.Type = UIEVENT_TIMER;
        event.pSender = control;
        event.wParam = timer;
        control->DoEvent(event);
    }

    int interval(CStaticUI* control) { return manager->GetTimerInterval(control, CStaticUI::kFrameTimerId); }

    CPaintManagerUI* manager = nullptr;
};

TEST_F(StaticUITest, PlaysEachFrameForItsOwnDelayAndWrapsAround)
{
    CStaticUI* spin = control("spin");
    ASSERT_NE(spin, nullptr);
    EXPECT_STREQ(spin->GetClass(), "StaticUI");
    EXPECT_EQ(spin->GetInterface("Static"), spin);
    EXPECT_NE(spin->GetInterface("Label"), nullptr);
    EXPECT_FALSE(spin->IsImageLoaded());  // nothing before the first paint

    // Frame, then the interval it is shown for: delays 0, 5 and 20 hundredths.
    const struct {
        unsigned frame;
        int interval;
    } steps[] = {{0, 100}, {1, 50}, {2, 200}, {0, 100}, {1, 50}};
    for (size_t step = 0; step < std::size(steps); ++step) {
        SCOPED_TRACE(step);
        if (step > 0)
            tick(spin);
        EXPECT_EQ(paint(spin), gui::kGifColours[steps[step].frame]);  // no label background or text
        EXPECT_EQ(spin->GetCurrentFrame(), steps[step].frame);
        EXPECT_EQ(interval(spin), steps[step].interval);
    }
    EXPECT_EQ(spin->GetFrameCount(), 3u);

    tick(spin, 7);  // another timer id is not the frame timer
    EXPECT_EQ(spin->GetCurrentFrame(), 1u);
}

TEST_F(StaticUITest, TheTimerAdvancesFramesOnItsOwn)
{
    CStaticUI* spin = control("spin");
    paint(spin);
    EXPECT_TRUE(gui::waitUntil([spin] { return spin->GetCurrentFrame() == 2; }));
    EXPECT_TRUE(gui::waitUntil([spin] { return spin->GetCurrentFrame() == 0; }));
}

TEST_F(StaticUITest, APaintOutsideTheControlLoadsNothing)
{
    CStaticUI* spin = control("spin");
    EXPECT_EQ(paint(spin, RECT{20, 0, 40, 20}), 0xFFFFFFu);
    EXPECT_EQ(paint(spin, RECT{0, -10, 20, 0}), 0xFFFFFFu);
    EXPECT_FALSE(spin->IsImageLoaded());
    EXPECT_EQ(interval(spin), -1);
    EXPECT_EQ(paint(spin, RECT{19, 19, 30, 30}), gui::kGifColours[0]);  // one pixel overlaps
    EXPECT_TRUE(spin->IsImageLoaded());
}

TEST_F(StaticUITest, StillAndUnreadableImages)
{
    CStaticUI* still = control("still");
    EXPECT_EQ(paint(still), gui::kGifColours[0]);
    EXPECT_EQ(still->GetFrameCount(), 1u);
    EXPECT_EQ(interval(still), -1);  // drawn, no timer

    for (const char* name : {"broken", "missing"}) {
        SCOPED_TRACE(name);
        CStaticUI* bad = control(name);
        EXPECT_EQ(paint(bad), 0xFFFFFFu);
        EXPECT_FALSE(bad->IsImageLoaded());
        EXPECT_EQ(interval(bad), -1);
        tick(bad);  // a stray tick on an empty image does nothing
        EXPECT_EQ(bad->GetCurrentFrame(), 0u);
    }
}

TEST_F(StaticUITest, ANewImageAttributeIsLoadedAtTheNextPaint)
{
    CStaticUI* bad = control("missing");
    paint(bad);
    bad->SetBkImage("..\\images\\spin.gif");
    EXPECT_EQ(paint(bad), gui::kGifColours[0]);
    EXPECT_EQ(interval(bad), 100);
    tick(bad);
    bad->SetBkImage("..\\images\\still.gif");
    EXPECT_EQ(paint(bad), gui::kGifColours[0]);  // from frame 0 of the new image
    EXPECT_EQ(interval(bad), -1);
}

// Smooth play: the frames follow the clock on the shared animation clock, fading from one to
// the next, and only while the control is shown.
TEST_F(StaticUITest, ASmoothImagePlaysByTheClockWhileShown)
{
    CStaticUI* smooth = control("smooth");
    ASSERT_TRUE(smooth->IsSmooth());
    window->ShowWindow(true);
    EXPECT_TRUE(gui::waitUntil([smooth] { return smooth->IsImageLoaded(); }));
    EXPECT_EQ(interval(smooth), -1);  // not timer 100: the shared clock
    EXPECT_TRUE(AnimationClock::instance().isListening(smooth));
    EXPECT_TRUE(gui::waitUntil([smooth] { return smooth->GetCurrentFrame() == 2; }));
    EXPECT_TRUE(gui::waitUntil([smooth] { return smooth->GetCurrentFrame() == 0; }));
    smooth->SetVisible(false);
    EXPECT_TRUE(gui::waitUntil([smooth] { return !AnimationClock::instance().isListening(smooth); }));
    smooth->SetVisible(true);
    EXPECT_TRUE(gui::waitUntil([smooth] { return AnimationClock::instance().isListening(smooth); }));
}

TEST_F(StaticUITest, DestroyingTheControlStopsItsTimer)
{
    CStaticUI* spin = control("spin");
    paint(spin);
    ASSERT_EQ(interval(spin), 100);
    auto* row = static_cast<CContainerUI*>(spin->GetParent());
    ASSERT_TRUE(row->Remove(spin));
    EXPECT_EQ(manager->GetTimerInterval(spin, CStaticUI::kFrameTimerId), -1);
    gui::settle();
}

}  // namespace

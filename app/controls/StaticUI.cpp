/*
 * Shows a possibly animated background image in one of two modes. In smooth mode the shared
 * AnimationClock invalidates on each tick, and each paint picks the frame and blend fraction from
 * elapsed time. In stepped mode a paint-manager timer advances currentFrame after each frame's
 * delay. LoadImage reloads only when the background attribute changes, and every mode switch or
 * reload stops the timers first.
 */
#include "app/controls/StaticUI.h"

#include "app/controls/AnimationClock.h"

#include "platform/log/Log.h"

#include <QPainter>


CStaticUI::~CStaticUI()
{
    StopFrameTimer();
}

LPCTSTR CStaticUI::GetClass() const
{
    return "StaticUI";
}

void* CStaticUI::GetInterface(LPCTSTR name)
{
    return equalsNoCase(name, "Static") ? this : CLabelUI::GetInterface(name);
}

void CStaticUI::DoEvent(TEventUI& event)
{
    // Only its own frame timer matters; every other event, timer or not, is dropped.
    if (event.Type != UIEVENT_TIMER || event.wParam != kFrameTimerId || image.frameCount() == 0)
        return;
    // Restarted rather than left running so the next wait uses the new frame's delay.
    StopFrameTimer();
    if (++currentFrame >= image.frameCount())
        currentFrame = 0;
    Invalidate();
    StartFrameTimer();
}

void CStaticUI::DoPaint(QPainter& painter, const RECT& rcPaint)
{
    if (!m_widget)
        return;
    if (!toQRect(rcPaint).intersects(m_widget->rect()))
        return;
    LoadImage();
    if (!smooth || !image.isAnimated()) {
        image.draw(painter, QPoint(0, 0), currentFrame);
        return;
    }
    StartFrameTimer();  // again, if it stopped while the control was hidden
    const auto [frame, fraction] = FrameNow();
    currentFrame = frame;
    image.drawBetween(painter, QPoint(0, 0), frame, fraction);
}

void CStaticUI::SetAttribute(LPCTSTR name, LPCTSTR value)
{
    if (equalsNoCase(name, "smooth"))
        SetSmooth(uiattr::toBool(value));
    else
        CLabelUI::SetAttribute(name, value);
}

void CStaticUI::SetSmooth(bool on)
{
    if (smooth == on)
        return;
    StopFrameTimer();
    smooth = on;
    loadedFrom.clear();  // played afresh from the next paint
    image.clear();
    Invalidate();
}

std::pair<unsigned, qreal> CStaticUI::FrameNow() const
{
    // Each delay counts as delay times 10 ms, with 0 meaning 100 ms. Delays 5, 0 and 10 give 50,
    // 100 and 100 ms and a 250 ms period; at 1230 ms the offset is 230, which passes 50 and 100
    // and lands in frame 2 at 80/100 = 0.8.
    qint64 at = period > 0 ? clock.elapsed() % period : 0;
    for (unsigned frame = 0; frame < image.frameCount(); ++frame) {
        const qint64 shown = image.frameDelay(frame) == 0 ? 100 : image.frameDelay(frame) * 10;
        if (at < shown)
            return {frame, qreal(at) / qreal(shown)};
        at -= shown;
    }
    return {0, 0};
}

void CStaticUI::LoadImage()
{
    const std::string attribute = GetBkImage();
    // Repeated paints reuse the loaded image until the background attribute changes.
    if (attribute == loadedFrom)
        return;
    StopFrameTimer();
    loadedFrom = attribute;
    currentFrame = 0;
    const std::string file = uiattr::imageFile(attribute);
    if (file.empty() || !image.load(CPaintManagerUI::ResolveImage(file))) {
        image.clear();
        if (!file.empty())
            PG_LOG(LM_ERROR, "CStaticUI, [cannot read image %s]", file.c_str());
        return;
    }
    if (!image.isAnimated())
        return;
    period = 0;
    for (unsigned frame = 0; frame < image.frameCount(); ++frame)
        period += image.frameDelay(frame) == 0 ? 100 : image.frameDelay(frame) * 10;
    clock.start();
    if (m_widget)  // frames that cover the control wholly: nothing behind it needs painting
        m_widget->setAttribute(Qt::WA_OpaquePaintEvent, smooth && image.isOpaque() &&
                                                             image.frameSize().expandedTo(m_widget->size()) == image.frameSize());
    StartFrameTimer();
}

void CStaticUI::OnFrameTick()
{
    // A hidden control leaves the clock so it costs no repaints.
    if (m_widget && m_widget->isVisible())
        Invalidate();
    else
        StopFrameTimer();  // the next paint starts it again
}

void CStaticUI::StartFrameTimer()
{
    if (smooth) {
        // Registers only once, so repeated paints keep the existing registration.
        if (!AnimationClock::instance().isListening(this))
            AnimationClock::instance().listen(this, [this] { OnFrameTick(); });
        return;
    }
    if (m_pManager != nullptr)
        m_pManager->SetTimer(this, kFrameTimerId, FrameInterval(), "normal", nullptr);
}

void CStaticUI::StopFrameTimer()
{
    // Both timers are stopped, since smooth may have changed after the timer started.
    AnimationClock::instance().stop(this);
    if (m_pManager != nullptr)
        m_pManager->KillTimer(this, kFrameTimerId);
}

UINT CStaticUI::FrameInterval() const
{
    const unsigned delay = image.frameDelay(currentFrame);
    return delay == 0 ? 100 : delay * 10;
}

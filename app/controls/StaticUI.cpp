#include "app/controls/StaticUI.h"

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
    if (event.Type != UIEVENT_TIMER || event.wParam != kFrameTimerId || image.frameCount() == 0)
        return;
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
    image.draw(painter, QPoint(0, 0), currentFrame);
}

void CStaticUI::LoadImage()
{
    const std::string attribute = GetBkImage();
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
    if (image.isAnimated())
        StartFrameTimer();
}

void CStaticUI::StartFrameTimer()
{
    if (m_pManager != nullptr)
        m_pManager->SetTimer(this, kFrameTimerId, FrameInterval(), "normal", nullptr);
}

void CStaticUI::StopFrameTimer()
{
    if (m_pManager != nullptr)
        m_pManager->KillTimer(this, kFrameTimerId);
}

UINT CStaticUI::FrameInterval() const
{
    const unsigned delay = image.frameDelay(currentFrame);
    return delay == 0 ? 100 : delay * 10;
}

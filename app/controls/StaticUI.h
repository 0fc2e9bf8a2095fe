#pragma once

#include "app/controls/AnimatedImage.h"
#include "platform/ui/UIlib.h"

#include <string>

// A label that plays the animated image of its background-image attribute frame by frame,
// each frame for the delay stored in the image (100 ms when that is 0), from frame 0 again
// after the last. The image is loaded at the first paint; a still image is drawn without a
// timer, an image that cannot be read draws nothing. The label's own background and text
// are not painted.
class CStaticUI : public CLabelUI {
public:
    static constexpr UINT kFrameTimerId = 100;

    CStaticUI() = default;
    ~CStaticUI() override;

    LPCTSTR GetClass() const override;
    void* GetInterface(LPCTSTR name) override;
    void DoEvent(TEventUI& event) override;
    void DoPaint(QPainter& painter, const RECT& rcPaint) override;

    bool IsImageLoaded() const { return !image.isNull(); }
    unsigned GetFrameCount() const { return image.frameCount(); }
    // The frame the next paint draws.
    unsigned GetCurrentFrame() const { return currentFrame; }

private:
    // Loads the image named by the background-image attribute unless it is already loaded
    // (or already failed) for that attribute.
    void LoadImage();
    void StartFrameTimer();
    void StopFrameTimer();
    UINT FrameInterval() const;

    AnimatedImage image;
    std::string loadedFrom;
    unsigned currentFrame = 0;
};

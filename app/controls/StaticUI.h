#pragma once

#include "app/controls/AnimatedImage.h"
#include "platform/ui/UIlib.h"

#include <QElapsedTimer>

#include <string>
#include <utility>

// A label that plays the animated image of its background-image attribute frame by frame,
// each frame for the delay stored in the image (100 ms when that is 0), from frame 0 again
// after the last. The image is loaded at the first paint; a still image is drawn without a
// timer, an image that cannot be read draws nothing. The label's own background and text
// are not painted.
// With "smooth" the image plays by the clock at the screen's refresh rate (at most 60 frames
// a second, on the process's one AnimationClock instead of timer 100): each paint shows the
// frame of the moment fading into the next one, and the control draws only while it is
// shown (it stops listening when hidden and listens again at its next paint).
class CStaticUI : public CLabelUI {
public:
    static constexpr UINT kFrameTimerId = 100;

    CStaticUI() = default;
    ~CStaticUI() override;

    LPCTSTR GetClass() const override;
    void* GetInterface(LPCTSTR name) override;
    void DoEvent(TEventUI& event) override;
    void DoPaint(QPainter& painter, const RECT& rcPaint) override;
    void SetAttribute(LPCTSTR name, LPCTSTR value) override;

    bool IsSmooth() const { return smooth; }
    void SetSmooth(bool on);

    bool IsImageLoaded() const { return !image.isNull(); }
    unsigned GetFrameCount() const { return image.frameCount(); }
    // The frame the next paint draws.
    unsigned GetCurrentFrame() const { return currentFrame; }

private:
    // Loads the image named by the background-image attribute unless it is already loaded
    // (or already failed) for that attribute.
    void LoadImage();
    void StartFrameTimer();
    void OnFrameTick();
    void StopFrameTimer();
    UINT FrameInterval() const;
    // Smooth play: the frame of the moment and how far it has gone towards the next (0..1).
    std::pair<unsigned, qreal> FrameNow() const;

    AnimatedImage image;
    QElapsedTimer clock;  // smooth play: since the image was loaded
    unsigned period = 0;  // smooth play: one round of every frame, in ms
    bool smooth = false;
    std::string loadedFrom;
    unsigned currentFrame = 0;
};

#pragma once

#include <QImage>
#include <QtGlobal>
#include <QString>

#include <vector>

class QPainter;
class QPoint;

// The frames of an image file and how long each is to be shown, read with Qt's image
// reader. A still image has one frame and no delay.
class AnimatedImage {
public:
    // Reads every frame; false (and empty) when the file cannot be read or holds no frame.
    bool load(const QString& file);
    void clear();

    bool isNull() const { return frames.empty(); }
    unsigned frameCount() const { return static_cast<unsigned>(frames.size()); }
    bool isAnimated() const { return frames.size() > 1; }
    // Every pixel of every frame opaque.
    bool isOpaque() const;
    // The size the frames are drawn at (device-independent pixels).
    QSize frameSize() const;
    // The stored delay of `frame` in hundredths of a second; 0 when the file gives none.
    unsigned frameDelay(unsigned frame) const;

    // Draws `frame` unscaled with its top-left corner at `topLeft`.
    void draw(QPainter& painter, const QPoint& topLeft, unsigned frame) const;
    // Draws `frame` and over it the next one (the first after the last) at the opacity
    // `fraction` (0..1): the way from one frame to the next.
    void drawBetween(QPainter& painter, const QPoint& topLeft, unsigned frame, qreal fraction) const;

private:
    std::vector<QImage> frames;
    std::vector<unsigned> delays;  // hundredths of a second
};

#pragma once

#include <QImage>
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
    // The stored delay of `frame` in hundredths of a second; 0 when the file gives none.
    unsigned frameDelay(unsigned frame) const;

    // Draws `frame` unscaled with its top-left corner at `topLeft`.
    void draw(QPainter& painter, const QPoint& topLeft, unsigned frame) const;

private:
    std::vector<QImage> frames;
    std::vector<unsigned> delays;  // hundredths of a second
};

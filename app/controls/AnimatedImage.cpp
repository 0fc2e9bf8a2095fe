/*
 * Holds the decoded frames of an image file with a parallel list of delays, filled by load and
 * read by the drawing methods; an index past the last frame draws nothing and gives a delay of 0.
 */
#include "app/controls/AnimatedImage.h"

#include <QImageReader>
#include <QPainter>

#include <algorithm>

namespace {

// More frames than any spinner needs; a file claiming more is cut here.
constexpr int kMaxFrames = 1000;

}  // namespace

bool AnimatedImage::load(const QString& file)
{
    clear();
    QImageReader reader(file);
    reader.setDecideFormatFromContent(true);
    // Reading stops at a null image, when the reader has no further frame, or once kMaxFrames
    // frames are stored.
    while (static_cast<int>(frames.size()) < kMaxFrames) {
        QImage frame = reader.read();
        if (frame.isNull())
            break;
        // Qt reports the stored hundredths of a second in milliseconds.
        const int delay = reader.nextImageDelay();
        // Drawn many times a second: kept in the formats the painter draws fastest.
        frames.push_back(frame.convertToFormat(frame.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied
                                                                        : QImage::Format_RGB32));
        // 70 ms becomes 7; a delay of 0 or a negative one is stored as 0.
        delays.push_back(delay > 0 ? static_cast<unsigned>(delay) / 10 : 0);
        if (!reader.canRead())
            break;
    }
    return !frames.empty();
}

void AnimatedImage::clear()
{
    frames.clear();
    delays.clear();
}

unsigned AnimatedImage::frameDelay(unsigned frame) const
{
    return frame < delays.size() ? delays[frame] : 0;
}

void AnimatedImage::draw(QPainter& painter, const QPoint& topLeft, unsigned frame) const
{
    if (frame < frames.size())
        painter.drawImage(topLeft, frames[frame]);
}

void AnimatedImage::drawBetween(QPainter& painter, const QPoint& topLeft, unsigned frame, qreal fraction) const
{
    if (frame >= frames.size())
        return;
    painter.drawImage(topLeft, frames[frame]);
    if (fraction <= 0 || frames.size() < 2)
        return;
    const qreal opacity = painter.opacity();
    // The next frame's opacity is the painter's own times the fraction capped at 1, and the
    // painter's own is restored afterwards.
    painter.setOpacity(opacity * std::min<qreal>(fraction, 1));
    painter.drawImage(topLeft, frames[(frame + 1) % frames.size()]);
    painter.setOpacity(opacity);
}

bool AnimatedImage::isOpaque() const
{
    return !frames.empty() && std::all_of(frames.begin(), frames.end(), [](const QImage& frame) {
               return frame.format() == QImage::Format_RGB32 || !frame.hasAlphaChannel();
           });
}

QSize AnimatedImage::frameSize() const
{
    // Pixels over the device pixel ratio: a 64x64 frame at ratio 2 is drawn at 32x32.
    return frames.empty() ? QSize() : (QSizeF(frames.front().size()) / frames.front().devicePixelRatio()).toSize();
}

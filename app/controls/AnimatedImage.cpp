#include "app/controls/AnimatedImage.h"

#include <QImageReader>
#include <QPainter>

namespace {

// More frames than any spinner needs; a file claiming more is cut here.
constexpr int kMaxFrames = 1000;

}  // namespace

bool AnimatedImage::load(const QString& file)
{
    clear();
    QImageReader reader(file);
    reader.setDecideFormatFromContent(true);
    while (static_cast<int>(frames.size()) < kMaxFrames) {
        QImage frame = reader.read();
        if (frame.isNull())
            break;
        // Qt reports the stored hundredths of a second in milliseconds.
        const int delay = reader.nextImageDelay();
        frames.push_back(std::move(frame));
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

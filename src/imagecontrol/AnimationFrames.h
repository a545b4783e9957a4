// The frames of an animated image (GIF, WebP, ...) as they are shown one after another, each
// with its own time. One reader reads the frames in order on the loader's workers, as a movie
// player does, from the very file the window opened, and keeps one frame ahead of the one shown;
// frames are kept while they fit in a memory budget, so a short loop is decoded once.
#pragma once

#include "imagecontrol/ImageFile.h"

#include <QImage>
#include <QString>

#include <functional>
#include <memory>

class CAnimationFrames
{
public:
    // Starts reading the first `count` frames of the file `origin` holds open; `ready` runs on
    // a worker each time a frame asked for has been read, or could not be.
    void Start(std::shared_ptr<const SharedOpen> origin, int count, std::function<void()> ready);
    // Stops at once: a read in progress ends at its next read of the file.
    void Close();
    bool IsOpen() const { return m_state != nullptr; }
    int FrameCount() const { return m_nCount; }

    enum class Outcome { Ready, Pending, Failed };
    // Frame `index` (0 = first) as shown and how long it stays in milliseconds, when it has been
    // read; else it is asked for (Pending) and `ready` runs once it is. Failed with *error when
    // the frame cannot be read. A ready frame also asks for the one after it.
    Outcome Frame(int index, QImage* frame, int* delayMs, QString* error = nullptr);
    // Waits until frame `index` has been read or could not be (for a command that needs it).
    void Wait(int index);

    // Frames kept at most, in bytes.
    inline static constexpr qint64 kCacheBytes = 128LL << 20;
    // Browsers show frames of 0 to 10 ms for 100 ms; so do we.
    static int EffectiveDelay(int delayMs) { return delayMs <= 10 ? 100 : delayMs; }

private:
    struct State;
    static void Work(const std::shared_ptr<State>& state);
    static QImage Read(State& state, int index, int* delayMs, QString* error);
    static void Keep(State& state, const QImage& image, int delay, int index, int* delayMs);
    static void AskLocked(const std::shared_ptr<State>& state, int index);

    std::shared_ptr<State> m_state;
    int m_nCount = 0;
};

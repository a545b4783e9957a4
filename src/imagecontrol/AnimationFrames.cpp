#include "imagecontrol/AnimationFrames.h"

#include "imagecontrol/DecoderPool.h"
#include "imagecontrol/PixelDecode.h"
#include "imagecontrol/ImageLoader.h"

#include <QMutex>
#include <QWaitCondition>
#include <QVector>

struct CAnimationFrames::State
{
    std::atomic<bool> closed{false}; // read by the reader between its reads
    std::shared_ptr<const SharedOpen> origin;
    std::function<void()> ready;
    int count = 0;
    // Only the worker reading touches these.
    CImageFile file;
    QImageReader* reader = nullptr; // owned by file
    int next = 0;                   // index of the frame the reader reads next
    // With the sandbox on, the reader lives in a decoder process held for the animation.
    std::unique_ptr<CDecoderPool::CSession> session;
    bool reading = false; // the decoder's reader stands at `next`
    // Guarded by mutex.
    QMutex mutex;
    QWaitCondition changed; // a frame was read, or could not be
    QVector<QImage> frames;
    QVector<int> delays;
    qint64 cachedBytes = 0;
    QImage ahead; // the last frame read, when the cache had no room for it
    int aheadIndex = -1;
    int wanted = -1;   // the frame to read next; -1: none
    int failed = -1;   // the frame that could not be read
    QString error;
    bool working = false;
};

void CAnimationFrames::Start(std::shared_ptr<const SharedOpen> origin, int count, std::function<void()> ready)
{
    Close();
    if (!origin || count < 1) return;
    auto state = std::make_shared<State>();
    state->origin = std::move(origin);
    state->ready = std::move(ready);
    state->count = count;
    state->frames.resize(count);
    state->delays.fill(0, count);
    m_state = state;
    m_nCount = count;
    QMutexLocker lock(&state->mutex);
    AskLocked(state, 0);
}

void CAnimationFrames::Close()
{
    if (m_state) m_state->closed = true;
    m_state.reset();
    m_nCount = 0;
}

void CAnimationFrames::AskLocked(const std::shared_ptr<State>& state, int index)
{
    state->wanted = index;
    if (state->working) return;
    state->working = true;
    CImageLoader::Instance().Run([state] { Work(state); });
}

CAnimationFrames::Outcome CAnimationFrames::Frame(int index, QImage* frame, int* delayMs, QString* error)
{
    if (!m_state || index < 0 || index >= m_nCount)
    {
        if (error) *error = QStringLiteral("Unable to read the frame.");
        return Outcome::Failed;
    }
    State& s = *m_state;
    QMutexLocker lock(&s.mutex);
    const QImage& read = !s.frames[index].isNull() ? s.frames[index] : (s.aheadIndex == index ? s.ahead : s.frames[index]);
    if (!read.isNull())
    {
        *frame = read;
        if (delayMs) *delayMs = s.delays[index];
        // The next frame is read while this one is on show.
        const int after = (index + 1) % m_nCount;
        if (after != index && s.frames[after].isNull() && s.aheadIndex != after && s.failed != after && s.wanted < 0)
            AskLocked(m_state, after);
        return Outcome::Ready;
    }
    if (s.failed == index)
    {
        if (error) *error = s.error;
        return Outcome::Failed;
    }
    AskLocked(m_state, index);
    return Outcome::Pending;
}

void CAnimationFrames::Wait(int index)
{
    if (!m_state || index < 0 || index >= m_nCount) return;
    State& s = *m_state;
    QMutexLocker lock(&s.mutex);
    while (s.frames[index].isNull() && s.aheadIndex != index && s.failed != index)
    {
        if (!s.working || s.wanted != index) AskLocked(m_state, index);
        s.changed.wait(&s.mutex);
    }
}

void CAnimationFrames::Work(const std::shared_ptr<State>& state)
{
    State& s = *state;
    for (;;)
    {
        int index;
        {
            QMutexLocker lock(&s.mutex);
            if (s.closed || s.wanted < 0)
            {
                s.working = false;
                s.changed.wakeAll();
                return;
            }
            index = s.wanted;
        }
        int delay = 100;
        QString error;
        const QImage image = Read(s, index, &delay, &error);
        {
            QMutexLocker lock(&s.mutex);
            if (s.wanted == index) s.wanted = -1;
            if (image.isNull())
            {
                s.failed = index;
                s.error = error.isEmpty() ? QStringLiteral("Unable to read the frame.") : error;
            }
            else if (s.frames[index].isNull())
            {
                s.ahead = image;
                s.aheadIndex = index;
            }
            s.changed.wakeAll();
        }
        if (!s.closed && s.ready) s.ready();
    }
}

void CAnimationFrames::Keep(State& s, const QImage& image, int delay, int index, int* delayMs)
{
    const int at = s.next++;
    delay = EffectiveDelay(delay);
    QMutexLocker lock(&s.mutex);
    s.delays[at] = delay;
    if (s.frames[at].isNull() && s.cachedBytes + image.sizeInBytes() <= kCacheBytes)
    {
        s.frames[at] = image;
        s.cachedBytes += image.sizeInBytes();
    }
    if (at == index) *delayMs = delay;
}

QImage CAnimationFrames::Read(State& s, int index, int* delayMs, QString* error)
{
    if (!s.file.IsOpen())
    {
        s.file.SetCancel(&s.closed);
        if (!s.file.Open(*s.origin, error)) return QImage();
    }
    if (CDecoderPool::Instance().Enabled())
    {
        // Frames build on the ones before them: an earlier frame means reading from the start.
        bool restart = !s.reading || index < s.next;
        if (restart) s.next = 0;
        if (!s.session) s.session = std::make_unique<CDecoderPool::CSession>();
        QImage image;
        while (s.next <= index)
        {
            if (s.closed) return QImage();
            int delay = 100;
            image = s.session->NextFrame(s.file, restart, &s.closed, &delay, error);
            restart = false;
            s.reading = !image.isNull();
            if (image.isNull()) return QImage();
            Keep(s, image, delay, index, delayMs);
        }
        return image;
    }
    // Frames build on the ones before them: an earlier frame means reading from the start.
    if (!s.reader || index < s.next)
    {
        s.reader = nullptr;
        s.next = 0;
    }
    QImage image;
    while (s.next <= index)
    {
        if (s.closed) return QImage();
        int delay = 100;
        image = PixelDecode::NextFrame(s.file, &s.reader, &delay, error);
        if (image.isNull()) return QImage();
        Keep(s, image, delay, index, delayMs);
    }
    return image;
}

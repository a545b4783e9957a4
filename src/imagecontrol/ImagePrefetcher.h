// Decodes the images next to the current one while the user looks at it, at the resolution
// they will be shown at, so stepping to them is instant. Holds at most two images; anything
// else is dropped. Loading never depends on it: a miss just decodes as usual.
#pragma once

#include <QImage>
#include <QMutex>
#include <QSize>
#include <QString>
#include <QStringList>

#include <memory>

class CImagePrefetcher
{
public:
    static CImagePrefetcher& Instance();

    // Starts decoding the files (first page) for a viewport of `view` pixels in a view mode
    // (0 actual size, 1 best fit, 2 fit to window); earlier requests for other files are dropped.
    void Prefetch(const QStringList& paths, QSize view, int viewMode);
    // Hands over a decoded image of `path` at least as sharp as 1/maxDenominator of its size,
    // waiting for one in progress; false when there is none (or the file changed since).
    bool Take(const QString& path, int maxDenominator, QImage* image, int* denominator);
    // What is held or in progress, for tests.
    QStringList Pending() const;
    void Clear();

    inline static constexpr int kMaxImages = 2;

private:
    struct Entry;
    mutable QMutex m_mutex;
    QList<std::shared_ptr<Entry>> m_entries;
};

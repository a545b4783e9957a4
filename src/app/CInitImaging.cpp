/*
 * Starts the imaging setup once per process and counts each object's uses of it. Initialize looks
 * for a marker named after the process id in a process-wide set. The first object whose call finds
 * it absent inserts it, raises Qt's image allocation limit and sets the global running flag; other
 * objects in the same process only count their own calls. Deinitialize undoes the setup on the
 * last of the starting object's calls, so calls must be paired.
 */
#include "app/CInitImaging.h"

#include "imagecontrol/ImageLimits.h"

#include <QCoreApplication>
#include <QImageReader>
#include <QSet>
#include <unistd.h>

namespace
{
QSet<QString>& Markers()
{
    static QSet<QString> markers;
    return markers;
}
bool g_bImagingRunning = false;
} // namespace

CInitImaging::CInitImaging(bool startStopInCtorDtor) : m_bStartStop(startStopInCtorDtor)
{
    if (m_bStartStop) Initialize();
}

CInitImaging::~CInitImaging()
{
    if (m_bStartStop) Deinitialize();
}

QString CInitImaging::MarkerName()
{
    return QStringLiteral("ImagingInitID=%1").arg(qulonglong(::getpid()), 0, 16);
}

void CInitImaging::Initialize()
{
    if (!m_bStarted)
    {
        const QString name = MarkerName();
        if (!Markers().contains(name))
        {
            Markers().insert(name);
            m_hMapping = true;
            m_bStarted = true;
            // Qt's own allocation limit is too small for large photos and panoramas.
            QImageReader::setAllocationLimit(ImageLimits::kAllocationLimitMB);
            g_bImagingRunning = true;
            m_token = 1;
        }
    }
    ++m_nUseCount;
}

void CInitImaging::Deinitialize()
{
    --m_nUseCount;
    // Teardown needs the object that inserted the marker and a use count back at zero: two
    // Initialize calls need two Deinitialize calls before the marker goes.
    if (m_bStarted && m_nUseCount == 0)
    {
        if (m_hMapping) Markers().remove(MarkerName());
        m_hMapping = false;
        g_bImagingRunning = false;
        m_token = 0;
        m_bStarted = false;
    }
}

bool CInitImaging::IsImagingRunning() { return g_bImagingRunning; }

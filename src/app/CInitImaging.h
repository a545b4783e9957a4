// Starts the imaging library once per process: the first user marks the process with a
// named marker, later users in the same process find the marker and start nothing.
#pragma once

#include <QString>

class CInitImaging
{
public:
    explicit CInitImaging(bool startStopInCtorDtor = false);
    virtual ~CInitImaging();

    void Initialize();
    void Deinitialize();

    bool IsStarted() const { return m_bStarted; }
    int UseCount() const { return m_nUseCount; }
    static bool IsImagingRunning();
    static QString MarkerName(); // "ImagingInitID=%x" with the process id

private:
    bool m_hMapping = false; // this object holds the process marker
    bool m_bStarted = false;
    bool m_bStartStop = false;
    quintptr m_token = 0;
    int m_nUseCount = 0;
};

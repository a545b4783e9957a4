/*
 * Presents a device's bytes from start onward as offsets from 0. Each read seeks first, so callers
 * need not keep the device's position.
 */
#include "imagecontrol/formats/DeviceSource.h"

CDeviceSource::CDeviceSource(QIODevice* device, qint64 start)
    : m_pDevice(device), m_nStart(start), m_nSize(device ? std::max<qint64>(0, device->size() - start) : 0)
{
}

int64_t CDeviceSource::Read(int64_t off, void* buf, int64_t len) const
{
    if (off < 0 || off >= m_nSize || len <= 0 || !m_pDevice->seek(m_nStart + off)) return 0;
    const qint64 n = m_pDevice->read(static_cast<char*>(buf), std::min(len, m_nSize - off));
    return n < 0 ? 0 : n;
}

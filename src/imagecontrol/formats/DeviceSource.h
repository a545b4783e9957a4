// The bytes of a Qt device from a start offset on, for our container walkers.
#pragma once

#include "imagecontrol/HeaderProbe.h"

#include <QIODevice>

class CDeviceSource : public CByteSource
{
  public:
    CDeviceSource(QIODevice* device, qint64 start);
    int64_t Size() const override { return m_nSize; }
    int64_t Read(int64_t off, void* buf, int64_t len) const override;

  private:
    QIODevice* m_pDevice;
    qint64 m_nStart;
    int64_t m_nSize;
};

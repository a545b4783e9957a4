// Small registry class used around one read or write sequence of stored values.
#pragma once

#include "platform/RegHive.h"

class CCEReg
{
public:
    CCEReg() = default;
    virtual ~CCEReg(); // flushes the settings key

    HKEY OpenKey(HKEY root, const QString& subKey, bool create);
    HKEY CreateKey(HKEY root, const QString& subKey);
    bool SetDWORD(HKEY key, const QString& name, DWORD value);
    bool SetString(HKEY key, const QString& name, const QString& text);
    bool GetDWORD(HKEY key, const QString& name, DWORD& value);
    bool GetString(HKEY key, const QString& name, QString& text);
    bool CloseKey(HKEY key);

    // Binary values for the application profile (bar state, window placement).
    bool SetBinary(HKEY key, const QString& name, const QByteArray& data);
    bool GetBinary(HKEY key, const QString& name, QByteArray& data);
};

/*
 * Wraps one open of the settings key through CCEReg for reading and writing single values, and
 * applies the two decoder settings to the decoder pool.
 */
#include "app/SettingsTable.h"

#include "imagecontrol/DecoderPool.h"

#include "app/CCEReg.h"

CSettingsKey::CSettingsKey() : m_pReg(new CCEReg)
{
    m_hKey = m_pReg->OpenKey(HKEY_CURRENT_USER, QString::fromLatin1(Settings::kSettingsKey), true);
}

CSettingsKey::~CSettingsKey()
{
    if (m_hKey) m_pReg->CloseKey(m_hKey);
    delete m_pReg; // flushes the settings key
}

std::optional<DWORD> CSettingsKey::ReadDWORD(const char* name)
{
    DWORD v = 0;
    // A missing value and a closed key both give nullopt, so callers cannot tell them apart.
    if (!m_hKey || !m_pReg->GetDWORD(m_hKey, QString::fromLatin1(name), v)) return std::nullopt;
    return v;
}

std::optional<QString> CSettingsKey::ReadString(const char* name)
{
    QString v;
    if (!m_hKey || !m_pReg->GetString(m_hKey, QString::fromLatin1(name), v)) return std::nullopt;
    return v;
}

bool CSettingsKey::WriteDWORD(const char* name, DWORD value)
{
    return m_hKey && m_pReg->SetDWORD(m_hKey, QString::fromLatin1(name), value);
}

bool CSettingsKey::WriteString(const char* name, const QString& value)
{
    return m_hKey && m_pReg->SetString(m_hKey, QString::fromLatin1(name), value);
}

void Settings::ApplyDecoderSettings()
{
    CSettingsKey key;
    if (!key.IsOpen()) return;
    CDecoderPool& pool = CDecoderPool::Instance();
    const auto on = key.ReadDWORD(kSandboxDecoders);
    // No stored value leaves the pool enabled; only a stored 0 turns it off.
    pool.SetEnabled(!on || Flag(*on));
    if (const auto seconds = key.ReadDWORD(kDecodeSeconds); seconds && *seconds > 0)
        pool.SetTimeLimit(int(std::min<DWORD>(*seconds, 3600) * 1000));
}

#include "app/CCEReg.h"

#include "app/SettingsTable.h"
#include "platform/NativeName.h"

namespace
{
QString FullPath(HKEY root, const QString& subKey)
{
    const QString base = (root && root != HKEY_CURRENT_USER) ? root->path : QString();
    return CRegHive::Normalize(base.isEmpty() ? subKey : base + u'\\' + subKey);
}
} // namespace

CCEReg::~CCEReg()
{
    // Every sequence ends with a flush of the settings key; failures are of no concern here.
    if (CRegHive::KeyExists(QString::fromLatin1(Settings::kSettingsKey)))
        CRegHive::Flush(QString::fromLatin1(Settings::kSettingsKey));
}

HKEY CCEReg::OpenKey(HKEY root, const QString& subKey, bool create)
{
    const QString path = FullPath(root, subKey);
    if (CRegHive::KeyExists(path))
        return new RegKeyHandle{path};
    return create ? CreateKey(root, subKey) : nullptr;
}

HKEY CCEReg::CreateKey(HKEY root, const QString& subKey)
{
    const QString path = FullPath(root, subKey);
    if (!CRegHive::CreateKey(path))
        return nullptr;
    return new RegKeyHandle{path};
}

bool CCEReg::SetDWORD(HKEY key, const QString& name, DWORD value)
{
    if (!key) return false;
    RegValue v;
    v.type = RegValue::DWord;
    v.data = QByteArray(4, 0);
    for (int b = 0; b < 4; ++b) v.data[b] = char((value >> (8 * b)) & 0xFF);
    return CRegHive::SetValue(key->path, name, v);
}

bool CCEReg::SetString(HKEY key, const QString& name, const QString& text)
{
    if (!key) return false;
    // A text carrying bytes that are not UTF-8 (a file name) is stored as those bytes.
    return CRegHive::SetValue(key->path, name, RegValue{RegValue::String, NativeName::FromText(text)});
}

bool CCEReg::GetDWORD(HKEY key, const QString& name, DWORD& value)
{
    value = 0;
    if (!key) return false;
    const auto v = CRegHive::GetValue(key->path, name);
    // Whatever the stored type, the first 4 bytes count; a longer value does not fit the buffer.
    if (!v || v->data.size() > 4)
        return false;
    DWORD out = 0;
    for (int b = 0; b < v->data.size(); ++b) out |= DWORD(uchar(v->data[b])) << (8 * b);
    value = out;
    return true;
}

bool CCEReg::GetString(HKEY key, const QString& name, QString& text)
{
    text.clear();
    if (!key) return false;
    const auto v = CRegHive::GetValue(key->path, name);
    if (!v) return false;
    QByteArray data = v->data;
    const int nul = data.indexOf('\0');
    if (nul >= 0) data.truncate(nul);
    text = NativeName::ToText(data); // bytes that are not UTF-8 come back as they were stored
    return true;
}

bool CCEReg::CloseKey(HKEY key)
{
    if (!key || key == HKEY_CURRENT_USER) return false;
    delete key;
    return true;
}

bool CCEReg::SetBinary(HKEY key, const QString& name, const QByteArray& data)
{
    if (!key) return false;
    return CRegHive::SetValue(key->path, name, RegValue{RegValue::Binary, data});
}

bool CCEReg::GetBinary(HKEY key, const QString& name, QByteArray& data)
{
    data.clear();
    if (!key) return false;
    const auto v = CRegHive::GetValue(key->path, name);
    if (!v) return false;
    data = v->data;
    return true;
}

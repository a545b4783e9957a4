/*
 * Converts file names between the bytes the file system holds and the text the program carries.
 * Each byte that is not part of a valid UTF-8 sequence is escaped as the lone surrogate 0xDC00
 * plus that byte. ToText decodes, FromText reverses it and Shown masks the escapes for display.
 * Exists and IsFolder hand the bytes from FromText straight to stat or lstat.
 */
#include "platform/NativeName.h"

#include <sys/stat.h>

namespace NativeName
{
namespace
{
constexpr char16_t kFirstEscape = 0xDC80, kLastEscape = 0xDCFF;

// A code unit in the escape range counts only when it is not the low half of a pair; after a high
// surrogate it belongs to a real character above the BMP.
bool IsEscape(const QString& s, qsizetype i)
{
    const char16_t c = s[i].unicode();
    return c >= kFirstEscape && c <= kLastEscape && (i == 0 || !s[i - 1].isHighSurrogate());
}

// Length of the valid UTF-8 sequence at p (n bytes left), 0 when it is not valid.
int ValidSequence(const uchar* p, qsizetype n, char32_t* code)
{
    const uchar b = p[0];
    int len;
    char32_t c, min;
    if (b < 0x80) return *code = b, 1;
    if (b >= 0xC2 && b <= 0xDF)
        len = 2, c = b & 0x1F, min = 0x80;
    else if (b >= 0xE0 && b <= 0xEF)
        len = 3, c = b & 0x0F, min = 0x800;
    else if (b >= 0xF0 && b <= 0xF4)
        len = 4, c = b & 0x07, min = 0x10000;
    else
        return 0;
    if (n < len) return 0;
    for (int i = 1; i < len; ++i)
    {
        if ((p[i] & 0xC0) != 0x80) return 0;
        c = (c << 6) | (p[i] & 0x3F);
    }
    // Rejects overlong forms (E0 80 80 decodes to 0, below min 0x800), values past U+10FFFF and
    // UTF-16 surrogates, so valid input can never produce an escape.
    if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return 0;
    *code = c;
    return len;
}
} // namespace

QString ToText(const QByteArray& native)
{
    // A name that really contains U+FFFD also takes the byte-by-byte path below, which yields the
    // same text.
    const QString plain = QString::fromUtf8(native);
    if (!plain.contains(QChar::ReplacementCharacter)) return plain; // valid, the usual case
    QString out;
    out.reserve(native.size());
    const auto* p = reinterpret_cast<const uchar*>(native.constData());
    for (qsizetype i = 0; i < native.size();)
    {
        char32_t code;
        const int len = ValidSequence(p + i, native.size() - i, &code);
        if (len == 0)
        {
            // Example: a lone byte 0xFF becomes U+DCFF. ASCII is always valid, so only bytes
            // 0x80..0xFF reach this line and the escapes stay in the range IsEscape tests.
            out.append(QChar(char16_t(0xDC00 + p[i])));
            ++i;
            continue;
        }
        const char32_t one[1] = {code};
        out.append(QString::fromUcs4(one, 1));
        i += len;
    }
    return out;
}

QByteArray FromText(const QString& text)
{
    if (!CarriesBytes(text)) return text.toUtf8();
    QByteArray out;
    qsizetype from = 0;
    for (qsizetype i = 0; i < text.size(); ++i)
        if (IsEscape(text, i))
        {
            out += QStringView(text).mid(from, i - from).toUtf8();
            // Subtracting 0xDC00 restores the byte, so U+DCFF gives back 0xFF.
            out += char(text[i].unicode() - 0xDC00);
            from = i + 1;
        }
    out += QStringView(text).mid(from).toUtf8();
    return out;
}

QString Shown(const QString& text)
{
    if (!CarriesBytes(text)) return text;
    QString out = text;
    for (qsizetype i = 0; i < out.size(); ++i)
        if (IsEscape(text, i)) out[i] = QChar::ReplacementCharacter;
    return out;
}

int Utf8SequenceLength(const char* p, qsizetype n)
{
    char32_t code;
    return n > 0 ? ValidSequence(reinterpret_cast<const uchar*>(p), n, &code) : 0;
}

bool CarriesBytes(const QString& text)
{
    for (qsizetype i = 0; i < text.size(); ++i)
        if (IsEscape(text, i)) return true;
    return false;
}
} // namespace NativeName

bool NativeName::Exists(const QString& path, bool followLinks)
{
    struct stat st;
    const QByteArray native = FromText(path);
    return (followLinks ? ::stat(native.constData(), &st) : ::lstat(native.constData(), &st)) == 0;
}

bool NativeName::IsFolder(const QString& path)
{
    struct stat st;
    return ::stat(FromText(path).constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

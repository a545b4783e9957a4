/*
 * Turns hive text into sections of lines and back again. Parse splits the bytes into lines, opens
 * or reuses a section for each bracketed line, and stores each recognised value line through
 * Section::Set. Any other line is kept raw in its section, or in the preamble before the first
 * section. Serialize writes the header, the preamble, then each section with its values in dword,
 * sz or hex form. Escape and Unescape keep names and string bytes round-tripping through the line
 * syntax.
 */
#include "platform/HiveText.h"

#include "platform/NativeName.h"

namespace HiveText
{
namespace
{
// Parse skips this line wherever it appears and Serialize always writes it first, so saving never
// repeats it.
const char kHeader[] = "; VevivedUdi settings";

// Bytes that would not read back as themselves are written as \\, \n, \r or \xNN: the line's
// own syntax, a leading space, control bytes and bytes that are not valid UTF-8.
QByteArray Escape(const QByteArray& text)
{
    QByteArray out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size();)
    {
        const char c = text[i];
        const uchar u = uchar(c);
        // A complete multi-byte UTF-8 sequence is copied as it is. A byte that starts no valid
        // sequence falls through and is written as \xNN.
        if (u >= 0x80)
        {
            const int len = NativeName::Utf8SequenceLength(text.constData() + i, text.size() - i);
            if (len > 0)
            {
                out.append(text.constData() + i, len);
                i += len;
                continue;
            }
        }
        if (c == '\\') out += "\\\\";
        else if (c == '\n') out += "\\n";
        else if (c == '\r') out += "\\r";
        else if ((i == 0 && (c == ' ' || c == '\t')) || c == '[' || c == ']' || c == '=' || u >= 0x80 || (u < 0x20 && c != '\t') || u == 0x7F)
            out += "\\x" + QByteArray::number(u, 16).rightJustified(2, '0');
        else out += c;
        ++i;
    }
    return out;
}

int HexDigit(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

QByteArray Unescape(const QByteArray& text)
{
    QByteArray out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i)
    {
        const char c = text[i];
        // A backslash not followed by n, r, a backslash, or x with two hex digits stays literal. A
        // lone "\x4" at the end of a value therefore reads back as those three characters.
        if (c != '\\' || i + 1 >= text.size())
        {
            out += c;
            continue;
        }
        const char n = text[i + 1];
        if (n == 'n') out += '\n', ++i;
        else if (n == 'r') out += '\r', ++i;
        else if (n == '\\') out += '\\', ++i;
        else if (n == 'x' && i + 3 < text.size() + 0 && HexDigit(text[i + 2]) >= 0 && HexDigit(text[i + 3]) >= 0)
        {
            out += char(HexDigit(text[i + 2]) * 16 + HexDigit(text[i + 3]));
            i += 3;
        }
        else out += c; // not an escape of ours (a hand-edited file): kept as written
    }
    return out;
}

// One line of a value, or false when it is not one.
bool ParseValue(const QByteArray& line, QString* name, RegValue* value)
{
    const qsizetype eq = line.indexOf('=');
    // With no '=' or an empty name, the line is not a value. The name ends at the first '=', which
    // is why Escape never leaves one inside a name.
    if (eq <= 0) return false;
    const QByteArray rest = line.mid(eq + 1);
    if (rest.startsWith("dword:"))
    {
        const QByteArray digits = rest.mid(6);
        // A dword holds one to eight hex digits and is stored as four little-endian bytes. For
        // example, "dword:0000012c" is 300, stored as 2c 01 00 00.
        bool ok = digits.size() <= 8 && !digits.isEmpty();
        const DWORD v = ok ? digits.toUInt(&ok, 16) : 0;
        if (!ok) return false;
        value->type = RegValue::DWord;
        value->data = QByteArray(4, 0);
        for (int b = 0; b < 4; ++b) value->data[b] = char((v >> (8 * b)) & 0xFF);
    }
    else if (rest.startsWith("sz:"))
    {
        value->type = RegValue::String;
        value->data = Unescape(rest.mid(3));
    }
    else if (rest.startsWith("hex:"))
    {
        const QByteArray hex = rest.mid(4);
        // Every character must be a hex digit and their count must be even. Otherwise the line
        // fails and is kept raw rather than decoded to other bytes.
        for (char c : hex)
            if (HexDigit(c) < 0) return false;
        if (hex.size() % 2) return false;
        value->type = RegValue::Binary;
        value->data = QByteArray::fromHex(hex);
    }
    else
        return false;
    *name = NativeName::ToText(Unescape(line.left(eq)));
    return true;
}
} // namespace

HiveFile Parse(const QByteArray& raw)
{
    HiveFile hive;
    Section* current = nullptr;
    qsizetype from = 0;
    while (from < raw.size())
    {
        qsizetype end = raw.indexOf('\n', from);
        if (end < 0) end = raw.size();
        QByteArray rawLine = raw.mid(from, end - from);
        from = end + 1;
        // Dropping the '\r' lets CRLF files parse. Raw lines keep only their text and are written
        // back ending in '\n'.
        if (rawLine.endsWith('\r')) rawLine.chop(1);
        // Values are kept byte for byte: only the line's end and its indentation are dropped.
        qsizetype lead = 0;
        while (lead < rawLine.size() && (rawLine[lead] == ' ' || rawLine[lead] == '\t')) ++lead;
        const QByteArray line = rawLine.mid(lead);
        if (line.isEmpty() || line == kHeader) continue;
        const QByteArray trimmed = line.trimmed();
        // A section line starts with '[' after indentation and ends with ']' ignoring trailing
        // blanks. "[]" names the empty key, and a repeated name returns to the existing section.
        if (line.startsWith('[') && trimmed.endsWith(']') && trimmed.size() >= 2)
        {
            current = &hive.Get(NativeName::ToText(Unescape(trimmed.mid(1, trimmed.size() - 2))));
            continue;
        }
        QString name;
        RegValue value;
        // Lines before any section, and lines starting with ';', are never read as values. A
        // repeated value name overwrites the value at its first line's position, and the later
        // line is dropped.
        if (current && !line.startsWith(';') && ParseValue(line, &name, &value))
        {
            current->Set(name, value);
            continue;
        }
        if (current) current->lines.append(Line{false, {}, {}, rawLine});
        else hive.preamble.append(rawLine);
    }
    return hive;
}

QByteArray Serialize(const HiveFile& hive)
{
    QByteArray text = QByteArray(kHeader) + '\n';
    for (const QByteArray& line : hive.preamble) text += line + '\n';
    for (const Section& s : hive.sections)
    {
        text += '[' + Escape(NativeName::FromText(s.name)) + "]\n";
        for (const Line& line : s.lines)
        {
            if (!line.isValue)
            {
                text += line.raw + '\n';
                continue;
            }
            const RegValue& value = line.value;
            text += Escape(NativeName::FromText(line.name)) + '=';
            if (value.type == RegValue::DWord)
            {
                DWORD v = 0;
                // Data shorter than four bytes reads as zero-padded. The number is always printed
                // as eight digits, so 300 becomes "0000012c".
                for (int b = 0; b < 4 && b < value.data.size(); ++b) v |= DWORD(uchar(value.data[b])) << (8 * b);
                text += "dword:" + QByteArray::number(v, 16).rightJustified(8, '0');
            }
            else if (value.type == RegValue::String)
                text += "sz:" + Escape(value.data);
            else
                text += "hex:" + value.data.toHex();
            text += '\n';
        }
    }
    return text;
}

// What identifies one state of a file: replaced (a new inode), grown or touched.
} // namespace HiveText

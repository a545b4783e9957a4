/*
 * Turns file sizes and file times into display text. FormatFileSize picks bytes, KB or MB.
 * MakeDateTimeFormat rewrites a Windows date/time picture into a percent pattern through a fixed
 * order of replace steps, helped by ReplaceMinutes and ReplaceFirstUnescaped, and keeps the result
 * in g_strDateTimeFormat. LocaleDateTimePicture builds such a picture from a QLocale, and
 * FormatDateTime expands a percent pattern for one time. The step order matters, since later steps
 * must not touch the "%" codes that earlier ones wrote.
 */
#include "foldertree/ShellText.h"

#include <cmath>

QString g_strDateTimeFormat;

QString FormatFileSize(quint64 size, int decimals)
{
    const double x = double(size);
    if (x < 1024.0)
        return QString::asprintf("%llu bytes", static_cast<unsigned long long>(size));
    const bool kb = x < 1048576.0;
    // The factors are 1/1024 and 1/1048576, and any size from 1048576 bytes up is shown in MB;
    // 1536 bytes gives exact 1.5.
    const double exact = kb ? x * 0.0009765625 : x * 9.5367431640625e-07;
    const float f = float(exact);
    const qint64 n = qint64(exact);
    const char* unit = kb ? "KB" : "MB";
    // A whole value prints without decimals, so 2048 bytes gives "2 KB"; otherwise the float is
    // printed with `decimals` places, so 1536 with decimals 1 gives "1.5 KB".
    if (double(f) - double(n) <= 0.0)
        return QString::asprintf("%lld %s", static_cast<long long>(n), unit);
    const QByteArray pattern = QString::asprintf("%%.%df %%s", decimals).toLatin1();
    return QString::asprintf(pattern.constData(), double(f), unit);
}

int ReplaceMinutes(QString& text)
{
    int count = 0;
    int i = 0;
    // Each "mm" pair becomes "%M", and the uppercase M it writes is not seen as a minute again;
    // "h:mm:ss" becomes "h:%M:ss" with a count of 1.
    while (i < text.size())
    {
        if (text[i] != u'm')
        {
            ++i;
            continue;
        }
        if (i + 1 < text.size() && text[i + 1] == u'm')
        {
            text.replace(i, 2, QLatin1String("%M"));
            i += 2;
            ++count;
            continue;
        }
        // A single "m": converted only at the very end or the very start of the text.
        if (i == text.size() - 1)
        {
            text.replace(i, 1, QLatin1String("%M"));
            return count + 1;
        }
        if (i == 0)
        {
            text.replace(0, 1, QLatin1String("%M"));
            return count + 1;
        }
        return count; // a lone "m" between other characters ends the step
    }
    return count;
}

bool ReplaceFirstUnescaped(QString& text, QChar what, const QString& with)
{
    for (int i = 0; i < text.size(); ++i)
    {
        // A character right after "%" belongs to a code written by an earlier step, such as the M
        // of "%M", and is skipped; only the first match is replaced.
        if (text[i] == what && (i == 0 || text[i - 1] != u'%'))
        {
            text.replace(i, 1, with);
            return true;
        }
    }
    return false;
}

namespace
{
// Replace-all steps where the first form that matches ends the group.
void FirstOf(QString& text, std::initializer_list<std::pair<const char*, const char*>> forms)
{
    // Forms are tried longest first, so "HH" is not also read as two "H"; every occurrence of the
    // first form found is replaced, and the shorter forms are left as they are.
    for (const auto& [from, to] : forms)
    {
        const QString f = QString::fromLatin1(from);
        if (text.contains(f))
        {
            text.replace(f, QString::fromLatin1(to));
            return;
        }
    }
}
} // namespace

QString MakeDateTimeFormat(const QString& picture)
{
    QString t = picture;
    FirstOf(t, {{"HH", "%H"}, {"H", "%H"}, {"hh", "%I"}, {"h", "%I"}});
    // Minutes go before months so that "mm" is not taken for a month; after this step they read
    // "%M", which the single-M step below skips because of its "%".
    ReplaceMinutes(t);
    t.replace(QLatin1String("ss"), QLatin1String("%S"));
    FirstOf(t, {{"dddd", "%A"}, {"ddd", "%a"}, {"dd", "%d"}, {"d", "%#d"}});
    bool done = false;
    for (const auto& [from, to] : {std::pair{"MMMM", "%B"}, {"MMM", "%b"}, {"MM", "%m"}})
    {
        if (t.contains(QLatin1String(from)))
        {
            t.replace(QLatin1String(from), QLatin1String(to));
            done = true;
            break;
        }
    }
    // For "M/d/yyyy h:mm:ss tt" no "MM" form exists, so only the leading M becomes "%#m", and the
    // result ends as "%#m/%#d/%Y %I:%M:%S %p".
    if (!done) ReplaceFirstUnescaped(t, u'M', QStringLiteral("%#m"));
    t.replace(QLatin1String("yyyy"), QLatin1String("%Y"));
    t.replace(QLatin1String("yy"), QLatin1String("%y"));
    t.replace(QLatin1String("tt"), QLatin1String("%p"));
    g_strDateTimeFormat = t;
    return t;
}

namespace
{
// Qt picture letters to Windows ones: AM/PM markers become "tt", time zones are dropped,
// quoted literals lose their quotes.
QString ToWindowsPicture(const QString& qt)
{
    QString out;
    for (int i = 0; i < qt.size(); ++i)
    {
        const QChar c = qt[i];
        if (c == u'\'')
        {
            const int end = qt.indexOf(u'\'', i + 1);
            if (end < 0) break;
            out += (end == i + 1) ? QStringLiteral("'") : qt.mid(i + 1, end - i - 1);
            i = end;
        }
        else if (c == u'a' || c == u'A')
        {
            // "AP" and "ap" each count as one marker, so "h:mm AP" becomes "h:mm tt".
            if (i + 1 < qt.size() && (qt[i + 1] == u'p' || qt[i + 1] == u'P')) ++i;
            out += QLatin1String("tt");
        }
        else if (c == u't')
        {
            while (i + 1 < qt.size() && qt[i + 1] == u't') ++i;
            while (out.endsWith(u' ')) out.chop(1);
        }
        else
            out += c;
    }
    // Dropping a trailing zone marker can leave blanks at the ends; "HH:mm t" becomes "HH:mm".
    return out.trimmed();
}
} // namespace

QString LocaleDateTimePicture(const QLocale& locale)
{
    return ToWindowsPicture(locale.dateFormat(QLocale::ShortFormat)) + u' ' +
           ToWindowsPicture(locale.timeFormat(QLocale::ShortFormat));
}

QString FormatDateTime(const QDateTime& time, const QString& pattern, const QLocale& locale)
{
    const QDate d = time.date();
    const QTime tm = time.time();
    QString out;
    out.reserve(pattern.size() + 8);
    for (int i = 0; i < pattern.size(); ++i)
    {
        if (pattern[i] != u'%' || i + 1 >= pattern.size())
        {
            out += pattern[i];
            continue;
        }
        QChar c = pattern[++i];
        bool noPad = false;
        // "%#" turns off the two-digit padding of the next code; when "#" is the pattern's last
        // character it is printed after the "%".
        if (c == u'#' && i + 1 < pattern.size())
        {
            noPad = true;
            c = pattern[++i];
        }
        auto num = [&](int v) { out += noPad ? QString::number(v) : QString::asprintf("%02d", v); };
        switch (c.unicode())
        {
        case 'd': num(d.day()); break;
        case 'm': num(d.month()); break;
        case 'Y': out += QString::number(d.year()); break;
        case 'y': num(d.year() % 100); break;
        case 'H': num(tm.hour()); break;
        // Hour 0 shows as 12, and hour 13 shows as 1.
        case 'I': num(tm.hour() % 12 == 0 ? 12 : tm.hour() % 12); break;
        case 'M': num(tm.minute()); break;
        case 'S': num(tm.second()); break;
        case 'p': out += tm.hour() < 12 ? locale.amText() : locale.pmText(); break;
        case 'A': out += locale.dayName(d.dayOfWeek(), QLocale::LongFormat); break;
        case 'a': out += locale.dayName(d.dayOfWeek(), QLocale::ShortFormat); break;
        case 'B': out += locale.monthName(d.month(), QLocale::LongFormat); break;
        case 'b': out += locale.monthName(d.month(), QLocale::ShortFormat); break;
        case '%': out += u'%'; break;
        default: out += u'%'; out += c; break;
        }
    }
    return out;
}

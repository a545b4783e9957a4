// The text of a hive file: sections of values, each line kept, parsed from bytes and written
// back to bytes. Values keep their bytes; lines that are not understood are kept as they were.
#pragma once

#include "platform/RegHive.h"

#include <QByteArray>
#include <QHash>
#include <QSet>
#include <QString>
#include <QVector>

namespace HiveText
{
inline QString Fold(const QString& name) { return name.toCaseFolded(); }

// One line of a file: a value, or a line the hive does not understand, kept as it was.
struct Line
{
    bool isValue = false;
    QString name;
    RegValue value;
    QByteArray raw;
};

struct Section
{
    QString name;
    QVector<Line> lines;
    QHash<QString, int> index; // folded value name -> line

    int Find(const QString& value) const { return index.value(Fold(value), -1); }
    void Set(const QString& name, const RegValue& value)
    {
        const int at = Find(name);
        if (at >= 0)
        {
            lines[at].value = value;
            return;
        }
        lines.append(Line{true, name, value, {}});
        index.insert(Fold(name), lines.size() - 1);
    }
    void Remove(int at)
    {
        lines.remove(at);
        index.clear();
        for (int i = 0; i < lines.size(); ++i)
            if (lines[i].isValue) index.insert(Fold(lines[i].name), i);
    }
};

struct HiveFile
{
    QVector<QByteArray> preamble; // lines before the first section that the hive does not understand
    QVector<Section> sections;
    QHash<QString, int> index; // folded key path -> section
    QSet<QString> keys;        // folded paths of every stored key and of the keys above them

    int Find(const QString& key) const { return index.value(Fold(key), -1); }
    Section& Get(const QString& key)
    {
        int at = Find(key);
        if (at < 0)
        {
            sections.append(Section{key, {}, {}});
            at = sections.size() - 1;
            const QString folded = Fold(key);
            index.insert(folded, at);
            for (qsizetype cut = folded.size(); cut > 0; cut = folded.lastIndexOf(u'\\', cut - 1))
                keys.insert(folded.left(cut));
        }
        return sections[at];
    }
};


HiveFile Parse(const QByteArray& raw);
QByteArray Serialize(const HiveFile& hive);
} // namespace HiveText

// One process-wide set of small icons, looked up once per name.
#pragma once

#include <QIcon>
#include <QString>

class CSystemImageList
{
public:
    // names: theme icon names separated by "|", tried in turn; a built-in icon when none exists.
    static QIcon Icon(const QString& names);
    // A folder icon that shows the open folder when selected; overlay 2 marks a link.
    static QIcon FolderIcon(const QString& closedNames, const QString& openNames, int overlay);
};

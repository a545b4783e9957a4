// The program's style: the one Qt chose (or was told to use), with the menu bar's and the
// toolbar's extension arrows read by Qt's PNG reader alone. Qt's own style adds those images by
// name, which has every image plugin installed probe them: all of them loaded at the start.
#pragma once

#include <QProxyStyle>

class CAppStyle : public QProxyStyle
{
  public:
    // Wraps a fresh instance of the style the application uses now.
    CAppStyle();
    QIcon standardIcon(StandardPixmap standardIcon, const QStyleOption* option = nullptr,
                       const QWidget* widget = nullptr) const override;
};

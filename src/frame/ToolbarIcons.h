// The program's own toolbar images: one SVG per button in the resources, drawn sharp at 1x
// and 2x, with a disabled look of their own (grey and faint) that no theme can wash out.
#pragma once

#include <QIcon>
#include <QImage>

// The button image of a toolbar command (the 14 of the toolbar); a null icon for other ids.
QIcon MakeToolbarIcon(int commandId);
// The resource path of a command's toolbar image, empty when it has none.
QString ToolbarImagePath(int commandId);
// A disabled button's look: grey, at 40 % of its opacity.
QImage DisabledLook(const QImage& image);

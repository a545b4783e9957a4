// The program's own toolbar images: one SVG per button, drawn by the build at 1x and 2x into PNGs
// in the resources, with a disabled look of their own (grey and faint) that no theme can wash out.
#pragma once

#include <QIcon>
#include <QImage>

// The button image of a toolbar command (the 14 of the toolbar); a null icon for other ids.
QIcon MakeToolbarIcon(int commandId);
// Reads every toolbar image once, from any thread once the application object exists (a start
// reads them beside the window's making); MakeToolbarIcon waits for a reading under way.
void PrepareToolbarImages();
// The resource path of a command's toolbar image at 16 or 32 pixels, empty when it has none.
QString ToolbarImagePath(int commandId, int side);
// A disabled button's look: grey, at 40 % of its opacity.
QImage DisabledLook(const QImage& image);

// Work a window's first paint needs that does not have to run on the window's thread, done on a
// second thread while the first builds the window: Qt's list of the installed fonts (with
// fontconfig's configuration), the toolbar images and the window icon's images. The window
// waits for what is under way when it needs it, or does what has not begun.
#pragma once

namespace StartWarmUp
{
// Once the application object exists (Qt's fonts and images need it).
void Begin();
// Waits for the thread; before the application object goes (its font list with it).
void Finish();
} // namespace StartWarmUp

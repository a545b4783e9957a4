// Work a window's first paint needs that does not have to run on the window's thread: started
// beside the application's making, so the second processor does it while the first builds the
// window. The window waits for what is under way when it needs it, or does what has not begun.
#pragma once

namespace StartWarmUp
{
// Before the application object: fontconfig's configuration; then the font list, the toolbar
// images and the window icon once ApplicationReady was called. Starts a thread, so it comes
// after the decoders' zygote is forked.
void Begin();
// Once the application object exists (Qt's fonts and painting need it).
void ApplicationReady();
// Stops and waits for the thread; before the application object goes (its font list with it).
void Finish();
} // namespace StartWarmUp

#include "app/StartWarmUp.h"

#include "app/CLumetraAppApp.h"
#include "frame/ToolbarIcons.h"
#include "platform/PngIcon.h"

#include <QFontDatabase>

#include <thread>

namespace
{
std::thread g_thread;

void Run()
{
    // Qt's font list is guarded by a lock of its own; the window's thread waits for it there
    // when it needs a font first.
    (void)QFontDatabase::families();
    PrepareToolbarImages();
    PngIcon::Preload(CLumetraAppApp::AppIconFiles()); // the window's icon, sent when it is shown
}
} // namespace

namespace StartWarmUp
{
void Begin()
{
    if (!g_thread.joinable()) g_thread = std::thread(Run);
}

void Finish()
{
    if (g_thread.joinable()) g_thread.join();
}
} // namespace StartWarmUp

#include "app/StartWarmUp.h"

#include "app/CLumetraAppApp.h"
#include "frame/ToolbarIcons.h"
#include "platform/PngIcon.h"

#include <QFontDatabase>

#include <condition_variable>
#include <mutex>
#include <thread>

#ifdef VEV_HAVE_FONTCONFIG
#include <fontconfig/fontconfig.h>
#endif

namespace
{
std::mutex g_lock;
std::condition_variable g_changed;
bool g_applicationReady = false;
bool g_finishing = false;
std::thread g_thread;

void Run()
{
#ifdef VEV_HAVE_FONTCONFIG
    FcInit(); // the configuration files and the font caches, which Qt's font list starts with
#endif
    std::unique_lock<std::mutex> lock(g_lock);
    g_changed.wait(lock, [] { return g_applicationReady || g_finishing; });
    if (g_finishing) return;
    lock.unlock();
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
    if (g_thread.joinable()) return;
    g_thread = std::thread(Run);
}

void ApplicationReady()
{
    {
        std::lock_guard<std::mutex> lock(g_lock);
        g_applicationReady = true;
    }
    g_changed.notify_all();
}

void Finish()
{
    if (!g_thread.joinable()) return;
    {
        std::lock_guard<std::mutex> lock(g_lock);
        g_finishing = true;
    }
    g_changed.notify_all();
    g_thread.join();
}
} // namespace StartWarmUp

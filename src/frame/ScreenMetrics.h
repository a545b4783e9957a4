#pragma once

// Screen width and height in pixels, kept by the main frame and refreshed when the screen changes.
extern int g_nScreenWidth;
extern int g_nScreenHeight;
void RefreshScreenMetrics();

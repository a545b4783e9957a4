#pragma once

// Shows the wait cursor for as long as it lives, when a window is on screen to show it on (before
// that, at the start, it would only cost loading the cursor).
class CWaitCursor
{
public:
    CWaitCursor();
    ~CWaitCursor();
    CWaitCursor(const CWaitCursor&) = delete;
    CWaitCursor& operator=(const CWaitCursor&) = delete;

private:
    bool m_bShown = false;
};

// The hidden mouse cursor of full-screen mode, counted so every hide has its show.
class CBlankCursor
{
public:
    static void Hide();
    static void Show();
    static int HiddenCount();
};

#pragma once

// Shows the wait cursor for as long as it lives.
class CWaitCursor
{
public:
    CWaitCursor();
    ~CWaitCursor();
    CWaitCursor(const CWaitCursor&) = delete;
    CWaitCursor& operator=(const CWaitCursor&) = delete;
};

// The hidden mouse cursor of full-screen mode, counted so every hide has its show.
class CBlankCursor
{
public:
    static void Hide();
    static void Show();
    static int HiddenCount();
};

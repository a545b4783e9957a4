// Command routing: a command and its enable/check rule go to the active view, then the
// frame, then the application; the first handler decides.
#pragma once

class CCmdUI
{
public:
    explicit CCmdUI(int id) : m_nID(id) {}
    void Enable(bool enable = true) { m_bEnabled = enable; m_bEnableSet = true; }
    void SetCheck(bool check = true) { m_bChecked = check; }
    int m_nID;
    bool m_bEnabled = false;
    bool m_bEnableSet = false;
    bool m_bChecked = false;
};

class CCmdTarget
{
public:
    virtual ~CCmdTarget() = default;
    // Runs the command when this target has a handler for it.
    virtual bool OnCommand(int id) { (void)id; return false; }
    // Applies this target's enable/check rule when it has one.
    virtual bool OnUpdate(CCmdUI& ui) { (void)ui; return false; }
    virtual bool HasCommand(int id) const { (void)id; return false; }
};

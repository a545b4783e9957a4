// The one table behind menus 128 and 143, the accelerators, the toolbar and the string table
// prompts: every QAction of the program is built from it.
#pragma once

#include <QKeySequence>
#include <QString>

struct CommandText
{
    int id;
    const char* prompt; // string table entry: "status prompt\ntooltip"
};

struct MenuEntry
{
    int id;            // 0 = separator, -1 = popup
    const char* text;  // as in the menu resource, "\t" before the shortcut text
    const MenuEntry* popup = nullptr;
    bool grayed = false;
};

struct AcceleratorEntry
{
    enum Kind { Character, VirtualKey } kind;
    int key;                   // Qt key for virtual keys; the character for character entries
    Qt::KeyboardModifiers mods; // exact modifiers (keypad keys carry Qt::KeypadModifier)
    int id;
};

struct ToolbarEntry
{
    int id; // 0 = separator
    const char* text; // button text shown beside the icon, or null
};

namespace CommandTable
{
// Top-level popups of menu 128, ended by an entry with a null text.
extern const MenuEntry kMainMenu[];
// The popup of menu 143.
extern const MenuEntry kContextMenu[];
extern const AcceleratorEntry kAccelerators[];
extern const int kAcceleratorCount;
extern const ToolbarEntry kToolbar[21];

// "prompt\ntooltip" for an id, or null when the string table has none.
const char* PromptOf(int id);
QString StatusPrompt(int id);
QString Tooltip(int id);
// Menu text for a QAction: the resource's text with its shortcut after one tab.
QString ActionText(const char* resourceText);
// Accelerator command of a key press, 0 when none matches.
int MatchAccelerator(int key, Qt::KeyboardModifiers mods, const QString& text);
} // namespace CommandTable

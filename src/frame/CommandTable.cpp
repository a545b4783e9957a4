/*
 * Holds the static tables from which the menus, the context menu, the key accelerators and the
 * toolbar are built, plus the prompt strings looked up by command id. Menu lists are MenuEntry
 * arrays, each closed by a {-2, nullptr} entry. In them id 0 is a separator and -1 is a popup
 * whose entries hang off the popup pointer, so kMainMenu nests the per-menu arrays declared before
 * it. Menu texts put a run of tabs before the shortcut name, and ActionText folds that run to one
 * tab. PromptOf, StatusPrompt and Tooltip split one "status\ntooltip" string, and MatchAccelerator
 * turns a key press into a command id by scanning kAccelerators.
 */
#include "frame/CommandTable.h"

#include "frame/CommandIds.h"

namespace CommandTable
{
namespace
{
// Separators carry a null text just like the closing entry, so only the id (0 versus -2) tells a
// separator from the end of the list. The Recent File row is the only entry in these tables with
// grayed set, and its id is the first of the range that PromptOf answers with one shared prompt.
const MenuEntry kFile[] = {
    {ID_FILE_OPEN, "&Open...\t\tCtrl+O"},
    {ID_SAVE_AS, "Save &As...\t\tCtrl+S"},
    {0, nullptr},
    {ID_FILE_PRINT, "&Print...\t\tCtrl+P"},
    {0, nullptr},
    {ID_FILE_MRU_FIRST, "Recent File", nullptr, true},
    {0, nullptr},
    {ID_APP_EXIT, "E&xit"},
    {-2, nullptr},
};
const MenuEntry kEdit[] = {
    {ID_COPY_TO, "Copy to..."},
    {ID_MOVE_TO, "Move to..."},
    {0, nullptr},
    {ID_DELETE, "Delete\t\tDel"},
    {ID_UNDO_DELETE, "Undo Delete\t\tCtrl+Z"},
    {0, nullptr},
    {ID_COPY_TO_CLIPBOARD, "Copy to clipboard\t\tCtrl+C"},
    {-2, nullptr},
};
const MenuEntry kView[] = {
    {ID_PREVIOUS_IMAGE, "Previous Image\t\t Page Up"},
    {ID_NEXT_IMAGE, "Next Image\t\tPage Down"},
    {0, nullptr},
    {ID_RELOAD, "Reload\t\t F5"},
    {0, nullptr},
    {ID_IMAGE_INFO, "Image Information\t\tAlt+Enter"},
    {0, nullptr},
    {ID_FULL_SCREEN, "Full Screen"},
    {ID_SLIDE_SHOW, "Slide Show\t\tF11"},
    {0, nullptr},
    {ID_VIEW_TOOLBAR, "&Toolbar"},
    {ID_VIEW_STATUS_BAR, "&Status Bar"},
    {0, nullptr},
    {ID_FOLDER_TREE, "Folder Tree\t\tF9"},
    {0, nullptr},
    {ID_PREVIOUS_PAGE, "Previous Page\t\tCtrl+Page Up"},
    {ID_NEXT_PAGE, "Next Page\t\tCtrl+Page Down"},
    {ID_PLAY_ANIMATION, "Play Animation\t\tCtrl+Space"},
    {-2, nullptr},
};
const MenuEntry kWallpaper[] = {
    {ID_WALLPAPER_CENTER, "Center"},
    {ID_WALLPAPER_TILE, "Titled"},
    {ID_WALLPAPER_STRETCH, "Stretch"},
    {-2, nullptr},
};
// The -1 row makes Set Wallpaper a nested popup, so the menus go three levels deep here:
// kMainMenu, then kTools, then kWallpaper.
const MenuEntry kTools[] = {
    {ID_ROTATE_LEFT, "Rotate Left\t\tCtrl+L"},
    {ID_ROTATE_RIGHT, "Rotate Right\t\tCtrl+R"},
    {ID_SAVE_ROTATION, "Save Rotation"},
    {0, nullptr},
    {-1, "Set Wallpaper", kWallpaper},
    {0, nullptr},
    {ID_OPTIONS, "Options"},
    {-2, nullptr},
};
const MenuEntry kZoom[] = {
    {ID_ZOOM_IN, "Zoom In\t+"},
    {ID_ZOOM_OUT, "Zoom Out\t-"},
    {0, nullptr},
    {ID_BEST_FIT, "Best Fit\t\tCtrl+B"},
    {ID_FIT_TO_WINDOW, "Fit To Window\t\tCtrl+F"},
    {0, nullptr},
    {ID_ACTUAL_SIZE, "Actual Size\t\tCtrl+A"},
    {-2, nullptr},
};
const MenuEntry kHelp[] = {
    {ID_HELP, "Help Topics\t F1"},
    {0, nullptr},
    {ID_APP_ABOUT, "&About VevivedUdi"},
    {-2, nullptr},
};
const MenuEntry kContextWallpaper[] = {
    {ID_WALLPAPER_CENTER, "Center"},
    {ID_WALLPAPER_TILE, "Titled"},
    {ID_WALLPAPER_STRETCH, "Stretch"},
    {-2, nullptr},
};
} // namespace

const MenuEntry kMainMenu[] = {
    {-1, "&File", kFile}, {-1, "&Edit", kEdit},   {-1, "&View", kView}, {-1, "Tools", kTools},
    {-1, "Zoom", kZoom},  {-1, "&Help", kHelp},   {-2, nullptr},
};

// A flat list with one wallpaper popup. Its texts carry no tab, so ActionText returns them
// unchanged. The folder tree item uses ID_TOGGLE_LIST, where the View menu uses ID_FOLDER_TREE.
const MenuEntry kContextMenu[] = {
    {ID_PREVIOUS_IMAGE, "Previous Image"},
    {ID_NEXT_IMAGE, "Next Image"},
    {0, nullptr},
    {ID_PREVIOUS_PAGE, "Previous Page"},
    {ID_NEXT_PAGE, "Next Page"},
    {ID_PLAY_ANIMATION, "Play Animation"},
    {0, nullptr},
    {ID_COPY_TO_CLIPBOARD, "Copy to clipboard"},
    {0, nullptr},
    {ID_ZOOM_IN, "Zoom In"},
    {ID_ZOOM_OUT, "Zoom out"},
    {ID_ACTUAL_SIZE, "Actual Size"},
    {ID_BEST_FIT, "Best Fit"},
    {ID_FIT_TO_WINDOW, "Fit to Window"},
    {0, nullptr},
    {-1, "Set to wallpaper", kContextWallpaper},
    {0, nullptr},
    {ID_RELOAD, "Reload"},
    {ID_IMAGE_INFO, "Image Information"},
    {ID_FULL_SCREEN, "Full Screen"},
    {0, nullptr},
    {ID_TOGGLE_LIST, "Folder Tree"},
    {-2, nullptr},
};

// MatchAccelerator tries every VirtualKey row before any Character row, and the first match in
// table order wins. Virtual keys need the exact modifier set, so PageDown alone gives
// ID_NEXT_IMAGE_KEY while Ctrl+PageDown gives ID_NEXT_PAGE. The keypad plus and minus need their
// own rows carrying Qt::KeypadModifier. Several rows feed ID_ZOOM_IN_KEY, so the same zoom is
// reached from =, +, Ctrl+= and the keypad.
const AcceleratorEntry kAccelerators[] = {
    {AcceleratorEntry::Character, '-', Qt::NoModifier, ID_ZOOM_OUT_KEY},
    {AcceleratorEntry::Character, '=', Qt::NoModifier, ID_ZOOM_IN_KEY},
    {AcceleratorEntry::Character, '+', Qt::NoModifier, ID_ZOOM_IN_KEY}, // the "+" the menu names (Shift+= here)
    {AcceleratorEntry::VirtualKey, Qt::Key_Equal, Qt::ControlModifier, ID_ZOOM_IN_KEY},
    {AcceleratorEntry::VirtualKey, Qt::Key_Plus, Qt::ControlModifier | Qt::ShiftModifier, ID_ZOOM_IN_KEY},
    {AcceleratorEntry::VirtualKey, Qt::Key_Plus, Qt::ControlModifier, ID_ZOOM_IN_KEY},
    {AcceleratorEntry::VirtualKey, Qt::Key_Minus, Qt::ControlModifier, ID_ZOOM_OUT_KEY},
    {AcceleratorEntry::VirtualKey, Qt::Key_0, Qt::ControlModifier, ID_ACTUAL_SIZE},
    {AcceleratorEntry::VirtualKey, Qt::Key_F9, Qt::NoModifier, ID_FOLDER_TREE},
    {AcceleratorEntry::VirtualKey, Qt::Key_PageDown, Qt::ControlModifier, ID_NEXT_PAGE},
    {AcceleratorEntry::VirtualKey, Qt::Key_PageUp, Qt::ControlModifier, ID_PREVIOUS_PAGE},
    {AcceleratorEntry::VirtualKey, Qt::Key_A, Qt::ControlModifier, ID_ACTUAL_SIZE},
    {AcceleratorEntry::VirtualKey, Qt::Key_B, Qt::ControlModifier, ID_BEST_FIT},
    {AcceleratorEntry::VirtualKey, Qt::Key_C, Qt::ControlModifier, ID_COPY_TO_CLIPBOARD},
    {AcceleratorEntry::VirtualKey, Qt::Key_F, Qt::ControlModifier, ID_FIT_TO_WINDOW},
    {AcceleratorEntry::VirtualKey, Qt::Key_L, Qt::ControlModifier, ID_ROTATE_LEFT},
    {AcceleratorEntry::VirtualKey, Qt::Key_O, Qt::ControlModifier, ID_FILE_OPEN},
    {AcceleratorEntry::VirtualKey, Qt::Key_P, Qt::ControlModifier, ID_FILE_PRINT},
    {AcceleratorEntry::VirtualKey, Qt::Key_R, Qt::ControlModifier, ID_ROTATE_RIGHT},
    {AcceleratorEntry::VirtualKey, Qt::Key_S, Qt::ControlModifier, ID_SAVE_AS},
    {AcceleratorEntry::VirtualKey, Qt::Key_Z, Qt::ControlModifier, ID_UNDO_DELETE},
    {AcceleratorEntry::VirtualKey, Qt::Key_Return, Qt::AltModifier, ID_IMAGE_INFO},
    {AcceleratorEntry::VirtualKey, Qt::Key_Enter, Qt::AltModifier | Qt::KeypadModifier, ID_IMAGE_INFO},
    {AcceleratorEntry::VirtualKey, Qt::Key_Plus, Qt::KeypadModifier, ID_ZOOM_IN_KEY},
    {AcceleratorEntry::VirtualKey, Qt::Key_F1, Qt::NoModifier, ID_HELP},
    {AcceleratorEntry::VirtualKey, Qt::Key_F5, Qt::NoModifier, ID_RELOAD},
    {AcceleratorEntry::VirtualKey, Qt::Key_F6, Qt::NoModifier, ID_NEXT_PANE},
    {AcceleratorEntry::VirtualKey, Qt::Key_F6, Qt::ShiftModifier, ID_PREV_PANE},
    {AcceleratorEntry::VirtualKey, Qt::Key_F11, Qt::NoModifier, ID_SLIDE_SHOW},
    {AcceleratorEntry::VirtualKey, Qt::Key_Insert, Qt::ControlModifier, ID_EDIT_COPY},
    {AcceleratorEntry::VirtualKey, Qt::Key_Delete, Qt::NoModifier, ID_DELETE}, // the "Del" the menu names
    {AcceleratorEntry::VirtualKey, Qt::Key_PageDown, Qt::NoModifier, ID_NEXT_IMAGE_KEY},
    {AcceleratorEntry::VirtualKey, Qt::Key_PageUp, Qt::NoModifier, ID_PREVIOUS_IMAGE_KEY},
    {AcceleratorEntry::VirtualKey, Qt::Key_Minus, Qt::KeypadModifier, ID_ZOOM_OUT_KEY},
    {AcceleratorEntry::VirtualKey, Qt::Key_Space, Qt::ControlModifier, ID_PLAY_ANIMATION},
};
// The count comes from the array's own size, so a row added to kAccelerators needs no other
// change.
const int kAcceleratorCount = int(sizeof kAccelerators / sizeof kAccelerators[0]);

// The bound of 21 must match the header's extern. Fewer initializers would leave zero-filled rows
// that read as separators, and more would not compile.
const ToolbarEntry kToolbar[21] = {
    {ID_FILE_OPEN, "Open"},
    {ID_SAVE_AS, "Save As"},
    {0, nullptr},
    {ID_ROTATE_LEFT, nullptr},
    {ID_ROTATE_RIGHT, nullptr},
    {0, nullptr},
    {ID_FILE_PRINT, "Print"},
    {0, nullptr},
    {ID_ZOOM_IN, "Zoom In"},
    {ID_ZOOM_OUT, "Zoom Out"},
    {ID_ACTUAL_SIZE, nullptr},
    {ID_BEST_FIT, nullptr},
    {0, nullptr},
    {ID_DELETE, nullptr},
    {0, nullptr},
    {ID_PREVIOUS_IMAGE, nullptr},
    {ID_NEXT_IMAGE, nullptr},
    {0, nullptr},
    {ID_RELOAD, nullptr},
    {0, nullptr},
    {ID_HELP, nullptr},
};

namespace
{
// Each prompt is a status-bar line, then a newline, then the tooltip. The rows for ID_HELP_INDEX,
// ID_HELP and ID_IDLE_MESSAGE have no newline, so they give a status line and an empty tooltip.
// Lookup is a linear scan, so a repeated id would only ever return its first row.
const CommandText kStrings[] = {
    {ID_COPY_TO_CLIPBOARD, "Copy the image to windows clipboard\nCopy to clipboard"},
    {ID_FIT_TO_WINDOW, "Fit To Window\nFit To Window"},
    {ID_BEST_FIT, "Best Fit\nBest Fit"},
    {ID_COPY_TO, "Copy an image to a folder\nCopy an image to a folder"},
    {ID_MOVE_TO, "Move an image to a folder\nMove an image to a folder"},
    {ID_ROTATE_LEFT, "Rotate Left\nRotate Left"},
    {ID_ROTATE_RIGHT, "Rotate Right\nRotate Right"},
    {ID_ZOOM_IN, "Zoom In\nZoom In"},
    {ID_ZOOM_OUT, "Zoom Out\nZoom Out"},
    {ID_DELETE, "Delete File\nDelete File"},
    {ID_UNDO_DELETE, "Put the image deleted last back from the trash\nUndo Delete"},
    {ID_SAVE_ROTATION, "Write the turn into the file without coding the image again\nSave Rotation"},
    {ID_IMAGE_INFO, "Show the file, the image and the photo's camera, exposure, date and place\nImage Information"},
    {ID_ACTUAL_SIZE, "Actual Size\nActual Size"},
    {ID_NEXT_IMAGE, "Next Image\nNext Image"},
    {ID_PREVIOUS_IMAGE, "Previous Image\nPrevious Image"},
    {ID_RELOAD, "Reload\nReload"},
    {ID_SET_WALLPAPER, "Set as Wallpaper\nSet as Wallpaper"},
    {ID_SAVE_AS, "Save As\nSave As"},
    {ID_FOLDER_TREE, "Show/Hide folder tree\nShow/Hide folder tree"},
    {ID_NEXT_PAGE, "Show the next page or frame of the image\nNext Page"},
    {ID_PREVIOUS_PAGE, "Show the previous page or frame of the image\nPrevious Page"},
    {ID_PLAY_ANIMATION, "Play or pause the animation\nPlay Animation"},
    {ID_FILE_OPEN, "Open an existing document\nOpen"},
    {ID_FILE_SAVE, "Save the active document\nSave"},
    {ID_FILE_PRINT, "Print the active document\nPrint"},
    {ID_EDIT_COPY, "Copy the selection and put it on the Clipboard\nCopy"},
    {ID_APP_ABOUT, "Display program information, version number and copyright\nAbout"},
    {ID_APP_EXIT, "Quit the application; prompts to save documents\nExit"},
    {ID_HELP_INDEX, "List VevivedUdi help topics"},
    {ID_HELP, "List VevivedUdi help topics"},
    {ID_NEXT_PANE, "Switch to the next window pane\nNext Pane"},
    {ID_PREV_PANE, "Switch back to the previous window pane\nPrevious Pane"},
    {ID_VIEW_TOOLBAR, "Show or hide the toolbar\nToggle ToolBar"},
    {ID_VIEW_STATUS_BAR, "Show or hide the status bar\nToggle StatusBar"},
    {ID_SLIDE_SHOW, "Show the images of the folder one after another; Esc stops\nSlide Show"},
    {ID_IDLE_MESSAGE, "Ready"},
};
} // namespace

const char* PromptOf(int id)
{
    // The recent-file range is answered before the table is searched, with one prompt for every id
    // in it. That prompt has no newline, so Tooltip gives an empty string for these ids.
    if (id >= ID_FILE_MRU_FIRST && id <= ID_FILE_MRU_LAST) return "Open this document";
    for (const CommandText& t : kStrings)
        if (t.id == id) return t.prompt;
    // Both callers below turn this null into an empty QString.
    return nullptr;
}

QString StatusPrompt(int id)
{
    const char* p = PromptOf(id);
    // Keeps the text before the first newline, so "Reload\nReload" gives "Reload", and a prompt
    // without a newline comes back whole.
    return p ? QString::fromLatin1(p).section(u'\n', 0, 0) : QString();
}

QString Tooltip(int id)
{
    const char* p = PromptOf(id);
    if (!p) return QString();
    const QString s = QString::fromLatin1(p);
    // Takes everything after the first newline, so "Open an existing document\nOpen" gives "Open".
    // Without a newline the result is empty rather than the whole prompt.
    return s.contains(u'\n') ? s.section(u'\n', 1) : QString();
}

QString ActionText(const char* resourceText)
{
    const QString s = QString::fromLatin1(resourceText);
    const int tab = s.indexOf(u'\t');
    // Text without a tab, such as the context menu's, is returned as it stands.
    if (tab < 0) return s;
    // The label before the first tab is kept. The tail from that tab on is trimmed of tabs and
    // spaces and put back after a single tab: in "Reload\t\t F5" the tab is at index 6, so the
    // result is "Reload" + "\t" + "F5".
    return s.left(tab) + u'\t' + s.mid(tab).trimmed();
}

int MatchAccelerator(int key, Qt::KeyboardModifiers mods, const QString& text)
{
    // Only Shift, Ctrl, Alt and the keypad flag take part in the comparison. Any other modifier
    // bit is dropped, so it neither blocks a match nor causes one.
    const Qt::KeyboardModifiers relevant = mods & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::KeypadModifier);
    for (const AcceleratorEntry& a : kAccelerators)
    {
        // Exact equality of the masked modifiers: Ctrl+Shift+Plus matches only its Ctrl|Shift row
        // and not the plain Ctrl row, and Shift+F6 gives ID_PREV_PANE while F6 alone gives
        // ID_NEXT_PANE.
        if (a.kind == AcceleratorEntry::VirtualKey && a.key == key && a.mods == relevant) return a.id;
    }
    // Character entries match the typed character (not on the keypad, and not with Ctrl/Alt).
    if (text.size() == 1 && !(mods & (Qt::ControlModifier | Qt::AltModifier | Qt::KeypadModifier)))
        for (const AcceleratorEntry& a : kAccelerators)
            if (a.kind == AcceleratorEntry::Character && text[0] == QChar(a.key)) return a.id;
    // Zero tells the frame's key filter to let the key continue as an ordinary key event.
    return 0;
}
} // namespace CommandTable

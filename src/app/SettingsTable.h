// The one table of values stored under the settings key: names, defaults and the rules
// that turn a stored number into what the program uses.
#pragma once

#include "platform/RegHive.h"

#include <algorithm>
#include <optional>

namespace Settings
{
inline constexpr const char* kSettingsKey = "Software\\Quorvant\\VevivedUdi\\Settings";
inline constexpr const char* kProfileKey = "Software\\Quorvant\\VevivedUdi";

inline constexpr const char* kViewMode = "vi";
inline constexpr const char* kFullScreen = "Fullscreen";
inline constexpr const char* kHideMouse = "HideMouse";
inline constexpr const char* kOnTop = "OnTop";
inline constexpr const char* kShowFullPath = "ShowFullPath";
inline constexpr const char* kDisplayType = "dtype";
inline constexpr const char* kLeftPanel = "lpanel";
inline constexpr const char* kViewPanel = "vpanel";
inline constexpr const char* kFolderPanel = "fpanel";
inline constexpr const char* kPreviewPanel = "ppanel";
inline constexpr const char* kJpegQuality = "iqdef";
inline constexpr const char* kCopyFolder = "folder";
inline constexpr const char* kLastFolder = "lastfolder"; // our own: the folder listed last
// Our own: megabytes the images prepared ahead of Next and Previous may take (0: none).
inline constexpr const char* kPrefetchBudget = "PrefetchMB";
// Our own: "Use one window", a later start opens its file in the running window.
inline constexpr const char* kOneWindow = "OneWindow";
// Our own: "Move deleted images to the trash", Delete moves to the trash instead of removing.
inline constexpr const char* kDeleteToTrash = "DeleteToTrash";
// Our own: Save Rotation turns a JPEG's stored pixels losslessly instead of writing the tag.
inline constexpr const char* kRotationTurnsPixels = "SaveRotationPixels";
// Our own: Save Rotation keeps the file's modified time.
inline constexpr const char* kRotationKeepsTime = "SaveRotationKeepsTime";
// Our own: images decode in sandboxed decoder processes (0: in the program's own process).
inline constexpr const char* kSandboxDecoders = "SandboxDecoders";
// Our own: seconds a decoder may take for one image before it is stopped.
inline constexpr const char* kDecodeSeconds = "DecodeSeconds";

enum class Kind { Number, Flag, Text };
struct Entry
{
    const char* name;
    Kind kind;
    const char* whenAbsent;
};
inline constexpr Entry kTable[] = {
    {kViewMode, Kind::Number, "0: actual size"},
    {kFullScreen, Kind::Flag, "off"},
    {kHideMouse, Kind::Flag, "off"},
    {kOnTop, Kind::Flag, "not topmost"},
    {kShowFullPath, Kind::Flag, "off"},
    {kDisplayType, Kind::Number, "1: image face, left pane hidden"},
    {kLeftPanel, Kind::Number, "200"},
    {kViewPanel, Kind::Number, "splitter's own width"},
    {kFolderPanel, Kind::Number, "400"},
    {kPreviewPanel, Kind::Number, "splitter's own height"},
    {kJpegQuality, Kind::Number, "80, check box clear"},
    {kCopyFolder, Kind::Text, "documents folder, else current directory"},
    {kLastFolder, Kind::Text, "the Desktop"},
    {kPrefetchBudget, Kind::Number, "256"},
    {kSandboxDecoders, Kind::Flag, "on: images decode in sandboxed processes"},
    {kDecodeSeconds, Kind::Number, "10"},
    {kOneWindow, Kind::Flag, "off: each start opens a window"},
    {kDeleteToTrash, Kind::Flag, "off: Delete removes the file"},
    {kRotationTurnsPixels, Kind::Flag, "off: the EXIF orientation tag is written"},
    {kRotationKeepsTime, Kind::Flag, "on: the modified time stays"},
};

enum ViewMode { ActualSize = 0, BestFit = 1, FitToWindow = 2 };
enum DisplayType { ImageFace = 1, ListFace = 2 };

inline constexpr int kMinLeftPaneWidth = 200;
inline constexpr int kDefaultJpegQuality = 80;
inline constexpr int kDefaultPrefetchBudgetMB = 256;

// A flag counts as on when any bit is set.
inline bool Flag(DWORD stored) { return stored != 0; }
// "vi": anything but 1 and 2 is applied as actual size.
inline int ViewModeOf(DWORD stored) { return (stored == 1 || stored == 2) ? int(stored) : ActualSize; }
// "dtype": 2 is the list face, anything else the image face.
inline int DisplayTypeOf(DWORD stored) { return stored == 2 ? ListFace : ImageFace; }
// "lpanel" and "fpanel": the larger of the built-in size and the stored one, compared signed.
inline int AtLeast(int builtIn, DWORD stored) { return std::max(builtIn, int(stored)); }
// "iqdef": above 100 becomes 100, 1 or below becomes 1.
inline int JpegQualityOf(DWORD stored)
{
    const int v = int(stored);
    return v > 100 ? 100 : (v <= 1 ? 1 : v);
}
} // namespace Settings

class CCEReg;

namespace Settings
{
// The decoders as the settings say: "SandboxDecoders" 0 decodes in the program's own process,
// "DecodeSeconds" limits one decode.
void ApplyDecoderSettings();
} // namespace Settings

// Opens the settings key for one read or write sequence and closes it again; a key that
// cannot be opened or created makes every read empty and every write a no-op.
class CSettingsKey
{
public:
    CSettingsKey();
    ~CSettingsKey();
    bool IsOpen() const { return m_hKey != nullptr; }
    std::optional<DWORD> ReadDWORD(const char* name);
    DWORD ReadDWORDOr0(const char* name) { return ReadDWORD(name).value_or(0); }
    std::optional<QString> ReadString(const char* name);
    bool WriteDWORD(const char* name, DWORD value);
    bool WriteString(const char* name, const QString& value);

private:
    CCEReg* m_pReg;
    HKEY m_hKey;
};

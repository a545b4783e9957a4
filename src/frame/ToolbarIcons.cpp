/*
 * Builds the toolbar's icons from PNG resources. ToolbarImagePath maps a command id and pixel side
 * to a resource path. ReadAll walks the command table's toolbar entries once, under a
 * std::once_flag, decoding the 16 and 32 pixel images and making a greyed copy of each with
 * DisabledLook. The results sit in a file-level vector that is filled only during that single
 * read. MakeToolbarIcon first forces the read, then scans the vector for the id and packs each
 * size it has into a QIcon with Normal and Disabled pixmaps.
 */
#include "frame/ToolbarIcons.h"

#include "frame/CommandIds.h"
#include "frame/CommandTable.h"
#include "platform/PngIcon.h"

#include <QPixmap>

#include <mutex>
#include <vector>

// For example, ID_ZOOM_IN at side 32 gives ":/toolbar/zoom-in-32.png". Ids missing from the switch
// give an empty string, which ReadAll takes to mean a separator.
QString ToolbarImagePath(int id, int side)
{
    const char* name = nullptr;
    switch (id)
    {
    case ID_FILE_OPEN: name = "open"; break;
    case ID_SAVE_AS: name = "save-as"; break;
    case ID_ROTATE_LEFT: name = "rotate-left"; break;
    case ID_ROTATE_RIGHT: name = "rotate-right"; break;
    case ID_FILE_PRINT: name = "print"; break;
    case ID_ZOOM_IN: name = "zoom-in"; break;
    case ID_ZOOM_OUT: name = "zoom-out"; break;
    case ID_ACTUAL_SIZE: name = "actual-size"; break;
    case ID_BEST_FIT: name = "best-fit"; break;
    case ID_DELETE: name = "delete"; break;
    case ID_PREVIOUS_IMAGE: name = "previous"; break;
    case ID_NEXT_IMAGE: name = "next"; break;
    case ID_RELOAD: name = "reload"; break;
    case ID_HELP: name = "help"; break;
    default: return QString();
    }
    return QStringLiteral(":/toolbar/%1-%2.png").arg(QLatin1String(name)).arg(side);
}

QImage DisabledLook(const QImage& image)
{
    // Converting to non-premultiplied ARGB32 keeps colour and alpha apart, so the grey and the
    // alpha can be set independently.
    QImage out = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < out.height(); ++y)
    {
        auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x)
        {
            // Lightened grey, so the shape stays readable but plainly inactive.
            const int grey = 96 + qGray(line[x]) * 5 / 8;
            // Grey spans 96 to 255 (black gives 96, white 96 + 159 = 255), and alpha is scaled to
            // 40 %, so 255 becomes 102.
            line[x] = qRgba(grey, grey, grey, qAlpha(line[x]) * 2 / 5);
        }
    }
    return out;
}

namespace
{
// Index 0 and 1 match the two slots of the normal and disabled arrays in ToolbarImages.
constexpr int kSides[] = {16, 32};

// One command's images: each side, as drawn and in the disabled look.
struct ToolbarImages
{
    int id = 0;
    QImage normal[2];
    QImage disabled[2];
};

std::once_flag g_prepared;
std::vector<ToolbarImages> g_images;

void ReadAll()
{
    for (const ToolbarEntry& button : CommandTable::kToolbar)
    {
        if (ToolbarImagePath(button.id, kSides[0]).isEmpty()) continue; // a separator
        ToolbarImages images;
        images.id = button.id;
        for (int i = 0; i < 2; ++i)
        {
            const QImage image =
                PngIcon::Read(ToolbarImagePath(button.id, kSides[i])).convertToFormat(QImage::Format_ARGB32_Premultiplied);
            // A size whose PNG is missing leaves both of its slots null. MakeToolbarIcon skips
            // such slots.
            if (image.isNull()) continue;
            images.disabled[i] = DisabledLook(image);
            images.normal[i] = image;
        }
        g_images.push_back(std::move(images));
    }
}
} // namespace

// Concurrent callers block until the one running ReadAll finishes, so g_images is complete once
// this returns.
void PrepareToolbarImages() { std::call_once(g_prepared, ReadAll); }

QIcon MakeToolbarIcon(int id)
{
    PrepareToolbarImages(); // read once, perhaps already on the start's helper thread
    for (const ToolbarImages& images : g_images)
    {
        if (images.id != id) continue;
        QIcon icon;
        for (int i = 0; i < 2; ++i)
        {
            if (images.normal[i].isNull()) continue;
            // Both sizes are added under each mode, so QIcon can pick the nearer size when it
            // paints.
            icon.addPixmap(QPixmap::fromImage(images.normal[i]), QIcon::Normal);
            icon.addPixmap(QPixmap::fromImage(images.disabled[i]), QIcon::Disabled);
        }
        return icon;
    }
    return QIcon();
}

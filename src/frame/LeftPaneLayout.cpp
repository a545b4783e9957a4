#include "frame/LeftPaneLayout.h"

namespace LeftPaneLayout
{
std::optional<std::pair<int, int>> SquarePreviewRows(int oldSplitterHeight, int cy, int treeRowHeight, int previewWidth)
{
    if (oldSplitterHeight - 2 == cy) return std::nullopt; // the height did not change
    if (previewWidth <= 0) return std::nullopt;            // the preview has not been laid out yet
    if (treeRowHeight <= kMinTreeHeight || cy <= kMinTreeHeight) return std::nullopt;
    const int t = cy - previewWidth;
    if (t < kMinTreeHeight) return std::nullopt;
    return std::make_pair(t, previewWidth);
}
} // namespace LeftPaneLayout

// Row heights of the left pane: the folder tree over a square preview.
#pragma once

#include <optional>
#include <utility>

namespace LeftPaneLayout
{
inline constexpr int kMinTreeHeight = 200;
// After a vertical resize to cy: new heights of the tree row and the preview row so the
// preview stays as high as it is wide, or nothing when the rows stay as they are.
std::optional<std::pair<int, int>> SquarePreviewRows(int oldSplitterHeight, int cy, int treeRowHeight, int previewWidth);
} // namespace LeftPaneLayout

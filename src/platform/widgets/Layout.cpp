/*
 * Places a node's active children in a row, a column or a grid. The setters store a value and mark
 * the node dirty, while the placing itself happens in Arrange. Each Arrange takes the padding off
 * the node's size, measures the content, resizes the node to it if asked, and hands PlaceChild a
 * corner and size per child. Corners are measured from the node's top-left with y growing
 * downwards.
 */
#include "platform/widgets/Layout.h"

#include <algorithm>
#include <cmath>

#include "platform/Node.h"

namespace platform {

void LayoutGroup::Changed() {
    MarkDirty();
}

void LayoutGroup::SetPadding(Padding padding) {
    padding_ = padding;
    Changed();
}

void LayoutGroup::SetChildAlignment(Alignment alignment) {
    alignment_ = alignment;
    Changed();
}

void LayoutGroup::SetFitContent(bool fit) {
    fitContent_ = fit;
    Changed();
}

std::vector<Node*> LayoutGroup::LaidOutChildren() const {
    std::vector<Node*> out;
    for (Node* child : GetNode().Children()) {
        // Inactive children take neither a place nor spacing, so their siblings close up.
        if (child->ActiveInHierarchy()) out.push_back(child);
    }
    return out;
}

void LayoutGroup::PlaceChild(Node& child, Vec2 topLeft, Vec2 size) {
    child.SetAnchors({0, 1}, {0, 1});
    child.SetSizeDelta(size);
    const Vec2 pivot = child.Pivot();
    // Node positions have y growing upwards and refer to the pivot, hence the minus signs. A
    // corner at (10, 20) with size (100, 40) and a centred pivot gives (60, -40).
    child.SetPosition({topLeft.x + size.x * pivot.x, -topLeft.y - size.y * (1 - pivot.y)});
}

void LinearLayout::SetSpacing(float spacing) {
    spacing_ = spacing;
    Changed();
}

void LinearLayout::SetControlChildSize(bool width, bool height) {
    controlWidth_ = width;
    controlHeight_ = height;
    Changed();
}

void LinearLayout::Arrange() {
    Node& node = GetNode();
    const std::vector<Node*> children = LaidOutChildren();
    const Vec2 outer = node.Size();
    const Vec2 inner{outer.x - padding_.left - padding_.right, outer.y - padding_.top - padding_.bottom};
    // The empty case is tested first because size() is unsigned and subtracting 1 from zero would
    // wrap.
    const float gaps = children.empty() ? 0 : spacing_ * static_cast<float>(children.size() - 1);
    // The length each child gets when its size along the layout is controlled: 320 inside with
    // three children and spacing 10 gives (320 - 20) / 3 = 100.
    const float shared =
        children.empty() ? 0 : ((vertical_ ? inner.y : inner.x) - gaps) / static_cast<float>(children.size());

    std::vector<Vec2> sizes;
    float total = gaps;
    for (Node* child : children) {
        Vec2 size = child->Size();
        if (vertical_) {
            if (controlWidth_) size.x = inner.x;
            if (controlHeight_) size.y = shared;
        } else {
            if (controlHeight_) size.y = inner.y;
            if (controlWidth_) size.x = shared;
        }
        sizes.push_back(size);
        total += vertical_ ? size.y : size.x;
    }

    Vec2 box = inner;
    if (fitContent_) {
        if (vertical_) {
            node.SetSize({outer.x, total + padding_.top + padding_.bottom});
            box.y = total;
        } else {
            node.SetSize({total + padding_.left + padding_.right, outer.y});
            box.x = total;
        }
    }
    const Vec2 factor = AlignmentFactor(alignment_);  // x: 0 left .. 1 right; y: 1 top .. 0 bottom
    // Spare room goes before the first child according to the alignment: a row of 200 in a box of
    // 300, centred, starts at 50. After fitting there is no spare room along the layout.
    float along = vertical_ ? (box.y - total) * (1 - factor.y) : (box.x - total) * factor.x;
    for (std::size_t i = 0; i < children.size(); ++i) {
        const Vec2 size = sizes[i];
        Vec2 topLeft;
        if (vertical_) {
            topLeft = {padding_.left + (box.x - size.x) * factor.x, padding_.top + along};
            along += size.y + spacing_;
        } else {
            topLeft = {padding_.left + along, padding_.top + (box.y - size.y) * (1 - factor.y)};
            along += size.x + spacing_;
        }
        PlaceChild(*children[i], topLeft, size);
    }
}

void GridLayout::SetCellSize(Vec2 size) {
    cellSize_ = size;
    Changed();
}

void GridLayout::SetSpacing(Vec2 spacing) {
    spacing_ = spacing;
    Changed();
}

void GridLayout::SetColumns(int columns) {
    // Zero, also used for negative input, lets Arrange choose the number from the width.
    columns_ = std::max(0, columns);
    Changed();
}

void GridLayout::Arrange() {
    Node& node = GetNode();
    const std::vector<Node*> children = LaidOutChildren();
    const Vec2 outer = node.Size();
    const Vec2 inner{outer.x - padding_.left - padding_.right, outer.y - padding_.top - padding_.bottom};
    int columns = columns_;
    if (columns <= 0) {
        // A row of n cells has n - 1 gaps, so one gap is added to the width before dividing: (320
        // + 10) / (100 + 10) = 3. The minimum of 1 keeps the divisions by columns below valid.
        columns =
            std::max(1, static_cast<int>(std::floor((inner.x + spacing_.x) / (cellSize_.x + spacing_.x))));
    }
    const int count = static_cast<int>(children.size());
    // Rounds up so that a partial last row counts: 7 children in 3 columns need 3 rows.
    const int rows = count == 0 ? 0 : (count + columns - 1) / columns;
    // With fewer children than columns, the block is only as wide as the cells in use, so
    // alignment goes by what is visible.
    const int usedColumns = std::min(columns, count);
    const Vec2 block{usedColumns * cellSize_.x + std::max(0, usedColumns - 1) * spacing_.x,
                     rows * cellSize_.y + std::max(0, rows - 1) * spacing_.y};
    Vec2 box = inner;
    if (fitContent_) {
        // Only the height follows the content; the width stays, so a column count worked out from
        // it still holds.
        node.SetSize({outer.x, block.y + padding_.top + padding_.bottom});
        box.y = block.y;
    }
    const Vec2 factor = AlignmentFactor(alignment_);
    const Vec2 start{padding_.left + (box.x - block.x) * factor.x,
                     padding_.top + (box.y - block.y) * (1 - factor.y)};
    for (int i = 0; i < count; ++i) {
        // Fills row by row: with 3 columns, child 5 lands in row 1, column 2. A short last row
        // starts at the block's left edge whatever the alignment.
        const int row = i / columns, column = i % columns;
        const Vec2 topLeft{start.x + static_cast<float>(column) * (cellSize_.x + spacing_.x),
                           start.y + static_cast<float>(row) * (cellSize_.y + spacing_.y)};
        PlaceChild(*children[static_cast<std::size_t>(i)], topLeft, cellSize_);
    }
}

}  // namespace platform

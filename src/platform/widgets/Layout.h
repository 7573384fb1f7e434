#pragma once

#include "platform/Component.h"
#include "platform/Math.h"

namespace platform {

// Arranges the active children of its node, in child order, inside the node's rectangle less the padding.
// Children keep their own sizes unless the group controls a dimension; with `fitContent` the node itself
// grows or shrinks along the layout direction to hold them all (for the content of a scroll view).
class LayoutGroup : public Component {
  public:
    Padding GetPadding() const { return padding_; }
    void SetPadding(Padding padding);
    Alignment ChildAlignment() const { return alignment_; }
    void SetChildAlignment(Alignment alignment);
    bool FitContent() const { return fitContent_; }
    void SetFitContent(bool fit);

  protected:
    void OnLayout() override { Arrange(); }
    virtual void Arrange() = 0;
    // Puts `child` with its rectangle's upper-left corner at `topLeft` (relative to the parent's upper-left
    // corner, y down) and the given size.
    static void PlaceChild(class Node& child, Vec2 topLeft, Vec2 size);
    std::vector<class Node*> LaidOutChildren() const;
    void Changed();

    Padding padding_;
    Alignment alignment_ = Alignment::UpperLeft;
    bool fitContent_ = false;
};

// A row (horizontal) or column (vertical) of children with `spacing` between them. Controlling the child
// width (column) or height (row) stretches each child across the group; controlling the other dimension
// shares the group's length out equally.
class LinearLayout : public LayoutGroup {
  public:
    float Spacing() const { return spacing_; }
    void SetSpacing(float spacing);
    void SetControlChildSize(bool width, bool height);

  protected:
    explicit LinearLayout(bool vertical, float spacing) : vertical_(vertical), spacing_(spacing) {}
    void Arrange() override;

  private:
    bool vertical_;
    float spacing_;
    bool controlWidth_ = false;
    bool controlHeight_ = false;
};

class HorizontalLayout : public LinearLayout {
  public:
    explicit HorizontalLayout(float spacing = 0) : LinearLayout(false, spacing) {}
};

class VerticalLayout : public LinearLayout {
  public:
    explicit VerticalLayout(float spacing = 0) : LinearLayout(true, spacing) {}
};

// Cells of one size, filled row by row from the upper left. `columns` fixes the number of columns; 0 fits as
// many as the width allows.
class GridLayout : public LayoutGroup {
  public:
    explicit GridLayout(Vec2 cellSize = {100, 100}, Vec2 spacing = {0, 0}, int columns = 0)
        : cellSize_(cellSize), spacing_(spacing), columns_(columns) {}

    Vec2 CellSize() const { return cellSize_; }
    void SetCellSize(Vec2 size);
    Vec2 Spacing() const { return spacing_; }
    void SetSpacing(Vec2 spacing);
    int Columns() const { return columns_; }
    void SetColumns(int columns);

  protected:
    void Arrange() override;

  private:
    Vec2 cellSize_;
    Vec2 spacing_;
    int columns_;
};

}  // namespace platform

// Group boxes: a frame with a caption on its top border around child controls, and the radio
// group, a group box of radio buttons of which one is chosen.
#pragma once

#include <memory>
#include <vector>

#include "vcl/controls.h"

class QButtonGroup;

namespace vcl {

class TGroupBox : public TWinControl {
public:
    explicit TGroupBox(TComponent* AOwner);
    void SetCaption(const AnsiString& caption);
    void SetProperty(std::string_view name, std::string_view value) override;
};

// A group box of radio buttons, one for each item, laid out in Columns columns. Only the
// chosen item is a tab stop; the arrow keys move between the items and choose the one that
// takes the focus.
class TRadioGroup : public TGroupBox {
public:
    explicit TRadioGroup(TComponent* AOwner);
    ~TRadioGroup() override;
    // The index of the chosen item, -1 while none is chosen.
    int ItemIndex() const;
    void SetItemIndex(int index);
    // The items' texts, in their order.
    const std::vector<AnsiString>& Items() const { return items_; }
    // The radio button of an item; for tests and the layer.
    QWidget* ItemWidget(int index) const;
    void SetProperty(std::string_view name, std::string_view value) override;
    std::vector<QWidget*> TabStops() const override;

private:
    int ItemCount() const { return static_cast<int>(items_.size()); }
    void SetItems(std::vector<AnsiString> items);
    void ArrangeItems();
    void UpdateItemFocus();
    void MoveChoice(int step);
    QButtonGroup* group_;
    std::vector<AnsiString> items_;
    int columns_ = 1;
    int itemIndex_ = -1;  // kept while there are no items yet
    class ArrowKeys;
    std::unique_ptr<ArrowKeys> arrowKeys_;
};

}  // namespace vcl

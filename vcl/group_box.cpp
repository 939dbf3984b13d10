/*
 * Draws group boxes by hand and builds radio groups on top of them. A radio group keeps one
 * QButtonGroup of QRadioButtons whose ids equal the item indexes, so group_->button(i) finds item
 * i. One ArrowKeys filter watches both the group widget, to re-arrange the items on resize, and
 * every item button, to turn arrow keys into moves of the choice. Each toggle re-runs
 * UpdateItemFocus so that only the chosen item takes tab focus. itemIndex_ holds the last index
 * set, and SetItems applies it again to the new buttons, so ItemIndex and Items may be set in
 * either order.
 */
#include "vcl/group_box.h"

#include <QButtonGroup>
#include <QGroupBox>
#include <QKeyEvent>
#include <QPainter>
#include <QRadioButton>
#include <algorithm>
#include <stdexcept>

#include "vcl/property_values.h"
#include "vcl/qt_bridge.h"

namespace vcl {

using detail::ToQString;

// --- TGroupBox ----------------------------------------------------------------------------

namespace {

// A group box drawn as the VCL draws one: the frame's top line at half the caption's height,
// broken by the caption, which stands on it.
class CaptionOnFrame : public QGroupBox {
public:
    using QGroupBox::QGroupBox;

protected:
    // This replaces QGroupBox's own drawing entirely. The frame starts half a font height down, so
    // the caption's middle lies on the top line.
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        const QFontMetrics metrics(font());
        // An etched line, as the VCL draws it: a shadow line with a highlight line below and to
        // the right of it.
        const QRect frame = rect().adjusted(0, metrics.height() / 2, -1, -1);
        // The dark rectangle is drawn one pixel short on the right and bottom and the light one
        // one pixel in, which gives two offset outlines that read as an etched line.
        painter.setPen(palette().color(QPalette::Dark));
        painter.drawRect(frame.adjusted(0, 0, -1, -1));
        painter.setPen(palette().color(QPalette::Light));
        painter.drawRect(frame.adjusted(1, 1, 0, 0));
        // Without a caption only the frame is drawn.
        if (title().isEmpty()) return;
        // The caption box starts 8 pixels in and is the text's width plus 2 pixels each side; for
        // example, text 40 pixels wide gives a box from x 8 to 52.
        const QRect caption(kCaptionLeft, 0, metrics.horizontalAdvance(title()) + 2 * kCaptionPadding, metrics.height());
        // Filling with the background colour erases the frame line behind the caption.
        painter.fillRect(caption, palette().brush(backgroundRole()));
        // A disabled box draws its caption in the Disabled colour group.
        painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::WindowText));
        painter.drawText(caption.adjusted(kCaptionPadding, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, title());
    }

private:
    static constexpr int kCaptionLeft = 8;
    static constexpr int kCaptionPadding = 2;
};

}  // namespace

// The widget is a CaptionOnFrame, which is a QGroupBox, so the casts to QGroupBox elsewhere in
// this file hold for TRadioGroup too.
TGroupBox::TGroupBox(TComponent* AOwner) : TWinControl(AOwner, new CaptionOnFrame, false) {}

void TGroupBox::SetCaption(const AnsiString& caption) { static_cast<QGroupBox*>(widget_)->setTitle(ToQString(caption)); }

void TGroupBox::SetProperty(std::string_view name, std::string_view value) {
    // Caption is converted with Ansi; every other name goes on to TWinControl.
    if (name == "Caption") SetCaption(Ansi(value));
    else TWinControl::SetProperty(name, value);
}

// --- TRadioGroup --------------------------------------------------------------------------

// The arrow keys move the choice between the items; the group re-arranges them when resized.
class TRadioGroup::ArrowKeys : public QObject {
public:
    explicit ArrowKeys(TRadioGroup* group) : group_(group) {}
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Key presses on the group widget itself are left alone; only those on item buttons move
        // the choice.
        if (event->type() == QEvent::Resize && watched == group_->Widget()) {
            group_->ArrangeItems();
        } else if (event->type() == QEvent::KeyPress && watched != group_->Widget()) {
            const auto* key = static_cast<QKeyEvent*>(event);
            switch (key->key()) {
                case Qt::Key_Left:
                case Qt::Key_Up:
                    group_->MoveChoice(-1);
                    // Returning true consumes the arrow key, so the radio button's own arrow
                    // handling never runs.
                    return true;
                case Qt::Key_Right:
                case Qt::Key_Down:
                    group_->MoveChoice(+1);
                    return true;
                default:
                    break;
            }
        }
        return false;
    }

private:
    TRadioGroup* group_;
};

// group_ is parented to widget_, so Qt deletes it together with the widget. arrowKeys_ is owned by
// this object.
TRadioGroup::TRadioGroup(TComponent* AOwner)
    : TGroupBox(AOwner), group_(new QButtonGroup(widget_)),
      arrowKeys_(std::make_unique<ArrowKeys>(this)) {
    group_->setExclusive(true);
    widget_->installEventFilter(arrowKeys_.get());
    // The slot runs both for the item that is unchecked and for the one that is checked; with
    // widget_ as context, the connection ends when the widget does.
    QObject::connect(group_, &QButtonGroup::idToggled, widget_, [this](int, bool) { UpdateItemFocus(); });
}

// arrowKeys_ is destroyed as soon as this body ends, while the base classes' parts are torn down
// later. The connection and the filters, which reach into this object, are removed first.
TRadioGroup::~TRadioGroup() {
    QObject::disconnect(group_, nullptr, widget_, nullptr);
    widget_->removeEventFilter(arrowKeys_.get());
    for (auto* button : group_->buttons()) button->removeEventFilter(arrowKeys_.get());
}

// QButtonGroup gives -1 while no button is checked.
int TRadioGroup::ItemIndex() const { return group_->checkedId(); }

void TRadioGroup::SetItemIndex(int index) {
    // The index is stored even when there is no such button yet, so SetItems can apply it later.
    itemIndex_ = index;
    if (QAbstractButton* button = group_->button(index)) {
        button->setChecked(true);
    } else if (QAbstractButton* checked = group_->checkedButton()) {
        group_->setExclusive(false);
        checked->setChecked(false);
        group_->setExclusive(true);
    }
    // This is called directly because clearing, or choosing the item already chosen, may emit no
    // toggle.
    UpdateItemFocus();
}

QWidget* TRadioGroup::ItemWidget(int index) const { return group_->button(index); }

void TRadioGroup::SetItems(std::vector<AnsiString> items) {
    // Old buttons are removed and deleted before the new list is built, so ids 0..n-1 stay unique.
    for (auto* old : group_->buttons()) {
        group_->removeButton(old);
        delete old;
    }
    items_ = std::move(items);
    for (std::size_t i = 0; i < items_.size(); ++i) {
        auto* button = new QRadioButton(ToQString(items_[i]), widget_);
        // For a group named G, the third button is named G_Item2.
        button->setObjectName(QString::fromStdString(Name() + "_Item" + std::to_string(i)));
        button->installEventFilter(arrowKeys_.get());
        group_->addButton(button, static_cast<int>(i));
        button->show();
    }
    ArrangeItems();
    // This applies the last index set again to the new buttons; an index beyond the new list
    // leaves no item chosen.
    SetItemIndex(itemIndex_);
}

void TRadioGroup::ArrangeItems() {
    const auto buttons = group_->buttons();
    if (buttons.isEmpty()) return;
    // Items fill the columns from top to bottom, then from left to right, evenly spread over the
    // area under the caption.
    const int count = static_cast<int>(buttons.size());
    // Rows are rounded up. For example, 5 items in 2 columns give 3 rows: items 0–2 fill the first
    // column and items 3–4 the second.
    const int rows = (count + columns_ - 1) / columns_;
    const int captionHeight = widget_->fontMetrics().height();
    const int left = 8;
    const int top = captionHeight;
    // With a widget 200×100, a font 16 high and those 5 items, columnWidth = (200-10)/2 = 95 and
    // rowHeight = (100-16-4)/3 = 26. Item 4 then sits at x 103, in row 1.
    const int columnWidth = std::max(1, (widget_->width() - left - 2) / columns_);
    const int rowHeight = std::max(1, (widget_->height() - top - 4) / rows);
    for (int i = 0; i < count; ++i) {
        QAbstractButton* button = group_->button(i);
        const int column = i / rows;
        const int row = i % rows;
        // A button is never taller than its row and is centred vertically in it.
        const int height = std::min(rowHeight, button->sizeHint().height());
        button->setGeometry(left + column * columnWidth, top + row * rowHeight + (rowHeight - height) / 2,
                            columnWidth - 2, height);
    }
}

void TRadioGroup::UpdateItemFocus() {
    // Only the chosen item is a tab stop (the first one while none is chosen).
    const int chosen = std::max(0, ItemIndex());
    for (auto* button : group_->buttons())
        button->setFocusPolicy(group_->id(button) == chosen ? Qt::StrongFocus : Qt::ClickFocus);
}

void TRadioGroup::MoveChoice(int step) {
    const int count = ItemCount();
    if (count == 0) return;
    // The choice wraps around: with 3 items and item 0 chosen, step -1 gives ((−1)%3+3)%3 = 2.
    // With none chosen, counting starts at 0, so Down chooses item 1.
    const int next = ((std::max(0, ItemIndex()) + step) % count + count) % count;
    QAbstractButton* button = group_->button(next);
    button->setChecked(true);
    // Checking the button emits idToggled, which updates the focus policies before the focus
    // moves.
    button->setFocus(Qt::TabFocusReason);
}

std::vector<QWidget*> TRadioGroup::TabStops() const {
    std::vector<QWidget*> stops;
    // Lists every item's button in index order, whether chosen or not.
    for (int i = 0; i < ItemCount(); ++i) stops.push_back(group_->button(i));
    return stops;
}

void TRadioGroup::SetProperty(std::string_view name, std::string_view value) {
    if (name == "Items") {
        std::vector<AnsiString> items;
        std::size_t start = 0;
        // The value is split on '\n', and the <= makes a trailing newline yield a final empty
        // item: "A\nB" gives A and B, "A\n" gives A and an empty item, and an empty value gives
        // one empty item.
        while (start <= value.size()) {
            const std::size_t end = std::min(value.find('\n', start), value.size());
            items.push_back(Ansi(value.substr(start, end - start)));
            start = end + 1;
        }
        SetItems(std::move(items));
    } else if (name == "ItemIndex") {
        SetItemIndex(ParseInt(Name(), name, value));
    } else if (name == "Columns") {
        columns_ = ParseInt(Name(), name, value);
        // A Columns value below 1 is rejected with std::invalid_argument.
        if (columns_ < 1) throw std::invalid_argument(Name() + ": Columns must be at least 1");
        ArrangeItems();
    } else if (name == "ParentBackground") {
        // Off: the group paints its own background.
        widget_->setAutoFillBackground(!ParseBool(Name(), name, value));
    } else {
        TGroupBox::SetProperty(name, value);
    }
}

}  // namespace vcl

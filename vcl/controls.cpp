#include "vcl/controls.h"

#include <QAccessible>
#include <QButtonGroup>
#include <QEvent>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QMimeData>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <algorithm>
#include <charconv>
#include <limits>
#include <stdexcept>

#include "vcl/line_edit.h"
#include "vcl/property_values.h"
#include "vcl/qt_bridge.h"

namespace vcl {

using detail::FromQString;
using detail::ToQString;

// --- TComponent ---------------------------------------------------------------------------

TComponent::TComponent(TComponent* AOwner) : owner_(AOwner) {
    if (owner_) owner_->owned_.emplace_back(this);
}

void TComponent::DestroyComponents() {
    while (!owned_.empty()) {
        std::unique_ptr<TComponent> last = std::move(owned_.back());
        owned_.pop_back();
        last->owner_ = nullptr;
    }
}

TComponent::~TComponent() {
    DestroyComponents();
    if (owner_) {
        auto& siblings = owner_->owned_;
        const auto it = std::find_if(siblings.begin(), siblings.end(), [this](auto& p) { return p.get() == this; });
        if (it != siblings.end()) {
            (void)it->release();
            siblings.erase(it);
        }
    }
}

TComponent* TComponent::FindComponent(std::string_view name) const {
    for (const auto& c : owned_)
        if (c->Name() == name) return c.get();
    return nullptr;
}

// --- TControl -----------------------------------------------------------------------------

TControl::TControl(TComponent* AOwner, QWidget* widget) : TComponent(AOwner), widget_(widget) {}

TControl::~TControl() {
    if (parent_) std::erase(parent_->children_, this);
    delete widget_;
}

void TControl::SetName(std::string name) {
    widget_->setObjectName(QString::fromStdString(name));
    TComponent::SetName(std::move(name));
}

void TControl::SetParent(TWinControl* parent) {
    if (parent_) std::erase(parent_->children_, this);
    parent_ = parent;
    if (!parent_) return;
    parent_->children_.push_back(this);
    widget_->setParent(parent_->ClientWidget());
    if (Windowed()) widget_->raise();
    else widget_->lower();
    widget_->show();
}

void TControl::UnknownProperty(std::string_view name) const {
    throw std::invalid_argument(Name() + ": unknown property " + std::string(name));
}

void TControl::FontProperty(std::string_view name, std::string_view value) {
    QFont font = widget_->font();
    if (name == "Font.Name") {
        // The layer's text is Big5, which is Traditional Chinese: Chinese characters that the
        // named font lacks are drawn from a Traditional Chinese font, whatever the locale.
        // (A list of families takes the first one present, so the named font's stand-ins, which
        // the application sets, come before them.)
        const QString family = QString::fromUtf8(value.data(), static_cast<qsizetype>(value.size()));
        QStringList families{family};
        families << QFont::substitutes(family);
        families << QStringLiteral("AR PL UMing TW") << QStringLiteral("Noto Sans CJK TC")
                 << QStringLiteral("Noto Serif CJK TC");
        families.removeDuplicates();
        font.setFamilies(families);
    } else if (name == "Font.Height") {
        // Negative: the character height in pixels, which is the font's pixel size. Positive: the
        // cell height, leading included, which is taken as the pixel size too (a little larger
        // than meant); layouts give negative heights.
        const int height = ParseInt(Name(), name, value);
        if (height == 0) throw std::invalid_argument(Name() + ": Font.Height may not be 0");
        font.setPixelSize(std::abs(height));
    } else if (name == "Font.Style") {
        font.setBold(value.find("fsBold") != std::string_view::npos);
        font.setItalic(value.find("fsItalic") != std::string_view::npos);
        font.setUnderline(value.find("fsUnderline") != std::string_view::npos);
    } else if (name == "Font.Charset") {
        // Qt chooses glyphs by character, not by charset.
        if (value != "DEFAULT_CHARSET" && value != "CHINESEBIG5_CHARSET" && value != "ANSI_CHARSET")
            throw std::invalid_argument(Name() + ": unsupported Font.Charset " + std::string(value));
        return;
    } else if (name == "Font.Color") {
        // clWindowText is the palette's default text colour.
        if (value != "clWindowText")
            throw std::invalid_argument(Name() + ": unsupported Font.Color " + std::string(value));
        return;
    } else {
        UnknownProperty(name);
    }
    widget_->setFont(font);
}

void TControl::SetProperty(std::string_view name, std::string_view value) {
    const QRect g = widget_->geometry();
    if (name == "Left") widget_->move(ParseInt(Name(), name, value), g.y());
    else if (name == "Top") widget_->move(g.x(), ParseInt(Name(), name, value));
    else if (name == "Width") widget_->resize(ParseInt(Name(), name, value), g.height());
    else if (name == "Height") widget_->resize(g.width(), ParseInt(Name(), name, value));
    else if (name == "Visible") widget_->setVisible(ParseBool(Name(), name, value));
    else if (name == "Enabled") widget_->setEnabled(ParseBool(Name(), name, value));
    else if (name.starts_with("Font.")) FontProperty(name, value);
    else if (name == "ParentFont") {
        if (ParseBool(Name(), name, value)) {
            widget_->setFont(QFont());
            widget_->setAttribute(Qt::WA_SetFont, false);
        }
    } else UnknownProperty(name);
}

void TControl::SetEvent(std::string_view name, TNotifyEvent) { UnknownProperty(name); }

void TControl::SetAccessibleName(const AnsiString& name) { widget_->setAccessibleName(ToQString(name)); }

// --- TWinControl --------------------------------------------------------------------------

TWinControl::TWinControl(TComponent* AOwner, QWidget* widget, bool tabStop)
    : TControl(AOwner, widget), tabStop_(tabStop) {
    widget_->setFocusPolicy(tabStop ? Qt::StrongFocus : Qt::NoFocus);
}

void TWinControl::SetProperty(std::string_view name, std::string_view value) {
    if (name == "TabOrder") {
        tabOrder_ = ParseInt(Name(), name, value);
    } else if (name == "TabStop") {
        tabStop_ = ParseBool(Name(), name, value);
        widget_->setFocusPolicy(tabStop_ ? Qt::StrongFocus : Qt::ClickFocus);
    } else {
        TControl::SetProperty(name, value);
    }
}

std::vector<QWidget*> TWinControl::TabStops() const {
    if (tabStop_) return {widget_};
    return {};
}

// --- TLabel -------------------------------------------------------------------------------

TLabel::TLabel(TComponent* AOwner) : TControl(AOwner, new QLabel) {}

void TLabel::SetCaption(const AnsiString& caption) {
    auto* label = static_cast<QLabel*>(widget_);
    label->setText(ToQString(caption));
    if (autoSize_) label->resize(label->sizeHint());
}

void TLabel::SetFocusControl(TWinControl* control) {
    static_cast<QLabel*>(widget_)->setBuddy(control ? control->Widget() : nullptr);
}

void TLabel::SetProperty(std::string_view name, std::string_view value) {
    if (name == "Caption") SetCaption(Ansi(value));
    else if (name == "AutoSize") autoSize_ = ParseBool(Name(), name, value);
    else {
        TControl::SetProperty(name, value);
        if (autoSize_ && (name == "Width" || name == "Height" || name.starts_with("Font.")))
            widget_->resize(widget_->sizeHint());
    }
}

// --- TGroupBox ----------------------------------------------------------------------------

namespace {

// A group box drawn as the VCL draws one: the frame's top line at half the caption's height,
// broken by the caption, which stands on it.
class CaptionOnFrame : public QGroupBox {
public:
    using QGroupBox::QGroupBox;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        const QFontMetrics metrics(font());
        // An etched line, as the VCL draws it: a shadow line with a highlight line below and to
        // the right of it.
        const QRect frame = rect().adjusted(0, metrics.height() / 2, -1, -1);
        painter.setPen(palette().color(QPalette::Dark));
        painter.drawRect(frame.adjusted(0, 0, -1, -1));
        painter.setPen(palette().color(QPalette::Light));
        painter.drawRect(frame.adjusted(1, 1, 0, 0));
        if (title().isEmpty()) return;
        const QRect caption(kCaptionLeft, 0, metrics.horizontalAdvance(title()) + 2 * kCaptionPadding, metrics.height());
        painter.fillRect(caption, palette().brush(backgroundRole()));
        painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::WindowText));
        painter.drawText(caption.adjusted(kCaptionPadding, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, title());
    }

private:
    static constexpr int kCaptionLeft = 8;
    static constexpr int kCaptionPadding = 2;
};

}  // namespace

TGroupBox::TGroupBox(TComponent* AOwner) : TWinControl(AOwner, new CaptionOnFrame, false) {}

void TGroupBox::SetCaption(const AnsiString& caption) { static_cast<QGroupBox*>(widget_)->setTitle(ToQString(caption)); }

void TGroupBox::SetProperty(std::string_view name, std::string_view value) {
    if (name == "Caption") SetCaption(Ansi(value));
    else TWinControl::SetProperty(name, value);
}

// --- TEdit --------------------------------------------------------------------------------

TEdit::TEdit(TComponent* AOwner) : TWinControl(AOwner, new detail::LineEdit, true) {}

AnsiString TEdit::Text() const { return FromQString(static_cast<detail::LineEdit*>(widget_)->text()); }

void TEdit::SetText(const AnsiString& text) { static_cast<detail::LineEdit*>(widget_)->setText(ToQString(text)); }

void TEdit::SetProperty(std::string_view name, std::string_view value) {
    if (name == "Text") SetText(Ansi(value));
    else TWinControl::SetProperty(name, value);
}

// --- TButton ------------------------------------------------------------------------------

namespace {

// Enter on a focused button clicks it, as Space does.
class EnterClicks : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::KeyPress) {
            const auto* key = static_cast<QKeyEvent*>(event);
            if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
                (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
                static_cast<QPushButton*>(watched)->click();
                return true;
            }
        }
        return false;
    }
};

}  // namespace

TButton::TButton(TComponent* AOwner) : TWinControl(AOwner, new QPushButton, true) {
    auto* button = static_cast<QPushButton*>(widget_);
    button->setAutoDefault(false);
    button->setDefault(false);
    button->installEventFilter(new EnterClicks(button));
    QObject::connect(button, &QPushButton::clicked, button, [this] { DispatchEvent(OnClick, this); });
}

void TButton::SetCaption(const AnsiString& caption) { static_cast<QPushButton*>(widget_)->setText(ToQString(caption)); }

void TButton::SetProperty(std::string_view name, std::string_view value) {
    if (name == "Caption") {
        SetCaption(Ansi(value));
    } else if (name == "Default" || name == "Cancel") {
        if (ParseBool(Name(), name, value))
            throw std::invalid_argument(Name() + ": " + std::string(name) + " buttons are not supported");
    } else {
        TWinControl::SetProperty(name, value);
    }
}

void TButton::SetEvent(std::string_view name, TNotifyEvent handler) {
    if (name != "OnClick") UnknownProperty(name);
    OnClick = std::move(handler);
}

// --- TMemo --------------------------------------------------------------------------------

namespace {

// The editor lays a text block out whole whenever any of it is shown, which for a line of
// millions of characters (a pasted hex dump, logged) takes seconds. So a line longer than
// kPiece characters is kept as several blocks of kPiece characters, each but the last marked as
// continuing in the next; only the pieces in view are laid out. The text, as the program and
// the clipboard see it, joins them again: the pieces are a matter of display alone.
constexpr int kPiece = 4096;
constexpr int kContinues = 1;  // a block's user state: the line goes on in the next block

// The text between two positions of the document, its pieces joined into their lines.
QString JoinedText(const QTextDocument* document, int from, int to) {
    QString text;
    for (QTextBlock block = document->findBlock(from); block.isValid() && block.position() <= to;
         block = block.next()) {
        const int start = std::max(from, block.position()) - block.position();
        const int end = std::min(to, block.position() + block.length() - 1) - block.position();
        if (end > start) text += block.text().mid(start, end - start);
        const bool lineBreakInRange = block.position() + block.length() - 1 < to;
        if (lineBreakInRange && block.userState() != kContinues) text += u'\n';
    }
    return text;
}

class LogEditor : public QPlainTextEdit {
public:
    using QPlainTextEdit::QPlainTextEdit;

    QString JoinedPlainText() const { return JoinedText(document(), 0, document()->characterCount() - 1); }

protected:
    QMimeData* createMimeDataFromSelection() const override {
        const QTextCursor cursor = textCursor();
        auto* data = new QMimeData;
        data->setText(JoinedText(document(), cursor.selectionStart(), cursor.selectionEnd()));
        return data;
    }
};

// Inserts Qt text at the cursor, each line longer than kPiece characters as pieces.
void InsertInPieces(QTextCursor& cursor, const QString& text) {
    const QStringList lines = text.split(u'\n');
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (i != 0) cursor.insertBlock();
        const QString& line = lines[i];
        for (qsizetype at = 0; at < line.size(); at += kPiece) {
            if (at != 0) {
                cursor.block().setUserState(kContinues);
                cursor.insertBlock();
            }
            cursor.insertText(line.mid(at, kPiece));
        }
    }
}

class MemoLines : public TStrings {
public:
    explicit MemoLines(LogEditor* editor) : editor_(editor) {}

    AnsiString Text() const override { return detail::QtTextToWindows(editor_->JoinedPlainText()); }

    void SetText(const AnsiString& text) override {
        editor_->clear();
        QTextCursor cursor(editor_->document());
        InsertInPieces(cursor, detail::WindowsTextToQt(text));
    }

    void Add(const AnsiString& line) override {
        // The last block is empty exactly when the text is empty or ends with a line break.
        const bool lastLineEmpty = editor_->document()->lastBlock().length() <= 1;
        const AnsiString addition = lastLineEmpty ? line + "\r\n" : "\r\n" + line;
        QTextCursor cursor(editor_->document());
        cursor.movePosition(QTextCursor::End);
        cursor.beginEditBlock();
        InsertInPieces(cursor, detail::WindowsTextToQt(addition));
        cursor.endEditBlock();
        editor_->setTextCursor(cursor);
        editor_->ensureCursorVisible();
    }

private:
    LogEditor* editor_;
};

}  // namespace

TMemo::TMemo(TComponent* AOwner) : TWinControl(AOwner, new LogEditor, true) {
    auto* editor = Editor();
    editor->setTabChangesFocus(true);
    editor->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    lines_ = std::make_unique<MemoLines>(static_cast<LogEditor*>(editor));
}

TMemo::~TMemo() = default;

TStrings* TMemo::Lines() const { return lines_.get(); }
AnsiString TMemo::Text() const { return lines_->Text(); }

QPlainTextEdit* TMemo::Editor() const { return static_cast<QPlainTextEdit*>(widget_); }

void TMemo::SetProperty(std::string_view name, std::string_view value) {
    auto* editor = Editor();
    if (name == "Lines.Text") {
        lines_->SetText(Ansi(value));
    } else if (name == "ScrollBars") {
        // A memo with a horizontal scroll bar does not wrap its lines.
        const bool horizontal = value == "ssHorizontal" || value == "ssBoth";
        const bool vertical = value == "ssVertical" || value == "ssBoth";
        if (!horizontal && !vertical && value != "ssNone")
            throw std::invalid_argument(Name() + ": unknown ScrollBars " + std::string(value));
        editor->setHorizontalScrollBarPolicy(horizontal ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
        editor->setVerticalScrollBarPolicy(vertical ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
        if (horizontal) editor->setLineWrapMode(QPlainTextEdit::NoWrap);
    } else if (name == "WordWrap") {
        editor->setLineWrapMode(ParseBool(Name(), name, value) ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
    } else if (name == "WantTabs") {
        editor->setTabChangesFocus(!ParseBool(Name(), name, value));
    } else {
        TWinControl::SetProperty(name, value);
    }
}

// --- TRadioGroup --------------------------------------------------------------------------

// The arrow keys move the choice between the items; the group re-arranges them when resized.
class TRadioGroup::ArrowKeys : public QObject {
public:
    explicit ArrowKeys(TRadioGroup* group) : group_(group) {}
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Resize && watched == group_->Widget()) {
            group_->ArrangeItems();
        } else if (event->type() == QEvent::KeyPress && watched != group_->Widget()) {
            const auto* key = static_cast<QKeyEvent*>(event);
            switch (key->key()) {
                case Qt::Key_Left:
                case Qt::Key_Up:
                    group_->MoveChoice(-1);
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

TRadioGroup::TRadioGroup(TComponent* AOwner)
    : TGroupBox(AOwner), group_(new QButtonGroup(widget_)),
      arrowKeys_(std::make_unique<ArrowKeys>(this)) {
    group_->setExclusive(true);
    widget_->installEventFilter(arrowKeys_.get());
    QObject::connect(group_, &QButtonGroup::idToggled, widget_, [this](int, bool) { UpdateItemFocus(); });
}

TRadioGroup::~TRadioGroup() {
    QObject::disconnect(group_, nullptr, widget_, nullptr);
    widget_->removeEventFilter(arrowKeys_.get());
    for (auto* button : group_->buttons()) button->removeEventFilter(arrowKeys_.get());
}

int TRadioGroup::ItemIndex() const { return group_->checkedId(); }

void TRadioGroup::SetItemIndex(int index) {
    itemIndex_ = index;
    if (QAbstractButton* button = group_->button(index)) {
        button->setChecked(true);
    } else if (QAbstractButton* checked = group_->checkedButton()) {
        group_->setExclusive(false);
        checked->setChecked(false);
        group_->setExclusive(true);
    }
    UpdateItemFocus();
}

int TRadioGroup::ItemCount() const { return static_cast<int>(group_->buttons().size()); }

QWidget* TRadioGroup::ItemWidget(int index) const { return group_->button(index); }

void TRadioGroup::SetItems(const std::vector<AnsiString>& items) {
    for (auto* old : group_->buttons()) {
        group_->removeButton(old);
        delete old;
    }
    for (std::size_t i = 0; i < items.size(); ++i) {
        auto* button = new QRadioButton(ToQString(items[i]), widget_);
        button->setObjectName(QString::fromStdString(Name() + "_Item" + std::to_string(i)));
        button->installEventFilter(arrowKeys_.get());
        group_->addButton(button, static_cast<int>(i));
        button->show();
    }
    ArrangeItems();
    SetItemIndex(itemIndex_);
}

void TRadioGroup::ArrangeItems() {
    const auto buttons = group_->buttons();
    if (buttons.isEmpty()) return;
    // Items fill the columns from top to bottom, then from left to right, evenly spread over the
    // area under the caption.
    const int count = static_cast<int>(buttons.size());
    const int rows = (count + columns_ - 1) / columns_;
    const int captionHeight = widget_->fontMetrics().height();
    const int left = 8;
    const int top = captionHeight;
    const int columnWidth = std::max(1, (widget_->width() - left - 2) / columns_);
    const int rowHeight = std::max(1, (widget_->height() - top - 4) / rows);
    for (int i = 0; i < count; ++i) {
        QAbstractButton* button = group_->button(i);
        const int column = i / rows;
        const int row = i % rows;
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
    const int next = ((std::max(0, ItemIndex()) + step) % count + count) % count;
    QAbstractButton* button = group_->button(next);
    button->setChecked(true);
    button->setFocus(Qt::TabFocusReason);
}

std::vector<QWidget*> TRadioGroup::TabStops() const {
    std::vector<QWidget*> stops;
    for (int i = 0; i < ItemCount(); ++i) stops.push_back(group_->button(i));
    return stops;
}

void TRadioGroup::SetProperty(std::string_view name, std::string_view value) {
    if (name == "Items") {
        std::vector<AnsiString> items;
        std::size_t start = 0;
        while (start <= value.size()) {
            const std::size_t end = std::min(value.find('\n', start), value.size());
            items.push_back(Ansi(value.substr(start, end - start)));
            start = end + 1;
        }
        SetItems(items);
    } else if (name == "ItemIndex") {
        SetItemIndex(ParseInt(Name(), name, value));
    } else if (name == "Columns") {
        columns_ = ParseInt(Name(), name, value);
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

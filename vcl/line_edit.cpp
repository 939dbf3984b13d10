/*
 * Implements a single-line edit box drawn on a plain QWidget. It keeps the text, a caret (cursor_)
 * and an anchor, with the selection lying between them, and first_, the index of the first
 * character in view. Every text change goes through Replace, or through undo and redo, which
 * record or replay Change entries on two stacks. Caret moves go through MoveCursor. Each ends in
 * ScrollToCursor and update, and only characters from first_ on, at most 4096, are ever measured.
 * A screen-reader factory is installed once, and input-method composition text is kept apart in
 * preedit_ until it is committed.
 */
#include "vcl/line_edit.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFocusEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFrame>
#include <algorithm>

#include "vcl/qt_bridge.h"

namespace vcl::detail {
namespace {

// These margins are kept inside the style's contents rectangle on each side.
constexpr int kHorizontalMargin = 2;
constexpr int kVerticalMargin = 1;
// No more characters than this are measured at once: the most that a box can show.
constexpr int kMeasureAtMost = 4096;

// What a screen reader asks of the box: an editable text, its value the box's text. Its name
// comes as for any widget: the accessible name, or the label whose buddy it is.
class LineEditAccessible : public QAccessibleWidget {
public:
    explicit LineEditAccessible(LineEdit* edit) : QAccessibleWidget(edit, QAccessible::EditableText) {}
    QString text(QAccessible::Text t) const override {
        // A screen reader reads the box's value as its whole text.
        if (t == QAccessible::Value) return static_cast<LineEdit*>(widget())->text();
        return QAccessibleWidget::text(t);
    }
    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.editable = true;
        return s;
    }
};

QAccessibleInterface* AccessibleFor(const QString&, QObject* object) {
    // Any other object gets null, so it keeps its default interface.
    if (auto* edit = dynamic_cast<LineEdit*>(object)) return new LineEditAccessible(edit);
    return nullptr;
}

}  // namespace

LineEdit::LineEdit(QWidget* parent) : QWidget(parent) {
    // The static local runs this once, on the first box built.
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(AccessibleFor);
        return true;
    }();
    static_cast<void>(factoryInstalled);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_InputMethodEnabled);
    setAttribute(Qt::WA_KeyCompression);
    setCursor(Qt::IBeamCursor);
    setAcceptDrops(true);
    setBackgroundRole(QPalette::Base);
    // The box stretches in width, but its height stays at its size hint.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void LineEdit::setText(const QString& text) {
    // This is the same filter insert applies. Comparing the filtered text makes setting an equal
    // text a no-op.
    QString tidied = ToSingleLineAnsiText(text);
    if (tidied == text_) return;  // the box, its caret, selection and history stay as they are
    text_ = std::move(tidied);
    // A new text puts the caret at its end with no selection, unmodified and with empty history.
    cursor_ = anchor_ = static_cast<int>(text_.size());
    first_ = 0;
    modified_ = false;
    undo_.clear();
    redo_.clear();
    ScrollToCursor();
    update();
}

void LineEdit::setCursorPosition(int position) { MoveCursor(position, false); }

QString LineEdit::selectedText() const {
    // The selection runs between the caret and the anchor, in either order.
    return text_.mid(std::min(cursor_, anchor_), std::abs(cursor_ - anchor_));
}

void LineEdit::selectAll() {
    anchor_ = 0;
    cursor_ = static_cast<int>(text_.size());
    ScrollToCursor();
    update();
}

void LineEdit::deselect() {
    anchor_ = cursor_;
    update();
}

void LineEdit::home(bool mark) { MoveCursor(0, mark); }
void LineEdit::end(bool mark) { MoveCursor(static_cast<int>(text_.size()), mark); }

void LineEdit::MoveCursor(int position, bool mark) {
    // Positions are clamped: with text "abc", MoveCursor(7, false) puts the caret at 3. When mark
    // is set, the anchor stays, so the selection grows.
    cursor_ = std::clamp(position, 0, static_cast<int>(text_.size()));
    if (!mark) anchor_ = cursor_;
    ScrollToCursor();
    update();
}

void LineEdit::Replace(int from, int to, const QString& with) {
    // For example, with text "hello", caret 5 and anchor 1, insert("i") calls Replace(1, 5, "i").
    // It records removed "ello", inserted "i", caret 5 and anchor 1, and leaves "hi" with the
    // caret at 2.
    Change change{from, text_.mid(from, to - from), with, cursor_, anchor_};
    // A change that removes and inserts nothing leaves no undo entry and keeps the redo stack.
    if (change.removed.isEmpty() && change.inserted.isEmpty()) return;
    text_.replace(from, to - from, with);
    cursor_ = anchor_ = from + static_cast<int>(with.size());
    undo_.push_back(std::move(change));
    redo_.clear();
    modified_ = true;
    ScrollToCursor();
    update();
}

void LineEdit::insert(const QString& text) {
    // Typed or pasted text replaces the selection.
    Replace(std::min(cursor_, anchor_), std::max(cursor_, anchor_), ToSingleLineAnsiText(text));
}

void LineEdit::backspace() {
    // With a selection, the selection is deleted; otherwise the character before the caret goes.
    if (hasSelectedText()) Replace(std::min(cursor_, anchor_), std::max(cursor_, anchor_), QString());
    else if (cursor_ > 0) Replace(cursor_ - 1, cursor_, QString());
}

void LineEdit::del() {
    if (hasSelectedText()) Replace(std::min(cursor_, anchor_), std::max(cursor_, anchor_), QString());
    else if (cursor_ < text_.size()) Replace(cursor_, cursor_ + 1, QString());
}

void LineEdit::undo() {
    if (undo_.empty()) return;
    Change change = std::move(undo_.back());
    undo_.pop_back();
    // From the example above, "hi" has "i" at 1 replaced by "ello", which gives "hello" with caret
    // 5 and anchor 1 again. The box stays marked modified.
    text_.replace(change.position, static_cast<int>(change.inserted.size()), change.removed);
    cursor_ = change.cursorBefore;
    anchor_ = change.anchorBefore;
    redo_.push_back(std::move(change));
    modified_ = true;
    ScrollToCursor();
    update();
}

void LineEdit::redo() {
    if (redo_.empty()) return;
    Change change = std::move(redo_.back());
    redo_.pop_back();
    text_.replace(change.position, static_cast<int>(change.removed.size()), change.inserted);
    // Redo puts the caret after the inserted text and clears the selection.
    cursor_ = anchor_ = change.position + static_cast<int>(change.inserted.size());
    undo_.push_back(std::move(change));
    modified_ = true;
    ScrollToCursor();
    update();
}

void LineEdit::cut() {
    if (!hasSelectedText()) return;
    copy();
    // del removes exactly the selection copied, since cut returns early without one.
    del();
}

void LineEdit::copy() const {
    if (hasSelectedText()) QApplication::clipboard()->setText(selectedText());
}

void LineEdit::paste() {
    const QString pasted = QApplication::clipboard()->text();
    if (!pasted.isEmpty()) insert(pasted);
}

int LineEdit::WordStart(int from) const {
    while (from > 0 && text_.at(from - 1).isSpace()) --from;
    while (from > 0 && !text_.at(from - 1).isSpace()) --from;
    return from;
}

int LineEdit::WordEnd(int from) const {
    const int size = static_cast<int>(text_.size());
    while (from < size && !text_.at(from).isSpace()) ++from;
    while (from < size && text_.at(from).isSpace()) ++from;
    return from;
}

QMenu* LineEdit::createStandardContextMenu() {
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("qt_edit_menu"));
    const auto add = [&](const char* text, QKeySequence::StandardKey key, bool enabled, auto slot) {
        // Labels are looked up in the QLineEdit translation context. Each entry's enabled state is
        // fixed when the menu is built.
        QString label = QCoreApplication::translate("QLineEdit", text);
        const QString shortcut = QKeySequence(key).toString(QKeySequence::NativeText);
        // Delete has no standard key, so its label gets no tab or shortcut.
        if (!shortcut.isEmpty()) label += u'\t' + shortcut;
        QAction* action = menu->addAction(label, this, slot);
        action->setEnabled(enabled);
    };
    add("&Undo", QKeySequence::Undo, isUndoAvailable(), [this] { undo(); });
    add("&Redo", QKeySequence::Redo, isRedoAvailable(), [this] { redo(); });
    menu->addSeparator();
    add("Cu&t", QKeySequence::Cut, hasSelectedText(), [this] { cut(); });
    add("&Copy", QKeySequence::Copy, hasSelectedText(), [this] { copy(); });
    add("&Paste", QKeySequence::Paste, !QApplication::clipboard()->text().isEmpty(), [this] { paste(); });
    add("Delete", QKeySequence::UnknownKey, hasSelectedText(), [this] { del(); });
    menu->addSeparator();
    add("Select All", QKeySequence::SelectAll, !text_.isEmpty(), [this] { selectAll(); });
    return menu;
}

// --- layout: only what is in view ----------------------------------------------------------

QRect LineEdit::ContentsRect() const {
    QStyleOptionFrame option;
    option.initFrom(this);
    option.lineWidth = style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, this);
    const QRect inner = style()->subElementRect(QStyle::SE_LineEditContents, &option, this);
    // This is the area text is drawn and measured in; every x in this file is relative to its left
    // edge.
    return inner.adjusted(kHorizontalMargin, kVerticalMargin, -kHorizontalMargin, -kVerticalMargin);
}

int LineEdit::VisibleCount() const {
    const QFontMetrics metrics(font());
    const int width = ContentsRect().width();
    const int available = static_cast<int>(text_.size()) - first_;
    // Enough characters to fill the width even if all were as narrow as the narrowest.
    const int narrowest = std::max(1, metrics.horizontalAdvance(u'.'));
    return std::min({available, width / narrowest + 2, kMeasureAtMost});
}

int LineEdit::XOf(int position) const {
    const QFontMetrics metrics(font());
    // Gives the text's width from first_ up to position. Positions left of the view give 0.
    const int count = std::clamp(position - first_, 0, kMeasureAtMost);
    return metrics.horizontalAdvance(QStringView(text_).mid(first_, count).toString());
}

int LineEdit::PositionAt(int x) const {
    // The boundary nearest to x among those in view.
    int low = first_, high = first_ + VisibleCount();
    while (low < high) {
        const int middle = (low + high + 1) / 2;
        if (XOf(middle) <= x) low = middle;
        else high = middle - 1;
    }
    if (low < text_.size() && low < first_ + VisibleCount()) {
        const int left = XOf(low), right = XOf(low + 1);
        // This rounds to the nearer boundary: x 14 stays at 1 (4 ≤ 6), while x 16 moves to 2. Any
        // x left of the text gives first_.
        if (x - left > right - x) ++low;
    }
    return low;
}

void LineEdit::ScrollToCursor() {
    // Clamping first_ first keeps it valid after text shrank under it.
    first_ = std::clamp(first_, 0, static_cast<int>(text_.size()));
    if (cursor_ < first_) {
        first_ = cursor_;
        return;
    }
    // One pixel less than the width keeps the caret line inside the contents rectangle.
    const int width = std::max(1, ContentsRect().width() - 1);
    if (cursor_ - first_ <= kMeasureAtMost && XOf(cursor_) <= width) return;
    // The caret at the right edge: as many characters before it as fit.
    const QFontMetrics metrics(font());
    // The search finds how many characters before the caret fit. With 10-pixel characters, width
    // 99 and caret 30, 9 fit, so first_ becomes 21.
    int low = 0, high = std::min(cursor_, kMeasureAtMost);
    while (low < high) {
        const int middle = (low + high + 1) / 2;
        if (metrics.horizontalAdvance(QStringView(text_).mid(cursor_ - middle, middle).toString()) <= width)
            low = middle;
        else
            high = middle - 1;
    }
    first_ = cursor_ - low;
}

// --- drawing and events ----------------------------------------------------------------------

QSize LineEdit::sizeHint() const {
    const QFontMetrics metrics(font());
    QStyleOptionFrame option;
    option.initFrom(this);
    option.lineWidth = style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, this);
    // The default width is 17 widths of 'x' and the default height is at least 14 pixels; the
    // style then adds its frame.
    const QSize contents(metrics.horizontalAdvance(u'x') * 17 + 2 * kHorizontalMargin,
                         std::max(metrics.height(), 14) + 2 * kVerticalMargin);
    return style()->sizeFromContents(QStyle::CT_LineEdit, &option, contents, this);
}

QSize LineEdit::minimumSizeHint() const { return QSize(20, sizeHint().height()); }

void LineEdit::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    QStyleOptionFrame option;
    option.initFrom(this);
    option.lineWidth = style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, this);
    option.midLineWidth = 0;
    option.state |= QStyle::State_Sunken;
    style()->drawPrimitive(QStyle::PE_PanelLineEdit, &option, &painter, this);

    const QRect area = ContentsRect();
    painter.setClipRect(area);
    const QFontMetrics metrics(font());
    // This centres the font vertically. With area top 3 and height 18, and a font 14 high with
    // ascent 11, the baseline is 3 + 2 + 11 = 16.
    const int baseline = area.top() + (area.height() - metrics.height() + 1) / 2 + metrics.ascent();
    const QString shown = text_.mid(first_, VisibleCount());
    painter.setPen(palette().color(QPalette::Text));
    const int caretX = area.left() + XOf(cursor_);
    if (preedit_.isEmpty()) {
        painter.drawText(area.left(), baseline, shown);
    } else {
        // The input method's composition stands at the caret, underlined, until committed.
        const QString before = shown.left(cursor_ - first_);
        painter.drawText(area.left(), baseline, before);
        QFont underlined = font();
        underlined.setUnderline(true);
        painter.setFont(underlined);
        painter.drawText(caretX, baseline, preedit_);
        painter.setFont(font());
        painter.drawText(caretX + metrics.horizontalAdvance(preedit_), baseline, shown.mid(cursor_ - first_));
    }
    if (hasSelectedText()) {
        // The selection is clipped to the characters in view, then filled and its text drawn again
        // in the highlight colour over the plain text.
        const int from = std::max(std::min(cursor_, anchor_), first_);
        const int to = std::min(std::max(cursor_, anchor_), first_ + static_cast<int>(shown.size()));
        if (to > from) {
            const QRect selection(area.left() + XOf(from), area.top(), XOf(to) - XOf(from), area.height());
            const QPalette::ColorGroup group = hasFocus() ? QPalette::Active : QPalette::Inactive;
            painter.fillRect(selection, palette().brush(group, QPalette::Highlight));
            painter.setPen(palette().color(group, QPalette::HighlightedText));
            painter.drawText(selection.left(), baseline, text_.mid(from, to - from));
        }
    }
    // The caret is hidden while a composition is showing.
    if (hasFocus() && preedit_.isEmpty()) {
        painter.setPen(palette().color(QPalette::Text));
        painter.drawLine(caretX, area.top(), caretX, area.bottom());
    }
}

void LineEdit::keyPressEvent(QKeyEvent* event) {
    // Standard key sequences follow the platform's bindings, and the first that matches wins.
    const auto is = [event](QKeySequence::StandardKey key) { return event->matches(key); };
    const int size = static_cast<int>(text_.size());
    if (is(QKeySequence::Undo)) undo();
    else if (is(QKeySequence::Redo)) redo();
    else if (is(QKeySequence::SelectAll)) selectAll();
    else if (is(QKeySequence::Copy)) copy();
    else if (is(QKeySequence::Cut)) cut();
    else if (is(QKeySequence::Paste)) paste();
    else if (is(QKeySequence::Delete)) del();
    else if (is(QKeySequence::MoveToNextChar))
        MoveCursor(hasSelectedText() ? std::max(cursor_, anchor_) : cursor_ + 1, false);
    else if (is(QKeySequence::MoveToPreviousChar))
        MoveCursor(hasSelectedText() ? std::min(cursor_, anchor_) : cursor_ - 1, false);
    else if (is(QKeySequence::SelectNextChar)) MoveCursor(cursor_ + 1, true);
    else if (is(QKeySequence::SelectPreviousChar)) MoveCursor(cursor_ - 1, true);
    else if (is(QKeySequence::MoveToNextWord)) MoveCursor(WordEnd(cursor_), false);
    else if (is(QKeySequence::MoveToPreviousWord)) MoveCursor(WordStart(cursor_), false);
    else if (is(QKeySequence::SelectNextWord)) MoveCursor(WordEnd(cursor_), true);
    else if (is(QKeySequence::SelectPreviousWord)) MoveCursor(WordStart(cursor_), true);
    else if (is(QKeySequence::MoveToStartOfLine) || is(QKeySequence::MoveToStartOfDocument)) MoveCursor(0, false);
    else if (is(QKeySequence::MoveToEndOfLine) || is(QKeySequence::MoveToEndOfDocument)) MoveCursor(size, false);
    else if (is(QKeySequence::SelectStartOfLine) || is(QKeySequence::SelectStartOfDocument)) MoveCursor(0, true);
    else if (is(QKeySequence::SelectEndOfLine) || is(QKeySequence::SelectEndOfDocument)) MoveCursor(size, true);
    else if (is(QKeySequence::DeleteStartOfWord)) {
        // Without a selection, the anchor is set to the word's edge, so del removes the span
        // between it and the caret.
        if (!hasSelectedText()) anchor_ = WordStart(cursor_);
        del();
    } else if (is(QKeySequence::DeleteEndOfWord)) {
        if (!hasSelectedText()) anchor_ = WordEnd(cursor_);
        del();
    } else if (event->key() == Qt::Key_Backspace && !(event->modifiers() & ~Qt::ShiftModifier)) {
        backspace();
    } else {
        const QString typed = event->text();
        // Text counts as printable only if every character is printable or at or above 0x80. Ctrl
        // and Meta combinations are never inserted.
        const bool printable = !typed.isEmpty() && std::all_of(typed.begin(), typed.end(), [](QChar c) {
            return c.isPrint() || c.unicode() >= 0x80;
        });
        if (printable && !(event->modifiers() & (Qt::ControlModifier | Qt::MetaModifier))) {
            insert(typed);
        } else {
            // Enter, Escape and the rest belong to the window.
            event->ignore();
            return;
        }
    }
    event->accept();
}

void LineEdit::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    // Shift-click extends the selection from the existing anchor.
    MoveCursor(PositionAt(event->position().toPoint().x() - ContentsRect().left()),
               event->modifiers() & Qt::ShiftModifier);
}

void LineEdit::mouseMoveEvent(QMouseEvent* event) {
    if (event->buttons() & Qt::LeftButton)
        MoveCursor(PositionAt(event->position().toPoint().x() - ContentsRect().left()), true);
}

void LineEdit::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    const int at = PositionAt(event->position().toPoint().x() - ContentsRect().left());
    // A double-click selects the run of non-space characters around the point; on a space it
    // selects nothing.
    int start = at, stop = at;
    const int size = static_cast<int>(text_.size());
    while (start > 0 && !text_.at(start - 1).isSpace()) --start;
    while (stop < size && !text_.at(stop).isSpace()) ++stop;
    anchor_ = start;
    MoveCursor(stop, true);
}

void LineEdit::focusInEvent(QFocusEvent* event) {
    // Entering the box by keyboard selects its whole text.
    if (event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason ||
        event->reason() == Qt::ShortcutFocusReason)
        selectAll();
    update();
}

void LineEdit::focusOutEvent(QFocusEvent* event) {
    // The selection stays when focus leaves for another window or a popup, such as this box's
    // context menu.
    if (event->reason() != Qt::ActiveWindowFocusReason && event->reason() != Qt::PopupFocusReason) deselect();
    update();
}

void LineEdit::inputMethodEvent(QInputMethodEvent* event) {
    if (!event->commitString().isEmpty() || event->replacementLength() > 0) {
        // The replacement range is relative to the caret. For example, with caret 5, start -2 and
        // length 2, characters 3–5 become the selection, and the commit replaces them, even an
        // empty commit.
        if (event->replacementLength() > 0 && !hasSelectedText()) {
            anchor_ = std::clamp(cursor_ + event->replacementStart(), 0, static_cast<int>(text_.size()));
            cursor_ = std::clamp(anchor_ + event->replacementLength(), 0, static_cast<int>(text_.size()));
        }
        insert(event->commitString());
    }
    preedit_ = event->preeditString();
    update();
    event->accept();
}

QVariant LineEdit::inputMethodQuery(Qt::InputMethodQuery query) const {
    // The surrounding text is a window of up to 512 characters starting 256 before the caret.
    // Positions are given relative to it, so caret 1000 is reported as 256.
    const int start = std::max(0, cursor_ - 256);
    switch (query) {
        case Qt::ImEnabled: return true;
        case Qt::ImCursorRectangle: {
            const QRect area = ContentsRect();
            return QRect(area.left() + XOf(cursor_), area.top(), 1, area.height());
        }
        case Qt::ImFont: return font();
        case Qt::ImCursorPosition: return cursor_ - start;
        case Qt::ImAnchorPosition: return std::clamp(anchor_ - start, 0, 512);
        case Qt::ImSurroundingText: return text_.mid(start, 512);
        case Qt::ImCurrentSelection: return selectedText();
        case Qt::ImHints: return static_cast<int>(Qt::ImhNone);
        default: return QWidget::inputMethodQuery(query);
    }
}

void LineEdit::contextMenuEvent(QContextMenuEvent* event) {
    QMenu* menu = createStandardContextMenu();
    // The menu deletes itself once it closes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

void LineEdit::dragEnterEvent(QDragEnterEvent* event) {
    // Only drags that carry text are accepted, here and while moving.
    if (event->mimeData()->hasText()) event->acceptProposedAction();
}

void LineEdit::dragMoveEvent(QDragMoveEvent* event) {
    if (event->mimeData()->hasText()) event->acceptProposedAction();
}

void LineEdit::dropEvent(QDropEvent* event) {
    if (!event->mimeData()->hasText()) return;
    // A drop clears the selection, then inserts at the drop point as one undo step.
    MoveCursor(PositionAt(event->position().toPoint().x() - ContentsRect().left()), false);
    insert(event->mimeData()->text());
    event->acceptProposedAction();
}

// A new width changes how much fits, so the view is scrolled again.
void LineEdit::resizeEvent(QResizeEvent*) { ScrollToCursor(); }

void LineEdit::changeEvent(QEvent* event) {
    if (event->type() == QEvent::FontChange) {
        // A new font changes the size hint and every measured width.
        updateGeometry();
        ScrollToCursor();
    }
    QWidget::changeEvent(event);
}

}  // namespace vcl::detail

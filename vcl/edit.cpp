/*
 * A single-line text box in two layers. ToSingleLineAnsiText is the rule for what the box may
 * hold, and it is handed to the model control_ when the box is built. LineEdit is the QWidget that
 * draws, scrolls and edits what control_ holds. It measures only the text near its view (first_
 * and offset_) and keeps the visible part laid out in shown_ until shownTo_ is reset to -1. It
 * converts between model positions and display positions, which count an input method's
 * composition as inserted at the caret. The model reports back through the observer methods
 * (TextChanged, CursorPositionChanged and the others), which rescroll, repaint and inform the
 * input method and assistive technology. TEdit puts a LineEdit in its widget and converts between
 * AnsiString and QString.
 */
#include "vcl/edit.h"

#include <QAccessible>
#include <QApplication>
#include <QContextMenuEvent>
#include <QFocusEvent>
#include <QInputMethod>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QStyle>
#include <QStyleHints>
#include <QStyleOptionFrame>
#include <QTextLine>
#include <QTimer>
#include <algorithm>
#include <limits>

#include "vcl/edit_accessible.h"
#include "vcl/edit_widget.h"
#include "vcl/qt_bridge.h"

namespace vcl {

namespace detail {

// --- the box's rule for what it holds --------------------------------------------------------

QString ToSingleLineAnsiText(QString text) {
    // One pass finds which of the three rewrites below are needed, so plain ASCII text with no
    // breaks or control characters comes back with no further work.
    bool lineBreaks = false, controls = false, beyondAscii = false;
    for (const QChar c : text) {
        // A tab is a control character too, so it is counted with CR and LF. That way it becomes a
        // space below instead of being dropped with the other control characters.
        const bool lineBreak = c == u'\r' || c == u'\n' || c == u'\t';
        lineBreaks |= lineBreak;
        controls |= !lineBreak && c.category() == QChar::Other_Control;
        beyondAscii |= c.unicode() >= 0x80;
    }
    if (lineBreaks) {
        // CR LF is replaced first so that a Windows line break gives one space and not two:
        // "a\r\nb" becomes "a b". Any lone CR, LF or tab left after that becomes a space as well.
        text.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
        for (QChar& c : text)
            if (c == u'\r' || c == u'\n' || c == u'\t') c = u' ';
    }
    // A control character has nothing to show: it is left out, so that no byte is computed that
    // the user cannot see.
    if (controls) text.removeIf([](QChar c) { return c.category() == QChar::Other_Control; });
    // What the code page holds survives the trip there and back; the rest comes back as '?'.
    if (beyondAscii) text = ToQString(FromQString(text));
    return text;
}

namespace {

// QLineEdit's margins between its contents rectangle and the line of text.
constexpr int kHorizontalMargin = 2;
// Used in the size hints: one pixel above and below the line of text.
constexpr int kVerticalMargin = 1;
// Text is measured in pieces of this many characters and more, as far as a question needs.
constexpr int kFirstMeasure = 128;
// How far from the caret an input method sees the text (a box may hold millions of characters,
// which an input method would be sent at every caret move).
constexpr int kSurroundingContext = 1024;
// How often the view scrolls while a selection is dragged past an edge.
constexpr int kAutoScrollInterval = 50;
// A character further than this from the view has no place on the screen for assistive
// technology (it would take as long to measure as the text is long).
constexpr int kMeasureAtMost = 4096;

// Whether the platform's keys are those of Windows, where Left and Right in a selection move from
// the caret rather than to the selection's edge.
bool WindowsKeyboardScheme() {
    // Computed once, on the first call. The platform's key bindings are taken to hold for the
    // whole run.
    static const bool windows =
        QKeySequence::keyBindings(QKeySequence::Undo).contains(QKeySequence(Qt::ALT | Qt::Key_Backspace));
    return windows;
}

// Which typed keys are text: what QLineEdit takes as input.
bool IsAcceptableInput(const QKeyEvent* event) {
    const QString text = event->text();
    if (text.isEmpty()) return false;
    const QChar c = text.at(0);
    // A format character, such as a zero-width joiner, is text whatever modifiers are held.
    if (c.category() == QChar::Other_Format) return true;
    // With exactly Ctrl or Ctrl+Shift the key is a shortcut and not text. Other combinations, for
    // example Ctrl+Alt, go on to the tests below.
    if (event->modifiers() == Qt::ControlModifier || event->modifiers() == (Qt::ShiftModifier | Qt::ControlModifier))
        return false;
    if (c.isPrint() || c.category() == QChar::Other_PrivateUse) return true;
    // A character outside the Basic Multilingual Plane arrives as a surrogate pair. It is taken
    // only when both halves are present.
    return c.isHighSurrogate() && text.size() > 1 && text.at(1).isLowSurrogate();
}

// Takes an rvalue so that callers can pass a temporary event; updateAccessibility needs the
// event's address.
void Notify(QAccessibleEvent&& event) { QAccessible::updateAccessibility(&event); }

}  // namespace

// --- the view ------------------------------------------------------------------------------------

LineEdit::LineEdit(QWidget* parent) : QWidget(parent), control_(ToSingleLineAnsiText) {
    InstallLineEditAccessibility();
    // The box observes its own model. The destructor clears this again before the model member is
    // destroyed.
    control_.setObserver(this);
    setCursor(Qt::IBeamCursor);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_InputMethodEnabled);
    // Grows in width but keeps a fixed height. The LineEdit control type lets the style pick
    // spacing suited to a line edit.
    setSizePolicy(QSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed, QSizePolicy::LineEdit));
    setBackgroundRole(QPalette::Base);
    // With key compression, several queued typed keys can arrive as one event with a longer
    // text(). keyPressEvent inserts that text whole.
    setAttribute(Qt::WA_KeyCompression);
    setMouseTracking(true);
    setAcceptDrops(true);
    // Keeps the shaped glyphs of the visible slice between paints; the slice is laid out again
    // only when Shown() finds shownTo_ reset.
    shown_.setCacheEnabled(true);
}

LineEdit::~LineEdit() { control_.setObserver(nullptr); }

void LineEdit::setText(const QString& text) {
    // The new text is compared after the rule has been applied. A box holding "a b" that is given
    // "a\tb" therefore counts as unchanged.
    if (ToSingleLineAnsiText(text) == control_.text()) return;  // caret, selection and history stay
    control_.setText(text);
}

// The same frame option serves painting, the contents rectangle, the size hints and the caret
// width, so all of them agree on the frame.
void LineEdit::initStyleOption(QStyleOptionFrame* option) const {
    option->initFrom(this);
    option->rect = contentsRect();
    option->lineWidth = style()->pixelMetric(QStyle::PM_DefaultFrameWidth, option, this);
    option->midLineWidth = 0;
    option->state |= QStyle::State_Sunken;
    option->features = QStyleOptionFrame::None;
}

QRect LineEdit::ContentsRect() const {
    QStyleOptionFrame option;
    initStyleOption(&option);
    return style()->subElementRect(QStyle::SE_LineEditContents, &option, this);
}

// Centers one font-height line in the contents rectangle and rounds the half pixel down. Example:
// contents height 21 and font height 16 put the line (21 - 16 + 1) / 2 = 3 pixels below the top.
QRect LineEdit::LineRect() const {
    const QRect r = ContentsRect();
    const QFontMetrics metrics(font());
    return QRect(r.x() + kHorizontalMargin, r.y() + (r.height() - metrics.height() + 1) / 2,
                 r.width() - 2 * kHorizontalMargin, metrics.height());
}

// --- what is shown: the text with the composition at the caret --------------------------------

int LineEdit::DisplayLength() const { return control_.end() + static_cast<int>(control_.preeditText().size()); }

// Model positions at or before the caret keep their number; later ones move right by the
// composition's length. Example: caret 5 with a 3-character composition maps model 5 to 5 and
// model 6 to 9.
int LineEdit::ToDisplay(int position) const {
    return position <= control_.cursor() ? position : position + static_cast<int>(control_.preeditText().size());
}

// The inverse of ToDisplay; a point inside the composition maps to the caret. Example: caret 5
// with a 3-character composition maps display 6, 7 and 8 to 5, and display 9 to 6.
int LineEdit::FromDisplay(int position) const {
    const int cursor = control_.cursor();
    const int composed = static_cast<int>(control_.preeditText().size());
    if (position <= cursor) return position;
    if (position < cursor + composed) return cursor;
    return position - composed;
}

// The composition's own caret is added only in compose mode. Otherwise the caret stands at the
// model cursor.
int LineEdit::CaretDisplayPosition() const { return control_.cursor() + control_.preeditCursor() * control_.composeMode(); }

// Joins up to three pieces: text before the caret, the composition, and text after it, read back
// by the composition's length. Example: text "abcdef", caret 2 and composition "XY" display as
// "abXYcdef". The slice 1..5 is "b" + "XY" + "c".
QString LineEdit::DisplaySlice(int from, int to) const {
    const QString& text = control_.text();
    const QString& composed = control_.preeditText();
    QString slice;
    if (composed.isEmpty()) {
        slice = text.mid(from, to - from);
    } else {
        const int cursor = control_.cursor();
        const int length = static_cast<int>(composed.size());
        if (from < cursor) slice += QStringView(text).mid(from, std::min(to, cursor) - from);
        const int composedFrom = std::max(from, cursor), composedTo = std::min(to, cursor + length);
        if (composedTo > composedFrom) slice += QStringView(composed).mid(composedFrom - cursor, composedTo - composedFrom);
        const int after = std::max(from, cursor + length);
        if (to > after) slice += QStringView(text).mid(after - length, to - after);
    }
    // The text holds no control character or line separator, but a composition may: it would be
    // drawn as a box, and shows as a space until it is committed (and tidied).
    for (QChar& c : slice)
        if ((c.unicode() < 0x20 && c != u'\t') || c == QChar::LineSeparator || c == QChar::ParagraphSeparator) c = u' ';
    return slice;
}

// Lays out one slice as a single line. Trailing spaces count toward its width, so a slice ending
// in spaces measures as wide as it is drawn.
void LineEdit::LayOut(QTextLayout& layout, int from, int to) const {
    layout.setText(DisplaySlice(from, to));
    layout.setFont(font());
    QTextOption option = layout.textOption();
    // Fixed so that the base direction does not change with whatever characters a slice happens to
    // begin with.
    option.setTextDirection(Qt::LeftToRight);
    option.setFlags(QTextOption::IncludeTrailingSpaces);
    layout.setTextOption(option);
    QList<QTextLayout::FormatRange> formats;
    // Composition formats count from the composition's start, which is the caret. They are moved
    // into slice coordinates and can start before 0 when the slice begins inside the composition.
    if (control_.composeMode()) {
        for (QTextLayout::FormatRange range : control_.preeditFormats()) {
            range.start += control_.cursor() - from;
            formats.append(range);
        }
    }
    layout.setFormats(formats);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
}

// Doubles the piece until it is wider than width or reaches to, and returns the piece's end.
// Example: for about 300 characters of width it lays out 128, then 256, then 512 characters. The
// layout is left holding the last piece, which may be wider than asked.
int LineEdit::LayOutForwards(QTextLayout& layout, int from, int to, qreal width) const {
    for (int count = kFirstMeasure;; count *= 2) {
        const int stop = std::min(to, from + count);
        LayOut(layout, from, stop);
        if (layout.lineAt(0).naturalTextWidth() > width || stop == to) return stop;
    }
}

// The mirror of LayOutForwards: the piece grows leftward from to, in steps of 128, 256 and so on,
// until it is wide enough or reaches the start.
int LineEdit::LayOutBackwards(QTextLayout& layout, int to, qreal width) const {
    for (int count = kFirstMeasure;; count *= 2) {
        const int from = std::max(0, to - count);
        LayOut(layout, from, to);
        if (layout.lineAt(0).naturalTextWidth() > width || from == 0) return from;
    }
}

// Exact while the width stays below limit. Past limit it returns some width greater than limit, so
// callers only compare the result with limit.
qreal LineEdit::WidthUpTo(int from, int to, qreal limit) const {
    QTextLayout layout;
    LayOutForwards(layout, from, to, limit);
    return layout.lineAt(0).naturalTextWidth();
}

// Finds the first character in view, and how many of its pixels are hidden, so that to stands
// distance pixels from the left edge. The character's position is returned and the pixel count
// goes to *offset.
int LineEdit::LeftEdgeBefore(int to, qreal distance, int* offset) const {
    QTextLayout layout;
    const int from = LayOutBackwards(layout, to, distance);
    const QTextLine line = layout.lineAt(0);
    // Where the edge falls, counted from `from`; the character it falls in is partly shown.
    const qreal edge = std::max<qreal>(0, line.naturalTextWidth() - distance);
    // xToCursor may pick the nearer boundary. The two loops settle on the last boundary at or left
    // of the edge.
    int i = line.xToCursor(edge, QTextLine::CursorBetweenCharacters);
    while (i > 0 && line.cursorToX(i) > edge) i = layout.previousCursorPosition(i);
    while (i < to - from) {
        const int next = layout.nextCursorPosition(i);
        if (line.cursorToX(next) > edge) break;
        i = next;
    }
    *offset = qRound(edge - line.cursorToX(i));
    return from + i;
}

// x counts from the line's left edge. Adding offset_ makes it count from the start of first_.
// Points right of that are measured forward, and points left of it (during a drag past the edge)
// are measured backward.
int LineEdit::DisplayPositionAt(qreal x) const {
    QTextLayout layout;
    x += offset_;
    if (x >= 0) {
        LayOutForwards(layout, first_, DisplayLength(), x);
        return first_ + layout.lineAt(0).xToCursor(x, QTextLine::CursorBetweenCharacters);
    }
    const int from = LayOutBackwards(layout, first_, -x);
    const qreal total = layout.lineAt(0).naturalTextWidth();
    // total + x is the point's distance from the start of the backward slice.
    return from + layout.lineAt(0).xToCursor(std::max<qreal>(0, total + x), QTextLine::CursorBetweenCharacters);
}

// Takes a widget x and returns a model position; a point inside the composition gives the caret.
int LineEdit::PositionAt(int x) const { return FromDisplay(DisplayPositionAt(x - LineRect().x())); }

// Widget coordinates; offsetAt below takes global ones.
int LineEdit::cursorPositionAt(const QPoint& position) const { return PositionAt(position.x()); }

// Laid out lazily and kept until shownTo_ is set to -1. The slice reaches width + offset_ because
// offset_ pixels of the first character lie left of the edge.
const QTextLayout& LineEdit::Shown() const {
    if (shownTo_ < 0) {
        // From the first position in view, as much as fills the line.
        shownFrom_ = first_;
        shownTo_ = LayOutForwards(shown_, first_, DisplayLength(), LineRect().width() + offset_);
    }
    return shown_;
}

// Positions outside the shown slice are clamped to its ends. The result counts from the line's
// left edge and is negative for the hidden part of the first character.
qreal LineEdit::XOfDisplay(int position) const {
    const QTextLayout& layout = Shown();
    return layout.lineAt(0).cursorToX(std::clamp(position, shownFrom_, shownTo_) - shownFrom_) - offset_;
}

// Scrolls as QLineEdit does, by pixels: a text that fits is shown from its start; otherwise the
// caret is kept in view, standing in the last column when it went past the right edge and in the
// first when it went past the left; and when the end of the text has come left of the right
// edge, the view goes back so that the text fills it. QLineEdit measures its whole text to do
// this; the box measures only from the view to the caret or the end, as far as the box is wide.
void LineEdit::ScrollIntoView() {
    const int length = DisplayLength();
    const int width = LineRect().width();
    const int before = first_, offsetBefore = offset_;
    // The text may have shrunk below first_. A clamped first_ drops offset_, which belonged to
    // another character.
    int first = std::clamp(first_, 0, length), offset = first == first_ ? offset_ : 0;
    // The limit of width + offset + 1 is just enough to tell whether a position reaches the right
    // edge.
    const auto from = [&](int position) {  // the distance from the view's left edge
        return qRound(WidthUpTo(first, position, width + offset + 1)) - offset;
    };
    // A box with no width keeps its view as it is.
    if (width > 0) {
        const int caret = CaretDisplayPosition();
        // The + 1 leaves a column for the caret after the text. Example: in a 100-pixel line a
        // 99-pixel text fits and is shown from its start, but a 100-pixel text does not.
        if (qRound(WidthUpTo(0, length, width)) + 1 <= width) {
            first = 0;
            offset = 0;
        } else if (caret >= first && from(caret) >= width) {
            first = LeftEdgeBefore(caret, width - 1, &offset);
        } else if (caret < first || (caret == first && offset > 0)) {
            first = caret;
            offset = 0;
        } else if (from(length) + 1 < width) {
            first = LeftEdgeBefore(length, width - 2, &offset);
        }
    }
    first_ = first;
    offset_ = std::max(0, offset);
    // Any change of view invalidates the shown layout.
    shownTo_ = -1;
    // The input method is told only when the view moved, because only then can the caret's
    // rectangle have changed without a caret move.
    if (first_ != before || offset_ != offsetBefore) updateMicroFocus();
}

// Reaches 5 pixels left of the caret and 4 past its width. Example: line x 3, caret at x 40 and
// cursor width 1 give a rectangle at x 38 that is 10 pixels wide.
QRect LineEdit::cursorRect() const {
    const QRect line = LineRect();
    const int x = qRound(XOfDisplay(CaretDisplayPosition()));
    QStyleOptionFrame option;
    initStyleOption(&option);
    const int cursorWidth = style()->pixelMetric(QStyle::PM_TextCursorWidth, &option, this);
    return QRect(line.x() + x - 5, line.y(), cursorWidth + 9, qRound(Shown().lineAt(0).height()) + 1);
}

// Gives the global rectangle of one model character. It is measured from first_ in either
// direction, and an empty rectangle is returned when more than kMeasureAtMost characters lie
// between.
QRect LineEdit::characterRect(int offset) const {
    if (offset < 0 || offset >= control_.end()) return QRect();
    const int position = ToDisplay(offset);
    const int from = std::min(position, first_), to = std::max(position, first_);
    if (to - from > kMeasureAtMost) return QRect();
    // An unbounded limit makes the measurement exact. A character left of first_ gets a negative
    // distance.
    const qreal distance = from == to ? 0 : WidthUpTo(from, to, std::numeric_limits<qreal>::max());
    const int x = LineRect().x() + qRound(position >= first_ ? distance : -distance) - offset_;
    const QFontMetrics metrics(font());
    // Only the character's own advance is used, without the shaping it has among its neighbours.
    QRect r(x, LineRect().y(), metrics.horizontalAdvance(control_.text().at(offset)), metrics.height());
    r.moveTo(mapToGlobal(r.topLeft()));
    return r;
}

int LineEdit::offsetAt(const QPoint& globalPosition) const { return PositionAt(mapFromGlobal(globalPosition).x()); }

// --- what the model reports ------------------------------------------------------------------

void LineEdit::TextInserted(int position, const QString& text) { Notify(QAccessibleTextInsertEvent(this, position, text)); }

// Insertions and removals go to assistive technology with the model's positions.
void LineEdit::TextRemoved(int position, const QString& text) { Notify(QAccessibleTextRemoveEvent(this, position, text)); }

// Whole-text replacements are reported at position 0: as an insertion when the box was empty, as a
// removal when it becomes empty, and as an update otherwise. The caret is put at the end.
void LineEdit::TextReplaced(const QString& before, const QString& after) {
    if (before.isEmpty()) {
        QAccessibleTextInsertEvent event(this, 0, after);
        event.setCursorPosition(control_.end());
        Notify(std::move(event));
    } else if (after.isEmpty()) {
        QAccessibleTextRemoveEvent event(this, 0, before);
        event.setCursorPosition(0);
        Notify(std::move(event));
    } else {
        QAccessibleTextUpdateEvent event(this, 0, before, after);
        event.setCursorPosition(control_.end());
        Notify(std::move(event));
    }
}

// Scrolls before repainting so that the paint uses the new view.
void LineEdit::TextChanged() {
    ScrollIntoView();
    update();
    updateMicroFocus();
}

// The first argument, where the caret came from, is not needed.
void LineEdit::CursorPositionChanged(int, int to) {
    ScrollIntoView();
    update();
    updateMicroFocus();
    // With a selection, the selection's event says where the caret is.
    if (!control_.hasSelectedText()) Notify(QAccessibleTextCursorEvent(this, to));
}

void LineEdit::SelectionChanged() {
    // Outside a composition, the caret shows during a selection only if the style blinks it there.
    // Without a selection it shows while the box has focus.
    if (!control_.composeMode()) SetCursorVisible(control_.hasSelectedText() ? CaretInSelections() : hasFocus());
    update();
    updateMicroFocus();
    QAccessibleTextSelectionEvent event(this, control_.selectionStart(), control_.selectionEnd());
    event.setCursorPosition(control_.cursor());
    Notify(std::move(event));
}

// Rescrolls and repaints, but tells neither the input method nor assistive technology.
void LineEdit::DisplayChanged() {
    ScrollIntoView();
    update();
}

void LineEdit::UpdateMicroFocus() { updateMicroFocus(); }

// Only the focused box speaks to the input method, which serves the focus widget.
void LineEdit::CommitComposition() {
    if (hasFocus()) QGuiApplication::inputMethod()->commit();
}

void LineEdit::ResetInputMethod() {
    if (hasFocus()) QGuiApplication::inputMethod()->reset();
}

// --- commands ----------------------------------------------------------------------------------

void LineEdit::copy(QClipboard::Mode mode) const {
    // An empty selection leaves the clipboard as it was.
    const QString selected = control_.selectedText();
    if (!selected.isEmpty()) QGuiApplication::clipboard()->setText(selected, mode);
}

void LineEdit::cut() {
    if (!control_.hasSelectedText()) return;
    copy();
    control_.del();
}

// The clipboard text goes to the model as it is.
void LineEdit::paste(QClipboard::Mode mode) { control_.paste(QGuiApplication::clipboard()->text(mode)); }

// Labels are translated in QLineEdit's context so that Qt's own translations apply. A shortcut
// follows a tab, which puts it in the menu's right column.
QMenu* LineEdit::createStandardContextMenu() {
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("qt_edit_menu"));
    const auto add = [&](const char* text, QKeySequence::StandardKey key, bool enabled, auto slot) {
        QString label = QCoreApplication::translate("QLineEdit", text);
        const QString shortcut = QKeySequence(key).toString(QKeySequence::NativeText);
        if (!shortcut.isEmpty()) label += u'\t' + shortcut;
        QAction* action = menu->addAction(label, this, slot);
        action->setEnabled(enabled);
    };
    add("&Undo", QKeySequence::Undo, isUndoAvailable(), [this] { undo(); });
    add("&Redo", QKeySequence::Redo, isRedoAvailable(), [this] { redo(); });
    menu->addSeparator();
    add("Cu&t", QKeySequence::Cut, hasSelectedText(), [this] { cut(); });
    add("&Copy", QKeySequence::Copy, hasSelectedText(), [this] { copy(); });
    add("&Paste", QKeySequence::Paste, !QGuiApplication::clipboard()->text().isEmpty(), [this] { paste(); });
    // Delete has no standard key, so its label shows no shortcut.
    add("Delete", QKeySequence::UnknownKey, hasSelectedText(), [this] {
        control_.del();
        control_.separate();
    });
    menu->addSeparator();
    // Disabled when there is nothing to select or all is already selected.
    add("Select All", QKeySequence::SelectAll, !control_.text().isEmpty() && !control_.allSelected(),
        [this] { selectAll(); });
    return menu;
}

// --- drawing ---------------------------------------------------------------------------------

QSize LineEdit::sizeHint() const {
    // About 17 'x' widths wide, with a line at least 14 pixels high plus the margins; the style
    // adds the frame. Example: a 13-pixel font gives a height of 14 + 2 = 16 before the frame.
    ensurePolished();
    const QFontMetrics metrics(font());
    const int h = std::max(metrics.height(), 14) + 2 * kVerticalMargin;
    const int w = metrics.horizontalAdvance(u'x') * 17 + 2 * kHorizontalMargin;
    QStyleOptionFrame option;
    initStyleOption(&option);
    return style()->sizeFromContents(QStyle::CT_LineEdit, &option, QSize(w, h), this);
}

QSize LineEdit::minimumSizeHint() const {
    ensurePolished();
    const QFontMetrics metrics(font());
    // One widest character wide, and one font line high plus the larger of the margins and the
    // font's leading.
    const int h = metrics.height() + std::max(2 * kVerticalMargin, metrics.leading());
    const int w = metrics.maxWidth();
    QStyleOptionFrame option;
    initStyleOption(&option);
    return style()->sizeFromContents(QStyle::CT_LineEdit, &option, QSize(w, h), this);
}

// Clipping to the contents rectangle cuts off the hidden part of the first character and any text
// past the right edge.
void LineEdit::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    QStyleOptionFrame option;
    initStyleOption(&option);
    style()->drawPrimitive(QStyle::PE_PanelLineEdit, &option, &painter, this);
    const QRect contents = style()->subElementRect(QStyle::SE_LineEditContents, &option, this);
    painter.setClipRect(contents);

    const QTextLayout& layout = Shown();
    const QTextLine line = layout.lineAt(0);
    const QFontMetrics metrics(font());
    // The baseline stays where the box's own font puts it, whatever fonts the text falls back to.
    const QPoint topLeft = LineRect().topLeft() - QPoint(offset_, qRound(line.ascent()) - metrics.ascent());

    QList<QTextLayout::FormatRange> selections;
    if (control_.hasSelectedText()) {
        // The selection is cut to the shown slice and counted from the slice's start.
        const int from = std::max(ToDisplay(control_.selectionStart()), shownFrom_);
        const int to = std::min(ToDisplay(control_.selectionEnd()), shownTo_);
        if (to > from) {
            QTextLayout::FormatRange selection;
            selection.start = from - shownFrom_;
            selection.length = to - from;
            selection.format.setBackground(palette().brush(QPalette::Highlight));
            selection.format.setForeground(palette().brush(QPalette::HighlightedText));
            selections.append(selection);
        }
    }
    painter.setPen(palette().color(QPalette::Text));
    layout.draw(&painter, topLeft, selections, contents);

    const int cursorWidth = style()->pixelMetric(QStyle::PM_TextCursorWidth, &option, this);
    // The caret is drawn only while visible, in the on phase of its blink, and not hidden by the
    // input method.
    if (cursorVisible_ && blinkOn_ && !control_.preeditCursorHidden()) {
        const int caret = CaretDisplayPosition();
        if (caret >= shownFrom_ && caret <= shownTo_) layout.drawCursor(&painter, topLeft, caret - shownFrom_, cursorWidth);
    }
    // A drop in progress shows a second caret where the text would go.
    if (dropPosition_ >= 0) {
        const int position = ToDisplay(dropPosition_);
        if (position >= shownFrom_ && position <= shownTo_)
            layout.drawCursor(&painter, topLeft, position - shownFrom_, cursorWidth);
    }
}

// --- the caret -------------------------------------------------------------------------------

bool LineEdit::CaretInSelections() const {
    QStyleOptionFrame option;
    initStyleOption(&option);
    return style()->styleHint(QStyle::SH_BlinkCursorWhenTextSelected, &option, this);
}

// The caret stays hidden during a selection or composition unless the style shows it within
// selections.
void LineEdit::StartCaret() {
    SetBlinkingCursorEnabled(true);
    if ((!control_.hasSelectedText() && !control_.composeMode()) || CaretInSelections()) SetCursorVisible(true);
}

// Repaints only when visibility actually changes.
void LineEdit::SetCursorVisible(bool visible) {
    if (cursorVisible_ == visible) return;
    cursorVisible_ = visible;
    update();
}

// The timer period is half the flash time, so the caret is on for one half and off for the other.
// Example: 1000 ms toggles every 500 ms. A flash time below 2 means no blinking, and the caret
// stays on. Restarting in the on phase keeps the caret visible right after each key.
void LineEdit::UpdateCursorBlinking() {
    blinkTimer_.stop();
    if (blinkEnabled_) {
        const int flashTime = QGuiApplication::styleHints()->cursorFlashTime();
        if (flashTime >= 2) blinkTimer_.start(flashTime / 2, this);
    }
    blinkOn_ = true;
    update();
}

// The early return keeps the flash-time signal from being connected twice. While blinking is
// enabled, a change of flash time restarts the timer.
void LineEdit::SetBlinkingCursorEnabled(bool enabled) {
    if (blinkEnabled_ == enabled) return;
    blinkEnabled_ = enabled;
    if (enabled)
        connect(QGuiApplication::styleHints(), &QStyleHints::cursorFlashTimeChanged, this, &LineEdit::UpdateCursorBlinking);
    else
        disconnect(QGuiApplication::styleHints(), &QStyleHints::cursorFlashTimeChanged, this, &LineEdit::UpdateCursorBlinking);
    UpdateCursorBlinking();
}

void LineEdit::timerEvent(QTimerEvent* event) {
    // Three timers share this event. The triple-click timer only has to expire, which closes the
    // window for a triple click.
    if (event->timerId() == blinkTimer_.timerId()) {
        blinkOn_ = !blinkOn_;
        update();
    } else if (event->timerId() == tripleClickTimer_.timerId()) {
        tripleClickTimer_.stop();
    } else if (event->timerId() == autoScrollTimer_.timerId()) {
        AutoScroll();
    } else {
        QWidget::timerEvent(event);
    }
}

// --- events --------------------------------------------------------------------------------

bool LineEdit::event(QEvent* event) {
    // Accepting a ShortcutOverride makes the key arrive as a key press instead of firing a window
    // shortcut.
    switch (event->type()) {
        case QEvent::ShortcutOverride: {
            // The box's editing keys are its own, whatever shortcuts the window has.
            auto* key = static_cast<QKeyEvent*>(event);
            if (key->matches(QKeySequence::Copy) || key->matches(QKeySequence::MoveToNextWord) ||
                key->matches(QKeySequence::MoveToPreviousWord) || key->matches(QKeySequence::MoveToStartOfLine) ||
                key->matches(QKeySequence::MoveToEndOfLine) || key->matches(QKeySequence::MoveToStartOfDocument) ||
                key->matches(QKeySequence::MoveToEndOfDocument) || key->matches(QKeySequence::SelectNextWord) ||
                key->matches(QKeySequence::SelectPreviousWord) || key->matches(QKeySequence::SelectStartOfLine) ||
                key->matches(QKeySequence::SelectEndOfLine) || key->matches(QKeySequence::SelectStartOfBlock) ||
                key->matches(QKeySequence::SelectEndOfBlock) || key->matches(QKeySequence::SelectStartOfDocument) ||
                key->matches(QKeySequence::SelectAll) || key->matches(QKeySequence::SelectEndOfDocument) ||
                key->matches(QKeySequence::Paste) || key->matches(QKeySequence::Cut) ||
                key->matches(QKeySequence::Redo) || key->matches(QKeySequence::Undo) ||
                key->matches(QKeySequence::DeleteCompleteLine)) {
                key->accept();
            } else if (key->modifiers() == Qt::NoModifier || key->modifiers() == Qt::ShiftModifier ||
                       key->modifiers() == Qt::KeypadModifier) {
                switch (key->key()) {
                    case Qt::Key_Delete: case Qt::Key_Backspace: case Qt::Key_Home: case Qt::Key_End:
                    case Qt::Key_Left: case Qt::Key_Right:
                        key->accept();
                        break;
                    default:
                        // Qt gives text keys codes below Key_Escape, so plain typing wins over
                        // one-letter shortcuts.
                        if (key->key() < Qt::Key_Escape) key->accept();
                        break;
                }
            }
            break;
        }
        case QEvent::KeyRelease:
            // The blink restarts after each key release.
            UpdateCursorBlinking();
            break;
        case QEvent::WindowActivate:
            // Once the focus has settled: a box that did not get it shows no selection.
            QTimer::singleShot(0, this, [this] {
                if (!hasFocus() && control_.hasSelectedText()) control_.deselect();
            });
            break;
        case QEvent::Show:
            // A box that is shown while it has focus starts its caret.
            if (hasFocus()) StartCaret();
            break;
        case QEvent::ContextMenu:
            // No context menu opens during a composition.
            if (control_.composeMode()) return true;
            break;
        default:
            break;
    }
    return QWidget::event(event);
}

// Standard key sequences are tried first. Any key that none of them matches is inserted as text if
// it is acceptable input, and left to the window otherwise.
void LineEdit::keyPressEvent(QKeyEvent* event) {
    LineControl& c = control_;
    const auto is = [event](QKeySequence::StandardKey key) { return event->matches(key); };
    if (event->key() == Qt::Key_Enter || event->key() == Qt::Key_Return) {
        // Enter belongs to the window; an input method's composition is committed first.
        QGuiApplication::inputMethod()->commit();
        event->ignore();
        return;
    }
    bool unknown = false;
    if (is(QKeySequence::Undo)) c.undo();
    else if (is(QKeySequence::Redo)) c.redo();
    else if (is(QKeySequence::SelectAll)) c.selectAll();
    else if (is(QKeySequence::Copy)) copy();
    else if (is(QKeySequence::Paste)) {
        // When Paste matched Ctrl+Shift+Insert on a platform with a selection clipboard, the paste
        // comes from that selection.
        const bool x11Selection = event->modifiers() == (Qt::CTRL | Qt::SHIFT) && event->key() == Qt::Key_Insert &&
                                  QGuiApplication::clipboard()->supportsSelection();
        paste(x11Selection ? QClipboard::Selection : QClipboard::Clipboard);
    } else if (is(QKeySequence::Cut)) {
        if (c.hasSelectedText()) {
            copy();
            c.del();
        }
    } else if (is(QKeySequence::DeleteEndOfLine)) {
        // Cuts from the caret to the end: the part is copied, then deleted.
        c.setSelection(c.cursor(), c.end());
        copy();
        c.del();
    } else if (is(QKeySequence::MoveToStartOfLine) || is(QKeySequence::MoveToStartOfBlock)) c.home(false);
    else if (is(QKeySequence::MoveToEndOfLine) || is(QKeySequence::MoveToEndOfBlock)) c.endOfLine(false);
    else if (is(QKeySequence::SelectStartOfLine) || is(QKeySequence::SelectStartOfBlock)) c.home(true);
    else if (is(QKeySequence::SelectEndOfLine) || is(QKeySequence::SelectEndOfBlock)) c.endOfLine(true);
    else if (is(QKeySequence::MoveToNextChar)) {
        // On schemes other than Windows, Right with a selection collapses it to its end. On
        // Windows it moves one character from the caret.
        if (c.hasSelectedText() && !WindowsKeyboardScheme()) c.moveCursor(c.selectionEnd(), false);
        else c.cursorForward(false, 1);
    } else if (is(QKeySequence::SelectNextChar)) c.cursorForward(true, 1);
    else if (is(QKeySequence::MoveToPreviousChar)) {
        if (c.hasSelectedText() && !WindowsKeyboardScheme()) c.moveCursor(c.selectionStart(), false);
        else c.cursorForward(false, -1);
    } else if (is(QKeySequence::SelectPreviousChar)) c.cursorForward(true, -1);
    else if (is(QKeySequence::MoveToNextWord)) c.cursorWordForward(false);
    else if (is(QKeySequence::MoveToPreviousWord)) c.cursorWordBackward(false);
    else if (is(QKeySequence::SelectNextWord)) c.cursorWordForward(true);
    else if (is(QKeySequence::SelectPreviousWord)) c.cursorWordBackward(true);
    else if (is(QKeySequence::Delete)) c.del();
    else if (is(QKeySequence::DeleteEndOfWord)) {
        // Without a selection, the text up to the next word boundary is selected first; whatever
        // is then selected is deleted.
        if (!c.hasSelectedText()) c.cursorWordForward(true);
        if (c.hasSelectedText()) c.del();
    } else if (is(QKeySequence::DeleteStartOfWord)) {
        if (!c.hasSelectedText()) c.cursorWordBackward(true);
        if (c.hasSelectedText()) c.del();
    } else if (is(QKeySequence::DeleteCompleteLine)) {
        // Cuts the whole text.
        c.setSelection(0, c.end());
        copy();
        c.del();
    } else if (event->modifiers() & Qt::ControlModifier) {
        // Ctrl+Backspace deletes back to the previous word boundary.
        if (event->key() == Qt::Key_Backspace) {
            c.cursorWordBackward(true);
            c.del();
        } else {
            unknown = true;
        }
    } else if (event->key() == Qt::Key_Backspace) {
        c.backspace();
    } else {
        unknown = true;
    }

    // Because of key compression, event->text() may hold several characters; all of them are
    // inserted.
    if (unknown && IsAcceptableInput(event)) {
        c.insert(event->text());
        UpdateCursorBlinking();
        event->accept();
        return;
    }
    if (unknown) {
        // Escape, Tab and the rest belong to the window.
        event->ignore();
        return;
    }
    // After a handled command, the selection is also offered as the X11 primary selection for a
    // middle-click paste.
    if (QGuiApplication::clipboard()->supportsSelection()) copy(QClipboard::Selection);
    UpdateCursorBlinking();
    event->accept();
}

// During a composition, a mouse event over the composition or at its end goes to the input method
// and is consumed. A click is passed on at release, with the pointer's offset into the
// composition.
bool LineEdit::SendMouseEventToInputContext(QMouseEvent* event) {
    if (!control_.composeMode()) return false;
    const int position = DisplayPositionAt(event->position().x() - LineRect().x());
    const int inComposition = position - control_.cursor();
    if (inComposition < 0 || inComposition > control_.preeditText().size()) return false;
    if (event->type() == QEvent::MouseButtonRelease)
        QGuiApplication::inputMethod()->invokeAction(QInputMethod::Click, inComposition);
    return true;
}

void LineEdit::mousePressEvent(QMouseEvent* event) {
    mousePressPos_ = event->position().toPoint();
    // Only a left press starts a selection that AutoScroll may extend.
    selecting_ = event->button() == Qt::LeftButton;
    if (SendMouseEventToInputContext(event)) return;
    if (event->button() == Qt::RightButton) return;
    // A press soon after a double click, and near the same point, selects all.
    if (tripleClickTimer_.isActive() &&
        (mousePressPos_ - tripleClick_).manhattanLength() < QApplication::startDragDistance()) {
        control_.selectAll();
        return;
    }
    // Text is not dragged out of the box: a press on the selection places the caret, as
    // anywhere else, and a drag from there selects.
    control_.moveCursor(PositionAt(mousePressPos_.x()), event->modifiers() & Qt::ShiftModifier);
}

void LineEdit::mouseMoveEvent(QMouseEvent* event) {
    if (event->buttons() & Qt::LeftButton) {
        const QPoint at = event->position().toPoint();
        const int threshold = QGuiApplication::styleHints()->mouseQuickSelectionThreshold();
        // A drag further than the quick-selection threshold below the press selects to the end;
        // the same distance above it selects to the start.
        if (threshold > 0 && at.y() > mousePressPos_.y() + threshold) {
            control_.endOfLine(true);
        } else if (threshold > 0 && at.y() + threshold < mousePressPos_.y()) {
            control_.home(true);
        } else if (control_.composeMode()) {
            const int start = PositionAt(mousePressPos_.x());
            const int current = PositionAt(at.x());
            if (start != current) control_.setSelection(start, current - start);
        } else {
            control_.moveCursor(PositionAt(at.x()), true);
        }
        // Past either edge, the view goes on scrolling while the button is held.
        autoScrollX_ = at.x();
        const QRect line = LineRect();
        if (at.x() < line.left() || at.x() > line.right()) {
            if (!autoScrollTimer_.isActive()) autoScrollTimer_.start(kAutoScrollInterval, this);
        } else {
            autoScrollTimer_.stop();
        }
    }
    SendMouseEventToInputContext(event);
}

// Each tick moves the caret to the point under the kept x. Past an edge that point lies outside
// the view, so the move makes ScrollIntoView scroll. At 50 ms this happens 20 times a second.
void LineEdit::AutoScroll() {
    if (!selecting_ || control_.composeMode()) {
        autoScrollTimer_.stop();
        return;
    }
    control_.moveCursor(PositionAt(autoScrollX_), true);
}

void LineEdit::mouseReleaseEvent(QMouseEvent* event) {
    // Releasing any button stops the auto-scroll.
    if (event->button() == Qt::LeftButton) selecting_ = false;
    autoScrollTimer_.stop();
    if (SendMouseEventToInputContext(event)) return;
    if (QGuiApplication::clipboard()->supportsSelection()) {
        // A left release offers the selection as the X11 selection. A middle release clears the
        // selection first, so the pasted text is inserted at the caret and replaces nothing.
        if (event->button() == Qt::LeftButton) {
            copy(QClipboard::Selection);
        } else if (event->button() == Qt::MiddleButton) {
            control_.deselect();
            paste(QClipboard::Selection);
        }
    }
}

void LineEdit::mouseDoubleClickEvent(QMouseEvent* event) {
    // Double clicks with other buttons go only to the input method.
    if (event->button() != Qt::LeftButton) {
        SendMouseEventToInputContext(event);
        return;
    }
    int position = PositionAt(event->position().toPoint().x());
    if (control_.composeMode()) {
        // The composition is committed first; a position in it or after it moves with it.
        const int composeAt = control_.cursor();
        const int inComposition = position - composeAt;
        const int composedLength = static_cast<int>(control_.preeditText().size());
        const int lengthBefore = control_.end();
        control_.commitPreedit();
        const int grown = control_.end() - lengthBefore;
        if (inComposition >= 0 && inComposition <= composedLength)
            position = grown == 0 ? -1 : std::clamp(position, composeAt, composeAt + grown);
        else if (position > composeAt)
            position += grown - composedLength;
    }
    if (position >= 0) control_.selectWordAtPos(position);
    // Opens the triple-click window at the point of this click.
    tripleClickTimer_.start(QApplication::doubleClickInterval(), this);
    tripleClick_ = event->position().toPoint();
}

void LineEdit::dragEnterEvent(QDragEnterEvent* event) { dragMoveEvent(event); }

void LineEdit::dragMoveEvent(QDragMoveEvent* event) {
    // Only drags that carry text are accepted.
    if (!event->mimeData()->hasText()) return;
    event->acceptProposedAction();
    // The drop indicator follows the pointer in model positions.
    dropPosition_ = PositionAt(event->position().toPoint().x());
    update();
}

// Leaving removes the indicator.
void LineEdit::dragLeaveEvent(QDragLeaveEvent*) {
    dropPosition_ = -1;
    update();
}

void LineEdit::dropEvent(QDropEvent* event) {
    dropPosition_ = -1;
    const QString dropped = event->mimeData()->text();
    // Data without text is refused.
    if (dropped.isNull()) {
        event->ignore();
        update();
        return;
    }
    // Text dragged from elsewhere is put in where it is let go, as an undo step of its own; the
    // source decides whether it was copied or moved (nothing is dragged out of a box).
    event->acceptProposedAction();
    control_.moveCursor(PositionAt(event->position().toPoint().x()), false);
    control_.paste(dropped);
}

void LineEdit::focusInEvent(QFocusEvent* event) {
    // Entering by Tab, Backtab or a shortcut selects the whole text, unless a selection is already
    // there.
    if ((event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason ||
         event->reason() == Qt::ShortcutFocusReason) &&
        !control_.hasSelectedText())
        control_.selectAll();
    StartCaret();
    update();
}

void LineEdit::focusOutEvent(QFocusEvent* event) {
    // Focus lost to another window or to a popup, such as the context menu, keeps the selection.
    if (event->reason() != Qt::ActiveWindowFocusReason && event->reason() != Qt::PopupFocusReason) control_.deselect();
    SetCursorVisible(false);
    SetBlinkingCursorEnabled(false);
    update();
}

// Input method events go to the model, which reports back through the observer methods.
void LineEdit::inputMethodEvent(QInputMethodEvent* event) { control_.processInputMethodEvent(*event); }

// Example: with the caret at 5000 in a text of 10000 characters, the window runs from 3976 to
// 6024. The caret is reported as 1024, and an anchor at 100 as 0.
QVariant LineEdit::inputMethodQuery(Qt::InputMethodQuery query) const {
    // Positions count in a window of the text around the caret; the anchor is kept inside it.
    const int cursor = control_.cursor();
    const int windowStart = std::max(0, cursor - kSurroundingContext);
    const int windowEnd = std::min(control_.end(), cursor + kSurroundingContext);
    const auto inWindow = [&](int position) { return std::clamp(position, windowStart, windowEnd) - windowStart; };
    switch (query) {
        case Qt::ImEnabled: return isEnabled();
        case Qt::ImCursorRectangle: return cursorRect();
        case Qt::ImAnchorRectangle: {
            if (!control_.hasSelectedText()) return cursorRect();
            const int anchor = control_.anchor();
            const QRect caret = cursorRect();
            // The anchor's x comes from the shown slice, so an anchor out of view gets the x of
            // the slice's nearer end.
            const int x = qRound(XOfDisplay(ToDisplay(anchor))) + LineRect().x() - 5;
            return QRect(x, caret.y(), caret.width(), caret.height());
        }
        case Qt::ImFont: return font();
        // The only position given in whole-text terms.
        case Qt::ImAbsolutePosition: return cursor;
        case Qt::ImCursorPosition: return inWindow(cursor);
        case Qt::ImAnchorPosition: return inWindow(control_.anchor());
        case Qt::ImSurroundingText: return control_.text().mid(windowStart, windowEnd - windowStart);
        case Qt::ImCurrentSelection: return control_.selectedText();
        case Qt::ImTextBeforeCursor: return control_.text().mid(windowStart, cursor - windowStart);
        case Qt::ImTextAfterCursor: return control_.text().mid(cursor, windowEnd - cursor);
        case Qt::ImReadOnly: return false;
        default: return QWidget::inputMethodQuery(query);
    }
}

void LineEdit::contextMenuEvent(QContextMenuEvent* event) {
    QMenu* menu = createStandardContextMenu();
    // The menu deletes itself when it closes, and popup() returns without waiting.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

// A new width can change which part of the text fits.
void LineEdit::resizeEvent(QResizeEvent*) { ScrollIntoView(); }

void LineEdit::changeEvent(QEvent* event) {
    switch (event->type()) {
        case QEvent::FontChange:
            // A new font changes the size hints and the width of every character.
            updateGeometry();
            ScrollIntoView();
            break;
        case QEvent::ActivationChange:
        case QEvent::StyleChange:
        case QEvent::PaletteChange:
            ScrollIntoView();
            update();
            break;
        default:
            break;
    }
    QWidget::changeEvent(event);
}

}  // namespace detail

// --- TEdit --------------------------------------------------------------------------------

TEdit::TEdit(TComponent* AOwner) : TWinControl(AOwner, new detail::LineEdit, true) {}

// The widget is always the LineEdit made in the constructor.
AnsiString TEdit::Text() const { return detail::FromQString(static_cast<detail::LineEdit*>(widget_)->text()); }

void TEdit::SetText(const AnsiString& text) {
    // Goes through LineEdit::setText, so setting the text the box already holds leaves caret,
    // selection and history alone.
    static_cast<detail::LineEdit*>(widget_)->setText(detail::ToQString(text));
}

void TEdit::SetProperty(std::string_view name, std::string_view value) {
    // Only Text is handled here; other names go to TWinControl.
    if (name == "Text") SetText(Ansi(value));
    else TWinControl::SetProperty(name, value);
}

void TEdit::SetFocus() {
    auto* edit = static_cast<detail::LineEdit*>(widget_);
    edit->setFocus(Qt::OtherFocusReason);
    // The whole text is selected explicitly, because focusInEvent selects it only for Tab, Backtab
    // and shortcut focus, and not for OtherFocusReason.
    edit->selectAll();
}

}  // namespace vcl

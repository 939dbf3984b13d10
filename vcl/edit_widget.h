// The widget behind TEdit, for the layer and its tests: the view of a LineControl. It scrolls,
// measures and paints only the part of the text in view, so a box that holds a pasted dump of
// millions of characters answers each key at once (a QLineEdit lays its whole line out again on
// every change, and keeps no more than 32,767 characters). Otherwise it behaves as QLineEdit
// does: keys, mouse, the X11 primary selection, input methods and assistive technology. Like a
// QLineEdit it drags no text out (a press on the selection places the caret, a drag selects) and
// takes text dropped from elsewhere; beyond QLineEdit, selecting past an edge goes on scrolling
// while the pointer rests there. Its interface follows QLineEdit's names.
#pragma once

#include <QBasicTimer>
#include <QClipboard>
#include <QString>
#include <QTextLayout>
#include <QWidget>

#include "vcl/edit_model.h"

class QMenu;
class QStyleOptionFrame;

namespace vcl::detail {

// The text as a box of the program's 8-bit strings holds it: every line break (CR LF, CR or LF)
// and tab becomes one space, every other control character is left out, and every character
// that code page 950 cannot hold becomes '?'.
QString ToSingleLineAnsiText(QString text);

class LineEdit : public QWidget, private LineControlObserver {
    Q_OBJECT

public:
    explicit LineEdit(QWidget* parent = nullptr);
    ~LineEdit() override;

    QString text() const { return control_.text(); }
    // Replaces the text (tidied as all text that reaches the box): the caret goes to its end, the
    // undo history is cleared, as QLineEdit does. A text equal to the one held leaves the box
    // untouched.
    void setText(const QString& text);
    QString displayText() const { return control_.text(); }

    int cursorPosition() const { return control_.cursor(); }
    void setCursorPosition(int position) { control_.setCursorPosition(position); }
    int cursorPositionAt(const QPoint& position) const;
    QRect cursorRect() const;
    bool hasSelectedText() const { return control_.hasSelectedText(); }
    QString selectedText() const { return control_.selectedText(); }
    int selectionStart() const { return control_.selectionStart(); }
    int selectionLength() const { return control_.hasSelectedText() ? control_.selectionEnd() - control_.selectionStart() : -1; }
    void setSelection(int start, int length) { control_.setSelection(start, length); }
    void selectAll() { control_.selectAll(); }
    void deselect() { control_.deselect(); }
    void home(bool mark) { control_.home(mark); }
    void end(bool mark) { control_.endOfLine(mark); }

    bool isModified() const { return control_.isModified(); }
    bool isUndoAvailable() const { return control_.isUndoAvailable(); }
    bool isRedoAvailable() const { return control_.isRedoAvailable(); }

    // The editing commands, as the keys and the context menu give them.
    void insert(const QString& text) { control_.insert(text); }
    void backspace() { control_.backspace(); }
    void del() { control_.del(); }
    void undo() { control_.undo(); }
    void redo() { control_.redo(); }
    void cut();
    void copy(QClipboard::Mode mode = QClipboard::Clipboard) const;
    void paste(QClipboard::Mode mode = QClipboard::Clipboard);
    // Replaces a range of the text, as an undo step of its own (what assistive technology edits
    // through).
    void replace(int start, int end, const QString& text) { control_.replace(start, end, text); }

    // Undo, Redo, Cut, Copy, Paste, Delete and Select All, in the toolkit's language.
    QMenu* createStandardContextMenu();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;

    // For assistive technology: where a character stands on the screen, and which stands at a
    // point (in global coordinates).
    QRect characterRect(int offset) const;
    int offsetAt(const QPoint& globalPosition) const;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

private:
    // What the model reports.
    void TextInserted(int position, const QString& text) override;
    void TextRemoved(int position, const QString& text) override;
    void TextReplaced(const QString& before, const QString& after) override;
    void TextChanged() override;
    void CursorPositionChanged(int from, int to) override;
    void SelectionChanged() override;
    void DisplayChanged() override;
    void UpdateMicroFocus() override;
    void CommitComposition() override;
    void ResetInputMethod() override;

    void initStyleOption(QStyleOptionFrame* option) const;
    // The rectangle the line of text stands in, and the one it is clipped to.
    QRect LineRect() const;
    QRect ContentsRect() const;

    // What is shown is the text with the input method's composition at the caret; these
    // positions count in it.
    int DisplayLength() const;
    int ToDisplay(int position) const;
    int FromDisplay(int position) const;
    int CaretDisplayPosition() const;
    QString DisplaySlice(int from, int to) const;
    void LayOut(QTextLayout& layout, int from, int to) const;
    // Lays out from `from` towards `to` as much as is wider than `width` (or all of it); returns
    // where it stops. Backwards, from `to` towards the start; returns where it starts.
    int LayOutForwards(QTextLayout& layout, int from, int to, qreal width) const;
    int LayOutBackwards(QTextLayout& layout, int to, qreal width) const;
    // The width of the shown text from `from` to `to`, measured no further than past `limit`.
    qreal WidthUpTo(int from, int to, qreal limit) const;
    // Where the view's left edge stands when it is `distance` pixels left of `to`: the position
    // of the character it falls in (or before which it falls), and how far right of that
    // character's start it falls.
    int LeftEdgeBefore(int to, qreal distance, int* offset) const;
    // The display position nearest to x, which counts from the left edge of the line rectangle
    // and may lie outside it.
    int DisplayPositionAt(qreal x) const;
    int PositionAt(int x) const;  // in widget coordinates, a text position
    qreal XOfDisplay(int position) const;  // relative to the line rectangle; within the view
    const QTextLayout& Shown() const;
    void ScrollIntoView();

    void AutoScroll();
    // Whether the style shows the caret while text is selected.
    bool CaretInSelections() const;
    // The caret of a box that takes the focus: blinking, and shown unless a selection (as the
    // style wants) or a composition takes its place.
    void StartCaret();
    void SetCursorVisible(bool visible);
    void UpdateCursorBlinking();
    void SetBlinkingCursorEnabled(bool enabled);
    bool SendMouseEventToInputContext(QMouseEvent* event);

    LineControl control_;
    int first_ = 0;   // the display position at (or just left of) the view's left edge
    int offset_ = 0;  // how many pixels of the text from first_ lie left of the view
    mutable QTextLayout shown_;
    mutable int shownFrom_ = 0, shownTo_ = -1;
    bool cursorVisible_ = false;
    bool blinkEnabled_ = false;
    bool blinkOn_ = true;
    QBasicTimer blinkTimer_, tripleClickTimer_, autoScrollTimer_;
    QPoint tripleClick_, mousePressPos_;
    bool selecting_ = false;  // the left button is held on the box
    int autoScrollX_ = 0;
    int dropPosition_ = -1;  // where a drag over the box would drop, shown by a caret
};

}  // namespace vcl::detail

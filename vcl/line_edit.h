// The single-line box behind TEdit. It lays out only the part of its text that is in view, so a
// box that holds a pasted dump of millions of characters still answers each key at once (a
// QLineEdit lays its whole line out again on every change). Its interface follows QLineEdit's
// names; only the layer and tests look at it.
#pragma once

#include <QString>
#include <QWidget>
#include <vector>

class QMenu;

namespace vcl::detail {

class LineEdit : public QWidget {
public:
    explicit LineEdit(QWidget* parent = nullptr);

    QString text() const { return text_; }
    // Replaces the text (tidied as all text that reaches the box): the caret goes to its end, the
    // undo history and the modified flag are cleared, as QLineEdit does. A text equal to the one
    // held leaves the box untouched.
    void setText(const QString& text);
    QString displayText() const { return text_; }

    int cursorPosition() const { return cursor_; }
    void setCursorPosition(int position);
    bool hasSelectedText() const { return cursor_ != anchor_; }
    QString selectedText() const;
    void selectAll();
    void deselect();
    void home(bool mark);
    void end(bool mark);

    bool isModified() const { return modified_; }
    bool isUndoAvailable() const { return !undo_.empty(); }
    bool isRedoAvailable() const { return !redo_.empty(); }
    // What is typed, pasted, dropped or set is always taken (after the program's rules have
    // tidied it, see ToSingleLineAnsiText).
    bool hasAcceptableInput() const { return true; }

    // The editing commands, as the keys and the context menu give them.
    void insert(const QString& text);
    void backspace();
    void del();
    void undo();
    void redo();
    void cut();
    void copy() const;
    void paste();

    // Undo, Redo, Cut, Copy, Paste, Delete and Select All, in the toolkit's language.
    QMenu* createStandardContextMenu();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // One edit, as undo takes it back: at `position`, `removed` was replaced by `inserted`.
    struct Change {
        int position;
        QString removed;
        QString inserted;
        int cursorBefore, anchorBefore;
    };

    QRect ContentsRect() const;
    // The characters of the text that are in view, from first_.
    int VisibleCount() const;
    int XOf(int position) const;  // within the contents, for a position in view
    int PositionAt(int x) const;
    void ScrollToCursor();
    void Replace(int from, int to, const QString& with);  // one change, recorded for undo
    void MoveCursor(int position, bool mark);
    int WordStart(int from) const;
    int WordEnd(int from) const;

    QString text_;
    int cursor_ = 0;
    int anchor_ = 0;
    int first_ = 0;  // the first character in view
    bool modified_ = false;
    QString preedit_;
    std::vector<Change> undo_, redo_;
};

}  // namespace vcl::detail

// The model of the single-line box behind TEdit: its text, caret, selection, input method
// composition and undo history, apart from any display, as QLineEdit keeps its line control
// apart from the widget that scrolls, measures and paints. It needs no display, so tests drive it
// alone. Positions count UTF-16 code units, as QString does.
#pragma once

#include <QList>
#include <QString>
#include <QTextLayout>
#include <functional>
#include <vector>

class QInputMethodEvent;

namespace vcl::detail {

// What the model tells its view as it changes.
class LineControlObserver {
public:
    // Text came in at a position, or went from it; the caret has not been reported yet.
    virtual void TextInserted(int position, const QString& text) = 0;
    virtual void TextRemoved(int position, const QString& text) = 0;
    // The whole text was set.
    virtual void TextReplaced(const QString& before, const QString& after) = 0;
    // The text changed (after any of the three above, once per edit).
    virtual void TextChanged() = 0;
    virtual void CursorPositionChanged(int from, int to) = 0;
    virtual void SelectionChanged() = 0;
    // What is shown changed without the text: the composition.
    virtual void DisplayChanged() = 0;
    // The caret's place for an input method may have changed though the caret did not move.
    virtual void UpdateMicroFocus() = 0;
    // The input method is asked to commit its composition (the caret is about to move).
    virtual void CommitComposition() = 0;
    // The input method is told to forget its composition (the text was set anew).
    virtual void ResetInputMethod() = 0;

protected:
    ~LineControlObserver() = default;
};

class LineControl {
public:
    // The rule that every text reaching the box passes through (typed, pasted, dropped, set,
    // committed by an input method); the box holds only what it gives back.
    using Tidy = std::function<QString(QString)>;
    explicit LineControl(Tidy tidy = {});

    void setObserver(LineControlObserver* observer) { observer_ = observer; }

    const QString& text() const { return text_; }
    int end() const { return static_cast<int>(text_.size()); }
    int cursor() const { return cursor_; }
    bool hasSelectedText() const { return !text_.isEmpty() && selEnd_ > selStart_; }
    bool allSelected() const { return !text_.isEmpty() && selStart_ == 0 && selEnd_ == end(); }
    int selectionStart() const { return hasSelectedText() ? selStart_ : -1; }
    int selectionEnd() const { return hasSelectedText() ? selEnd_ : -1; }
    // The end of the selection that the caret is not at, or the caret.
    int anchor() const;
    QString selectedText() const;

    // Replaces the text: the caret goes to its end and the undo history is cleared.
    void setText(const QString& text);
    // Replaces the selection by the text, as typing does.
    void insert(const QString& text);
    // Replaces the selection by pasted text, as an undo step of its own.
    void paste(const QString& text);
    // Replaces a range by text, as an undo step of its own; the caret ends after the text.
    void replace(int start, int end, const QString& text);
    void backspace();
    void del();
    void undo();
    void redo();
    bool isUndoAvailable() const { return undoState_ > 0; }
    bool isRedoAvailable() const { return undoState_ < static_cast<int>(history_.size()); }
    bool isModified() const { return modifiedState_ != undoState_; }
    // Ends the run of edits that one undo takes back.
    void separate() { separator_ = true; }

    void moveCursor(int position, bool mark = false);
    void setCursorPosition(int position);
    // Moves by characters as the user sees them (a base character with its marks is one).
    void cursorForward(bool mark, int steps);
    void cursorWordForward(bool mark) { moveCursor(nextWordPosition(cursor_), mark); }
    void cursorWordBackward(bool mark) { moveCursor(previousWordPosition(cursor_), mark); }
    void home(bool mark) { moveCursor(0, mark); }
    void endOfLine(bool mark) { moveCursor(end(), mark); }
    // Selects `length` characters from `start` (towards the start when negative); the caret
    // goes to the far end.
    void setSelection(int start, int length);
    void selectAll();
    void deselect();
    void selectWordAtPos(int position);

    // Where Ctrl+Right and Ctrl+Left go from a position: to the next word start and to the word
    // start before, the punctuation that separates words counting as words of its own.
    int nextWordPosition(int position) const;
    int previousWordPosition(int position) const;
    int nextCharacterPosition(int position) const;
    int previousCharacterPosition(int position) const;

    // Input method composition: the text being composed stands at the caret until committed.
    void processInputMethodEvent(const QInputMethodEvent& event);
    // Commits the composition through the input method, or drops it.
    void commitPreedit();
    bool composeMode() const { return !preedit_.isEmpty(); }
    const QString& preeditText() const { return preedit_; }
    // The caret within the composition, and whether the input method hides it.
    int preeditCursor() const { return preeditCursor_; }
    bool preeditCursorHidden() const { return hideCursor_; }
    // The input method's formats, their starts relative to the composition.
    const QList<QTextLayout::FormatRange>& preeditFormats() const { return preeditFormats_; }

private:
    // One step of the history. Like QLineEdit's, its kinds decide where one undo stops; unlike
    // QLineEdit's, a run of typing or of deleting is one step holding its whole text, so that a
    // pasted dump of millions of characters is one step, not millions.
    enum Kind { Separator, Insert, Remove, Delete, RemoveSelection, DeleteSelection, SetSelection };
    struct Command {
        Kind kind;
        int position;
        QString text;
        int selStart, selEnd;
    };

    void addCommand(Command command);
    void internalInsert(const QString& text);
    void internalDelete(int count, bool wasBackspace);
    void removeSelectedText();
    void internalSetText(const QString& text);
    void internalDeselect() {
        selDirty_ |= selEnd_ > selStart_;
        selStart_ = selEnd_ = 0;
    }
    void internalUndo();
    void internalRedo();
    void finishChange();
    void emitCursorPositionChanged();
    void insertAt(int position, const QString& text);
    void removeAt(int position, int count);

    Tidy tidy_;
    LineControlObserver* observer_ = nullptr;
    QString text_;
    int cursor_ = 0;
    int selStart_ = 0, selEnd_ = 0;
    int lastCursorPos_ = -1;
    bool textDirty_ = false, selDirty_ = false, separator_ = false;
    std::vector<Command> history_;
    int undoState_ = 0, modifiedState_ = 0;
    QString preedit_;
    int preeditCursor_ = 0;
    bool hideCursor_ = false;
    QList<QTextLayout::FormatRange> preeditFormats_;
};

}  // namespace vcl::detail

/*
 * Holds the single line of text that the edit box edits, together with its caret, selection, undo
 * history and input-method composition, and reports each change to the observer when one is set.
 * The public operations (insert, paste, replace, backspace, del, undo, redo, setText) call
 * internal steps. Those steps change text_ through insertAt and removeAt and record Commands in
 * history_, and finishChange then sends the pending text, selection and caret notifications.
 * Inserted and set text passes through the tidy function; text restored by undo or redo goes in as
 * it was recorded.
 */
#include "vcl/edit_model.h"

#include <QInputMethodEvent>
#include <QTextBoundaryFinder>
#include <QTextCharFormat>
#include <algorithm>

namespace vcl::detail {

namespace {

// The punctuation at which QLineEdit's word moves stop, besides white space.
bool IsWordSeparator(QChar c) {
    switch (c.unicode()) {
        case '.': case ',': case '?': case '!': case '@': case '#': case '$': case ':': case ';': case '-':
        case '<': case '>': case '[': case ']': case '(': case ')': case '{': case '}': case '=': case '/':
        case '+': case '%': case '&': case '^': case '*': case '\'': case '"': case '`': case '~': case '|':
        case '\\':
            return true;
        default:
            return false;
    }
}

// Grapheme boundaries are found in a window around the position: a character with its marks is
// never longer than this, and a box of millions of characters is not scanned whole for one key.
constexpr int kClusterContext = 64;

}  // namespace

// tidy_ may be empty; then text goes in as given.
LineControl::LineControl(Tidy tidy) : tidy_(std::move(tidy)) {}

// The fixed end of the selection, opposite the caret: with 2 to 5 selected and the caret at 5, it
// is 2; with no selection it is the caret.
int LineControl::anchor() const {
    if (!hasSelectedText()) return cursor_;
    return cursor_ == selStart_ ? selEnd_ : selStart_;
}

QString LineControl::selectedText() const {
    return hasSelectedText() ? text_.mid(selStart_, selEnd_ - selStart_) : QString();
}

// --- word and character boundaries -----------------------------------------------------------

int LineControl::nextWordPosition(int pos) const {
    // Out-of-range positions come back unchanged. One run of separators, or one run of other
    // non-space characters, is skipped, then any spaces after it: in "foo.bar baz", 0 goes to 3, 3
    // to 4, and 4 to 8.
    const int len = end();
    if (pos < 0 || pos >= len) return pos;
    if (IsWordSeparator(text_.at(pos))) {
        ++pos;
        while (pos < len && IsWordSeparator(text_.at(pos))) ++pos;
    } else {
        while (pos < len && !text_.at(pos).isSpace() && !IsWordSeparator(text_.at(pos))) ++pos;
    }
    while (pos < len && text_.at(pos).isSpace()) ++pos;
    return pos;
}

int LineControl::previousWordPosition(int pos) const {
    // Mirrors nextWordPosition: spaces before pos go first, then one run. In "foo.bar baz", 8 goes
    // back over the space to 7 and then over "bar" to 4.
    if (pos <= 0 || pos > end()) return pos;
    while (pos > 0 && text_.at(pos - 1).isSpace()) --pos;
    if (pos > 0 && IsWordSeparator(text_.at(pos - 1))) {
        --pos;
        while (pos > 0 && IsWordSeparator(text_.at(pos - 1))) --pos;
    } else {
        while (pos > 0 && !text_.at(pos - 1).isSpace() && !IsWordSeparator(text_.at(pos - 1))) --pos;
    }
    return pos;
}

// Steps one grapheme, so a letter and its combining marks move as one; if the finder reports no
// boundary in the window, the step is one code unit.
int LineControl::nextCharacterPosition(int pos) const {
    if (pos < 0 || pos >= end()) return pos;
    // The window reaches at most 64 units either side; pos - from is the position inside it, and
    // the boundary found is shifted back by from.
    const int from = std::max(0, pos - kClusterContext);
    const int to = std::min(end(), pos + kClusterContext);
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, QStringView(text_).mid(from, to - from));
    finder.setPosition(pos - from);
    const qsizetype next = finder.toNextBoundary();
    return next < 0 ? pos + 1 : from + static_cast<int>(next);
}

int LineControl::previousCharacterPosition(int pos) const {
    // Same as nextCharacterPosition, searching backwards; at 0 or past the end the position comes
    // back unchanged.
    if (pos <= 0 || pos > end()) return pos;
    const int from = std::max(0, pos - kClusterContext);
    const int to = std::min(end(), pos + kClusterContext);
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, QStringView(text_).mid(from, to - from));
    finder.setPosition(pos - from);
    const qsizetype previous = finder.toPreviousBoundary();
    return previous < 0 ? pos - 1 : from + static_cast<int>(previous);
}

// --- caret and selection ---------------------------------------------------------------------

void LineControl::moveCursor(int pos, bool mark) {
    // Any composition is committed before the caret moves.
    commitPreedit();
    pos = std::clamp(pos, 0, end());
    if (pos != cursor_) separate();
    if (mark) {
        int anchor;
        // With mark, the end of the existing selection away from the caret stays fixed: with 2 to
        // 5 selected and the caret at 5, moving to 8 selects 2 to 8, and moving to 1 selects 1 to
        // 2.
        if (selEnd_ > selStart_ && cursor_ == selStart_) anchor = selEnd_;
        else if (selEnd_ > selStart_ && cursor_ == selEnd_) anchor = selStart_;
        else anchor = cursor_;
        selStart_ = std::min(anchor, pos);
        selEnd_ = std::max(anchor, pos);
    } else {
        internalDeselect();
    }
    cursor_ = pos;
    // SelectionChanged goes out for every marked move, and for an unmarked one only when selDirty_
    // is set.
    if (mark || selDirty_) {
        selDirty_ = false;
        if (observer_) observer_->SelectionChanged();
    }
    emitCursorPositionChanged();
}

void LineControl::setCursorPosition(int position) {
    // A position past the end is ignored and a negative one becomes 0; the move is unmarked, so it
    // drops the selection.
    if (position <= end()) moveCursor(std::max(0, position));
}

void LineControl::cursorForward(bool mark, int steps) {
    // Positive steps go forward one grapheme each, negative ones back; at either end a step leaves
    // the position as it is.
    int c = cursor_;
    for (; steps > 0; --steps) c = nextCharacterPosition(c);
    for (; steps < 0; ++steps) c = previousCharacterPosition(c);
    moveCursor(c, mark);
}

void LineControl::setSelection(int start, int length) {
    commitPreedit();
    // A start outside 0 to end() is ignored; a length running past either end is cut at it.
    if (start < 0 || start > end()) return;
    if (length > 0) {
        // Setting the same selection with the caret already at its end sends nothing.
        if (start == selStart_ && start + length == selEnd_ && cursor_ == selEnd_) return;
        selStart_ = start;
        selEnd_ = std::min(start + length, end());
        cursor_ = selEnd_;
    } else if (length < 0) {
        if (start == selEnd_ && start + length == selStart_ && cursor_ == selStart_) return;
        // A negative length selects backwards from start and leaves the caret at the lower end:
        // start 5, length -3 selects 2 to 5 with the caret at 2.
        selStart_ = std::max(start + length, 0);
        selEnd_ = start;
        cursor_ = selStart_;
    } else if (selStart_ != selEnd_) {
        // Length 0 drops any selection and moves the caret to start; with no selection, only the
        // caret notification can go out.
        selStart_ = selEnd_ = 0;
        cursor_ = start;
    } else {
        cursor_ = start;
        emitCursorPositionChanged();
        return;
    }
    if (observer_) observer_->SelectionChanged();
    emitCursorPositionChanged();
}

void LineControl::selectAll() {
    // Clearing first makes 0 the anchor, so the marked move to end() selects everything.
    selStart_ = selEnd_ = cursor_ = 0;
    moveCursor(end(), true);
}

void LineControl::deselect() {
    // finishChange sends whatever notifications internalDeselect leaves pending.
    internalDeselect();
    finishChange();
}

void LineControl::selectWordAtPos(int cursor) {
    // Looks one character past the position, so a caret at the start of a word finds that word. In
    // "foo bar" with cursor 1, previousWordPosition(2) is 0 and nextWordPosition(0) is 4; the
    // trailing space is then trimmed back to 3, selecting 0 to 3 with the caret at 3.
    int next = cursor + 1;
    if (next > end()) --next;
    const int start = previousWordPosition(next);
    moveCursor(start, false);
    int stop = nextWordPosition(start);
    while (stop > cursor && text_.at(stop - 1).isSpace()) --stop;
    moveCursor(stop, true);
}

void LineControl::emitCursorPositionChanged() {
    // Only a real change is reported, with the last reported position as the old value, so several
    // moves between reports appear as one.
    if (cursor_ == lastCursorPos_) return;
    const int from = lastCursorPos_;
    lastCursorPos_ = cursor_;
    if (observer_) observer_->CursorPositionChanged(from, cursor_);
}

// --- editing ---------------------------------------------------------------------------------

void LineControl::insertAt(int position, const QString& text) {
    // insertAt and removeAt change text_ alone, with no history, no tidying and no caret change;
    // callers handle those.
    text_.insert(position, text);
    if (observer_) observer_->TextInserted(position, text);
}

void LineControl::removeAt(int position, int count) {
    // The removed text is taken before removal, so the observer receives what went.
    const QString removed = text_.mid(position, count);
    text_.remove(position, count);
    if (observer_) observer_->TextRemoved(position, removed);
}

void LineControl::addCommand(Command command) {
    // A new command drops everything that could still be redone.
    history_.erase(history_.begin() + undoState_, history_.end());
    // When separator_ is set, one Separator goes between the last command and this one, never two
    // in a row and never at the start.
    if (separator_ && undoState_ && history_[undoState_ - 1].kind != Separator)
        history_.push_back({Separator, 0, {}, -1, -1});
    separator_ = false;
    history_.push_back(std::move(command));
    // undoState_ is left at the history's size, pointing past the newest command.
    undoState_ = static_cast<int>(history_.size());
}

void LineControl::internalInsert(const QString& typed) {
    // Text that tidies to nothing leaves text, caret and history untouched.
    const QString text = tidy_ ? tidy_(typed) : typed;
    if (text.isEmpty()) return;
    // A selection still present is recorded first so that undo can bring it back.
    if (hasSelectedText()) addCommand({SetSelection, cursor_, {}, selStart_, selEnd_});
    addCommand({Insert, cursor_, text, -1, -1});
    insertAt(cursor_, text);
    cursor_ += static_cast<int>(text.size());
    textDirty_ = true;
}

void LineControl::internalDelete(int count, bool wasBackspace) {
    // count is cut to what lies after the caret, and a count of zero or less does nothing.
    count = std::min(count, end() - cursor_);
    if (count <= 0) return;
    if (hasSelectedText()) addCommand({SetSelection, cursor_, {}, selStart_, selEnd_});
    // Remove and Delete differ only in where undo leaves the caret: after the restored text for a
    // backspace, before it for a forward delete.
    addCommand({wasBackspace ? Remove : Delete, cursor_, text_.mid(cursor_, count), -1, -1});
    removeAt(cursor_, count);
    textDirty_ = true;
}

void LineControl::removeSelectedText() {
    if (selStart_ >= selEnd_ || selEnd_ > end()) return;
    separate();
    addCommand({SetSelection, cursor_, {}, selStart_, selEnd_});
    // The kind says only where undo leaves the caret, which the selection step before restores.
    const bool cursorInside = selStart_ <= cursor_ && cursor_ < selEnd_;
    addCommand({cursorInside ? DeleteSelection : RemoveSelection, selStart_, text_.mid(selStart_, selEnd_ - selStart_), -1, -1});
    removeAt(selStart_, selEnd_ - selStart_);
    // The caret moves back by the part of the selection before it: with 2 to 5 selected and the
    // caret at 5, it lands at 2; a caret at or before 2 stays.
    if (cursor_ > selStart_) cursor_ -= std::min(cursor_, selEnd_) - selStart_;
    internalDeselect();
    textDirty_ = true;
}

void LineControl::insert(const QString& text) {
    // Any selection is removed before the new text goes in at the caret, so typing over a
    // selection replaces it.
    removeSelectedText();
    internalInsert(text);
    finishChange();
}

void LineControl::paste(const QString& text) {
    // An empty paste with nothing selected changes nothing; an empty paste over a selection
    // deletes it.
    if (text.isEmpty() && !hasSelectedText()) return;
    separate();
    insert(text);
    separate();
}

void LineControl::replace(int start, int stop, const QString& text) {
    // Both ends are clamped, with stop never before start: start -3 and stop 99 on a
    // five-character text become 0 and 5.
    start = std::clamp(start, 0, end());
    stop = std::clamp(stop, start, end());
    commitPreedit();
    separate();
    internalDeselect();
    // The range becomes the selection with the caret at its end, so insert removes it and puts the
    // text where it was; equal ends make a plain insertion, and empty text a plain deletion.
    selStart_ = start;
    selEnd_ = stop;
    cursor_ = stop;
    insert(text);
    separate();
}

void LineControl::backspace() {
    if (hasSelectedText()) {
        removeSelectedText();
    } else if (cursor_) {
        // Backspace steps back one code unit, or two for a surrogate pair, not a whole grapheme as
        // del does, then deletes forward from there.
        --cursor_;
        // Both halves of a character beyond the basic plane go together.
        if (cursor_ > 0 && text_.at(cursor_).isLowSurrogate() && text_.at(cursor_ - 1).isHighSurrogate()) {
            --cursor_;
            internalDelete(2, true);
        } else {
            internalDelete(1, true);
        }
    }
    finishChange();
}

// A forward delete removes one grapheme, so a letter goes with its combining marks.
void LineControl::del() {
    if (hasSelectedText()) removeSelectedText();
    else internalDelete(nextCharacterPosition(cursor_) - cursor_, false);
    finishChange();
}

void LineControl::internalSetText(const QString& text) {
    // Setting text ends any composition, clears the undo history so undo cannot reach past this
    // point, and puts the caret at the end.
    internalDeselect();
    if (observer_) observer_->ResetInputMethod();
    preedit_.clear();
    preeditCursor_ = 0;
    preeditFormats_.clear();
    const QString before = text_;
    text_ = tidy_ ? tidy_(text) : text;
    history_.clear();
    modifiedState_ = undoState_ = 0;
    separator_ = false;
    cursor_ = end();
    // TextChanged goes out only when the tidied text differs, while TextReplaced always follows
    // with the old and new text.
    textDirty_ = before != text_;
    finishChange();
    if (observer_) observer_->TextReplaced(before, text_);
}

void LineControl::setText(const QString& text) { internalSetText(text); }

void LineControl::internalUndo() {
    // Walks back through the history, applying the inverse of each command, and keeps going while
    // the next older command belongs to the same group.
    if (!isUndoAvailable()) return;
    internalDeselect();
    while (undoState_ > 0) {
        const Command& cmd = history_[--undoState_];
        switch (cmd.kind) {
            case Insert:
                removeAt(cmd.position, static_cast<int>(cmd.text.size()));
                cursor_ = cmd.position;
                break;
            case SetSelection:
                selStart_ = cmd.selStart;
                selEnd_ = cmd.selEnd;
                // Only a non-empty restored selection needs a SelectionChanged.
                selDirty_ |= selEnd_ > selStart_;
                cursor_ = cmd.position;
                break;
            case Remove:
            case RemoveSelection:
                insertAt(cmd.position, cmd.text);
                cursor_ = cmd.position + static_cast<int>(cmd.text.size());
                break;
            case Delete:
            case DeleteSelection:
                insertAt(cmd.position, cmd.text);
                cursor_ = cmd.position;
                break;
            case Separator:
                // A Separator is passed over without the group check, so undo runs on into the
                // group before it.
                continue;
        }
        if (undoState_ > 0) {
            const Command& next = history_[undoState_ - 1];
            // Stops before an older command of another kind that sorts below RemoveSelection, when
            // the one just undone also sorts below it or the older one is a Separator; consecutive
            // commands of one kind, such as several typed inserts, undo together.
            if (next.kind != cmd.kind && next.kind < RemoveSelection &&
                (cmd.kind < RemoveSelection || next.kind == Separator))
                break;
        }
    }
    textDirty_ = true;
}

void LineControl::internalRedo() {
    if (!isRedoAvailable()) return;
    internalDeselect();
    while (undoState_ < static_cast<int>(history_.size())) {
        // Replays commands forward with the mirror grouping test, checked against the next newer
        // command.
        const Command& cmd = history_[undoState_++];
        switch (cmd.kind) {
            case Insert:
                insertAt(cmd.position, cmd.text);
                cursor_ = cmd.position + static_cast<int>(cmd.text.size());
                break;
            case SetSelection:
                selStart_ = cmd.selStart;
                selEnd_ = cmd.selEnd;
                cursor_ = cmd.position;
                break;
            case Separator:
                continue;
            case Remove:
            case Delete:
            case RemoveSelection:
            case DeleteSelection:
                removeAt(cmd.position, static_cast<int>(cmd.text.size()));
                // A replayed removal leaves no selection.
                selStart_ = selEnd_ = 0;
                cursor_ = cmd.position;
                break;
        }
        if (undoState_ < static_cast<int>(history_.size())) {
            const Command& next = history_[undoState_];
            if (next.kind != cmd.kind && cmd.kind < RemoveSelection &&
                (next.kind < RemoveSelection || cmd.kind == Separator))
                break;
        }
    }
    textDirty_ = true;
}

void LineControl::undo() {
    internalUndo();
    finishChange();
}

void LineControl::redo() {
    internalRedo();
    finishChange();
}

void LineControl::finishChange() {
    // Pending notifications go out in order: text, then selection, then the caret.
    if (textDirty_) {
        textDirty_ = false;
        if (observer_) observer_->TextChanged();
    }
    if (selDirty_) {
        selDirty_ = false;
        if (observer_) observer_->SelectionChanged();
    }
    // When the caret has not moved, UpdateMicroFocus goes out in place of a caret notification.
    if (cursor_ == lastCursorPos_ && observer_) observer_->UpdateMicroFocus();
    emitCursorPositionChanged();
}

// --- input method --------------------------------------------------------------------------

void LineControl::commitPreedit() {
    // The observer is asked to commit the composition; if it is still going on afterwards, the
    // preedit is dropped here and the display redrawn.
    if (!composeMode()) return;
    if (observer_) observer_->CommitComposition();
    if (!composeMode()) return;
    preeditCursor_ = 0;
    preedit_.clear();
    preeditFormats_.clear();
    if (observer_) observer_->DisplayChanged();
}

void LineControl::processInputMethodEvent(const QInputMethodEvent& event) {
    // Input counts as arriving when there is committed text, a changed preedit or a replacement
    // range.
    const bool isGettingInput = !event.commitString().isEmpty() || event.preeditString() != preedit_ ||
                                event.replacementLength() > 0;
    bool cursorPositionChanged = false;
    bool selectionChange = false;

    // Text coming in, composed or committed, takes the place of the selection at once.
    if (isGettingInput) removeSelectedText();

    int c = cursor_;  // the caret after the commit string is in
    // c is where the caret ends when nothing is committed: caret 10, replacementStart -2 and
    // length 2 give 10 - 2 = 8; with "xy" committed they give 10 + 2 - 2 = 10. A positive
    // replacementStart leaves it at the caret.
    if (event.replacementStart() <= 0)
        c += static_cast<int>(event.commitString().size()) -
             std::min(-event.replacementStart(), event.replacementLength());

    // The replacement range, relative to the caret, is selected and removed before the commit
    // string goes in at its start.
    cursor_ = std::max(0, cursor_ + event.replacementStart());
    if (event.replacementLength()) {
        selStart_ = cursor_;
        selEnd_ = std::min(selStart_ + event.replacementLength(), end());
        removeSelectedText();
    }
    if (!event.commitString().isEmpty()) {
        internalInsert(event.commitString());
        cursorPositionChanged = true;
    } else {
        cursor_ = std::clamp(c, 0, end());
    }

    for (const QInputMethodEvent::Attribute& a : event.attributes()) {
        if (a.type != QInputMethodEvent::Selection) continue;
        // A Selection attribute sets the caret and selection, and a negative length selects
        // backwards: start 5, length -3 puts the caret at 2 and selects 2 to 5.
        cursor_ = std::clamp(a.start + a.length, 0, end());
        if (a.length) {
            selStart_ = std::clamp(a.start, 0, end());
            selEnd_ = cursor_;
            if (selEnd_ < selStart_) std::swap(selStart_, selEnd_);
            selectionChange = true;
        } else {
            if (selStart_ != selEnd_) selectionChange = true;
            selStart_ = selEnd_ = 0;
        }
        cursorPositionChanged = true;
    }

    preedit_ = event.preeditString();
    const int oldPreeditCursor = preeditCursor_;
    // The preedit caret defaults to the end of the preedit; a Cursor attribute moves it, and a
    // zero length hides the caret.
    preeditCursor_ = static_cast<int>(preedit_.size());
    hideCursor_ = false;
    preeditFormats_.clear();
    for (const QInputMethodEvent::Attribute& a : event.attributes()) {
        if (a.type == QInputMethodEvent::Cursor) {
            preeditCursor_ = a.start;
            hideCursor_ = !a.length;
        } else if (a.type == QInputMethodEvent::TextFormat) {
            const QTextCharFormat format = qvariant_cast<QTextFormat>(a.value).toCharFormat();
            // Only valid character formats are kept.
            if (format.isValid()) preeditFormats_.append({a.start, a.length, format});
        }
    }
    if (observer_) observer_->DisplayChanged();
    // A caret move is reported when committed text or a Selection attribute moved it; otherwise
    // only a moved preedit caret triggers UpdateMicroFocus.
    if (cursorPositionChanged) emitCursorPositionChanged();
    else if (preeditCursor_ != oldPreeditCursor && observer_) observer_->UpdateMicroFocus();

    // finishChange runs only when input arrived; SelectionChanged for a Selection attribute goes
    // out after it.
    if (isGettingInput) finishChange();
    if (selectionChange && observer_) observer_->SelectionChanged();
}

}  // namespace vcl::detail

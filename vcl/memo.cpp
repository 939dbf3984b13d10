#include "vcl/memo.h"

#include <QKeyEvent>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <algorithm>
#include <stdexcept>

#include "vcl/property_values.h"
#include "vcl/qt_bridge.h"

namespace vcl {

namespace {

// The editor lays a text block out whole whenever any of it is shown, which for a line of
// millions of characters (a pasted hex dump, logged) takes seconds. So a line longer than kPiece
// characters is kept as several blocks, its pieces; only the pieces in view are laid out. Each
// piece but the first carries kContinuation in its block format: the break before it is no line
// break. The text, as the program and the clipboard see it, joins the pieces again.
//
// The mark is in the block format because undo and redo restore block formats with the blocks
// they bring back. Every line break the user makes is inserted here, with a format without the
// mark (the editor's own would copy the format of the block it splits).
constexpr int kPiece = 4096;
constexpr int kContinuation = QTextFormat::UserProperty + 1;

bool Continues(const QTextBlock& block) { return block.isValid() && block.blockFormat().boolProperty(kContinuation); }

QTextBlockFormat LineFormat(QTextBlockFormat format) {
    format.clearProperty(kContinuation);
    return format;
}

QTextBlockFormat PieceFormat(QTextBlockFormat format) {
    format.setProperty(kContinuation, true);
    return format;
}

// Windows text uses CR LF line breaks; Qt's plain text uses LF.
QString WindowsTextToQt(std::string_view ansi) {
    QString text = detail::ToQString(ansi);
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}

AnsiString QtTextToWindows(const QString& text) {
    QString windows = text;
    windows.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    return detail::FromQString(windows);
}

// The text between two positions of the document, its pieces joined into their lines, which
// are separated by LF.
QString JoinedText(const QTextDocument* document, int from, int to) {
    QString text;
    for (QTextBlock block = document->findBlock(from); block.isValid() && block.position() <= to;
         block = block.next()) {
        const int start = std::max(from, block.position()) - block.position();
        const int end = std::min(to, block.position() + block.length() - 1) - block.position();
        if (end > start) text += QStringView(block.text()).mid(start, end - start);
        const bool breakInRange = block.position() + block.length() - 1 < to;
        if (breakInRange && !Continues(block.next())) text += u'\n';
    }
    // A line separator inside a block is shown as a line break, so it is one.
    text.replace(QChar::LineSeparator, u'\n');
    return text;
}

// Inserts text at the cursor: its line breaks (LF, CR LF, CR and the Unicode separators) as
// line breaks, each line longer than kPiece characters as pieces.
void InsertInPieces(QTextCursor& cursor, QString text) {
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    for (QChar& c : text)
        if (c == u'\r' || c == QChar::LineSeparator || c == QChar::ParagraphSeparator) c = u'\n';
    qsizetype lineStart = 0;
    for (bool first = true; lineStart <= text.size(); first = false) {
        qsizetype lineEnd = text.indexOf(u'\n', lineStart);
        if (lineEnd < 0) lineEnd = text.size();
        if (!first) cursor.insertBlock(LineFormat(cursor.blockFormat()));
        for (qsizetype at = lineStart; at < lineEnd; at += kPiece) {
            if (at != lineStart) cursor.insertBlock(PieceFormat(cursor.blockFormat()));
            cursor.insertText(text.mid(at, std::min<qsizetype>(kPiece, lineEnd - at)));
        }
        lineStart = lineEnd + 1;
    }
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

    // Pasted and dropped text keeps its line breaks and is laid out in pieces.
    void insertFromMimeData(const QMimeData* source) override {
        if (isReadOnly() || !source->hasText()) return;
        QTextCursor cursor = textCursor();
        cursor.beginEditBlock();
        cursor.removeSelectedText();
        InsertInPieces(cursor, source->text());
        cursor.endEditBlock();
        setTextCursor(cursor);
        ensureCursorVisible();
    }

    void keyPressEvent(QKeyEvent* event) override {
        if (!isReadOnly() && EditAcrossPieces(event)) {
            event->accept();
            return;
        }
        QPlainTextEdit::keyPressEvent(event);
    }

private:
    // The keys that would otherwise make or remove a line break where pieces meet: a line break
    // typed is always a real one; Backspace at the start of a piece, or Delete at the end of one
    // that the next continues, removes the character beyond the place where they meet, as in
    // any line.
    bool EditAcrossPieces(QKeyEvent* event) {
        QTextCursor cursor = textCursor();
        if (event->matches(QKeySequence::InsertParagraphSeparator) ||
            event->matches(QKeySequence::InsertLineSeparator)) {
            cursor.beginEditBlock();
            cursor.removeSelectedText();
            cursor.insertBlock(LineFormat(cursor.blockFormat()));
            cursor.endEditBlock();
        } else if (event->key() == Qt::Key_Backspace && !(event->modifiers() & ~Qt::ShiftModifier) &&
                   !cursor.hasSelection() && cursor.atBlockStart() && Continues(cursor.block())) {
            while (cursor.atBlockStart() && Continues(cursor.block())) cursor.movePosition(QTextCursor::PreviousCharacter);
            cursor.deletePreviousChar();
        } else if (event->matches(QKeySequence::Delete) && !cursor.hasSelection() && cursor.atBlockEnd() &&
                   Continues(cursor.block().next())) {
            while (cursor.atBlockEnd() && Continues(cursor.block().next())) cursor.movePosition(QTextCursor::NextCharacter);
            cursor.deleteChar();
        } else {
            return false;
        }
        setTextCursor(cursor);
        ensureCursorVisible();
        return true;
    }
};

class MemoLines : public TStrings {
public:
    explicit MemoLines(LogEditor* editor) : editor_(editor) {}

    AnsiString Text() const override { return QtTextToWindows(editor_->JoinedPlainText()); }

    // Replaces the text; what was there cannot be brought back by undo.
    void SetText(const AnsiString& text) override {
        QTextDocument* document = editor_->document();
        document->setUndoRedoEnabled(false);
        editor_->clear();
        QTextCursor cursor(document);
        InsertInPieces(cursor, WindowsTextToQt(text));
        document->setUndoRedoEnabled(true);
    }

    void Add(const AnsiString& line) override {
        // The last block is empty exactly when the text is empty or ends with a line break.
        const bool lastLineEmpty = editor_->document()->lastBlock().length() <= 1;
        const AnsiString addition = lastLineEmpty ? line + "\r\n" : "\r\n" + line;
        QTextCursor cursor(editor_->document());
        cursor.movePosition(QTextCursor::End);
        cursor.beginEditBlock();
        InsertInPieces(cursor, WindowsTextToQt(addition));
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

}  // namespace vcl

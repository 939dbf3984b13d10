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

// The text between two positions of the document, its lines separated by LF. A line separator
// inside a line is shown as a line break, so it is one.
QString PlainText(const QTextDocument* document, int from, int to) {
    QTextCursor cursor(const_cast<QTextDocument*>(document));
    cursor.setPosition(from);
    cursor.setPosition(to, QTextCursor::KeepAnchor);
    QString text = cursor.selectedText();
    for (QChar& c : text)
        if (c == QChar::ParagraphSeparator || c == QChar::LineSeparator) c = u'\n';
    return text;
}

// Inserts text at the cursor, each of its line breaks (LF, CR LF, CR and the Unicode separators)
// as a line of the log's own: one line of text is one block, shown, moved through, selected and
// reported as one line.
void InsertLines(QTextCursor& cursor, QString text) {
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    for (QChar& c : text)
        if (c == u'\r' || c == QChar::LineSeparator || c == QChar::ParagraphSeparator) c = u'\n';
    cursor.insertText(text);
}

class LogEditor : public QPlainTextEdit {
public:
    using QPlainTextEdit::QPlainTextEdit;

    QString JoinedPlainText() const { return PlainText(document(), 0, document()->characterCount() - 1); }

protected:
    // What is copied is the text as it stands (a QTextDocumentFragment would turn no-break
    // spaces into spaces).
    QMimeData* createMimeDataFromSelection() const override {
        const QTextCursor cursor = textCursor();
        auto* data = new QMimeData;
        data->setText(PlainText(document(), cursor.selectionStart(), cursor.selectionEnd()));
        return data;
    }

    // Pasted and dropped text keeps its line breaks, each a line of its own.
    void insertFromMimeData(const QMimeData* source) override {
        if (isReadOnly() || !source->hasText()) return;
        QTextCursor cursor = textCursor();
        cursor.beginEditBlock();
        cursor.removeSelectedText();
        InsertLines(cursor, source->text());
        cursor.endEditBlock();
        setTextCursor(cursor);
        ensureCursorVisible();
    }

    // Shift+Enter breaks the line as Enter does (the editor's own would put a line separator
    // inside the line).
    void keyPressEvent(QKeyEvent* event) override {
        if (!isReadOnly() && event->matches(QKeySequence::InsertLineSeparator)) {
            QTextCursor cursor = textCursor();
            cursor.insertBlock();
            setTextCursor(cursor);
            ensureCursorVisible();
            event->accept();
            return;
        }
        QPlainTextEdit::keyPressEvent(event);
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
        InsertLines(cursor, WindowsTextToQt(text));
        document->setUndoRedoEnabled(true);
    }

    void Add(const AnsiString& line) override {
        // The last block is empty exactly when the text is empty or ends with a line break.
        const bool lastLineEmpty = editor_->document()->lastBlock().length() <= 1;
        const AnsiString addition = lastLineEmpty ? line + "\r\n" : "\r\n" + line;
        QTextCursor cursor(editor_->document());
        cursor.movePosition(QTextCursor::End);
        cursor.beginEditBlock();
        InsertLines(cursor, WindowsTextToQt(addition));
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

// The edit box's model alone, without a display: undo runs, redo, word and character moves,
// input method composition, the tidying rule, and what it reports to its view. Expected values
// are QLineEdit's on the same steps.
#include <gtest/gtest.h>

#include <QInputMethodEvent>
#include <QTextCharFormat>
#include <functional>
#include <string>
#include <vector>

#include "vcl/edit_model.h"

namespace {

using vcl::detail::LineControl;

// Writes down what the model reports, in order.
class Recorder : public vcl::detail::LineControlObserver {
public:
    std::vector<std::string> events;
    void TextInserted(int position, const QString& text) override { Add("inserted", position, text); }
    void TextRemoved(int position, const QString& text) override { Add("removed", position, text); }
    void TextReplaced(const QString& before, const QString& after) override {
        events.push_back("replaced " + before.toStdString() + " -> " + after.toStdString());
    }
    void TextChanged() override {}
    void CursorPositionChanged(int, int to) override { events.push_back("cursor " + std::to_string(to)); }
    void SelectionChanged() override { events.push_back("selection"); }
    void DisplayChanged() override {}
    void UpdateMicroFocus() override {}
    void CommitComposition() override {}
    void ResetInputMethod() override {}

private:
    void Add(const char* what, int position, const QString& text) {
        events.push_back(std::string(what) + " " + std::to_string(position) + " " + text.toStdString());
    }
};

// A step as the keys of a user give it.
struct Step {
    const char* name;
    std::function<void(LineControl&)> apply;
};

void Type(LineControl& c, const QString& text) {
    for (const QChar ch : text) c.insert(QString(ch));
}

const Step kSelectAll{"select all", [](LineControl& c) { c.selectAll(); }};
const Step kUndo{"undo", [](LineControl& c) { c.undo(); }};
const Step kRedo{"redo", [](LineControl& c) { c.redo(); }};
const Step kBackspace{"backspace", [](LineControl& c) { c.backspace(); }};
const Step kLeft{"left", [](LineControl& c) { c.cursorForward(false, -1); }};
Step Typing(const char* text) {
    return {text, [text](LineControl& c) { Type(c, QString::fromUtf8(text)); }};
}

struct Expected {
    std::string text;
    int cursor;
    std::string selected;
};

struct HistoryCase {
    const char* name;
    const char* start;
    std::vector<std::pair<Step, Expected>> steps;
};

void PrintTo(const HistoryCase& c, std::ostream* os) { *os << c.name; }

class History : public ::testing::TestWithParam<HistoryCase> {};

// Each step's text, caret and selection, as QLineEdit shows them after the same steps.
TEST_P(History, UndoesAndRedoesInRuns) {
    LineControl control;
    control.setText(QString::fromUtf8(GetParam().start));
    for (const auto& [step, expected] : GetParam().steps) {
        SCOPED_TRACE(step.name);
        step.apply(control);
        EXPECT_EQ(control.text().toStdString(), expected.text);
        EXPECT_EQ(control.cursor(), expected.cursor);
        EXPECT_EQ(control.selectedText().toStdString(), expected.selected);
    }
}

INSTANTIATE_TEST_SUITE_P(
    EditModel, History,
    ::testing::Values(
        HistoryCase{"typing_is_one_step",
                    "",
                    {{Typing("abc"), {"abc", 3, ""}},
                     {kUndo, {"", 0, ""}},
                     {kRedo, {"abc", 3, ""}},
                     {kUndo, {"", 0, ""}}}},
        HistoryCase{"backspaces_are_one_step_apart_from_typing",
                    "",
                    {{Typing("abc"), {"abc", 3, ""}},
                     {kBackspace, {"ab", 2, ""}},
                     {kBackspace, {"a", 1, ""}},
                     {Typing("xy"), {"axy", 3, ""}},
                     {kUndo, {"a", 1, ""}},
                     {kUndo, {"abc", 3, ""}},
                     {kUndo, {"", 0, ""}},
                     {kRedo, {"abc", 3, ""}},
                     {kRedo, {"a", 1, ""}},
                     {kRedo, {"axy", 3, ""}}}},
        HistoryCase{"typing_over_a_selection_and_back",
                    "04 FF 21",
                    {{kSelectAll, {"04 FF 21", 8, "04 FF 21"}},
                     {Typing("12"), {"12", 2, ""}},
                     {kLeft, {"12", 1, ""}},
                     {Typing("3"), {"132", 2, ""}},
                     {kUndo, {"12", 1, ""}},
                     {kUndo, {"04 FF 21", 8, "04 FF 21"}},
                     {kRedo, {"12", 2, ""}},
                     {kRedo, {"132", 2, ""}}}},
        HistoryCase{"redo_puts_in_what_was_typed_not_what_it_replaced",
                    "04 FF 21",
                    {{{"select FF", [](LineControl& c) { c.setSelection(3, 2); }}, {"04 FF 21", 5, "FF"}},
                     {Typing("AA"), {"04 AA 21", 5, ""}},
                     {kUndo, {"04 FF 21", 5, "FF"}},
                     {kRedo, {"04 AA 21", 5, ""}},
                     {kUndo, {"04 FF 21", 5, "FF"}}}},
        HistoryCase{"a_paste_is_a_step_of_its_own",
                    "",
                    {{Typing("ab"), {"ab", 2, ""}},
                     {{"paste", [](LineControl& c) { c.paste(QStringLiteral("XY")); }}, {"abXY", 4, ""}},
                     {Typing("c"), {"abXYc", 5, ""}},
                     {kUndo, {"abXY", 4, ""}},
                     {kUndo, {"ab", 2, ""}}}},
        HistoryCase{"forward_deletes_are_one_step",
                    "abcd",
                    {{{"home", [](LineControl& c) { c.home(false); }}, {"abcd", 0, ""}},
                     {{"delete", [](LineControl& c) { c.del(); }}, {"bcd", 0, ""}},
                     {{"delete", [](LineControl& c) { c.del(); }}, {"cd", 0, ""}},
                     {kUndo, {"abcd", 0, ""}},
                     {kRedo, {"cd", 0, ""}}}}),
    [](const auto& info) { return std::string(info.param.name); });

// A pasted dump of millions of characters is one step, taken back and put in again whole.
TEST(EditModel, AHugePasteIsOneStep) {
    LineControl control;
    const QString dump(3'000'000, QLatin1Char('7'));
    control.insert(QStringLiteral("04"));
    control.paste(dump);
    control.undo();
    EXPECT_EQ(control.text().toStdString(), "04");
    control.redo();
    EXPECT_EQ(control.text().size(), 3'000'002);
    EXPECT_FALSE(control.isRedoAvailable());
}

struct WordCase {
    const char* text;
    int from;
    int next, previous;
};

// Ctrl+Right and Ctrl+Left stop where QLineEdit stops: punctuation, the comma included, is a
// word of its own, so hex bytes separated by commas are words.
TEST(EditModel, WordMovesStopAtPunctuation) {
    const WordCase cases[] = {
        {"04,FF,21", 8, 8, 6}, {"04,FF,21", 6, 8, 5}, {"04,FF,21", 5, 6, 3}, {"04,FF,21", 3, 5, 2},
        {"04,FF,21", 0, 2, 0}, {"04 FF 21 ab.cd  (x)", 9, 11, 6}, {"04 FF 21 ab.cd  (x)", 12, 16, 11},
        {"04 FF 21 ab.cd  (x)", 16, 17, 12},
    };
    for (const auto& c : cases) {
        LineControl control;
        control.setText(QString::fromUtf8(c.text));
        EXPECT_EQ(control.nextWordPosition(c.from), c.next) << c.text << " from " << c.from;
        EXPECT_EQ(control.previousWordPosition(c.from), c.previous) << c.text << " from " << c.from;
    }
}

TEST(EditModel, DoubleClickSelectsTheWordAmongCommas) {
    LineControl control;
    control.setText(QStringLiteral("04,FF,21"));
    control.selectWordAtPos(4);
    EXPECT_EQ(control.selectedText().toStdString(), "FF");
    control.selectWordAtPos(8);
    EXPECT_EQ(control.selectedText().toStdString(), "21");
}

// A base letter and its combining mark are one character for the caret and for Delete.
TEST(EditModel, CharactersAsTheUserSeesThem) {
    LineControl control;
    control.setText(QStringLiteral("e\u0301x"));
    control.home(false);
    control.cursorForward(false, 1);
    EXPECT_EQ(control.cursor(), 2);
    control.home(false);
    control.del();
    EXPECT_EQ(control.text().toStdString(), "x");
}

// Everything that reaches a box with a rule passes through it: typed, pasted, set, committed,
// replaced.
TEST(EditModel, EveryWayInIsTidied) {
    const auto upper = [](QString text) { return text.toUpper(); };
    LineControl control(upper);
    control.setText(QStringLiteral("ab"));
    EXPECT_EQ(control.text().toStdString(), "AB");
    control.insert(QStringLiteral("c"));
    control.paste(QStringLiteral("d"));
    control.replace(0, 1, QStringLiteral("z"));
    QInputMethodEvent commit;
    commit.setCommitString(QStringLiteral("e"));
    control.processInputMethodEvent(commit);
    // The replacement leaves the caret after the Z, where the commit goes.
    EXPECT_EQ(control.text().toStdString(), "ZEBCD");
}

// Composing over a selection takes the selection away at once; the composition is no part of
// the text until committed, and the caret the input method places in it is kept.
TEST(EditModel, CompositionReplacesTheSelectionAtOnce) {
    LineControl control;
    control.setText(QStringLiteral("04 FF 21"));
    control.selectAll();
    QInputMethodEvent composing(QStringLiteral("ㄓㄨ"), {{QInputMethodEvent::Cursor, 1, 1, QVariant()}});
    control.processInputMethodEvent(composing);
    EXPECT_EQ(control.text().toStdString(), "");
    EXPECT_EQ(control.preeditText().toStdString(), "ㄓㄨ");
    EXPECT_EQ(control.preeditCursor(), 1);
    EXPECT_FALSE(control.preeditCursorHidden());
    QInputMethodEvent commit;
    commit.setCommitString(QStringLiteral("值"));
    control.processInputMethodEvent(commit);
    EXPECT_EQ(control.text().toStdString(), "值");
    EXPECT_FALSE(control.composeMode());
    control.undo();
    EXPECT_EQ(control.text().toStdString(), "04 FF 21");
}

// What the view passes on to assistive technology: each change where it happened, undo and
// redo included, and the caret after it.
TEST(EditModel, ReportsEachChangeWhereItHappened) {
    LineControl control;
    Recorder recorder;
    control.setObserver(&recorder);
    control.setText(QStringLiteral("ab"));
    control.insert(QStringLiteral("c"));
    control.cursorForward(false, -2);
    control.backspace();
    control.undo();
    control.redo();
    control.setSelection(0, 1);
    const std::vector<std::string> expected = {
        "cursor 2",     "replaced  -> ab", "inserted 2 c", "cursor 3", "cursor 1", "removed 0 a", "cursor 0",
        "inserted 0 a",    "cursor 1",    "removed 0 a",  "cursor 0", "selection", "cursor 1",
    };
    EXPECT_EQ(recorder.events, expected);
}

}  // namespace

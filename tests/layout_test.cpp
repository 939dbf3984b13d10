// The window's stored layout resolves entry by entry, and a faulty layout fails loudly.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <stdexcept>
#include <string>

#include <iterator>

#include "ui/CRC.h"

namespace {

class LayoutTest : public ::testing::Test {
protected:
    int argc_ = 1;
    // "layout_test" is 11 characters, and 12 leaves room for its terminating NUL; a writable array
    // gives the char* that an argv entry needs.
    char arg0_[12] = "layout_test";
    char* argv_[2] = {arg0_, nullptr};
    // Declared after argc_ and argv_ because members are built in declaration order: declared
    // earlier, app_ would be handed those members before they hold their values.
    vcl::TApplication app_{argc_, argv_};
};

// Checks, by dynamic_cast, that a component is of the class a layout names. A class name missing
// here fails the first test at its count check and makes at() throw std::out_of_range in the
// second.
const std::map<std::string, std::function<bool(vcl::TComponent*)>> kIsOfClass = {
    {"TGroupBox", [](vcl::TComponent* c) { return dynamic_cast<vcl::TGroupBox*>(c) != nullptr; }},
    {"TLabel", [](vcl::TComponent* c) { return dynamic_cast<vcl::TLabel*>(c) != nullptr; }},
    {"TEdit", [](vcl::TComponent* c) { return dynamic_cast<vcl::TEdit*>(c) != nullptr; }},
    {"TButton", [](vcl::TComponent* c) { return dynamic_cast<vcl::TButton*>(c) != nullptr; }},
    {"TMemo", [](vcl::TComponent* c) { return dynamic_cast<vcl::TMemo*>(c) != nullptr; }},
    {"TRadioGroup", [](vcl::TComponent* c) { return dynamic_cast<vcl::TRadioGroup*>(c) != nullptr; }},
};

TEST_F(LayoutTest, EveryEntryOfTheWindowResolves) {
    app_.CreateForm(Form1);
    const auto& layout = Form1Layout();
    // The count is pinned, so a layout that gains or loses an entry fails here before the
    // per-entry checks.
    ASSERT_EQ(layout.Controls.size(), 11U);
    for (const auto& entry : layout.Controls) {
        SCOPED_TRACE(entry.Name);
        vcl::TComponent* component = Form1->FindComponent(entry.Name);
        ASSERT_NE(component, nullptr);
        // Asserted before the at() call below, so an unknown class name fails this entry with its
        // trace instead of throwing out of the test.
        ASSERT_TRUE(kIsOfClass.count(entry.ClassName));
        EXPECT_TRUE(kIsOfClass.at(entry.ClassName)(component));
        auto* control = dynamic_cast<vcl::TControl*>(component);
        ASSERT_NE(control, nullptr);
        // Checked before Parent() is dereferenced on the next line.
        ASSERT_NE(control->Parent(), nullptr);
        EXPECT_EQ(control->Parent()->Name(), entry.Parent);
    }
    // std::function tests true only when set, so these check that loading the layout bound a
    // handler to each button.
    EXPECT_TRUE(Form1->Button1->OnClick);
    EXPECT_TRUE(Form1->Button2->OnClick);
}

// The window's eleven controls as the form class declares them, written out here apart from the
// layout: each field holds the control of its name, of its class, in its parent, and they are
// created in this order (which is their stacking order).
struct ExpectedControl {
    const char* name;
    const char* className;
    const char* parent;
    std::function<vcl::TControl*()> field;
};

// The order is checked against the layout, index by index: Controls[i].Name must equal the i-th
// name here.
const ExpectedControl kWindowControls[] = {
    {"GroupBox1", "TGroupBox", "Form1", [] { return Form1->GroupBox1; }},
    {"Label1", "TLabel", "GroupBox1", [] { return Form1->Label1; }},
    {"Label2", "TLabel", "GroupBox1", [] { return Form1->Label2; }},
    {"Edit1", "TEdit", "GroupBox1", [] { return Form1->Edit1; }},
    {"Edit2", "TEdit", "GroupBox1", [] { return Form1->Edit2; }},
    {"Edit3", "TEdit", "GroupBox1", [] { return Form1->Edit3; }},
    {"Button1", "TButton", "GroupBox1", [] { return Form1->Button1; }},
    {"Button2", "TButton", "GroupBox1", [] { return Form1->Button2; }},
    {"Edit4", "TEdit", "GroupBox1", [] { return Form1->Edit4; }},
    {"Memo1", "TMemo", "GroupBox1", [] { return Form1->Memo1; }},
    {"RadioGroup1", "TRadioGroup", "Form1", [] { return Form1->RadioGroup1; }},
};

TEST_F(LayoutTest, EveryFieldHoldsItsControl) {
    app_.CreateForm(Form1);
    ASSERT_EQ(Form1Layout().Controls.size(), std::size(kWindowControls));
    for (std::size_t i = 0; i < std::size(kWindowControls); ++i) {
        const ExpectedControl& expected = kWindowControls[i];
        SCOPED_TRACE(expected.name);
        EXPECT_EQ(Form1Layout().Controls[i].Name, expected.name);
        // Each lambda reads Form1 when it is called, so it runs only after CreateForm above.
        vcl::TControl* field = expected.field();
        ASSERT_NE(field, nullptr);
        EXPECT_EQ(field->Name(), expected.name);
        // FindComponent must return the very object the field holds, not just some control of that
        // name.
        EXPECT_EQ(Form1->FindComponent(expected.name), field);
        EXPECT_TRUE(kIsOfClass.at(expected.className)(field));
        ASSERT_NE(field->Parent(), nullptr);
        EXPECT_EQ(field->Parent()->Name(), expected.parent);
    }
}

// A form that loads whatever layout it is given.
class TTestForm : public vcl::TForm {
public:
    TTestForm(vcl::TComponent* owner, const vcl::TFormLayout& layout) : vcl::TForm(owner) {
        // Only the handler "Known" is offered, and it does nothing. A layout naming any other
        // handler fails, as in the unknown_handler case, while OnClick set to Known gets past the
        // handler lookup to the property check.
        LoadLayout(layout, {{"Known", [](vcl::TObject*) {}}});
    }
};

// A form with one field, which a layout may bind to a control of another class.
class TFieldForm : public vcl::TForm {
public:
    vcl::TButton* Button = nullptr;
    TFieldForm(vcl::TComponent* owner, const vcl::TFormLayout& layout) : vcl::TForm(owner) { LoadLayout(layout, {}); }
};

TEST_F(LayoutTest, FieldOfAnotherClassIsRefused) {
    // The field Button is a TButton*, and this layout binds it to a TEdit. The constructor must
    // throw std::invalid_argument with exactly this message; the same field bound to a TButton
    // loads and is set.
    const vcl::TFormLayout layout{"Form9", "TFieldForm", {}, {{"Edit1", "TEdit", "Form9", {}, vcl::Field(&TFieldForm::Button)}}};
    try {
        TFieldForm form(&app_, layout);
        // Reached only if the constructor did not throw.
        FAIL() << "the layout was accepted";
    } catch (const std::invalid_argument& error) {
        EXPECT_STREQ(error.what(), "Edit1: the form's field for it is not of class TEdit");
    }
    const vcl::TFormLayout right{"Form9", "TFieldForm", {}, {{"Button1", "TButton", "Form9", {}, vcl::Field(&TFieldForm::Button)}}};
    TFieldForm form(&app_, right);
    ASSERT_NE(form.Button, nullptr);
    EXPECT_EQ(form.Button->Name(), "Button1");
}

// The case's name labels the test instance, through PrintTo and the name generator below. Its
// message only has to appear somewhere in the error text.
struct BadLayoutCase {
    const char* name;
    vcl::TControlLayout control;
    const char* message;  // part of the error
};

void PrintTo(const BadLayoutCase& c, std::ostream* os) { *os << c.name; }

class BadLayout : public LayoutTest, public ::testing::WithParamInterface<BadLayoutCase> {};

TEST_P(BadLayout, FailsNamingTheFault) {
    // Each case's control follows a group box "Box" and a label "Caption1" inside it. Cases can
    // therefore name a container that exists, a control that holds none (the label), or the taken
    // name Box.
    const vcl::TFormLayout layout{
        "Form9", "TTestForm", {}, {{"Box", "TGroupBox", "Form9", {}}, {"Caption1", "TLabel", "Box", {}}, GetParam().control}};
    try {
        TTestForm form(&app_, layout);
        FAIL() << "the layout was accepted";
    } catch (const std::invalid_argument& error) {
        EXPECT_NE(std::string(error.what()).find(GetParam().message), std::string::npos) << error.what();
    }
}

// FocusControl is accepted only on a label and only naming a control that can take the focus: the
// label Caption1 cannot, and on a TEdit the property itself is unknown.
INSTANTIATE_TEST_SUITE_P(
    Layout, BadLayout,
    ::testing::Values(
        BadLayoutCase{"unknown_class", {"Thing1", "TSpinEdit", "Box", {}}, "Thing1: unknown class TSpinEdit"},
        BadLayoutCase{"unknown_parent", {"Edit1", "TEdit", "Panel1", {}}, "Edit1: unknown parent Panel1"},
        BadLayoutCase{"parent_not_a_container", {"Edit1", "TEdit", "Caption1", {}},
                      "Edit1: parent Caption1 cannot hold controls"},
        BadLayoutCase{"unknown_focus_control", {"Label1", "TLabel", "Form9", {{"FocusControl", "Nowhere"}}},
                      "Label1: unknown FocusControl Nowhere"},
        BadLayoutCase{"focus_control_that_takes_no_focus", {"Label1", "TLabel", "Form9", {{"FocusControl", "Caption1"}}},
                      "Label1: FocusControl Caption1 cannot take the focus"},
        BadLayoutCase{"focus_control_of_a_non_label", {"Edit1", "TEdit", "Box", {{"FocusControl", "Box"}}},
                      "Edit1: unknown property FocusControl"},
        BadLayoutCase{"event_the_control_lacks", {"Edit1", "TEdit", "Box", {{"OnClick", "Known"}}},
                      "Edit1: unknown property OnClick"},
        BadLayoutCase{"duplicate_name", {"Box", "TEdit", "Form9", {}}, "a control needs a name of its own"},
        BadLayoutCase{"unknown_property", {"Edit1", "TEdit", "Box", {{"PasswordChar", "*"}}},
                      "Edit1: unknown property PasswordChar"},
        BadLayoutCase{"malformed_number", {"Edit1", "TEdit", "Box", {{"Left", "12px"}}}, "Edit1: Left is not a number"},
        BadLayoutCase{"malformed_boolean", {"Edit1", "TEdit", "Box", {{"ParentFont", "no"}}},
                      "Edit1: ParentFont must be True or False"},
        BadLayoutCase{"unknown_handler", {"Button1", "TButton", "Box", {{"OnClick", "Button1Click"}}},
                      "Button1: unknown event handler Button1Click"},
        BadLayoutCase{"unknown_scroll_bars", {"Memo1", "TMemo", "Box", {{"ScrollBars", "ssDiagonal"}}},
                      "Memo1: unknown ScrollBars ssDiagonal"}),
    [](const auto& info) { return std::string(info.param.name); });

// The window's names for the hex text operations keep their in-place contract: a refused text
// stays as it was, commas included; the output is emptied whatever it held; and the output may
// be the very buffer that holds the text.
TEST_F(LayoutTest, WindowHexOperationsWorkInPlace) {
    app_.CreateForm(Form1);
    std::string text = "1,2,g";
    // Refused because 'g' is not a hex digit; the text must come back unchanged, its commas
    // included.
    EXPECT_FALSE(Form1->FormatHexData(text));
    EXPECT_EQ(text, "1,2,g");
    text = "4FF21";
    // An odd count of digits gets a leading zero: "4FF21" is read as 04, FF, 21, and written with
    // spaces between the bytes.
    EXPECT_TRUE(Form1->FormatHexData(text));
    EXPECT_EQ(text, "04 FF 21");

    std::string bytes = "previous output";
    // Whatever the output held before is gone afterwards; for this odd-length input the result is
    // empty.
    Form1->ConvHexToString("4ff", bytes);
    EXPECT_EQ(bytes, "");
    std::string buffer = "04FF21";
    // The same string serves as input and output, and must end as the three bytes 04 FF 21.
    Form1->ConvHexToString(buffer, buffer);
    EXPECT_EQ(buffer, std::string("\x04\xFF\x21"));
    EXPECT_EQ(Form1->Calcu_crc_kermit(buffer), 0x1995);
}

// A window opens where stored when it fits on the screen, otherwise moved just enough.
TEST(PlaceInside, MovesAWindowJustEnoughToBeWhollyVisible) {
    // The rectangles are read as left, top, width and height, as the cases bear out. In
    // too_far_right, 330 + 592 = 922 exceeds the width of 800, so x becomes 800 − 592 = 208. In
    // bottom_off_screen, 235 + 522 = 757 exceeds 728, so y becomes 728 − 522 = 206. In
    // larger_than_the_area, the window takes the area's top left corner.
    const struct {
        const char* name;
        vcl::TRect window, available;
        int x, y;
    } cases[] = {
        {"fits", {330, 235, 592, 411}, {0, 0, 1366, 768}, 330, 235},
        {"too_far_right", {330, 235, 592, 411}, {0, 0, 800, 800}, 208, 235},
        {"bottom_off_screen", {330, 235, 592, 522}, {0, 0, 1366, 728}, 330, 206},
        {"area_below_a_top_panel", {330, 10, 592, 411}, {0, 32, 1366, 736}, 330, 32},
        {"second_screen", {330, 235, 592, 411}, {1366, 0, 1920, 1080}, 1366, 235},
        {"larger_than_the_area", {330, 235, 592, 411}, {0, 0, 500, 400}, 0, 0},
    };
    for (const auto& c : cases) {
        const vcl::TPoint place = vcl::PlaceInside(c.window, c.available);
        EXPECT_EQ(place.X, c.x) << c.name;
        EXPECT_EQ(place.Y, c.y) << c.name;
    }
}

TEST_F(LayoutTest, MissingControlIsReportedByName) {
    const vcl::TFormLayout small{"Form9", "TTestForm", {}, {{"Edit1", "TEdit", "Form9", {}}}};
    TTestForm form(&app_, small);
    // Component<T> finds a control by name and class. It throws std::invalid_argument when the
    // name is absent or names a control of another class.
    EXPECT_NO_THROW(form.Component<vcl::TEdit>("Edit1"));
    EXPECT_THROW(form.Component<vcl::TButton>("Edit1"), std::invalid_argument);
    EXPECT_THROW(form.Component<vcl::TEdit>("Edit4"), std::invalid_argument);
}

}  // namespace

/*
 * Ties the window's buttons to the checksum library. Button1Click reads Edit1 as text, or as hex
 * bytes when HexChosen, fills the LSB, MSB and decimal boxes and adds a time-stamped line to
 * Memo1; Button2Click logs the value of three fixed bytes.
 */
#include "ui/CRC.h"

#include "checksum/checksum.h"

using vcl::AnsiString;

TForm1* Form1 = nullptr;

TForm1::TForm1(vcl::TComponent* AOwner) : vcl::TForm(AOwner) {
    // The handler names must match the layout's OnClick values, and the control fields used below
    // are only set once this call returns.
    LoadLayout(Form1Layout(), {
                                  {"Button1Click", [this](vcl::TObject* sender) { Button1Click(sender); }},
                                  {"Button2Click", [this](vcl::TObject* sender) { Button2Click(sender); }},
                              });
    // The boxes that no label names, named for assistive technology in the window's language.
    Edit4->SetAccessibleName(vcl::Ansi("校驗值 (10進位)"));
    Memo1->SetAccessibleName(vcl::Ansi("校驗記錄"));
}

void TForm1::ConvHexToString(const AnsiString& hex, AnsiString& out) { out = checksum::HexTextToBytes(hex); }

bool TForm1::FormatHexData(AnsiString& text) {
    auto normalised = checksum::NormaliseHexText(text);
    if (normalised) text = std::move(*normalised);
    return normalised.has_value();
}

std::uint16_t TForm1::Calcu_crc_kermit(const AnsiString& data) { return checksum::CheckValue(data); }

namespace {

// The data is hex text when the format item chosen is "HEX".
bool HexChosen(const vcl::TRadioGroup& formats) {
    const int index = formats.ItemIndex();
    // When no item is chosen the index is -1, which counts as text.
    return index >= 0 && formats.Items()[static_cast<std::size_t>(index)] == "HEX";
}

}  // namespace

void TForm1::Button1Click(vcl::TObject*) {
    AnsiString text = Edit1->Text();
    // Empty input changes nothing: no message, no result and no log line.
    if (text.empty()) return;

    AnsiString data;
    if (HexChosen(*RadioGroup1)) {
        if (!FormatHexData(text)) {
            static const AnsiString warning = vcl::Ansi("16進制輸入格式有誤！");
            static const AnsiString caption = vcl::Ansi("輸入錯誤");
            vcl::Application->MessageBox(warning, caption, vcl::MB_OK | vcl::MB_ICONEXCLAMATION);
            return;
        }
        // The tidied hex goes back into Edit1 first, so the log line, which reads Edit1 again,
        // shows that form.
        Edit1->SetText(text);
        ConvHexToString(text, data);
    } else {
        data = std::move(text);
    }

    const std::uint16_t value = Calcu_crc_kermit(data);
    const AnsiString digits = checksum::ToHex4(value);
    // The first two of the four digits go to the box that the LSB label names, and the last two go
    // to the MSB one.
    Edit2->SetText(digits.substr(0, 2));
    Edit3->SetText(digits.substr(2, 2));
    Edit4->SetText(checksum::ToDecimal(value));

    static const AnsiString valueLabel = vcl::Ansi("  值:");
    static const AnsiString checkLabel = vcl::Ansi("  校驗值為:");
    const AnsiString stamp = vcl::FormatDateTime("hh:mm:ss", Clock());
    Memo1->Lines()->Add(stamp + valueLabel + Edit1->Text() + checkLabel + digits + "\r\n");
}

void TForm1::Button2Click(vcl::TObject*) {
    AnsiString data;
    ConvHexToString("04FF21", data);
    // Unlike Button1Click's lines, this one has no time stamp.
    static const AnsiString label = vcl::Ansi("crc值");
    Memo1->Lines()->Add(label + checksum::ToHex4(Calcu_crc_kermit(data)) + "\r\n");
}

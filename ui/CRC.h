// The main window: data typed as text or as hex bytes, its CRC-16/MCRF4XX shown as the low byte
// (LSB), the high byte (MSB) and the check value in decimal, and a time-stamped log.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "vcl/forms.h"

class TForm1 : public vcl::TForm {
public:
    vcl::TGroupBox* GroupBox1;
    vcl::TRadioGroup* RadioGroup1;
    vcl::TEdit* Edit1;
    vcl::TEdit* Edit2;
    vcl::TEdit* Edit3;
    vcl::TButton* Button1;
    vcl::TMemo* Memo1;
    vcl::TButton* Button2;
    vcl::TEdit* Edit4;
    vcl::TLabel* Label1;
    vcl::TLabel* Label2;

    void ConvHexToString(const vcl::AnsiString& hex, vcl::AnsiString& out);
    bool FormatHexData(vcl::AnsiString& text);
    // The check value of `data`. The name is the window's heritage; the value is CRC-16/MCRF4XX
    // (not the CRC that the name Kermit usually means), low byte first, as the window shows it.
    std::uint16_t Calcu_crc_kermit(const vcl::AnsiString& data);
    // Calculates the check value of Edit1's data, read as the chosen format, into Edit2 to Edit4
    // and the log.
    void Button1Click(vcl::TObject* Sender);
    // Logs the check value of the fixed bytes 04 FF 21.
    void Button2Click(vcl::TObject* Sender);

    explicit TForm1(vcl::TComponent* AOwner);

    // The local clock for the log's time stamps; tests put a fixed one in its place.
    vcl::TClock Clock = vcl::Now;
};

// The one window, set when the application creates it.
extern TForm1* Form1;

// The window's stored layout: the form's settings and its controls in creation order.
const vcl::TFormLayout& Form1Layout();

// Sets the application up as the program runs it: its icon in the sizes of the desktop's icon
// theme (the window's own 32 x 32 icon is one of the layout's settings), the toolkit's texts in
// the window's language, and the name of its desktop entry.
void ConfigureApplication(vcl::TApplication& application);

// The contact telephone number that the caption shows.
inline constexpr std::string_view kContactTelephone = "0000000000";

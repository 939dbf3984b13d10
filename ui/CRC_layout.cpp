// The stored layout of the main window. Controls are created in this order, which is also their
// stacking order (a later one lies above an earlier one); TabOrder numbers decide the keyboard
// order among the children of one parent. Positions are relative to the parent. Each control is
// stored in the form's field of its name.
#include <string>

#include "ui/CRC.h"

// RadioGroup1 has the form as parent, so its position 32, 112 puts it over the group box's area,
// and it lies above the group box because it is created later. Its ItemIndex 1 picks the second of
// the items ASCII and HEX, so the default Edit1 text "04 FF 21" is read as hex. Within GroupBox1
// the keyboard goes through Edit1, Edit2, Edit3, Button1, Memo1, Button2 and then Edit4.
const vcl::TFormLayout& Form1Layout() {
    // Built once, on the first call, and kept for the whole run, so the returned reference stays
    // valid and every caller shares it; the caption takes kContactTelephone at that first call.
    static const vcl::TFormLayout layout{
        "Form1",
        "TForm1",
        {
            {"Left", "330"},
            {"Top", "235"},
            {"Width", "592"},
            {"Height", "411"},
            {"BorderStyle", "bsSizeable"},
            {"Position", "poDesigned"},
            {"Caption", "CRC16 校驗小程式  MCRF4XX 校驗值      " + std::string(kContactTelephone) + "  "},
            {"Color", "clBtnFace"},
            {"Font.Charset", "DEFAULT_CHARSET"},
            {"Font.Color", "clWindowText"},
            {"Font.Height", "-11"},
            {"Font.Name", "MS Sans Serif"},
            {"Font.Style", "[]"},
            {"Icon", ":/crc16calc/window-icon.png"},
            {"PixelsPerInch", "101"},
            {"TextHeight", "13"},
            {"AutoScroll", "True"},
        },
        {
            {"GroupBox1", "TGroupBox", "Form1",
             {{"Left", "24"}, {"Top", "24"}, {"Width", "537"}, {"Height", "329"},
              {"Caption", "CRC16 驗 算         請 先 輸 入 資 料 : "}, {"TabOrder", "0"}}, vcl::Field(&TForm1::GroupBox1)},
            {"Label1", "TLabel", "GroupBox1",
             {{"Left", "128"}, {"Top", "120"}, {"Width", "23"}, {"Height", "13"}, {"Caption", "LSB:"},
              {"FocusControl", "Edit2"}}, vcl::Field(&TForm1::Label1)},
            {"Label2", "TLabel", "GroupBox1",
             {{"Left", "236"}, {"Top", "120"}, {"Width", "26"}, {"Height", "13"}, {"Caption", "MSB:"},
              {"FocusControl", "Edit3"}}, vcl::Field(&TForm1::Label2)},
            {"Edit1", "TEdit", "GroupBox1",
             {{"Left", "8"}, {"Top", "16"}, {"Width", "521"}, {"Height", "22"},
              {"Font.Charset", "CHINESEBIG5_CHARSET"}, {"Font.Color", "clWindowText"}, {"Font.Height", "-14"},
              {"Font.Name", "新細明體"}, {"Font.Style", "[]"}, {"ParentFont", "False"}, {"TabOrder", "0"},
              {"Text", "04 FF 21"}}, vcl::Field(&TForm1::Edit1)},
            {"Edit2", "TEdit", "GroupBox1",
             {{"Left", "154"}, {"Top", "112"}, {"Width", "65"}, {"Height", "21"}, {"TabOrder", "1"},
              {"Text", "低位  LSB"}}, vcl::Field(&TForm1::Edit2)},
            {"Edit3", "TEdit", "GroupBox1",
             {{"Left", "264"}, {"Top", "112"}, {"Width", "65"}, {"Height", "21"}, {"TabOrder", "2"},
              {"Text", "高位 MSB"}}, vcl::Field(&TForm1::Edit3)},
            {"Button1", "TButton", "GroupBox1",
             {{"Left", "443"}, {"Top", "88"}, {"Width", "85"}, {"Height", "57"}, {"Caption", "CRC16 驗 算 "},
              {"TabOrder", "3"}, {"OnClick", "Button1Click"}}, vcl::Field(&TForm1::Button1)},
            {"Button2", "TButton", "GroupBox1",
             {{"Left", "464"}, {"Top", "200"}, {"Width", "57"}, {"Height", "25"}, {"Caption", "CRC16 吉 "},
              {"TabOrder", "5"}, {"OnClick", "Button2Click"}}, vcl::Field(&TForm1::Button2)},
            {"Edit4", "TEdit", "GroupBox1",
             {{"Left", "340"}, {"Top", "112"}, {"Width", "85"}, {"Height", "21"}, {"TabOrder", "6"},
              {"Text", "10進位"}}, vcl::Field(&TForm1::Edit4)},
            {"Memo1", "TMemo", "GroupBox1",
             {{"Left", "8"}, {"Top", "152"}, {"Width", "521"}, {"Height", "161"}, {"Lines.Text", "\r\n"},
              {"ScrollBars", "ssBoth"}, {"TabOrder", "4"}}, vcl::Field(&TForm1::Memo1)},
            {"RadioGroup1", "TRadioGroup", "Form1",
             {{"Left", "32"}, {"Top", "112"}, {"Width", "113"}, {"Height", "49"}, {"Caption", "數據格式:"},
              {"Columns", "2"}, {"ItemIndex", "1"}, {"Items", "ASCII\nHEX"}, {"ParentBackground", "False"},
              {"TabOrder", "1"}}, vcl::Field(&TForm1::RadioGroup1)},
        },
    };
    return layout;
}

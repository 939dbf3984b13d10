// The main window, driven through real key and mouse events on its widgets.
#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QApplication>
#include <QClipboard>
#include <QGroupBox>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QtTest>
#include <functional>
#include <memory>
#include <stdexcept>

#include "checksum/checksum.h"
#include "ui/CRC.h"

namespace {

constexpr int kAscii = 0;
constexpr int kHex = 1;

QString Unicode(const vcl::AnsiString& ansi) { return QString::fromStdString(vcl::Utf8(ansi)); }

struct SeenBox {
    bool shown = false;
    QString text;
    QString title;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    int buttonCount = 0;
    bool modal = false;
};

}  // namespace

class WindowTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<vcl::TApplication> app_;
    int argc_ = 1;
    char arg0_[16] = "window_test";
    char* argv_[2] = {arg0_, nullptr};

    QWidget* W(vcl::TControl* control) const { return control->Widget(); }
    QLineEdit* Edit(vcl::TEdit* edit) const { return qobject_cast<QLineEdit*>(edit->Widget()); }
    QPlainTextEdit* Memo() const { return qobject_cast<QPlainTextEdit*>(Form1->Memo1->Widget()); }
    QRadioButton* Item(int index) const {
        return qobject_cast<QRadioButton*>(Form1->RadioGroup1->ItemWidget(index));
    }
    QString MemoText() const { return Unicode(Form1->Memo1->Text()); }
    static QWidget* Focused() { return QApplication::focusWidget(); }
    static void Key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(QApplication::focusWidget(), key, modifiers);
    }

    // Replaces Edit1's text by typing, as a user would: click into it, select all, type.
    void TypeIntoEdit1(const QString& text) {
        QTest::mouseClick(Edit(Form1->Edit1), Qt::LeftButton);
        QCOMPARE(Focused(), W(Form1->Edit1));
        Key(Qt::Key_A, Qt::ControlModifier);
        if (text.isEmpty()) Key(Qt::Key_Backspace);
        for (const QChar c : text) {
            if (c.unicode() < 0x80) {
                QTest::keyClicks(Focused(), QString(c));
            } else {
                // Characters beyond the keyboard arrive from the input method.
                QInputMethodEvent commit;
                commit.setCommitString(QString(c));
                QApplication::sendEvent(Focused(), &commit);
            }
        }
        QCOMPARE(Edit(Form1->Edit1)->text(), text);
    }

    // From Edit1, Shift+Tab reaches the chosen radio item; the arrows change the choice.
    void ChooseFormat(int index) {
        QTest::mouseClick(Edit(Form1->Edit1), Qt::LeftButton);
        Key(Qt::Key_Backtab, Qt::ShiftModifier);
        QVERIFY(qobject_cast<QRadioButton*>(Focused()));
        if (Form1->RadioGroup1->ItemIndex() != index) Key(Qt::Key_Right);
        QCOMPARE(Form1->RadioGroup1->ItemIndex(), index);
        QVERIFY(Item(index)->isChecked());
    }

    void ClickButton1() { QTest::mouseClick(W(Form1->Button1), Qt::LeftButton); }

    // Runs `action`, which is expected to bring up a modal message box, and dismisses the box
    // with a click on its OK button.
    SeenBox WithMessageBox(const std::function<void()>& action) {
        SeenBox seen;
        QTimer poll;
        poll.setInterval(5);
        connect(&poll, &QTimer::timeout, this, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box || !box->isVisible()) return;
            poll.stop();
            seen = {true, box->text(), box->windowTitle(), box->icon(),
                    static_cast<int>(box->buttons().size()), box->isModal()};
            QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
        });
        poll.start();
        action();
        poll.stop();
        return seen;
    }

    static QString Entry(const QString& piece3, const QString& piece5) {
        return QStringLiteral("09:05:07  值:") + piece3 + QStringLiteral("  校驗值為:") + piece5 + QStringLiteral("\r\n");
    }

private slots:
    void init() {
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        app_ = std::make_unique<vcl::TApplication>(argc_, argv_);
        app_->SetIcon(ProgramIconFiles());
        app_->Initialize();
        app_->CreateForm(Form1);
        Form1->Clock = [] { return vcl::TTime{9, 5, 7}; };
        app_->ShowMainForm();
        QVERIFY(QTest::qWaitForWindowActive(W(Form1)));
    }

    void cleanup() {
        app_.reset();
        Form1 = nullptr;
    }

    // The window carries its own 32 x 32 16-colour icon, and the program's icon in the larger
    // sizes, so that task bars and 2x screens draw it sharp.
    void windowIconInEverySize() {
        const QIcon icon = W(Form1)->windowIcon();
        const QList<QSize> sizes = icon.availableSizes();
        for (int side : {16, 24, 32, 48, 64, 72, 96, 128, 256}) QVERIFY2(sizes.contains(QSize(side, side)), qPrintable(QString::number(side)));
        const QImage own = icon.pixmap(QSize(32, 32)).toImage().convertToFormat(QImage::Format_ARGB32);
        QCOMPARE(own, QImage(QStringLiteral(":/crc16calc/window-icon.png")).convertToFormat(QImage::Format_ARGB32));
        QCOMPARE(icon.pixmap(QSize(256, 256)).size(), QSize(256, 256));
    }

    void startsWithStoredState() {
        QWidget* window = W(Form1);
        QCOMPARE(window->objectName(), QStringLiteral("Form1"));
        QCOMPARE(window->frameGeometry().topLeft(), QPoint(330, 235));
        QCOMPARE(window->frameGeometry().size(), QSize(592, 411));
        QCOMPARE(window->windowTitle(), QStringLiteral("CRC16 校驗小程式  MCRF4XX 校驗值      0000000000  "));
        QVERIFY(!window->windowIcon().isNull());

        QCOMPARE(Focused(), W(Form1->Edit1));
        QCOMPARE(Edit(Form1->Edit1)->selectedText(), QStringLiteral("04 FF 21"));
        QVERIFY(Item(kHex)->isChecked());
        QVERIFY(!Item(kAscii)->isChecked());
        QCOMPARE(Edit(Form1->Edit2)->text(), QStringLiteral("低位  LSB"));
        QCOMPARE(Edit(Form1->Edit3)->text(), QStringLiteral("高位 MSB"));
        QCOMPARE(Edit(Form1->Edit4)->text(), QStringLiteral("10進位"));
        QCOMPARE(Form1->Memo1->Text(), vcl::AnsiString("\r\n"));
        QCOMPARE(qobject_cast<QGroupBox*>(W(Form1->GroupBox1))->title(),
                 QStringLiteral("CRC16 驗 算         請 先 輸 入 資 料 : "));
        QCOMPARE(qobject_cast<QGroupBox*>(W(Form1->RadioGroup1))->title(), QStringLiteral("數據格式:"));
        QCOMPARE(Item(kAscii)->text(), QStringLiteral("ASCII"));
        QCOMPARE(Item(kHex)->text(), QStringLiteral("HEX"));
        QCOMPARE(qobject_cast<QPushButton*>(W(Form1->Button1))->text(), QStringLiteral("CRC16 驗 算 "));
        QCOMPARE(qobject_cast<QPushButton*>(W(Form1->Button2))->text(), QStringLiteral("CRC16 吉 "));
        QCOMPARE(qobject_cast<QLabel*>(W(Form1->Label1))->text(), QStringLiteral("LSB:"));
        QCOMPARE(qobject_cast<QLabel*>(W(Form1->Label2))->text(), QStringLiteral("MSB:"));
    }

    void controlsStandWhereStored_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QRect>("inClientArea");
        QTest::newRow("GroupBox1") << "GroupBox1" << QRect(24, 24, 537, 329);
        QTest::newRow("Edit1") << "Edit1" << QRect(32, 40, 521, 22);
        QTest::newRow("RadioGroup1") << "RadioGroup1" << QRect(32, 112, 113, 49);
        QTest::newRow("Edit2") << "Edit2" << QRect(178, 136, 65, 21);
        QTest::newRow("Edit3") << "Edit3" << QRect(288, 136, 65, 21);
        QTest::newRow("Edit4") << "Edit4" << QRect(364, 136, 85, 21);
        QTest::newRow("Button1") << "Button1" << QRect(467, 112, 85, 57);
        QTest::newRow("Memo1") << "Memo1" << QRect(32, 176, 521, 161);
        QTest::newRow("Button2") << "Button2" << QRect(488, 224, 57, 25);
    }

    void controlsStandWhereStored() {
        QFETCH(QString, name);
        QFETCH(QRect, inClientArea);
        auto* client = W(Form1)->findChild<QWidget*>(QStringLiteral("ClientArea"));
        auto* control = W(Form1)->findChild<QWidget*>(name);
        QVERIFY(control);
        QCOMPARE(QRect(control->mapTo(client, QPoint(0, 0)), control->size()), inClientArea);
    }

    // Each control's font: the form's ("MS Sans Serif", 11 pixels) unless it has its own, as
    // Edit1 has ("新細明體", 14 pixels).
    void controlsUseTheirStoredFont_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("family");
        QTest::addColumn<int>("pixelSize");
        const QString form = QStringLiteral("MS Sans Serif");
        for (const char* name : {"Form1", "GroupBox1", "Label1", "Label2", "Edit2", "Edit3", "Edit4", "Button1",
                                 "Button2", "Memo1", "RadioGroup1", "RadioGroup1_Item0", "RadioGroup1_Item1"})
            QTest::newRow(name) << name << form << 11;
        QTest::newRow("Edit1") << "Edit1" << QStringLiteral("新細明體") << 14;
    }

    void controlsUseTheirStoredFont() {
        QFETCH(QString, name);
        QFETCH(QString, family);
        QFETCH(int, pixelSize);
        QWidget* widget = name == QStringLiteral("Form1") ? W(Form1) : W(Form1)->findChild<QWidget*>(name);
        QVERIFY(widget);
        QCOMPARE(widget->font().family(), family);
        QCOMPARE(widget->font().pixelSize(), pixelSize);
    }

    // The two format items stand side by side in two columns: one row, ASCII left of HEX.
    void formatItemsStandInTwoColumns() {
        const QRect ascii = Item(kAscii)->geometry();
        const QRect hex = Item(kHex)->geometry();
        QCOMPARE(ascii.top(), hex.top());
        QVERIFY2(ascii.right() < hex.left(), qPrintable(QStringLiteral("ASCII %1..%2, HEX %3..")
                                                            .arg(ascii.left()).arg(ascii.right()).arg(hex.left())));
        QVERIFY(hex.right() < W(Form1->RadioGroup1)->width());
    }

    // Labels stand where stored and are as large as their caption, also when it changes.
    void labelsStandWhereStoredSizedToCaption_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QPoint>("inClientArea");
        QTest::newRow("Label1") << "Label1" << QPoint(152, 144);
        QTest::newRow("Label2") << "Label2" << QPoint(260, 144);
    }

    void labelsStandWhereStoredSizedToCaption() {
        QFETCH(QString, name);
        QFETCH(QPoint, inClientArea);
        auto* client = W(Form1)->findChild<QWidget*>(QStringLiteral("ClientArea"));
        auto* label = W(Form1)->findChild<QLabel*>(name);
        QVERIFY(label);
        QCOMPARE(label->mapTo(client, QPoint(0, 0)), inClientArea);
        const QFontMetrics metrics(label->font());
        QCOMPARE(label->width(), metrics.horizontalAdvance(label->text()));
        auto* control = dynamic_cast<vcl::TLabel*>(Form1->FindComponent(name.toStdString()));
        control->SetCaption("LSB and then some:");
        QCOMPARE(label->width(), metrics.horizontalAdvance(QStringLiteral("LSB and then some:")));
        QCOMPARE(label->mapTo(client, QPoint(0, 0)), inClientArea);
    }

    // The window scrolls exactly while its client area is smaller than the extent of its
    // controls: GroupBox1 ends at 560, 352, so the area is 561 x 353.
    void scrollBarsAppearBelowTheControlsExtent_data() {
        QTest::addColumn<QSize>("clientSize");
        QTest::addColumn<bool>("horizontal");
        QTest::addColumn<bool>("vertical");
        QTest::newRow("560_wide") << QSize(560, 600) << true << false;
        QTest::newRow("561_wide") << QSize(561, 600) << false << false;
        QTest::newRow("352_high") << QSize(800, 352) << false << true;
        QTest::newRow("353_high") << QSize(800, 353) << false << false;
    }

    void scrollBarsAppearBelowTheControlsExtent() {
        QFETCH(QSize, clientSize);
        QFETCH(bool, horizontal);
        QFETCH(bool, vertical);
        auto* scroller = W(Form1)->findChild<QScrollArea*>();
        QVERIFY(scroller);
        W(Form1)->resize(clientSize);
        QTRY_COMPARE(scroller->size(), clientSize);
        QTRY_COMPARE(scroller->horizontalScrollBar()->isVisible(), horizontal);
        QTRY_COMPARE(scroller->verticalScrollBar()->isVisible(), vertical);
        QCOMPARE(scroller->horizontalScrollBar()->isVisible(), horizontal);
    }

    void calculate_data() {
        QTest::addColumn<QString>("input");
        QTest::addColumn<int>("format");
        QTest::addColumn<QString>("edit1After");
        QTest::addColumn<QString>("lsb");
        QTest::addColumn<QString>("msb");
        QTest::addColumn<QString>("decimal");
        QTest::addColumn<QString>("piece5");
        QTest::newRow("hex normalised") << "04 FF 21" << kHex << "04 FF 21" << "19" << "95" << "6549" << "1995";
        QTest::newRow("hex one group") << "04FF21" << kHex << "04 FF 21" << "19" << "95" << "6549" << "1995";
        QTest::newRow("hex commas") << "04,FF,21" << kHex << "04 FF 21" << "19" << "95" << "6549" << "1995";
        QTest::newRow("hex padded") << " 4 FF 21 " << kHex << "04 FF 21" << "19" << "95" << "6549" << "1995";
        QTest::newRow("hex single digit") << "4" << kHex << "04" << "A3" << "49" << "41801" << "A349";
        QTest::newRow("hex zero byte") << "00" << kHex << "00" << "87" << "0F" << "34575" << "870F";
        QTest::newRow("hex separators only") << "   " << kHex << "" << "FF" << "FF" << "65535" << "FFFF";
        QTest::newRow("ascii hex text") << "04 FF 21" << kAscii << "04 FF 21" << "EC" << "AC" << "60588" << "ECAC";
        QTest::newRow("ascii small letters") << "04 ff 21" << kAscii << "04 ff 21" << "2E" << "43" << "11843" << "2E43";
        QTest::newRow("ascii one group") << "04FF21" << kAscii << "04FF21" << "FB" << "1E" << "64286" << "FB1E";
        QTest::newRow("ascii catalogue check") << "123456789" << kAscii << "123456789" << "91" << "6F" << "37231" << "916F";
        QTest::newRow("ascii leading zero") << "A" << kAscii << "A" << "0A" << "5C" << "2652" << "0A5C";
        QTest::newRow("ascii spaces") << "   " << kAscii << "   " << "39" << "38" << "14648" << "3938";
        QTest::newRow("ascii big5 character") << "值" << kAscii << "值" << "7B" << "A5" << "31653" << "7BA5";
    }

    void calculate() {
        QFETCH(QString, input);
        QFETCH(int, format);
        QFETCH(QString, edit1After);
        QFETCH(QString, lsb);
        QFETCH(QString, msb);
        QFETCH(QString, decimal);
        QFETCH(QString, piece5);

        ChooseFormat(format);
        TypeIntoEdit1(input);
        ClickButton1();

        QCOMPARE(Edit(Form1->Edit1)->text(), edit1After);
        QCOMPARE(Edit(Form1->Edit2)->text(), lsb);
        QCOMPARE(Edit(Form1->Edit3)->text(), msb);
        QCOMPARE(Edit(Form1->Edit4)->text(), decimal);
        QCOMPARE(MemoText(), "\r\n" + Entry(edit1After, piece5) + "\r\n");

        // The same press again: the same results and one more identical entry, unless the first
        // press emptied the box, which makes the second one do nothing.
        ClickButton1();
        QCOMPARE(Edit(Form1->Edit1)->text(), edit1After);
        const QString again = edit1After.isEmpty() ? QString() : Entry(edit1After, piece5) + "\r\n";
        QCOMPARE(MemoText(), "\r\n" + Entry(edit1After, piece5) + "\r\n" + again);
    }

    void characterOutsideCodePageCountsAsQuestionMark() {
        ChooseFormat(kAscii);
        TypeIntoEdit1(QStringLiteral("é"));
        ClickButton1();
        const std::string expected = "F3C6";  // the check value of "?"
        QCOMPARE(Edit(Form1->Edit2)->text().toStdString() + Edit(Form1->Edit3)->text().toStdString(), expected);
        QCOMPARE(MemoText(), "\r\n" + Entry(QStringLiteral("?"), QString::fromStdString(expected)) + "\r\n");
    }

    void emptyInputIsIgnored_data() {
        QTest::addColumn<int>("format");
        QTest::newRow("hex") << kHex;
        QTest::newRow("ascii") << kAscii;
    }

    void emptyInputIsIgnored() {
        QFETCH(int, format);
        ChooseFormat(format);
        TypeIntoEdit1(QString());
        const SeenBox box = WithMessageBox([this] { ClickButton1(); });
        QVERIFY(!box.shown);
        QCOMPARE(Edit(Form1->Edit2)->text(), QStringLiteral("低位  LSB"));
        QCOMPARE(Edit(Form1->Edit3)->text(), QStringLiteral("高位 MSB"));
        QCOMPARE(Edit(Form1->Edit4)->text(), QStringLiteral("10進位"));
        QCOMPARE(MemoText(), QStringLiteral("\r\n"));
    }

    void refusedHexShowsWarning_data() {
        QTest::addColumn<QString>("input");
        QTest::newRow("small letters") << "04 ff 21";
        QTest::newRow("minus signs") << "04-FF-21";
        QTest::newRow("prefix") << "0x12";
        QTest::newRow("commas kept") << "1,2,g";
        QTest::newRow("chinese character") << "值";
    }

    void refusedHexShowsWarning() {
        QFETCH(QString, input);
        ClickButton1();  // one good entry first, so that "nothing changed" is visible
        const QString logBefore = MemoText();
        TypeIntoEdit1(input);

        for (int attempt = 0; attempt < 2; ++attempt) {
            const SeenBox box = WithMessageBox([this] { ClickButton1(); });
            QVERIFY(box.shown);
            QCOMPARE(box.text, QStringLiteral("16進制輸入格式有誤！"));
            QCOMPARE(box.title, QStringLiteral("輸入錯誤"));
            QCOMPARE(box.icon, QMessageBox::Warning);
            QCOMPARE(box.buttonCount, 1);
            QVERIFY(box.modal);
            QCOMPARE(Edit(Form1->Edit1)->text(), input);
            QCOMPARE(Edit(Form1->Edit2)->text(), QStringLiteral("19"));
            QCOMPARE(Edit(Form1->Edit3)->text(), QStringLiteral("95"));
            QCOMPARE(Edit(Form1->Edit4)->text(), QStringLiteral("6549"));
            QCOMPARE(MemoText(), logBefore);
            QTRY_COMPARE(QApplication::activeWindow(), W(Form1));
        }
    }

    // Setting the text that the box already holds leaves it untouched: its undo history, its
    // caret and its modified flag survive a calculation whose normalised text is the same.
    void normalisedTextIsLeftUntouched() {
        QLineEdit* edit = Edit(Form1->Edit1);
        TypeIntoEdit1(QStringLiteral("04 FF 21"));
        Key(Qt::Key_Home);
        Key(Qt::Key_Right);
        Key(Qt::Key_Right);
        QVERIFY(edit->isModified());
        QVERIFY(edit->isUndoAvailable());
        ClickButton1();
        QCOMPARE(edit->text(), QStringLiteral("04 FF 21"));
        QVERIFY(edit->isModified());
        QVERIFY(edit->isUndoAvailable());
        QCOMPARE(edit->cursorPosition(), 2);

        TypeIntoEdit1(QStringLiteral("4FF21"));
        ClickButton1();
        QCOMPARE(edit->text(), QStringLiteral("04 FF 21"));
    }

    void timeStampUsesLocaleSeparator_data() {
        QTest::addColumn<QLocale>("locale");
        QTest::addColumn<QString>("stamp");
        QTest::newRow("colon") << QLocale(QLocale::English, QLocale::UnitedStates) << "23:59:01";
        QTest::newRow("dot") << QLocale(QLocale::Finnish, QLocale::Finland) << "23.59.01";
    }

    void timeStampUsesLocaleSeparator() {
        QFETCH(QLocale, locale);
        QFETCH(QString, stamp);
        QLocale::setDefault(locale);
        Form1->Clock = [] { return vcl::TTime{23, 59, 1}; };
        ClickButton1();
        QVERIFY2(MemoText().startsWith("\r\n" + stamp + QStringLiteral("  值:04 FF 21")), qPrintable(MemoText()));
    }

    void tabCycle_data() {
        QTest::addColumn<int>("format");
        QTest::addColumn<QStringList>("order");
        const QStringList common = {"Edit2", "Edit3", "Button1", "Memo1", "Button2", "Edit4"};
        QTest::newRow("hex chosen") << kHex << common + QStringList{"RadioGroup1_Item1", "Edit1"};
        QTest::newRow("ascii chosen") << kAscii << common + QStringList{"RadioGroup1_Item0", "Edit1"};
    }

    void tabCycle() {
        QFETCH(int, format);
        QFETCH(QStringList, order);
        ChooseFormat(format);
        QTest::mouseClick(Edit(Form1->Edit1), Qt::LeftButton);
        for (const QString& name : order) {
            Key(Qt::Key_Tab);
            QCOMPARE(Focused()->objectName(), name);
            if (auto* edit = qobject_cast<QLineEdit*>(Focused())) QCOMPARE(edit->selectedText(), edit->text());
        }
        QStringList backwards = order;
        std::reverse(backwards.begin(), backwards.end());
        backwards.removeFirst();
        backwards.append(QStringLiteral("Edit1"));
        for (const QString& name : backwards) {
            Key(Qt::Key_Backtab, Qt::ShiftModifier);
            QCOMPARE(Focused()->objectName(), name);
        }
    }

    void tabLeavesMemoAndEnterBreaksLine() {
        QTest::mouseClick(Memo()->viewport(), Qt::LeftButton);
        QCOMPARE(Focused(), W(Form1->Memo1));
        Key(Qt::Key_End, Qt::ControlModifier);
        QTest::keyClicks(Focused(), QStringLiteral("ab"));
        Key(Qt::Key_Return);
        QTest::keyClicks(Focused(), QStringLiteral("cd"));
        QCOMPARE(MemoText(), QStringLiteral("\r\nab\r\ncd"));
        Key(Qt::Key_Tab);
        QCOMPARE(Focused(), W(Form1->Button2));
        QCOMPARE(MemoText(), QStringLiteral("\r\nab\r\ncd"));
    }

    void arrowsSwitchTheFormat_data() {
        QTest::addColumn<int>("key");
        QTest::newRow("left") << int(Qt::Key_Left);
        QTest::newRow("right") << int(Qt::Key_Right);
        QTest::newRow("up") << int(Qt::Key_Up);
        QTest::newRow("down") << int(Qt::Key_Down);
    }

    void arrowsSwitchTheFormat() {
        QFETCH(int, key);
        Key(Qt::Key_Backtab, Qt::ShiftModifier);
        QCOMPARE(Focused(), Item(kHex));
        Key(Qt::Key(key));
        QCOMPARE(Focused(), Item(kAscii));
        QCOMPARE(Form1->RadioGroup1->ItemIndex(), kAscii);
        Key(Qt::Key(key));
        QCOMPARE(Focused(), Item(kHex));
        QCOMPARE(Form1->RadioGroup1->ItemIndex(), kHex);
        QCOMPARE(Edit(Form1->Edit1)->text(), QStringLiteral("04 FF 21"));
        QCOMPARE(MemoText(), QStringLiteral("\r\n"));
    }

    void enterInEdit1ClicksNothing() {
        Key(Qt::Key_Return);
        Key(Qt::Key_Enter, Qt::KeypadModifier);
        Key(Qt::Key_Escape);
        QCOMPARE(Focused(), W(Form1->Edit1));
        QCOMPARE(MemoText(), QStringLiteral("\r\n"));
        QCOMPARE(Edit(Form1->Edit2)->text(), QStringLiteral("低位  LSB"));
    }

    void buttonsClickOnSpaceAndEnter_data() {
        QTest::addColumn<int>("key");
        QTest::newRow("space") << int(Qt::Key_Space);
        QTest::newRow("return") << int(Qt::Key_Return);
    }

    void buttonsClickOnSpaceAndEnter() {
        QFETCH(int, key);
        for (int i = 0; i < 3; ++i) Key(Qt::Key_Tab);
        QCOMPARE(Focused(), W(Form1->Button1));
        Key(Qt::Key(key));
        QCOMPARE(Edit(Form1->Edit4)->text(), QStringLiteral("6549"));
        QCOMPARE(MemoText(), "\r\n" + Entry("04 FF 21", "1995") + "\r\n");
    }

    void selfTestByKeyboardOnly() {
        ChooseFormat(kAscii);
        TypeIntoEdit1(QStringLiteral("anything"));
        for (int i = 0; i < 5; ++i) Key(Qt::Key_Tab);
        QCOMPARE(Focused(), W(Form1->Button2));
        Key(Qt::Key_Space);
        Key(Qt::Key_Return);
        QCOMPARE(MemoText(), QStringLiteral("\r\ncrc值1995\r\n\r\ncrc值1995\r\n\r\n"));
        QCOMPARE(Edit(Form1->Edit1)->text(), QStringLiteral("anything"));
        QCOMPARE(Edit(Form1->Edit2)->text(), QStringLiteral("低位  LSB"));
        QCOMPARE(Form1->RadioGroup1->ItemIndex(), kAscii);
    }

    void clickOnSelfTestPlaceGoesToLog() {
        QWidget* button2 = W(Form1->Button2);
        QWidget* window = W(Form1);
        const QPoint centre = button2->mapTo(window, button2->rect().center());
        QWidget* underPointer = window->childAt(centre);
        QVERIFY(underPointer);
        QVERIFY(underPointer == Memo()->viewport() || underPointer == Memo());
        QTest::mouseClick(underPointer, Qt::LeftButton, {}, underPointer->mapFrom(window, centre));
        QCOMPARE(Focused(), W(Form1->Memo1));
        QCOMPARE(MemoText(), QStringLiteral("\r\n"));
    }

    void logAppendRule() {
        // A calculate entry, then a self-test entry, each followed by an empty line.
        ClickButton1();
        QTest::mouseClick(Edit(Form1->Edit1), Qt::LeftButton);
        for (int i = 0; i < 5; ++i) Key(Qt::Key_Tab);
        Key(Qt::Key_Space);
        const QString twoEntries = "\r\n" + Entry("04 FF 21", "1995") + "\r\n" + QStringLiteral("crc值1995\r\n\r\n");
        QCOMPARE(MemoText(), twoEntries);
        QCOMPARE(Memo()->textCursor().position(), Memo()->document()->characterCount() - 1);
        QVERIFY(!Memo()->textCursor().hasSelection());

        // An unfinished line typed by the user: the next entry goes on a new line after it.
        QTest::mouseClick(Memo()->viewport(), Qt::LeftButton);
        Key(Qt::Key_End, Qt::ControlModifier);
        QTest::keyClicks(Focused(), QStringLiteral("note"));
        Key(Qt::Key_Home);
        Key(Qt::Key_End, Qt::ShiftModifier);  // a selection that the append must clear
        ClickButton1();
        QCOMPARE(MemoText(), twoEntries + "note\r\n" + Entry("04 FF 21", "1995"));
        QVERIFY(!Memo()->textCursor().hasSelection());
        QCOMPARE(Memo()->textCursor().position(), Memo()->document()->characterCount() - 1);

        // An emptied log: the next entry stands on the first line.
        QTest::mouseClick(Memo()->viewport(), Qt::LeftButton);
        Key(Qt::Key_A, Qt::ControlModifier);
        Key(Qt::Key_Delete);
        QCOMPARE(MemoText(), QString());
        ClickButton1();
        QCOMPARE(MemoText(), Entry("04 FF 21", "1995") + "\r\n");
    }

    void logNeverWraps() {
        TypeIntoEdit1(QString(600, QLatin1Char('A')));
        ClickButton1();
        QCOMPARE(Memo()->horizontalScrollBar()->isVisible(), true);
        QCOMPARE(Memo()->verticalScrollBar()->isVisible(), true);
        QVERIFY(Memo()->horizontalScrollBar()->maximum() > 0);
        QCOMPARE(Memo()->document()->lineCount(), 4);  // empty, entry, empty, empty
    }

    void editsHaveNoLengthLimit() {
        const QString pasted = QString(40000, QLatin1Char('1'));
        QApplication::clipboard()->setText(pasted);
        QTest::mouseClick(Edit(Form1->Edit1), Qt::LeftButton);
        Key(Qt::Key_A, Qt::ControlModifier);
        Key(Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(Edit(Form1->Edit1)->text().size(), pasted.size());
        ClickButton1();
        QCOMPARE(Edit(Form1->Edit1)->text().size(), 20000 * 3 - 1);
    }

    void windowScrollsInsteadOfMovingControls() {
        QWidget* window = W(Form1);
        auto* scroller = window->findChild<QScrollArea*>();
        QVERIFY(scroller);
        const QRect groupBox = W(Form1->GroupBox1)->geometry();
        window->resize(400, 300);
        QTRY_VERIFY(scroller->horizontalScrollBar()->isVisible());
        QVERIFY(scroller->verticalScrollBar()->isVisible());
        QCOMPARE(W(Form1->GroupBox1)->geometry(), groupBox);
        window->resize(900, 700);
        QTRY_VERIFY(!scroller->horizontalScrollBar()->isVisible());
        QVERIFY(!scroller->verticalScrollBar()->isVisible());
        QCOMPARE(W(Form1->GroupBox1)->geometry(), groupBox);
        QCOMPARE(W(Form1->Memo1)->size(), QSize(521, 161));
    }

    void errorEscapingHandlerIsShownAndProgramGoesOn() {
        const vcl::TNotifyEvent calculate = Form1->Button1->OnClick;
        Form1->Button1->OnClick = [](vcl::TObject*) { throw std::runtime_error("disk on fire"); };
        const SeenBox box = WithMessageBox([this] { ClickButton1(); });
        QVERIFY(box.shown);
        QCOMPARE(box.text, QStringLiteral("disk on fire"));
        QCOMPARE(box.title, QStringLiteral("window_test"));
        QCOMPARE(box.icon, QMessageBox::Critical);
        QCOMPARE(box.buttonCount, 1);
        QCOMPARE(MemoText(), QStringLiteral("\r\n"));

        Form1->Button1->OnClick = calculate;
        ClickButton1();
        QCOMPARE(Edit(Form1->Edit4)->text(), QStringLiteral("6549"));
    }

    void accessibleToAssistiveTechnology() {
        QAccessibleInterface* button = QAccessible::queryAccessibleInterface(W(Form1->Button1));
        QVERIFY(button);
        QCOMPARE(button->role(), QAccessible::Button);
        QCOMPARE(button->text(QAccessible::Name), QStringLiteral("CRC16 驗 算 "));
        QVERIFY(button->actionInterface());
        QVERIFY(button->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));

        QAccessibleInterface* lsb = QAccessible::queryAccessibleInterface(W(Form1->Edit2));
        QCOMPARE(lsb->role(), QAccessible::EditableText);
        QCOMPARE(lsb->text(QAccessible::Name), QStringLiteral("LSB:"));
        QCOMPARE(lsb->text(QAccessible::Value), QStringLiteral("低位  LSB"));

        QAccessibleInterface* hex = QAccessible::queryAccessibleInterface(Item(kHex));
        QCOMPARE(hex->role(), QAccessible::RadioButton);
        QVERIFY(hex->state().checked);

        button->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QTRY_COMPARE(lsb->text(QAccessible::Value), QStringLiteral("19"));
    }

    void closingEndsRunWithExitCodeZero() {
        // The real start-up path: Run shows the window and focuses Edit1; closing it ends Run.
        app_.reset();
        app_ = std::make_unique<vcl::TApplication>(argc_, argv_);
        app_->CreateForm(Form1);
        bool focusedAtStart = false;
        QTimer::singleShot(0, this, [&] {
            QTRY_VERIFY(QApplication::activeWindow() == W(Form1));
            focusedAtStart = Focused() == W(Form1->Edit1) && Edit(Form1->Edit1)->selectedText() == "04 FF 21";
            W(Form1)->close();
        });
        QCOMPARE(app_->Run(), 0);
        QVERIFY(focusedAtStart);
    }
};

QTEST_MAIN(WindowTest)
#include "window_test.moc"

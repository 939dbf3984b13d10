// The main window, driven through real key and mouse events on its widgets.
#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QApplication>
#include <QClipboard>
#include <QGroupBox>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QMimeData>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextLayout>
#include <QGlyphRun>
#include <QRawFont>
#include <QTimer>
#include <QtTest>
#include <functional>
#include <memory>
#include <stdexcept>

#include "ui/CRC.h"
#include "vcl/edit_widget.h"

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
    QString buttonText;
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
    vcl::detail::LineEdit* Edit(vcl::TEdit* edit) const { return dynamic_cast<vcl::detail::LineEdit*>(edit->Widget()); }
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

    // Replaces Edit1's text by pasting, as a user would: click into it, select all, Ctrl+V.
    void PasteIntoEdit1(const QString& text) {
        QApplication::clipboard()->setText(text);
        QTest::mouseClick(Edit(Form1->Edit1), Qt::LeftButton);
        Key(Qt::Key_A, Qt::ControlModifier);
        Key(Qt::Key_V, Qt::ControlModifier);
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
            seen = {true,           box->text(), box->windowTitle(), box->icon(), static_cast<int>(box->buttons().size()),
                    box->isModal(), box->button(QMessageBox::Ok)->text()};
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
        ConfigureApplication(*app_);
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

    // A stored place that would put part of the window off the screen (1366 x 768 here) is
    // moved just enough; the size stays.
    void opensWhollyOnTheScreen() {
        QWidget* window = W(Form1);
        window->hide();
        Form1->SetProperty("Left", "1000");
        Form1->SetProperty("Top", "500");
        Form1->Show();
        QTRY_COMPARE(window->frameGeometry().topLeft(), QPoint(1366 - 592, 768 - 411));
        QCOMPARE(window->frameGeometry().size(), QSize(592, 411));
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

    // A character that code page 950 cannot hold shows as the '?' that the box holds, as soon as
    // it is committed, so that what is shown, computed and logged agree.
    void characterOutsideCodePageShowsAsQuestionMark_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shown");
        QTest::newRow("latin_e_acute") << QStringLiteral("é") << QStringLiteral("?");
        QTest::newRow("simplified_chinese") << QStringLiteral("验") << QStringLiteral("?");
        QTest::newRow("no_break_space") << QStringLiteral("a\u00A0b") << QStringLiteral("a?b");
        QTest::newRow("outside_the_basic_plane") << QStringLiteral("x\U0001F600y") << QStringLiteral("x?y");
        QTest::newRow("traditional_chinese_kept") << QStringLiteral("值校驗") << QStringLiteral("值校驗");
    }

    void characterOutsideCodePageShowsAsQuestionMark() {
        QFETCH(QString, typed);
        QFETCH(QString, shown);
        ChooseFormat(kAscii);
        QTest::mouseClick(Edit(Form1->Edit1), Qt::LeftButton);
        Key(Qt::Key_A, Qt::ControlModifier);
        QInputMethodEvent commit;
        commit.setCommitString(typed);
        QApplication::sendEvent(Focused(), &commit);
        QCOMPARE(Edit(Form1->Edit1)->text(), shown);
        ClickButton1();
        QCOMPARE(Edit(Form1->Edit1)->text(), shown);
        QVERIFY2(MemoText().startsWith("\r\n" + Entry(shown, QString()).left(11 + shown.size())), qPrintable(MemoText()));
    }

    // An input method's composition is not part of the text until committed: only then is an
    // unheld character replaced.
    void compositionIsLeftAlone() {
        QTest::mouseClick(Edit(Form1->Edit1), Qt::LeftButton);
        Key(Qt::Key_A, Qt::ControlModifier);
        Key(Qt::Key_Delete);
        QInputMethodEvent composing(QStringLiteral("é"), {});
        QApplication::sendEvent(Focused(), &composing);
        QCOMPARE(Edit(Form1->Edit1)->text(), QString());
        QInputMethodEvent commit;
        commit.setCommitString(QStringLiteral("é"));
        QApplication::sendEvent(Focused(), &commit);
        QCOMPARE(Edit(Form1->Edit1)->text(), QStringLiteral("?"));
    }

    // "?" as ASCII data: its check value.
    void questionMarkIsWhatIsComputed() {
        ChooseFormat(kAscii);
        TypeIntoEdit1(QStringLiteral("?"));
        ClickButton1();
        QCOMPARE(Edit(Form1->Edit2)->text() + Edit(Form1->Edit3)->text(), QStringLiteral("F3C6"));
    }

    // Line breaks and tabs that reach the box, pasted or set, become one space each, so that a
    // multi-line hex dump is computed whole and ASCII data is what the user sees.
    void lineBreaksAndTabsBecomeSpaces_data() {
        QTest::addColumn<QString>("pasted");
        QTest::addColumn<QString>("shown");
        QTest::newRow("lf") << QStringLiteral("04 FF\n21") << QStringLiteral("04 FF 21");
        QTest::newRow("crlf") << QStringLiteral("04 FF\r\n21") << QStringLiteral("04 FF 21");
        QTest::newRow("cr") << QStringLiteral("04 FF\r21") << QStringLiteral("04 FF 21");
        QTest::newRow("tab") << QStringLiteral("04\tFF 21") << QStringLiteral("04 FF 21");
        QTest::newRow("dump_lines") << QStringLiteral("04 FF\n21\n") << QStringLiteral("04 FF 21 ");
    }

    void lineBreaksAndTabsBecomeSpaces() {
        QFETCH(QString, pasted);
        QFETCH(QString, shown);
        PasteIntoEdit1(pasted);
        QCOMPARE(Edit(Form1->Edit1)->text(), shown);
        ClickButton1();
        QCOMPARE(Edit(Form1->Edit2)->text() + Edit(Form1->Edit3)->text(), QStringLiteral("1995"));
        // Set by the program, too.
        Form1->Edit1->SetText("04\r\nFF\t21");
        QCOMPARE(Edit(Form1->Edit1)->text(), QStringLiteral("04 FF 21"));
        // And dropped.
        QTest::mouseClick(Edit(Form1->Edit1), Qt::LeftButton);
        Key(Qt::Key_A, Qt::ControlModifier);
        Key(Qt::Key_Delete);
        QMimeData dropped;
        dropped.setText(pasted);
        const QPoint at = Edit(Form1->Edit1)->rect().center();
        QDragEnterEvent enter(at, Qt::CopyAction, &dropped, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(Edit(Form1->Edit1), &enter);
        QVERIFY(enter.isAccepted());
        QDropEvent drop(QPointF(at), Qt::CopyAction, &dropped, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(Edit(Form1->Edit1), &drop);
        QCOMPARE(Edit(Form1->Edit1)->text(), shown);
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
            QCOMPARE(box.buttonText, QStringLiteral("確定"));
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
        vcl::detail::LineEdit* edit = Edit(Form1->Edit1);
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
            if (auto* edit = dynamic_cast<vcl::detail::LineEdit*>(Focused())) QCOMPARE(edit->selectedText(), edit->text());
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

    // A log entry of any length keeps all of its text: the log as the commands see it, and what
    // selecting and copying it gives, are the entry whole (however the log shows it).
    void longLogEntriesAreKeptWhole() {
        ChooseFormat(kAscii);
        const QString data = QString(10000, QLatin1Char('7')) + QStringLiteral("值") + QString(5000, QLatin1Char('8'));
        PasteIntoEdit1(data);
        ClickButton1();
        const QString value = Edit(Form1->Edit2)->text() + Edit(Form1->Edit3)->text();
        const QString entry = Entry(data, value);
        QCOMPARE(MemoText(), "\r\n" + entry + "\r\n");
        QTest::mouseClick(Memo()->viewport(), Qt::LeftButton);
        Key(Qt::Key_A, Qt::ControlModifier);
        Key(Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QApplication::clipboard()->text(), QString("\r\n" + entry + "\r\n").replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
        // Part of the entry selected by keys, across the place where the log shows it in two.
        Key(Qt::Key_Home, Qt::ControlModifier);
        Key(Qt::Key_Down);
        for (int i = 0; i < 4100; ++i) Key(Qt::Key_Right, Qt::ShiftModifier);
        Key(Qt::Key_C, Qt::ControlModifier);
        const QString copied = QApplication::clipboard()->text();
        QVERIFY(copied.size() >= 4099);
        QCOMPARE(copied, entry.left(copied.size()));
    }

    // A box holding a very long text is edited where its caret is, at either end, and gives all
    // of its text when copied.
    void longTextIsEditedWhereTheCaretIs() {
        const QString dump = QString(300000, QLatin1Char('5'));
        PasteIntoEdit1(dump);
        vcl::detail::LineEdit* edit = Edit(Form1->Edit1);
        QCOMPARE(edit->text(), dump);
        QCOMPARE(edit->cursorPosition(), 300000);
        QTest::keyClicks(Focused(), QStringLiteral("AB"));
        Key(Qt::Key_Backspace);
        Key(Qt::Key_Home);
        QTest::keyClicks(Focused(), QStringLiteral("C"));
        QCOMPARE(edit->text(), QStringLiteral("C") + dump + QStringLiteral("A"));
        QCOMPARE(edit->cursorPosition(), 1);
        Key(Qt::Key_End, Qt::ShiftModifier);
        QCOMPARE(edit->selectedText(), dump + QStringLiteral("A"));
        Key(Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(edit->text(), dump + QStringLiteral("A"));
        Key(Qt::Key_A, Qt::ControlModifier);
        Key(Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QApplication::clipboard()->text(), dump + QStringLiteral("A"));
        // The box shows where its caret is: after End, a click near the right edge lands among the
        // last characters; after Home, a click at the left edge before the first.
        Key(Qt::Key_End);
        QTest::mouseClick(edit, Qt::LeftButton, Qt::NoModifier, QPoint(edit->width() - 6, edit->height() / 2));
        QVERIFY2(edit->cursorPosition() > 300000 - 100, qPrintable(QString::number(edit->cursorPosition())));
        Key(Qt::Key_Home);
        QTest::mouseClick(edit, Qt::LeftButton, Qt::NoModifier, QPoint(3, edit->height() / 2));
        QCOMPARE(edit->cursorPosition(), 0);
    }

    void editsHaveNoLengthLimit() {
        const QString pasted = QString(40000, QLatin1Char('1'));
        PasteIntoEdit1(pasted);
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

    // Every control says what it is, in the window's language, to the interface that screen
    // readers use.
    void everyControlHasAnAccessibleName_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("accessibleName");
        QTest::newRow("Edit1") << "Edit1" << QStringLiteral("CRC16 驗 算         請 先 輸 入 資 料 : ");
        QTest::newRow("Edit2") << "Edit2" << QStringLiteral("LSB:");
        QTest::newRow("Edit3") << "Edit3" << QStringLiteral("MSB:");
        QTest::newRow("Edit4") << "Edit4" << QStringLiteral("校驗值 (10進位)");
        QTest::newRow("Memo1") << "Memo1" << QStringLiteral("校驗記錄");
        QTest::newRow("Button1") << "Button1" << QStringLiteral("CRC16 驗 算 ");
        QTest::newRow("Button2") << "Button2" << QStringLiteral("CRC16 吉 ");
        QTest::newRow("ascii") << "RadioGroup1_Item0" << QStringLiteral("ASCII");
        QTest::newRow("hex") << "RadioGroup1_Item1" << QStringLiteral("HEX");
        QTest::newRow("GroupBox1") << "GroupBox1" << QStringLiteral("CRC16 驗 算         請 先 輸 入 資 料 : ");
        QTest::newRow("RadioGroup1") << "RadioGroup1" << QStringLiteral("數據格式:");
    }

    void everyControlHasAnAccessibleName() {
        QFETCH(QString, name);
        QFETCH(QString, accessibleName);
        auto* widget = W(Form1)->findChild<QWidget*>(name);
        QVERIFY(widget);
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget);
        QVERIFY(accessible);
        QCOMPARE(accessible->text(QAccessible::Name), accessibleName);
    }

    // The toolkit's own texts are the window's language too, whatever the user's locale: the
    // edit boxes' and the log's context menus.
    void contextMenusInTheWindowsLanguage_data() {
        QTest::addColumn<QString>("name");
        QTest::newRow("Edit1") << "Edit1";
        QTest::newRow("Memo1") << "Memo1";
    }

    void contextMenusInTheWindowsLanguage() {
        QFETCH(QString, name);
        auto* widget = W(Form1)->findChild<QWidget*>(name);
        std::unique_ptr<QMenu> menu;
        if (auto* edit = dynamic_cast<vcl::detail::LineEdit*>(widget)) menu.reset(edit->createStandardContextMenu());
        else menu.reset(qobject_cast<QPlainTextEdit*>(widget)->createStandardContextMenu());
        QStringList texts;
        for (QAction* action : menu->actions())
            if (!action->isSeparator()) texts << action->text().section(u'\t', 0, 0);
        QVERIFY2(texts.contains(QStringLiteral("複製(&C)")), qPrintable(texts.join(QStringLiteral(" | "))));
        QVERIFY2(texts.contains(QStringLiteral("貼上(&P)")), qPrintable(texts.join(QStringLiteral(" | "))));
    }

    // Group boxes draw their caption on the frame's top line, at half the caption's height: the
    // line is there, to the right of the caption, and nothing is drawn above it or between it
    // and Edit1.
    void captionsStandOnTheFrame_data() {
        QTest::addColumn<QString>("name");
        QTest::newRow("GroupBox1") << "GroupBox1";
        QTest::newRow("RadioGroup1") << "RadioGroup1";
    }

    void captionsStandOnTheFrame() {
        QFETCH(QString, name);
        auto* box = W(Form1)->findChild<QGroupBox*>(name);
        QVERIFY(box);
        const QImage image = box->grab().toImage();
        const int lineY = box->fontMetrics().height() / 2;
        const int x = box->width() - 6;  // right of the caption, left of the frame's right edge
        const QRgb background = box->palette().color(QPalette::Window).rgb();
        int firstDrawn = -1;
        for (int y = 0; y < 16 && firstDrawn < 0; ++y)
            if (image.pixel(x, y) != background) firstDrawn = y;
        QVERIFY2(std::abs(firstDrawn - lineY) <= 1, qPrintable(QStringLiteral("line at %1, caption height %2")
                                                                   .arg(firstDrawn).arg(box->fontMetrics().height())));
        // The caption breaks the line: just before its first letter the line's row is background.
        QCOMPARE(image.pixel(9, lineY), background);
        QCOMPARE(image.pixel(3, lineY), image.pixel(x, lineY));
    }

    // The Latin form font maps to one of close metrics, and Chinese text is drawn with
    // Traditional Chinese glyphs whatever the locale.
    void fontsDrawAsTheWindowWasDesigned() {
        QCOMPARE(QFontInfo(W(Form1->Label1)->font()).family(), QStringLiteral("Liberation Sans"));
        for (QWidget* widget : {W(Form1->GroupBox1), W(Form1->Edit1)}) {
            QTextLayout layout(QStringLiteral("校驗值"), widget->font());
            layout.beginLayout();
            layout.createLine();
            layout.endLayout();
            const QList<QGlyphRun> runs = layout.glyphRuns();
            QVERIFY(!runs.isEmpty());
            for (const QGlyphRun& run : runs)
                QCOMPARE(run.rawFont().familyName().toLower(), QStringLiteral("ar pl uming tw"));
        }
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

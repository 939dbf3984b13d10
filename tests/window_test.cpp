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
#include <QAccessibleEditableTextInterface>
#include <QAction>
#include <QInputMethodQueryEvent>
#include <QLineEdit>
#include <QSignalSpy>
#include <QStyleHints>
#include <QTextBlock>
#include <QTextCursor>
#include <QtTest>
#include <private/qguiapplication_p.h>
#include <qpa/qplatformaccessibility.h>
#include <qpa/qplatformintegration.h>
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


// A real QLineEdit in a window of its own, with a box's font, size and text: what the box is
// held against.
struct ReferenceEdit {
    QWidget window;
    QLineEdit* edit;
    explicit ReferenceEdit(const QWidget* like, const QString& text = QString()) : edit(new QLineEdit(&window)) {
        edit->setFont(like->font());
        edit->setGeometry(0, 0, like->width(), like->height());
        window.resize(like->size());
        edit->setText(text);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
    }
};

// The events that assistive technology is sent about one object, as text.
struct AccessibleEvents {
    QObject* watched = nullptr;
    QStringList seen;
};
AccessibleEvents* accessibleEvents = nullptr;

void RecordAccessibleEvent(QAccessibleEvent* event) {
    if (!accessibleEvents || event->object() != accessibleEvents->watched) return;
    QString seen;
    switch (event->type()) {
        case QAccessible::TextInserted: {
            auto* e = static_cast<QAccessibleTextInsertEvent*>(event);
            seen = QStringLiteral("inserted %1 [%2] caret %3").arg(e->changePosition()).arg(e->textInserted()).arg(e->cursorPosition());
            break;
        }
        case QAccessible::TextRemoved: {
            auto* e = static_cast<QAccessibleTextRemoveEvent*>(event);
            seen = QStringLiteral("removed %1 [%2] caret %3").arg(e->changePosition()).arg(e->textRemoved()).arg(e->cursorPosition());
            break;
        }
        case QAccessible::TextUpdated: {
            auto* e = static_cast<QAccessibleTextUpdateEvent*>(event);
            seen = QStringLiteral("updated [%1] -> [%2] caret %3").arg(e->textRemoved(), e->textInserted()).arg(e->cursorPosition());
            break;
        }
        case QAccessible::TextCaretMoved:
            seen = QStringLiteral("caret %1").arg(static_cast<QAccessibleTextCursorEvent*>(event)->cursorPosition());
            break;
        case QAccessible::TextSelectionChanged: {
            auto* e = static_cast<QAccessibleTextSelectionEvent*>(event);
            seen = QStringLiteral("selection %1..%2 caret %3").arg(e->selectionStart()).arg(e->selectionEnd()).arg(e->cursorPosition());
            break;
        }
        default:
            return;
    }
    accessibleEvents->seen << seen;
}

// Records the events about `watched` while it lives.
class RecordingEvents {
public:
    explicit RecordingEvents(QObject* watched) {
        events_.watched = watched;
        accessibleEvents = &events_;
        QAccessible::installUpdateHandler(RecordAccessibleEvent);
        // As when a screen reader listens: the events are sent only then.
        QGuiApplicationPrivate::platformIntegration()->accessibility()->setActive(true);
    }
    ~RecordingEvents() {
        QGuiApplicationPrivate::platformIntegration()->accessibility()->setActive(false);
        QAccessible::installUpdateHandler(nullptr);
        accessibleEvents = nullptr;
    }
    const QStringList& Seen() const { return events_.seen; }
    void Clear() { events_.seen.clear(); }

private:
    AccessibleEvents events_;
};

// The leftmost and rightmost columns of a box's contents in which text is drawn (dark pixels),
// or (-1, -1) for a box that looks empty.
QPair<int, int> InkSpan(QWidget* box) {
    const QImage image = box->grab().toImage();
    int left = -1, right = -1;
    for (int x = 3; x < image.width() - 3; ++x)
        for (int y = 3; y < image.height() - 3; ++y)
            if (qGray(image.pixel(x, y)) < 128) {
                if (left < 0) left = x;
                right = x;
                break;
            }
    return {left, right};
}

// Steps of a user's hands on a box, done to the box and to a QLineEdit alike.
using Hands = std::function<void(QWidget* box)>;

void Keys(QWidget* box, std::initializer_list<QKeyCombination> keys) {
    for (const QKeyCombination key : keys) QTest::keyClick(box, key.key(), key.keyboardModifiers());
}

void KeySequence(QWidget* box, const QKeySequence& keys) {
    for (int i = 0; i < keys.count(); ++i) QTest::keyClick(box, keys[i].key(), keys[i].keyboardModifiers());
}

void Keys(QWidget* box, QKeySequence::StandardKey key) { KeySequence(box, QKeySequence(key)); }

// Where two long texts first differ, with a little of each around it.
QByteArray FirstDifference(const QString& actual, const QString& expected) {
    qsizetype at = 0;
    while (at < actual.size() && at < expected.size() && actual.at(at) == expected.at(at)) ++at;
    const auto around = [at](const QString& text) { return text.mid(std::max<qsizetype>(0, at - 8), 24).toHtmlEscaped(); };
    return QStringLiteral("differ at %1 of %2/%3: actual [%4], expected [%5]")
        .arg(at).arg(actual.size()).arg(expected.size()).arg(around(actual), around(expected)).toUtf8();
}

// A sequence of up to four keys, as a data row holds it.
QKeySequence Seq(std::initializer_list<QKeyCombination> keys) {
    QKeyCombination k[4] = {QKeyCombination::fromCombined(0), QKeyCombination::fromCombined(0),
                            QKeyCombination::fromCombined(0), QKeyCombination::fromCombined(0)};
    std::copy(keys.begin(), keys.end(), k);
    return QKeySequence(k[0], k[1], k[2], k[3]);
}

// The blinking of the caret stops while a test looks at pixels, and starts again after it.
class SteadyCaret {
public:
    SteadyCaret() : flashTime_(QGuiApplication::styleHints()->cursorFlashTime()) {
        QGuiApplication::styleHints()->setCursorFlashTime(0);
    }
    ~SteadyCaret() { QGuiApplication::styleHints()->setCursorFlashTime(flashTime_); }

private:
    int flashTime_;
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

    // The entry that calculating 4976 sevens as text logs: 4999 characters, longer than one
    // piece of the log (its check value computed apart, bit by bit).
    static QString LongEntry() {
        return QStringLiteral("09:05:07  值:") + QString(4976, QLatin1Char('7')) + QStringLiteral("  校驗值為:96AF");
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
        const int caretBefore = Edit(Form1->Edit1)->cursorRect().center().x();
        QInputMethodEvent composing(QStringLiteral("é"), {});
        QApplication::sendEvent(Focused(), &composing);
        QCOMPARE(Edit(Form1->Edit1)->text(), QString());
        // Shown all the same: the caret stands after it.
        QVERIFY(Edit(Form1->Edit1)->cursorRect().center().x() > caretBefore);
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
        QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
        QTest::newRow("space") << int(Qt::Key_Space) << Qt::KeyboardModifiers();
        QTest::newRow("return") << int(Qt::Key_Return) << Qt::KeyboardModifiers();
        QTest::newRow("keypad_enter") << int(Qt::Key_Enter) << Qt::KeyboardModifiers(Qt::KeypadModifier);
    }

    void buttonsClickOnSpaceAndEnter() {
        QFETCH(int, key);
        QFETCH(Qt::KeyboardModifiers, modifiers);
        for (int i = 0; i < 3; ++i) Key(Qt::Key_Tab);
        QCOMPARE(Focused(), W(Form1->Button1));
        Key(Qt::Key(key), modifiers);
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

    // --- the edit boxes as assistive technology sees them ------------------------------------

    // Every box offers the text and editable-text interfaces, whose text and caret are the box's.
    void editBoxesOfferTextInterfaces_data() {
        QTest::addColumn<QString>("name");
        for (const char* name : {"Edit1", "Edit2", "Edit3", "Edit4"}) QTest::newRow(name) << name;
    }

    void editBoxesOfferTextInterfaces() {
        QFETCH(QString, name);
        auto* box = W(Form1)->findChild<vcl::detail::LineEdit*>(name);
        QVERIFY(box);
        // A class of its own that the meta-object system knows.
        QCOMPARE(box->metaObject()->className(), "vcl::detail::LineEdit");
        QCOMPARE(qobject_cast<vcl::detail::LineEdit*>(static_cast<QObject*>(box)), box);
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(box);
        QVERIFY(accessible);
        QCOMPARE(accessible->role(), QAccessible::EditableText);
        QVERIFY(accessible->state().editable);
        QAccessibleTextInterface* text = accessible->textInterface();
        QVERIFY(text);
        QVERIFY(accessible->editableTextInterface());
        QCOMPARE(text->characterCount(), box->text().size());
        QCOMPARE(text->text(0, text->characterCount()), box->text());
        QCOMPARE(text->cursorPosition(), box->cursorPosition());
    }

    // Text at, before and after an offset, by character, word and line, as QLineEdit answers.
    void textInterfaceReadsAsQLineEditDoes_data() {
        QTest::addColumn<int>("boundary");
        QTest::addColumn<int>("offset");
        const QList<QPair<const char*, QAccessible::TextBoundaryType>> boundaries = {
            {"char", QAccessible::CharBoundary}, {"word", QAccessible::WordBoundary},
            {"sentence", QAccessible::SentenceBoundary}, {"line", QAccessible::LineBoundary}};
        for (const auto& [name, boundary] : boundaries)
            for (int offset : {0, 3, 4, 8, 11, -2})
                QTest::addRow("%s_at_%d", name, offset) << int(boundary) << offset;
    }

    void textInterfaceReadsAsQLineEditDoes() {
        QFETCH(int, boundary);
        QFETCH(int, offset);
        const QString text = QStringLiteral("04,FF 21. A5");
        Form1->Edit1->SetText(vcl::Ansi(text.toStdString()));
        ReferenceEdit reference(W(Form1->Edit1), text);
        Edit(Form1->Edit1)->setCursorPosition(5);
        reference.edit->setCursorPosition(5);
        QAccessibleTextInterface* ours = QAccessible::queryAccessibleInterface(Edit(Form1->Edit1))->textInterface();
        QAccessibleTextInterface* theirs = QAccessible::queryAccessibleInterface(reference.edit)->textInterface();
        const auto type = QAccessible::TextBoundaryType(boundary);
        int start1 = 0, end1 = 0, start2 = 0, end2 = 0;
        QCOMPARE(ours->textAtOffset(offset, type, &start1, &end1), theirs->textAtOffset(offset, type, &start2, &end2));
        QCOMPARE(QPoint(start1, end1), QPoint(start2, end2));
        QCOMPARE(ours->textBeforeOffset(offset, type, &start1, &end1), theirs->textBeforeOffset(offset, type, &start2, &end2));
        QCOMPARE(QPoint(start1, end1), QPoint(start2, end2));
        QCOMPARE(ours->textAfterOffset(offset, type, &start1, &end1), theirs->textAfterOffset(offset, type, &start2, &end2));
        QCOMPARE(QPoint(start1, end1), QPoint(start2, end2));
    }

    // Text set, inserted, deleted or replaced by assistive technology goes through the box's
    // rule as typing does, and Undo takes each edit back.
    void editableTextEditsAsTypingDoes() {
        vcl::detail::LineEdit* box = Edit(Form1->Edit1);
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(box);
        QAccessibleEditableTextInterface* editable = accessible->editableTextInterface();
        editable->replaceText(0, accessible->textInterface()->characterCount(), QStringLiteral("04\r\nFF\t21 é"));
        QCOMPARE(box->text(), QStringLiteral("04 FF 21 ?"));
        editable->insertText(2, QStringLiteral("\n"));
        QCOMPARE(box->text(), QStringLiteral("04  FF 21 ?"));
        editable->deleteText(0, 4);
        QCOMPARE(box->text(), QStringLiteral("FF 21 ?"));
        accessible->setText(QAccessible::Value, QStringLiteral("值"));
        QCOMPARE(box->text(), QStringLiteral("值"));
        QCOMPARE(Form1->Edit1->Text(), vcl::Ansi("值"));
        const QStringList undone = {QStringLiteral("FF 21 ?"), QStringLiteral("04  FF 21 ?"), QStringLiteral("04 FF 21 ?"),
                                    QStringLiteral("04 FF 21")};
        for (const QString& expected : undone) {
            Key(Qt::Key_Z, Qt::ControlModifier);
            QCOMPARE(box->text(), expected);
        }
        // The calculation reads what assistive technology wrote.
        editable->replaceText(0, 8, QStringLiteral("4FF21"));
        ClickButton1();
        QCOMPARE(Edit(Form1->Edit4)->text(), QStringLiteral("6549"));
    }

    // The caret and the selection are set through the interface; characters have their place
    // on the screen, and the place of each is where that character is found.
    void caretSelectionAndPlacesThroughTheInterface() {
        vcl::detail::LineEdit* box = Edit(Form1->Edit1);
        QAccessibleTextInterface* text = QAccessible::queryAccessibleInterface(box)->textInterface();
        text->setCursorPosition(3);
        QCOMPARE(box->cursorPosition(), 3);
        QCOMPARE(text->selectionCount(), 0);
        text->setSelection(0, 3, 5);
        QCOMPARE(box->selectedText(), QStringLiteral("FF"));
        int start = 0, end = 0;
        text->selection(0, &start, &end);
        QCOMPARE(QPoint(start, end), QPoint(3, 5));
        text->removeSelection(0);
        QVERIFY(!box->hasSelectedText());
        ReferenceEdit reference(box, box->text());
        QAccessibleTextInterface* theirs = QAccessible::queryAccessibleInterface(reference.edit)->textInterface();
        // A QLineEdit leaves its frame and margin out of the place; the box's is where the
        // character is drawn, the same distance from the first.
        const int margin = text->characterRect(0).left() - box->mapToGlobal(QPoint(0, 0)).x();
        QVERIFY(margin > 0 && margin < 8);
        for (int i = 0; i < box->text().size(); ++i) {
            const QRect ours = text->characterRect(i).translated(-box->mapToGlobal(QPoint(margin, 0)));
            const QRect expected = theirs->characterRect(i).translated(-reference.edit->mapToGlobal(QPoint(0, 0)));
            QCOMPARE(ours.left(), expected.left());
            QCOMPARE(ours.width(), expected.width());
            QCOMPARE(text->offsetAtPoint(box->mapToGlobal(QPoint(ours.left() + 1, box->height() / 2))), i);
        }
    }

    // The events that tell a screen reader what was typed and where the caret went: those that
    // a QLineEdit sends for the same keys.
    void accessibleEventsAsQLineEditSendsThem_data() {
        QTest::addColumn<QString>("start");
        QTest::addColumn<Hands>("hands");
        QTest::newRow("typing") << QString() << Hands([](QWidget* box) { QTest::keyClicks(box, QStringLiteral("ab")); });
        QTest::newRow("backspace") << QStringLiteral("ab") << Hands([](QWidget* box) {
            Keys(box, {Qt::Key_End, Qt::Key_Backspace, Qt::Key_Backspace});
        });
        QTest::newRow("arrows") << QStringLiteral("04 FF 21") << Hands([](QWidget* box) {
            Keys(box, {Qt::Key_Home, Qt::Key_Right, Qt::Key_Right, Qt::Key_Left});
        });
        QTest::newRow("select_and_delete") << QStringLiteral("04 FF 21") << Hands([](QWidget* box) {
            Keys(box, {Qt::Key_Home, Qt::SHIFT | Qt::Key_Right, Qt::SHIFT | Qt::Key_Right, Qt::Key_Delete});
        });
        QTest::newRow("select_all_and_type") << QStringLiteral("04 FF 21") << Hands([](QWidget* box) {
            Keys(box, QKeySequence::SelectAll);
            QTest::keyClicks(box, QStringLiteral("x"));
        });
        QTest::newRow("words") << QStringLiteral("04,FF,21") << Hands([](QWidget* box) {
            Keys(box, {Qt::Key_End, Qt::CTRL | Qt::Key_Left, Qt::CTRL | Qt::Key_Backspace});
        });
    }

    void accessibleEventsAsQLineEditSendsThem() {
        QFETCH(QString, start);
        QFETCH(Hands, hands);
        vcl::detail::LineEdit* box = Edit(Form1->Edit1);
        box->setText(start);
        box->deselect();  // as the QLineEdit, whose text was just set
        ReferenceEdit reference(box, start);
        QStringList ours, theirs;
        {
            RecordingEvents recording(box);
            hands(box);
            ours = recording.Seen();
        }
        {
            RecordingEvents recording(reference.edit);
            hands(reference.edit);
            theirs = recording.Seen();
        }
        QVERIFY(!theirs.isEmpty());
        QCOMPARE(ours.join(QStringLiteral(" | ")), theirs.join(QStringLiteral(" | ")));
    }

    // Results written by the program are announced as a change of the whole text, with the
    // events a QLineEdit sends when its text is set.
    void resultsAreAnnounced() {
        ReferenceEdit reference(W(Form1->Edit2), QStringLiteral("低位  LSB"));
        QStringList theirs;
        {
            RecordingEvents recording(reference.edit);
            reference.edit->setText(QStringLiteral("19"));
            theirs = recording.Seen();
        }
        RecordingEvents recording(Edit(Form1->Edit2));
        ClickButton1();
        QCOMPARE(recording.Seen().join(QStringLiteral(" | ")), theirs.join(QStringLiteral(" | ")));
        QVERIFY(theirs.contains(QStringLiteral("updated [低位  LSB] -> [19] caret 2")));
    }

    // --- input methods ----------------------------------------------------------------------

    // What an input method asks of the box, answered as a QLineEdit answers it: the caret's
    // rectangle (inside a composition, where the input method put the caret), the text around
    // the caret, caret and anchor, the selection, the font and the hints.
    void inputMethodQueriesAsQLineEdit_data() {
        QTest::addColumn<int>("selectionStart");
        QTest::addColumn<int>("selectionLength");
        QTest::addColumn<QString>("composing");
        QTest::addColumn<int>("composingCaret");
        QTest::newRow("caret_inside") << 3 << 0 << QString() << 0;
        QTest::newRow("selected_forwards") << 3 << 2 << QString() << 0;
        QTest::newRow("selected_backwards") << 5 << -2 << QString() << 0;
        QTest::newRow("composing_caret_at_its_end") << 3 << 0 << QStringLiteral("ㄓㄨ") << 2;
        QTest::newRow("composing_caret_inside") << 3 << 0 << QStringLiteral("ㄓㄨ") << 1;
        QTest::newRow("composing_over_a_selection") << 0 << 8 << QStringLiteral("ㄓ") << 1;
    }

    void inputMethodQueriesAsQLineEdit() {
        QFETCH(int, selectionStart);
        QFETCH(int, selectionLength);
        QFETCH(QString, composing);
        QFETCH(int, composingCaret);
        vcl::detail::LineEdit* box = Edit(Form1->Edit1);
        ReferenceEdit reference(box, box->text());
        const auto answers = [&](QWidget* edit) {
            if (auto* ours = qobject_cast<vcl::detail::LineEdit*>(edit)) ours->setSelection(selectionStart, selectionLength);
            else static_cast<QLineEdit*>(edit)->setSelection(selectionStart, selectionLength);
            if (!composing.isEmpty()) {
                QInputMethodEvent composition(composing, {{QInputMethodEvent::Cursor, composingCaret, 1, QVariant()}});
                QApplication::sendEvent(edit, &composition);
            }
            const Qt::InputMethodQueries queries = Qt::ImEnabled | Qt::ImCursorRectangle | Qt::ImAnchorRectangle |
                                                   Qt::ImCursorPosition | Qt::ImAnchorPosition | Qt::ImSurroundingText |
                                                   Qt::ImCurrentSelection | Qt::ImHints | Qt::ImFont;
            QInputMethodQueryEvent query(queries);
            QApplication::sendEvent(edit, &query);
            QStringList answered;
            for (Qt::InputMethodQuery q : {Qt::ImEnabled, Qt::ImCursorRectangle, Qt::ImAnchorRectangle, Qt::ImCursorPosition,
                                           Qt::ImAnchorPosition, Qt::ImSurroundingText, Qt::ImCurrentSelection, Qt::ImHints}) {
                QString value;
                QDebug(&value) << query.value(q);
                answered << value;
            }
            answered << query.value(Qt::ImFont).value<QFont>().family();
            return answered;
        };
        QCOMPARE(answers(box), answers(reference.edit));
    }

    // Composing takes the place of the selection at once, wherever the caret is in it.
    void compositionReplacesTheSelection_data() {
        QTest::addColumn<bool>("caretAtStart");
        QTest::newRow("caret_at_the_end") << false;
        QTest::newRow("caret_at_the_start") << true;
    }

    void compositionReplacesTheSelection() {
        QFETCH(bool, caretAtStart);
        vcl::detail::LineEdit* box = Edit(Form1->Edit1);
        if (caretAtStart) Keys(box, {Qt::Key_End, Qt::SHIFT | Qt::Key_Home});
        QCOMPARE(box->selectedText(), QStringLiteral("04 FF 21"));
        QInputMethodEvent composing(QStringLiteral("ㄓ"), {});
        QApplication::sendEvent(box, &composing);
        QCOMPARE(box->text(), QString());
        QVERIFY(!box->hasSelectedText());
        QInputMethodEvent commit;
        commit.setCommitString(QStringLiteral("值"));
        QApplication::sendEvent(box, &commit);
        QCOMPARE(box->text(), QStringLiteral("值"));
    }

    // The caret that the input method places inside its composition is drawn there.
    void caretInsideCompositionIsDrawn() {
        SteadyCaret steady;
        vcl::detail::LineEdit* box = Edit(Form1->Edit1);
        Keys(box, {Qt::Key_End});
        const auto composeWithCaret = [box](int shown) {
            QInputMethodEvent composition(QStringLiteral("ㄓㄨㄥ"), {{QInputMethodEvent::Cursor, 1, shown, QVariant()}});
            QApplication::sendEvent(box, &composition);
            return box->grab().toImage();
        };
        const int beforeComposing = box->inputMethodQuery(Qt::ImCursorRectangle).toRect().center().x();
        const QImage hidden = composeWithCaret(0);
        const QImage shown = composeWithCaret(1);
        const int caretX = box->inputMethodQuery(Qt::ImCursorRectangle).toRect().center().x();
        int differing = 0;
        for (int x = 0; x < shown.width(); ++x)
            for (int y = 0; y < shown.height(); ++y)
                if (shown.pixel(x, y) != hidden.pixel(x, y)) {
                    QVERIFY2(std::abs(x - caretX) <= 1, qPrintable(QStringLiteral("at %1, caret at %2").arg(x).arg(caretX)));
                    ++differing;
                }
        QVERIFY(differing > 5);
        // Inside the composition, after its first character.
        QVERIFY(caretX > beforeComposing + 5);
    }

    // The input method hears of every move of the caret, change of the selection or the text,
    // and scroll, so that its candidate window follows the caret.
    void inputMethodIsToldOfChanges_data() {
        QTest::addColumn<Hands>("hands");
        QTest::newRow("caret_moved") << Hands([](QWidget* box) { Keys(box, {Qt::Key_Left}); });
        QTest::newRow("selection_grown") << Hands([](QWidget* box) { Keys(box, {Qt::Key_Home, Qt::SHIFT | Qt::Key_Right}); });
        QTest::newRow("typed") << Hands([](QWidget* box) { QTest::keyClicks(box, QStringLiteral("7")); });
        QTest::newRow("composing_caret_moved") << Hands([](QWidget* box) {
            QInputMethodEvent first(QStringLiteral("ㄓㄨ"), {{QInputMethodEvent::Cursor, 2, 1, QVariant()}});
            QApplication::sendEvent(box, &first);
            QSignalSpy spy(QGuiApplication::inputMethod(), &QInputMethod::cursorRectangleChanged);
            QInputMethodEvent second(QStringLiteral("ㄓㄨ"), {{QInputMethodEvent::Cursor, 1, 1, QVariant()}});
            QApplication::sendEvent(box, &second);
            QVERIFY(spy.count() > 0);
        });
    }

    void inputMethodIsToldOfChanges() {
        QFETCH(Hands, hands);
        vcl::detail::LineEdit* box = Edit(Form1->Edit1);
        QCOMPARE(Focused(), box);
        Keys(box, {Qt::Key_End});
        QSignalSpy spy(QGuiApplication::inputMethod(), &QInputMethod::cursorRectangleChanged);
        hands(box);
        QVERIFY(spy.count() > 0);
    }

    // --- what a user's hands expect ---------------------------------------------------------

    // The view as a QLineEdit shows it after the same steps: the text from the left edge while
    // it fits, and otherwise filling the box (to within one character, since the box scrolls by
    // characters where a QLineEdit scrolls by pixels).
    void viewShowsWhatQLineEditShows_data() {
        QTest::addColumn<QString>("font");
        QTest::addColumn<Hands>("hands");
        const QString dump = QString(1000, QLatin1Char('7'));
        const auto pasteDump = [dump](QWidget* box) {
            QApplication::clipboard()->setText(dump);
            Keys(box, QKeySequence::SelectAll);
            Keys(box, QKeySequence::Paste);
        };
        QTest::newRow("paste_over_a_long_text") << QString() << Hands([pasteDump](QWidget* box) {
            pasteDump(box);
            QApplication::clipboard()->setText(QStringLiteral("04 FF 21"));
            Keys(box, QKeySequence::SelectAll);
            Keys(box, QKeySequence::Paste);
        });
        QTest::newRow("type_over_a_long_text") << QString() << Hands([pasteDump](QWidget* box) {
            pasteDump(box);
            Keys(box, QKeySequence::SelectAll);
            QTest::keyClicks(box, QStringLiteral("abc"));
        });
        QTest::newRow("end_backspaces_in_a_long_text") << QString() << Hands([pasteDump](QWidget* box) {
            pasteDump(box);
            Keys(box, {Qt::Key_End});
            for (int i = 0; i < 30; ++i) Keys(box, {Qt::Key_Backspace});
        });
        QTest::newRow("delete_most_of_a_long_text") << QString() << Hands([pasteDump](QWidget* box) {
            pasteDump(box);
            Keys(box, {Qt::Key_Home});
            for (int i = 0; i < 8; ++i) Keys(box, {Qt::Key_Right});
            Keys(box, {Qt::SHIFT | Qt::Key_End});
            for (int i = 0; i < 12; ++i) Keys(box, {Qt::SHIFT | Qt::Key_Left});
            Keys(box, {Qt::Key_Delete});
        });
        QTest::newRow("home_in_a_long_text") << QString() << Hands([pasteDump](QWidget* box) {
            pasteDump(box);
            Keys(box, {Qt::Key_Home});
        });
        QTest::newRow("narrow_letters_fill_the_box") << QStringLiteral("DejaVu Sans") << Hands([](QWidget* box) {
            QApplication::clipboard()->setText(QString(300, QLatin1Char('l')) + QString(300, QLatin1Char('i')));
            Keys(box, QKeySequence::SelectAll);
            Keys(box, QKeySequence::Paste);
            Keys(box, {Qt::Key_Home});
        });
        QTest::newRow("set_while_the_box_had_no_width") << QString() << Hands([](QWidget* box) {
            const QSize size = box->size();
            box->resize(0, size.height());
            if (auto* ours = qobject_cast<vcl::detail::LineEdit*>(box)) ours->setText(QStringLiteral("0123456789 ABCDEF"));
            else static_cast<QLineEdit*>(box)->setText(QStringLiteral("0123456789 ABCDEF"));
            box->resize(size);
        });
    }

    void viewShowsWhatQLineEditShows() {
        QFETCH(QString, font);
        QFETCH(Hands, hands);
        vcl::detail::LineEdit* box = Edit(Form1->Edit1);
        if (!font.isEmpty()) {
            QFont proportional(font);
            proportional.setPixelSize(14);
            box->setFont(proportional);
        }
        ReferenceEdit reference(box);
        hands(box);
        hands(reference.edit);
        Key(Qt::Key_Tab);  // the box without its caret, as the QLineEdit in its inactive window
        QVERIFY(Focused() != box);
        const QPair<int, int> ours = InkSpan(box);
        const QPair<int, int> theirs = InkSpan(reference.edit);
        const int character = QFontMetrics(box->font()).horizontalAdvance(QLatin1Char('M'));
        QVERIFY2(ours.first >= 0, "the box looks empty");
        QVERIFY2(std::abs(ours.first - theirs.first) <= character && std::abs(ours.second - theirs.second) <= character,
                 qPrintable(QStringLiteral("box %1..%2, QLineEdit %3..%4").arg(ours.first).arg(ours.second)
                                .arg(theirs.first).arg(theirs.second)));
    }

    // A click lands on the character under the pointer, measured with the box's font.
    void clickLandsWhereQLineEditPutsTheCaret_data() {
        QTest::addColumn<QString>("font");
        QTest::newRow("form_font") << QString();
        QTest::newRow("proportional") << QStringLiteral("DejaVu Sans");
    }

    void clickLandsWhereQLineEditPutsTheCaret() {
        QFETCH(QString, font);
        vcl::detail::LineEdit* box = Edit(Form1->Edit1);
        if (!font.isEmpty()) {
            QFont proportional(font);
            proportional.setPixelSize(14);
            box->setFont(proportional);
        }
        const QString text = QStringLiteral("Wil lil.iii MMW 值校驗 04 FF 21 ") + QString(200, QLatin1Char('i'));
        box->setText(text);
        Keys(box, {Qt::Key_Home});
        ReferenceEdit reference(box, text);
        reference.edit->setCursorPosition(0);
        reference.edit->repaint();  // a QLineEdit scrolls when it paints
        for (int x = 2; x < box->width() - 2; x += 7) {
            QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(x, box->height() / 2));
            QTest::mouseClick(reference.edit, Qt::LeftButton, {}, QPoint(x, box->height() / 2));
            QCOMPARE(box->cursorPosition(), reference.edit->cursorPosition());
        }
    }

    // Commas separate hex bytes, so they separate words: the word keys and a double-click stop
    // at them as a QLineEdit's do.
    void wordsAsQLineEditFindsThem_data() {
        QTest::addColumn<QKeySequence>("keys");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("cursor");
        QTest::newRow("ctrl_left_at_the_end") << Seq({Qt::Key_End, Qt::CTRL | Qt::Key_Left}) << "04,FF,21" << 6;
        QTest::newRow("ctrl_left_twice") << Seq({Qt::Key_End, Qt::CTRL | Qt::Key_Left, Qt::CTRL | Qt::Key_Left})
                                         << "04,FF,21" << 5;
        QTest::newRow("ctrl_right_from_home") << Seq({Qt::Key_Home, Qt::CTRL | Qt::Key_Right}) << "04,FF,21" << 2;
        QTest::newRow("ctrl_backspace_at_the_end") << Seq({Qt::Key_End, Qt::CTRL | Qt::Key_Backspace}) << "04,FF," << 6;
        QTest::newRow("ctrl_delete_at_home") << Seq({Qt::Key_Home, Qt::CTRL | Qt::Key_Delete}) << ",FF,21" << 0;
    }

    void wordsAsQLineEditFindsThem() {
        QFETCH(QKeySequence, keys);
        QFETCH(QString, text);
        QFETCH(int, cursor);
        vcl::detail::LineEdit* box = Edit(Form1->Edit1);
        box->setText(QStringLiteral("04,FF,21"));
        KeySequence(box, keys);
        QCOMPARE(box->text(), text);
        QCOMPARE(box->cursorPosition(), cursor);
    }

    void doubleClickSelectsAWordAndTripleClickTheLine() {
        vcl::detail::LineEdit* box = Edit(Form1->Edit1);
        box->setText(QStringLiteral("04,FF,21"));
        ReferenceEdit reference(box, box->text());
        reference.edit->setCursorPosition(4);  // between the two F
        const QPoint onFF(reference.edit->inputMethodQuery(Qt::ImCursorRectangle).toRect().center().x() + 1, box->height() / 2);
        QTest::mouseDClick(box, Qt::LeftButton, {}, onFF);
        QCOMPARE(box->selectedText(), QStringLiteral("FF"));
        QTest::mouseClick(box, Qt::LeftButton, {}, onFF);
        QCOMPARE(box->selectedText(), QStringLiteral("04,FF,21"));
    }

    // Words as a QLineEdit finds them, whatever punctuation separates them: every printable
    // ASCII character that is neither a letter nor a digit, the backslash of a path among them,
    // and the ideographic space. The word keys from each end, and Ctrl+Backspace, land where a
    // QLineEdit's land.
    void wordsSplitAsInQLineEdit_data() {
        QTest::addColumn<QString>("text");
        QTest::newRow("windows_path") << QStringLiteral("C:\\temp\\crc");
        QTest::newRow("backslashes_in_a_row") << QStringLiteral("a\\\\b \\ c\\");
        QTest::newRow("ideographic_space") << QStringLiteral("值\u3000校驗 04");
        for (char c = 0x21; c < 0x7F; ++c) {
            if (QChar(c).isLetterOrNumber()) continue;
            QTest::addRow("between_words_0x%02X", c) << QStringLiteral("ab%1cd %1%1 ef").arg(QChar(c));
        }
    }

    void wordsSplitAsInQLineEdit() {
        QFETCH(QString, text);
        vcl::detail::LineEdit* box = Edit(Form1->Edit1);
        box->setText(text);
        ReferenceEdit reference(box, text);
        const auto stops = [](QWidget* edit, QKeyCombination start, QKeyCombination step) {
            Keys(edit, {start});
            QList<int> reached;
            for (int i = 0; i < 6; ++i) {
                Keys(edit, {step});
                reached << edit->inputMethodQuery(Qt::ImCursorPosition).toInt();
            }
            return reached;
        };
        QCOMPARE(stops(box, Qt::Key_End, Qt::CTRL | Qt::Key_Left), stops(reference.edit, Qt::Key_End, Qt::CTRL | Qt::Key_Left));
        QCOMPARE(stops(box, Qt::Key_Home, Qt::CTRL | Qt::Key_Right),
                 stops(reference.edit, Qt::Key_Home, Qt::CTRL | Qt::Key_Right));
        for (QWidget* edit : {static_cast<QWidget*>(box), static_cast<QWidget*>(reference.edit)})
            Keys(edit, {Qt::Key_End, Qt::CTRL | Qt::Key_Backspace, Qt::CTRL | Qt::Key_Backspace});
        QCOMPARE(box->text(), reference.edit->text());
    }

    // A double-click selects the word without the space after it, as a QLineEdit's does: typing
    // over FF in "04 FF 21" keeps the bytes apart.
    void doubleClickedWordIsTypedOverAsInQLineEdit_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("at");  // the caret position whose character is double-clicked
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("after");
        QTest::newRow("hex_byte_among_spaces") << "04 FF 21" << 4 << "AA" << "04 AA 21";
        QTest::newRow("first_byte") << "04 FF 21" << 1 << "7" << "7 FF 21";
        QTest::newRow("last_byte") << "04 FF 21" << 7 << "7" << "04 FF 7";
        QTest::newRow("before_two_spaces") << "04 FF  21" << 4 << "AA" << "04 AA  21";
    }

    void doubleClickedWordIsTypedOverAsInQLineEdit() {
        QFETCH(QString, text);
        QFETCH(int, at);
        QFETCH(QString, typed);
        QFETCH(QString, after);
        vcl::detail::LineEdit* box = Edit(Form1->Edit1);
        box->setText(text);
        ReferenceEdit reference(box, text);
        reference.edit->setCursorPosition(at);
        const QPoint on(reference.edit->inputMethodQuery(Qt::ImCursorRectangle).toRect().center().x() - 1, box->height() / 2);
        for (QWidget* edit : {static_cast<QWidget*>(box), static_cast<QWidget*>(reference.edit)}) {
            QTest::mouseDClick(edit, Qt::LeftButton, {}, on);
            QTest::keyClicks(edit, typed);
        }
        QCOMPARE(box->text(), after);
        QCOMPARE(reference.edit->text(), after);
    }

    // Once Calculate has set the box's text, neither Undo nor Redo is offered (as after a
    // QLineEdit's setText): what they would replay belongs to the text that is gone.
    void calculatedTextClearsUndoAndRedo() {
        vcl::detail::LineEdit* box = Edit(Form1->Edit1);
        QCOMPARE(box->selectedText(), QStringLiteral("04 FF 21"));
        QTest::keyClicks(box, QStringLiteral("4FF21 "));
        Key(Qt::Key_Backspace);
        Keys(box, QKeySequence::Undo);  // the Backspace is left to redo
        QCOMPARE(box->text(), QStringLiteral("4FF21 "));
        QVERIFY(box->isRedoAvailable());
        ClickButton1();
        QCOMPARE(box->text(), QStringLiteral("04 FF 21"));
        QVERIFY(!box->isRedoAvailable());
        QVERIFY(!box->isUndoAvailable());
        Keys(box, QKeySequence::Redo);
        QCOMPARE(box->text(), QStringLiteral("04 FF 21"));
        Keys(box, QKeySequence::Undo);
        QCOMPARE(box->text(), QStringLiteral("04 FF 21"));
        std::unique_ptr<QMenu> menu(box->createStandardContextMenu());
        QVERIFY(!menu->actions().at(0)->isEnabled());  // Undo
        QVERIFY(!menu->actions().at(1)->isEnabled());  // Redo
    }

    // An input method that replaces text around the caret as it commits (as those that correct
    // the word before the caret do) replaces what a QLineEdit replaces.
    void inputMethodReplacesAsQLineEdit_data() {
        QTest::addColumn<int>("caret");
        QTest::addColumn<int>("replacementStart");
        QTest::addColumn<int>("replacementLength");
        QTest::addColumn<QString>("after");  // in "abcd", committing "X"
        QTest::newRow("the_character_before") << 2 << -1 << 1 << "aXcd";
        QTest::newRow("two_before") << 3 << -2 << 2 << "aXd";
        QTest::newRow("across_the_caret") << 2 << -1 << 2 << "aXd";
        QTest::newRow("the_character_after") << 2 << 0 << 1 << "abXd";
        QTest::newRow("one_further_on") << 1 << 1 << 1 << "abXd";
        QTest::newRow("nothing_replaced") << 2 << -1 << 0 << "aXbcd";
    }

    void inputMethodReplacesAsQLineEdit() {
        QFETCH(int, caret);
        QFETCH(int, replacementStart);
        QFETCH(int, replacementLength);
        QFETCH(QString, after);
        vcl::detail::LineEdit* box = Edit(Form1->Edit1);
        box->setText(QStringLiteral("abcd"));
        ReferenceEdit reference(box, box->text());
        for (QWidget* edit : {static_cast<QWidget*>(box), static_cast<QWidget*>(reference.edit)}) {
            Keys(edit, {Qt::Key_Home});
            for (int i = 0; i < caret; ++i) Keys(edit, {Qt::Key_Right});
            QInputMethodEvent commit;
            commit.setCommitString(QStringLiteral("X"), replacementStart, replacementLength);
            QApplication::sendEvent(edit, &commit);
        }
        QCOMPARE(reference.edit->text(), after);
        QCOMPARE(box->text(), after);
        QCOMPARE(box->cursorPosition(), reference.edit->cursorPosition());
    }

    // A control character (other than the tab and line breaks, which become spaces) has nothing
    // to show, so the box leaves it out, whichever way it comes: the box holds what it shows and
    // computes what it holds.
    void controlCharactersAreLeftOut_data() {
        QTest::addColumn<QString>("way");
        QTest::addColumn<QChar>("control");
        const QList<QPair<const char*, QChar>> controls = {
            {"form_feed", QChar(0x0C)}, {"vertical_tab", QChar(0x0B)}, {"nul", QChar(0x00)},
            {"escape", QChar(0x1B)},    {"delete", QChar(0x7F)},      {"next_line", QChar(0x85)}};
        for (const char* way : {"paste", "drop", "input_method", "typed", "set", "assistive_technology"})
            for (const auto& [name, c] : controls)
                // The program's own strings are code page 950, which has no C1 control.
                if (QLatin1StringView(way) != "set" || c.unicode() < 0x80) QTest::addRow("%s_%s", way, name) << way << c;
    }

    void controlCharactersAreLeftOut() {
        QFETCH(QString, way);
        QFETCH(QChar, control);
        vcl::detail::LineEdit* box = Edit(Form1->Edit1);
        ChooseFormat(kAscii);
        TypeIntoEdit1(QStringLiteral("04 FF"));
        const QString arriving = QString(control) + QStringLiteral("21");
        if (way == "paste") {
            QApplication::clipboard()->setText(arriving);
            Keys(box, QKeySequence::Paste);
        } else if (way == "drop") {
            QMimeData dropped;
            dropped.setText(arriving);
            const QPoint at(box->width() - 4, box->height() / 2);
            QDragEnterEvent enter(at, Qt::CopyAction, &dropped, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(box, &enter);
            QDropEvent drop(QPointF(at), Qt::CopyAction, &dropped, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(box, &drop);
        } else if (way == "input_method") {
            QInputMethodEvent commit;
            commit.setCommitString(arriving);
            QApplication::sendEvent(box, &commit);
        } else if (way == "typed") {
            for (const QChar c : arriving) {
                QKeyEvent press(QEvent::KeyPress, c == control ? 0 : Qt::Key(c.unicode()), Qt::NoModifier, QString(c));
                QApplication::sendEvent(box, &press);
            }
        } else if (way == "set") {
            Form1->Edit1->SetText(vcl::Ansi((QStringLiteral("04 FF") + arriving).toStdString()));
        } else {
            QAccessible::queryAccessibleInterface(box)->editableTextInterface()->insertText(5, arriving);
        }
        QCOMPARE(box->text(), QStringLiteral("04 FF21"));
        QCOMPARE(Form1->Edit1->Text(), vcl::AnsiString("04 FF21"));
        ClickButton1();
        QCOMPARE(Edit(Form1->Edit2)->text() + Edit(Form1->Edit3)->text(), QStringLiteral("B23A"));  // CRC of "04 FF21"
    }

    // At the right edge of a scrolled text the box shows, and puts its caret and the input
    // method's cursor rectangle, where a QLineEdit does: to the pixel, the last character
    // partly shown rather than a gap left.
    void scrolledTextEndsAsInQLineEdit_data() {
        QTest::addColumn<QString>("font");
        QTest::addColumn<Hands>("hands");
        QTest::newRow("end") << QString() << Hands([](QWidget* box) { Keys(box, {Qt::Key_End}); });
        QTest::newRow("typed_at_the_end") << QString() << Hands([](QWidget* box) {
            Keys(box, {Qt::Key_End});
            QTest::keyClicks(box, QStringLiteral("Wi"));
            QInputMethodEvent commit;
            commit.setCommitString(QStringLiteral("值"));
            QApplication::sendEvent(box, &commit);
        });
        QTest::newRow("back_from_the_end") << QString() << Hands([](QWidget* box) {
            Keys(box, {Qt::Key_End, Qt::Key_Left, Qt::Key_Left, Qt::Key_Left});
        });
        QTest::newRow("deleted_at_the_end") << QString() << Hands([](QWidget* box) {
            Keys(box, {Qt::Key_End, Qt::Key_Backspace, Qt::Key_Backspace, Qt::Key_Backspace});
        });
        QTest::newRow("home_then_end_then_left_past_the_edge") << QString() << Hands([](QWidget* box) {
            Keys(box, {Qt::Key_Home, Qt::Key_End});
            for (int i = 0; i < 60; ++i) Keys(box, {Qt::Key_Left});
        });
        QTest::newRow("composing_at_the_end") << QString() << Hands([](QWidget* box) {
            Keys(box, {Qt::Key_End});
            QInputMethodEvent composing(QStringLiteral("ㄓㄨㄥ"), {{QInputMethodEvent::Cursor, 2, 1, QVariant()}});
            QApplication::sendEvent(box, &composing);
        });
        QTest::newRow("proportional_end") << QStringLiteral("DejaVu Sans") << Hands([](QWidget* box) {
            Keys(box, {Qt::Key_End});
        });
        QTest::newRow("proportional_deleted_at_the_end") << QStringLiteral("DejaVu Sans") << Hands([](QWidget* box) {
            Keys(box, {Qt::Key_End, Qt::Key_Backspace, Qt::Key_Backspace});
        });
    }

    void scrolledTextEndsAsInQLineEdit() {
        QFETCH(QString, font);
        QFETCH(Hands, hands);
        SteadyCaret steady;
        vcl::detail::LineEdit* box = Edit(Form1->Edit1);
        if (!font.isEmpty()) {
            QFont proportional(font);
            proportional.setPixelSize(14);
            box->setFont(proportional);
        }
        QString text;
        while (text.size() < 300) text += QStringLiteral("Wil lil.iii MMW 值校驗 04 FF 21 ");
        box->setText(text);
        ReferenceEdit reference(box, text);
        reference.window.activateWindow();
        reference.edit->setFocus();
        QVERIFY(QTest::qWaitForWindowActive(&reference.window));
        hands(reference.edit);
        reference.edit->repaint();  // a QLineEdit scrolls when it paints
        const QImage theirs = reference.edit->grab().toImage();
        const QRect theirCursor = reference.edit->inputMethodQuery(Qt::ImCursorRectangle).toRect();
        W(Form1)->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(W(Form1)));
        box->setFocus();
        hands(box);
        QCOMPARE(box->inputMethodQuery(Qt::ImCursorRectangle).toRect(), theirCursor);
        const QImage ours = box->grab().toImage();
        QCOMPARE(ours, theirs);
    }

    // A run of typing, or of Backspaces, is undone at once; Redo puts back what was typed.
    void undoAndRedoInRuns_data() {
        QTest::addColumn<QStringList>("typed");
        QTest::addColumn<int>("backspaces");
        QTest::addColumn<QStringList>("afterEachUndo");
        QTest::addColumn<QStringList>("afterEachRedo");
        QTest::newRow("typing") << QStringList{"abc"} << 0 << QStringList{"04 FF 21"} << QStringList{"abc"};
        QTest::newRow("backspaces") << QStringList{"abc"} << 2 << QStringList{"abc", "04 FF 21"}
                                    << QStringList{"abc", "a"};
        QTest::newRow("typing_after_backspaces") << QStringList{"abc", "xy"} << 2
                                                 << QStringList{"a", "abc", "04 FF 21"}
                                                 << QStringList{"abc", "a", "axy"};
    }

    void undoAndRedoInRuns() {
        QFETCH(QStringList, typed);
        QFETCH(int, backspaces);
        QFETCH(QStringList, afterEachUndo);
        QFETCH(QStringList, afterEachRedo);
        vcl::detail::LineEdit* box = Edit(Form1->Edit1);
        QCOMPARE(box->selectedText(), QStringLiteral("04 FF 21"));
        QTest::keyClicks(box, typed.first());
        for (int i = 0; i < backspaces; ++i) Key(Qt::Key_Backspace);
        if (typed.size() > 1) QTest::keyClicks(box, typed.last());
        for (const QString& expected : afterEachUndo) {
            Keys(box, QKeySequence::Undo);
            QCOMPARE(box->text(), expected);
        }
        for (const QString& expected : afterEachRedo) {
            Keys(box, QKeySequence::Redo);
            QCOMPARE(box->text(), expected);
        }
        QVERIFY(!box->isRedoAvailable());
    }

    // The caret blinks at the platform's flash time, and stays when the time is 0.
    void caretBlinksAtTheFlashTime() {
        const int flashTime = QGuiApplication::styleHints()->cursorFlashTime();
        vcl::detail::LineEdit* box = Edit(Form1->Edit1);
        Keys(box, {Qt::Key_End});
        QGuiApplication::styleHints()->setCursorFlashTime(200);
        const QImage on = box->grab().toImage();
        QTRY_VERIFY_WITH_TIMEOUT(box->grab().toImage() != on, 1000);
        QTRY_VERIFY_WITH_TIMEOUT(box->grab().toImage() == on, 1000);
        QGuiApplication::styleHints()->setCursorFlashTime(0);
        const QImage steady = box->grab().toImage();
        QCOMPARE(steady, on);
        QTest::qWait(300);
        QCOMPARE(box->grab().toImage(), steady);
        QGuiApplication::styleHints()->setCursorFlashTime(flashTime);
    }

    // Dragging a selection past an edge scrolls on while the pointer moves or rests there.
    void draggingPastAnEdgeKeepsScrolling_data() {
        QTest::addColumn<bool>("right");
        QTest::newRow("right_edge") << true;
        QTest::newRow("left_edge") << false;
    }

    void draggingPastAnEdgeKeepsScrolling() {
        QFETCH(bool, right);
        vcl::detail::LineEdit* box = Edit(Form1->Edit1);
        box->setText(QString(2000, QLatin1Char('5')));
        Keys(box, {right ? Qt::Key_Home : Qt::Key_End});
        const int y = box->height() / 2;
        QTest::mousePress(box, Qt::LeftButton, {}, QPoint(right ? 20 : box->width() - 20, y));
        QTest::mouseMove(box, QPoint(right ? box->width() + 10 : -10, y));
        const int reached = box->cursorPosition();
        // Resting outside: the selection goes on growing.
        QTRY_VERIFY(right ? box->cursorPosition() > reached + 20 : box->cursorPosition() < reached - 20);
        QTest::mouseRelease(box, Qt::LeftButton, {}, QPoint(right ? box->width() + 10 : -10, y));
        const int released = box->cursorPosition();
        QTest::qWait(200);
        QCOMPARE(box->cursorPosition(), released);
        QVERIFY(box->hasSelectedText());
    }

    // The platform's editing keys do in the box what they do in a QLineEdit.
    void platformEditingKeysAsQLineEdit_data() {
        QTest::addColumn<QKeySequence>("keys");
        QTest::newRow("ctrl_k") << Seq({Qt::Key_Home, Qt::Key_Right, Qt::CTRL | Qt::Key_K});
        QTest::newRow("ctrl_u") << Seq({Qt::Key_End, Qt::Key_Left, Qt::CTRL | Qt::Key_U});
        QTest::newRow("alt_backspace") << Seq({Qt::Key_End, Qt::Key_Backspace, Qt::ALT | Qt::Key_Backspace});
        QTest::newRow("shift_delete") << Seq({Qt::Key_Home, Qt::SHIFT | Qt::Key_End, Qt::SHIFT | Qt::Key_Delete});
        QTest::newRow("left_in_a_selection") << Seq({Qt::Key_Home, Qt::Key_Right, Qt::SHIFT | Qt::Key_End, Qt::Key_Left});
        QTest::newRow("right_in_a_selection") << Seq({Qt::Key_End, Qt::Key_Left, Qt::SHIFT | Qt::Key_Home, Qt::Key_Right});
    }

    void platformEditingKeysAsQLineEdit() {
        QFETCH(QKeySequence, keys);
        vcl::detail::LineEdit* box = Edit(Form1->Edit1);
        box->setText(QStringLiteral("04 FF 21"));
        ReferenceEdit reference(box, box->text());
        QApplication::clipboard()->clear();
        KeySequence(box, keys);
        const QString boxClipboard = QApplication::clipboard()->text();
        QApplication::clipboard()->clear();
        KeySequence(reference.edit, keys);
        QCOMPARE(box->text(), reference.edit->text());
        QCOMPARE(box->cursorPosition(), reference.edit->cursorPosition());
        QCOMPARE(box->selectedText(), reference.edit->selectedText());
        QCOMPARE(boxClipboard, QApplication::clipboard()->text());
    }

    // The window's shortcuts do not take the box's editing keys.
    void editingKeysAreNotTakenByShortcuts_data() {
        QTest::addColumn<QKeySequence>("key");
        QTest::addColumn<QString>("text");
        QTest::newRow("select_all") << QKeySequence(QKeySequence::SelectAll) << "04 FF 21";
        QTest::newRow("home") << QKeySequence(Qt::Key_Home) << "04 FF 21";
        QTest::newRow("backspace") << QKeySequence(Qt::Key_Backspace) << "";
        QTest::newRow("delete") << QKeySequence(Qt::Key_Delete) << "";
        QTest::newRow("undo") << QKeySequence(QKeySequence::Undo) << "04 FF 21";
        QTest::newRow("letter") << QKeySequence(Qt::Key_A) << "a";
    }

    void editingKeysAreNotTakenByShortcuts() {
        QFETCH(QKeySequence, key);
        QFETCH(QString, text);
        QAction shortcut(W(Form1));
        shortcut.setShortcut(key);
        W(Form1)->addAction(&shortcut);
        QSignalSpy triggered(&shortcut, &QAction::triggered);
        QCOMPARE(Focused(), W(Form1->Edit1));
        KeySequence(Focused(), key);
        QCOMPARE(triggered.count(), 0);
        QCOMPARE(Edit(Form1->Edit1)->text(), text);
        // Elsewhere in the window the shortcut works.
        W(Form1->Button1)->setFocus();
        KeySequence(Focused(), key);
        QCOMPARE(triggered.count(), 1);
    }

    // Select All is greyed out while all is selected.
    void selectAllIsGreyedWhenAllIsSelected() {
        vcl::detail::LineEdit* box = Edit(Form1->Edit1);
        const auto selectAllEnabled = [box] {
            std::unique_ptr<QMenu> menu(box->createStandardContextMenu());
            return menu->actions().constLast()->isEnabled();
        };
        QVERIFY(box->selectedText() == box->text());
        QVERIFY(!selectAllEnabled());
        Key(Qt::Key_Left);
        QVERIFY(selectAllEnabled());
    }

    // Caret, selection and text stand where a QLineEdit draws them, as high as its: the box and a
    // QLineEdit with the same text and selection, both focused, look alike.
    void drawnAsQLineEditDraws() {
        SteadyCaret steady;
        vcl::detail::LineEdit* box = Edit(Form1->Edit1);
        ReferenceEdit reference(box, box->text());
        reference.window.activateWindow();
        reference.edit->setFocus();
        QVERIFY(QTest::qWaitForWindowActive(&reference.window));
        reference.edit->setSelection(3, 2);
        const QImage theirs = reference.edit->grab().toImage();
        W(Form1)->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(W(Form1)));
        box->setFocus();
        box->setSelection(3, 2);
        QCOMPARE(box->grab().toImage(), theirs);
    }

    // Style sheets know the box by its class.
    void styleSheetsKnowTheBox() {
        vcl::detail::LineEdit* box = Edit(Form1->Edit1);
        box->setStyleSheet(QStringLiteral("vcl--detail--LineEdit { background: rgb(255, 0, 0); }"));
        const QImage image = box->grab().toImage();
        QCOMPARE(QColor(image.pixel(box->width() / 2, 3)), QColor(255, 0, 0));
    }

    // --- the log keeps what it shows --------------------------------------------------------

    // A log entry longer than 4096 characters (where the log once showed such a line in two
    // pieces), edited there: the log's text and what Copy gives are the lines the user sees.
    void longLogEntriesEditedWhereTheirPiecesMeet_data() {
        QTest::addColumn<Hands>("hands");
        QTest::addColumn<QString>("expected");  // the entry line afterwards; "\n" is a line break
        const QString entry = LongEntry();
        // Down from the log's empty first line reaches the entry, End its end; back from there to
        // the caret position 4096 of the entry.
        const auto atPieceTwo = [left = entry.size() - 4096](QWidget* memo) {
            Keys(memo, {Qt::CTRL | Qt::Key_Home, Qt::Key_Down, Qt::Key_End});
            for (int i = 0; i < left; ++i) Keys(memo, {Qt::Key_Left});
        };
        QTest::newRow("enter_inside") << Hands([](QWidget* memo) {
            Keys(memo, {Qt::CTRL | Qt::Key_Home, Qt::Key_Down, Qt::Key_Home});
            for (int i = 0; i < 100; ++i) Keys(memo, {Qt::Key_Right});
            Keys(memo, {Qt::Key_Return});
        }) << entry.left(100) + "\n" + entry.mid(100);
        QTest::newRow("backspace_at_the_second_piece") << Hands([atPieceTwo](QWidget* memo) {
            atPieceTwo(memo);
            Keys(memo, {Qt::Key_Backspace});
        }) << entry.left(4095) + entry.mid(4096);
        QTest::newRow("delete_at_the_end_of_the_first_piece") << Hands([atPieceTwo](QWidget* memo) {
            atPieceTwo(memo);
            Keys(memo, {Qt::Key_Delete});
        }) << entry.left(4096) + entry.mid(4097);
        QTest::newRow("paste_across_the_pieces") << Hands([atPieceTwo](QWidget* memo) {
            atPieceTwo(memo);
            Keys(memo, {Qt::Key_Left, Qt::SHIFT | Qt::Key_Right, Qt::SHIFT | Qt::Key_Right, Qt::SHIFT | Qt::Key_Right});
            QApplication::clipboard()->setText(QStringLiteral("X\nY"));
            Keys(memo, QKeySequence::Paste);
        }) << entry.left(4095) + "X\nY" + entry.mid(4098);
        QTest::newRow("enter_then_undo") << Hands([](QWidget* memo) {
            Keys(memo, {Qt::CTRL | Qt::Key_Home, Qt::Key_Down, Qt::Key_Home});
            for (int i = 0; i < 100; ++i) Keys(memo, {Qt::Key_Right});
            Keys(memo, {Qt::Key_Return, QKeySequence(QKeySequence::Undo)[0]});
        }) << entry;
        QTest::newRow("enter_at_the_second_piece") << Hands([atPieceTwo](QWidget* memo) {
            atPieceTwo(memo);
            Keys(memo, {Qt::Key_Return});
        }) << entry.left(4096) + "\n" + entry.mid(4096);
        QTest::newRow("backspace_then_undo") << Hands([atPieceTwo](QWidget* memo) {
            atPieceTwo(memo);
            Keys(memo, {Qt::Key_Backspace, QKeySequence(QKeySequence::Undo)[0]});
        }) << entry;
        QTest::newRow("paste_then_undo_then_redo") << Hands([atPieceTwo](QWidget* memo) {
            atPieceTwo(memo);
            Keys(memo, {Qt::SHIFT | Qt::Key_Right});
            QApplication::clipboard()->setText(QStringLiteral("X"));
            Keys(memo, QKeySequence::Paste);
            Keys(memo, QKeySequence::Undo);
            Keys(memo, QKeySequence::Redo);
        }) << entry.left(4096) + "X" + entry.mid(4097);
    }

    void longLogEntriesEditedWhereTheirPiecesMeet() {
        QFETCH(Hands, hands);
        QFETCH(QString, expected);
        ChooseFormat(kAscii);
        PasteIntoEdit1(QString(4976, QLatin1Char('7')));
        ClickButton1();
        QCOMPARE(MemoText(), "\r\n" + LongEntry() + "\r\n\r\n");
        QTest::mouseClick(Memo()->viewport(), Qt::LeftButton);
        hands(Memo());
        QString shown = expected;
        shown.replace(u'\n', QStringLiteral("\r\n"));
        const QString expectedText = "\r\n" + shown + "\r\n\r\n";
        QVERIFY2(MemoText() == expectedText, FirstDifference(MemoText(), expectedText).constData());
        Keys(Memo(), QKeySequence::SelectAll);
        Keys(Memo(), QKeySequence::Copy);
        QCOMPARE(QApplication::clipboard()->text(), "\n" + expected + "\n\n");
    }

    // A log line of any length is one line, as in a QPlainTextEdit that holds the same text:
    // End goes to its end, Down and Up to the lines around it, Shift+End and a triple-click
    // select all of it; it is drawn on one line, and what assistive technology reads by line is
    // the whole line.
    void longLogLineIsOneLineAsInQPlainTextEdit_data() {
        QTest::addColumn<Hands>("hands");
        const auto keys = [](std::initializer_list<QKeyCombination> k) {
            const std::vector<QKeyCombination> list(k);
            return Hands([list](QWidget* memo) {
                for (const QKeyCombination key : list) QTest::keyClick(memo, key.key(), key.keyboardModifiers());
            });
        };
        QTest::newRow("end") << keys({Qt::CTRL | Qt::Key_Home, Qt::Key_Down, Qt::Key_End});
        QTest::newRow("end_then_down") << keys({Qt::CTRL | Qt::Key_Home, Qt::Key_Down, Qt::Key_End, Qt::Key_Down});
        QTest::newRow("down_twice") << keys({Qt::CTRL | Qt::Key_Home, Qt::Key_Down, Qt::Key_Down});
        QTest::newRow("up_from_the_end") << keys({Qt::CTRL | Qt::Key_End, Qt::Key_Up, Qt::Key_Up});
        QTest::newRow("up_from_the_end_then_end") << keys({Qt::CTRL | Qt::Key_End, Qt::Key_Up, Qt::Key_Up, Qt::Key_End});
        QTest::newRow("shift_end") << keys({Qt::CTRL | Qt::Key_Home, Qt::Key_Down, Qt::SHIFT | Qt::Key_End});
        QTest::newRow("shift_down_from_the_line_start") << keys({Qt::CTRL | Qt::Key_Home, Qt::Key_Down, Qt::SHIFT | Qt::Key_Down});
        QTest::newRow("triple_click") << Hands([](QWidget* memo) {
            QWidget* viewport = static_cast<QPlainTextEdit*>(memo)->viewport();
            const QPoint onTheEntry(40, static_cast<QPlainTextEdit*>(memo)->fontMetrics().lineSpacing() * 3 / 2 + 4);
            QTest::mouseDClick(viewport, Qt::LeftButton, {}, onTheEntry);
            QTest::mouseClick(viewport, Qt::LeftButton, {}, onTheEntry);
        });
    }

    void longLogLineIsOneLineAsInQPlainTextEdit() {
        QFETCH(Hands, hands);
        ChooseFormat(kAscii);
        const QString data = QString(6000, QLatin1Char('7'));
        PasteIntoEdit1(data);
        ClickButton1();
        const QString entry = Entry(data, QStringLiteral("C431")).chopped(2);  // its check value computed apart
        QCOMPARE(MemoText(), "\r\n" + entry + "\r\n\r\n");
        // The same text in a QPlainTextEdit of the log's font and size that does not wrap.
        QWidget window;
        auto* reference = new QPlainTextEdit(&window);
        reference->setFont(Memo()->font());
        reference->setLineWrapMode(QPlainTextEdit::NoWrap);
        reference->setGeometry(QRect(QPoint(0, 0), Memo()->size()));
        reference->setPlainText("\n" + entry + "\n\n");
        window.resize(Memo()->size());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTest::mouseClick(Memo()->viewport(), Qt::LeftButton);
        hands(Memo());
        hands(reference);
        QCOMPARE(Memo()->textCursor().position(), reference->textCursor().position());
        QCOMPARE(Memo()->textCursor().anchor(), reference->textCursor().anchor());
        // Drawn on one line: its start and its end stand at one height, a line below the first.
        QTextCursor start(Memo()->document()), end(Memo()->document());
        start.setPosition(1);
        end.setPosition(1 + entry.size());
        QCOMPARE(Memo()->cursorRect(end).top(), Memo()->cursorRect(start).top());
        QCOMPARE(Memo()->document()->lineCount(), 4);
        // Read by line, from its middle, it is the whole line; the log's text is its text.
        QAccessibleTextInterface* text = QAccessible::queryAccessibleInterface(Memo())->textInterface();
        QVERIFY(text);
        int from = 0, to = 0;
        QString line = text->textAtOffset(1 + 5000, QAccessible::LineBoundary, &from, &to);
        while (line.endsWith(u'\n') || line.endsWith(QChar::ParagraphSeparator)) line.chop(1);
        QCOMPARE(line, entry);
        QCOMPARE(from, 1);
        QCOMPARE(text->text(0, text->characterCount()).replace(QChar::ParagraphSeparator, u'\n'),
                 QString(MemoText()).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    }

    // Lines->Add after a long line that the user ended by emptying its tail (past 4096
    // characters, where the log once split it) starts a line of its own: the log's text, what
    // Copy gives and the lines shown agree.
    void addAfterAnEditedLongLineStartsANewLine_data() {
        QTest::addColumn<int>("keptOfTheLine");  // -1: the line stays whole
        QTest::addColumn<bool>("lineBreakAfter");  // whether the log still ends in a line break
        QTest::newRow("tail_emptied_last_line") << 4096 << false;
        QTest::newRow("tail_emptied_but_one_character") << 4097 << false;
        QTest::newRow("long_last_line") << -1 << false;
        QTest::newRow("tail_emptied_line_break_kept") << 4096 << true;
    }

    void addAfterAnEditedLongLineStartsANewLine() {
        QFETCH(int, keptOfTheLine);
        QFETCH(bool, lineBreakAfter);
        ChooseFormat(kAscii);
        PasteIntoEdit1(QString(4976, QLatin1Char('7')));
        ClickButton1();
        const QString entry = LongEntry();
        QCOMPARE(MemoText(), "\r\n" + entry + "\r\n\r\n");
        QTest::mouseClick(Memo()->viewport(), Qt::LeftButton);
        Keys(Memo(), {Qt::CTRL | Qt::Key_End, Qt::Key_Backspace});
        if (!lineBreakAfter) Keys(Memo(), {Qt::Key_Backspace});
        QString kept = entry;
        if (keptOfTheLine >= 0) {
            Keys(Memo(), {Qt::CTRL | Qt::Key_Home, Qt::Key_Down, Qt::Key_End});
            for (int i = keptOfTheLine; i < entry.size(); ++i) Keys(Memo(), {Qt::SHIFT | Qt::Key_Left});
            Keys(Memo(), {Qt::Key_Delete});
            kept = entry.left(keptOfTheLine);
        }
        QCOMPARE(MemoText(), "\r\n" + kept + (lineBreakAfter ? "\r\n" : ""));
        ChooseFormat(kHex);
        TypeIntoEdit1(QStringLiteral("04 FF 21"));
        ClickButton1();
        const QString expected = "\r\n" + kept + "\r\n" + Entry(QStringLiteral("04 FF 21"), QStringLiteral("1995")) +
                                 (lineBreakAfter ? "\r\n" : "");
        QCOMPARE(MemoText(), expected);
        QTest::mouseClick(Memo()->viewport(), Qt::LeftButton);
        Keys(Memo(), QKeySequence::SelectAll);
        Keys(Memo(), QKeySequence::Copy);
        QCOMPARE(QApplication::clipboard()->text(), QString(expected).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
        QStringList shown;
        for (QTextBlock block = Memo()->document()->begin(); block.isValid(); block = block.next())
            shown << block.text();
        QCOMPARE(shown, expected.split(QStringLiteral("\r\n")));
    }

    // The log's text as the window is built is where the log starts: Undo does not take it away.
    void theLogsFirstTextIsNotUndone() {
        QTest::mouseClick(Memo()->viewport(), Qt::LeftButton);
        QCOMPARE(Focused(), W(Form1->Memo1));
        QVERIFY(!Memo()->document()->isUndoAvailable());
        Keys(Memo(), QKeySequence::Undo);
        QCOMPARE(MemoText(), QStringLiteral("\r\n"));
        QCOMPARE(Memo()->document()->blockCount(), 2);
        // What the user types is undone, back to that text and no further.
        QTest::keyClicks(Memo(), QStringLiteral("note"));
        Keys(Memo(), QKeySequence::Undo);
        Keys(Memo(), QKeySequence::Undo);
        QCOMPARE(MemoText(), QStringLiteral("\r\n"));
    }

    // A long line pasted into the log, or typed on a new line after an entry, is kept whole.
    void longLinePastedIntoTheLogIsKeptWhole() {
        QTest::mouseClick(Memo()->viewport(), Qt::LeftButton);
        const QString line = QString(9000, QLatin1Char('1')) + QStringLiteral("值") + QString(3000, QLatin1Char('2'));
        QApplication::clipboard()->setText(line + QStringLiteral("\nnext"));
        Keys(Memo(), {Qt::CTRL | Qt::Key_End});
        Keys(Memo(), QKeySequence::Paste);
        QCOMPARE(MemoText(), "\r\n" + line + "\r\nnext");
        // Shown as one line: the document holds it in one block, laid out as one line.
        const QTextBlock shown = Memo()->document()->findBlockByNumber(1);
        QCOMPARE(shown.text(), line);
        QCOMPARE(shown.lineCount(), 1);
        ClickButton1();
        QCOMPARE(MemoText(), "\r\n" + line + "\r\nnext\r\n" + Entry("04 FF 21", "1995"));
    }

    // --- the X11 primary selection and drag and drop (on an X server) -------------------------

    // Selecting offers the text as the primary selection; a middle-click pastes it, through the
    // box's rule.
    void primarySelectionIsOfferedAndPasted() {
        if (!QGuiApplication::clipboard()->supportsSelection()) QSKIP("no primary selection on this platform");
        vcl::detail::LineEdit* box = Edit(Form1->Edit1);
        Keys(box, {Qt::Key_Home, Qt::SHIFT | Qt::Key_Right, Qt::SHIFT | Qt::Key_Right});
        QTRY_COMPARE(QGuiApplication::clipboard()->text(QClipboard::Selection), QStringLiteral("04"));
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(4, box->height() / 2));
        QTest::mouseClick(box, Qt::LeftButton, Qt::ShiftModifier, QPoint(box->width() - 4, box->height() / 2));
        QTRY_COMPARE(QGuiApplication::clipboard()->text(QClipboard::Selection), QStringLiteral("04 FF 21"));
        QGuiApplication::clipboard()->setText(QStringLiteral(" 19\n95é"), QClipboard::Selection);
        QTest::mouseClick(box, Qt::MiddleButton, {}, QPoint(box->width() - 4, box->height() / 2));
        QCOMPARE(box->text(), QStringLiteral("04 FF 21 19 95?"));
    }

    // No text is dragged out of a box, as none is out of a QLineEdit: a press on the selection
    // places the caret and a drag from there selects, within the box or past it onto another
    // box, with or without Ctrl; the text of every box stays as it was.
    void pressOnTheSelectionSelectsAsQLineEdit_data() {
        QTest::addColumn<QString>("releasedOn");  // a box's name, or empty for where the drag ends
        QTest::addColumn<int>("dragBy");           // pixels right of the press (0: a click)
        QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
        QTest::newRow("click_on_the_selection") << QString() << 0 << Qt::KeyboardModifiers();
        QTest::newRow("drag_right_within") << QString() << 30 << Qt::KeyboardModifiers();
        QTest::newRow("drag_left_within") << QString() << -25 << Qt::KeyboardModifiers();
        QTest::newRow("ctrl_drag_within") << QString() << 30 << Qt::KeyboardModifiers(Qt::ControlModifier);
        QTest::newRow("drag_onto_Edit2") << "Edit2" << 0 << Qt::KeyboardModifiers();
        QTest::newRow("drag_onto_Edit4") << "Edit4" << 0 << Qt::KeyboardModifiers();
    }

    void pressOnTheSelectionSelectsAsQLineEdit() {
        QFETCH(QString, releasedOn);
        QFETCH(int, dragBy);
        QFETCH(Qt::KeyboardModifiers, modifiers);
        vcl::detail::LineEdit* box = Edit(Form1->Edit1);
        ReferenceEdit reference(box, box->text());
        reference.edit->setCursorPosition(4);  // between the two F
        const int y = box->height() / 2;
        const QPoint onFF(reference.edit->inputMethodQuery(Qt::ImCursorRectangle).toRect().center().x() + 1, y);
        QPoint releaseAt = onFF + QPoint(dragBy, 0);
        if (!releasedOn.isEmpty()) {
            QWidget* target = W(Form1)->findChild<QWidget*>(releasedOn);
            releaseAt = box->mapFromGlobal(target->mapToGlobal(QPoint(3, target->height() / 2)));
        }
        const auto hands = [&](QWidget* edit) {
            if (auto* ours = qobject_cast<vcl::detail::LineEdit*>(edit)) ours->setSelection(3, 2);
            else static_cast<QLineEdit*>(edit)->setSelection(3, 2);
            QTest::mousePress(edit, Qt::LeftButton, modifiers, onFF);
            if (releaseAt != onFF) {
                // In steps, each further than the distance at which a drag would start.
                const QPoint step = (releaseAt - onFF) / 4;
                for (int i = 1; i <= 4; ++i) QTest::mouseMove(edit, onFF + step * i);
                QTest::mouseMove(edit, releaseAt);
            }
            QTest::mouseRelease(edit, Qt::LeftButton, modifiers, releaseAt);
            QTest::qWait(50);  // time for a drag that should not have started to show itself
        };
        const QStringList before = {box->text(), Edit(Form1->Edit2)->text(), Edit(Form1->Edit4)->text()};
        hands(box);
        hands(reference.edit);
        QCOMPARE(QStringList({box->text(), Edit(Form1->Edit2)->text(), Edit(Form1->Edit4)->text()}), before);
        QCOMPARE(box->text(), reference.edit->text());
        QCOMPARE(box->selectedText(), reference.edit->selectedText());
        QCOMPARE(box->cursorPosition(), reference.edit->cursorPosition());
    }

    // Text dropped from elsewhere goes in where it is let go, and one Undo takes the whole drop
    // back, apart from the typing before and after it.
    void aDropIsUndoneInOneStep() {
        vcl::detail::LineEdit* box = Edit(Form1->Edit1);
        QTest::keyClicks(box, QStringLiteral("ab"));
        QMimeData dropped;
        dropped.setText(QStringLiteral("X Y"));
        const QPoint at(box->width() - 4, box->height() / 2);
        QDragEnterEvent enter(at, Qt::CopyAction | Qt::MoveAction, &dropped, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(box, &enter);
        QVERIFY(enter.isAccepted());
        QDropEvent drop(QPointF(at), Qt::CopyAction | Qt::MoveAction, &dropped, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(box, &drop);
        QVERIFY(drop.isAccepted());
        QCOMPARE(box->text(), QStringLiteral("abX Y"));
        QTest::keyClicks(box, QStringLiteral("c"));
        for (const QString& expected : {QStringLiteral("abX Y"), QStringLiteral("ab"), QStringLiteral("04 FF 21")}) {
            Keys(box, QKeySequence::Undo);
            QCOMPARE(box->text(), expected);
        }
        Keys(box, QKeySequence::Redo);
        QCOMPARE(box->text(), QStringLiteral("ab"));
        Keys(box, QKeySequence::Redo);
        QCOMPARE(box->text(), QStringLiteral("abX Y"));
    }

    // The log drags text as a QPlainTextEdit does: a selection dragged within it is moved, and
    // one Undo puts it back where it was, taking it from where it went.
    void textMovedWithinTheLogIsUndoneInOneStep() {
        if (QGuiApplication::platformName() != QLatin1StringView("xcb")) QSKIP("drag and drop needs a window system");
        QTest::mouseClick(Memo()->viewport(), Qt::LeftButton);
        Keys(Memo(), {Qt::CTRL | Qt::Key_End});
        QTest::keyClicks(Memo(), QStringLiteral("alpha beta"));
        QTextCursor inAlpha(Memo()->document());
        inAlpha.setPosition(3);
        const QPoint onAlpha = Memo()->cursorRect(inAlpha).center();
        QTextCursor atTheEnd(Memo()->document());
        atTheEnd.movePosition(QTextCursor::End);
        const QPoint dropAt = Memo()->cursorRect(atTheEnd).center() + QPoint(2, 0);
        QTest::mouseDClick(Memo()->viewport(), Qt::LeftButton, {}, onAlpha);
        QCOMPARE(Memo()->textCursor().selectedText(), QStringLiteral("alpha"));
        QTest::qWait(QApplication::doubleClickInterval() + 50);  // no triple-click
        // The drag runs a loop of its own: the pointer goes on moving and is let go from there.
        QTimer::singleShot(100, this, [&] {
            QTest::mouseMove(Memo()->viewport(), dropAt - QPoint(1, 0));
            QTest::mouseMove(Memo()->viewport(), dropAt);
            QTest::mouseRelease(Memo()->viewport(), Qt::LeftButton, {}, dropAt);
        });
        QTest::mousePress(Memo()->viewport(), Qt::LeftButton, {}, onAlpha);
        QTest::mouseMove(Memo()->viewport(), onAlpha + QPoint(30, 0));
        QTRY_COMPARE(MemoText(), QStringLiteral("\r\n betaalpha"));
        Keys(Memo(), QKeySequence::Undo);
        QCOMPARE(MemoText(), QStringLiteral("\r\nalpha beta"));
        Keys(Memo(), QKeySequence::Redo);
        QCOMPARE(MemoText(), QStringLiteral("\r\n betaalpha"));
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

// The configuration pages: their place in the window, the way from every kind
// of control into the image and back, the touch-key table and its dialog, the
// fob table and the voice grid.

#include "test_pages_harness.h"

#include "files/VoiceTable.h"
#include "image/ConfigImage.h"
#include "shell/pages/KeeloqPage.h"
#include "shell/pages/TouchKeyPage.h"
#include "shell/pages/VoicePage.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFocusEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTableWidget>
#include <QTest>

#include <functional>

namespace kavel::test {
namespace {

// Copies count bytes of the image from offset on into a byte array, so expectations can compare
// them as hex; the caller keeps offset plus count inside the image.
QByteArray Bytes(const ConfigImage& image, int offset, int count) {
    return QByteArray(reinterpret_cast<const char*>(image.data()) + offset, count);
}

// Writes each byte of the array into the image from offset on; a literal's trailing zero is
// included only when its given length counts it, as in QByteArray("bob\0", 4).
void Put(ConfigImage& image, int offset, const QByteArray& bytes) {
    for (int i = 0; i < bytes.size(); ++i)
        image[offset + i] = std::uint8_t(bytes[i]);
}

// Checks the main window's pages by object name in navigation order, then spot-checks pages inside
// the nested page controls.
TEST(PagePlaces, MainPagesAndTheirPageControlsComeInNavigationOrder) {
    PagesHarness h;
    const char* const names[] = {"tsDevCon",  "TabSheet2", "tsClock",   "tsPower",    "TabSheet6",
                                 "TabSheet7", "TabSheet8", "TabSheet1", "tsVoiceMess"};
    // The names table and the loop bound both rely on exactly nine main pages.
    ASSERT_EQ(h.window.count(), 9);
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(h.window.widget(i)->objectName(), QLatin1String(names[i])) << i;
    // Index 7 is TabSheet1: it keeps its place in the order but is disabled.
    EXPECT_FALSE(h.window.widget(7)->isEnabled());

    const struct {
        const char* control;
        int page;
        const char* name;
    } sub[] = {{"pcGSMPageControl", 0, "tsGSMCommon"},
               {"pcGSMPageControl", 10, "tsLink10"},
               {"PageControl3", 0, "tsModes"},
               {"PageControl3", 1, "tsTouch"},
               {"PageControl3", 2, "tsKeeloq"},
               {"tPageControlInp", 9, "tsInp10"},
               {"tsOutp4", 3, "tsOutp4"},
               {"tsOutp4", 5, "tsRele2"}};
    // Each entry names a nested stacked widget, an index into it and the object name expected
    // there; index 10 of pcGSMPageControl is its eleventh and last page, as the count check below
    // confirms.
    for (const auto& s : sub) {
        auto* control = h.Find<QStackedWidget>(QLatin1String(s.control));
        ASSERT_NE(control, nullptr);
        // Stops this entry before widget(s.page) is called, since an index at or past count()
        // gives no widget to read a name from.
        ASSERT_GT(control->count(), s.page);
        EXPECT_EQ(control->widget(s.page)->objectName(), QLatin1String(s.name));
    }
    // Pins the repeated pages: eleven GSM pages (0 to 10), ten input pages (0 to 9) and six output
    // pages.
    EXPECT_EQ(h.Find<QStackedWidget>(QStringLiteral("pcGSMPageControl"))->count(), 11);
    EXPECT_EQ(h.Find<QStackedWidget>(QStringLiteral("tPageControlInp"))->count(), 10);
    EXPECT_EQ(h.Find<QStackedWidget>(QStringLiteral("tsOutp4"))->count(), 6);
    // Each repeated page carries its own number in every control name.
    EXPECT_NE(h.Find<QStackedWidget>(QStringLiteral("tPageControlInp"))
                  ->widget(6)
                  ->findChild<QSlider*>(QStringLiteral("tbLowBorderInp7")),
              nullptr);
}

// Relay and output enable boxes share a name pattern but not their captions, so each caption is
// compared exactly.
TEST(PagePlaces, RelayCaptionsDifferFromTheOutputs) {
    PagesHarness h;
    EXPECT_EQ(h.Find<QCheckBox>(QStringLiteral("cbEnOutp3"))->text(), QStringLiteral("Разрешен"));
    EXPECT_EQ(h.Find<QCheckBox>(QStringLiteral("cbEnRele1"))->text(), QStringLiteral("Разрешено"));
    // Relay 2 ends in a Latin o.
    EXPECT_EQ(h.Find<QCheckBox>(QStringLiteral("cbEnRele2"))->text(),
              QString::fromUtf8("Разрешен") + QLatin1Char('o'));
}

// One edit per kind of control, and the image bytes it must produce.
struct ToImageCase {
    // Printed with any failing expectation so the case can be found.
    const char* what;
    std::function<void(PagesHarness&)> edit;
    // Image offset where the first expected byte must land.
    int offset;
    // The size of this array sets how many image bytes are compared.
    QByteArray bytes;
};

// The runner types a code and name and presses add while the dialog is shown, so it must be set
// before Button18 opens the dialog.
void AddKey(PagesHarness& h, const QString& code, const QString& name) {
    h.Dialog().modalRunner = [code, name](TiButton& d) {
        d.meKey->setText(code);
        d.eName->setText(name);
        d.bCont_add->click();
    };
    h.Find<QPushButton>(QStringLiteral("Button18"))->click();
}

// For each kind of control, one edit on a fresh window followed by BuildImage must put the listed
// bytes at the listed offset.
TEST(ImageWay, AnEditOfEachKindOfControlReachesTheImage) {
    const ToImageCase cases[] = {
        {"check box",
         [](PagesHarness& h) { h.Find<QCheckBox>(QStringLiteral("cbLink3En"))->click(); }, 99,
         QByteArray("\x01", 1)},
        {"mask check box",
         [](PagesHarness& h) {
             // A mask box sets one bit of a shared byte; the whole byte at 45 + 26 is compared, so
             // no other bit may be set.
             h.Find<QCheckBox>(QStringLiteral("cbSMSEnBalansMessLink1"))->click();
         },
         45 + 26, QByteArray("\x20", 1)},
        {"radio button",
         [](PagesHarness& h) { h.Find<QRadioButton>(QStringLiteral("rbOut2Impulse"))->click(); },
         1292 + 12, QByteArray("\x01", 1)},
        {"drop-down list",
         [](PagesHarness& h) {
             h.Find<QComboBox>(QStringLiteral("cbHighLevChoiceInp2"))->setCurrentIndex(2);
         },
         808 + 31, QByteArray("\x02", 1)},
        {"reaction list",
         [](PagesHarness& h) {
             h.Find<QComboBox>(QStringLiteral("cbRele2DoWhenSecOff"))->setCurrentIndex(1);
         },
         350, QByteArray("\x01", 1)},
        {"number edit",
         [](PagesHarness& h) {
             // selectAll makes the typed digits replace the old text; 17 is stored as the single
             // byte 0x11.
             auto* e = h.Find<QLineEdit>(QStringLiteral("eInp3RecTime"));
             e->selectAll();
             QTest::keyClicks(e, QStringLiteral("17"));
         },
         860 + 38, QByteArray("\x11", 1)},
        {"text edit",
         [](PagesHarness& h) {
             auto* e = h.Find<QLineEdit>(QStringLiteral("ePIN"));
             // The PIN is stored as its text plus a zero byte, so five bytes from offset 2 are
             // compared for four digits.
             e->selectAll();
             QTest::keyClicks(e, QStringLiteral("1234"));
         },
         2, QByteArray("1234\0", 5)},
        {"time edit",
         [](PagesHarness& h) {
             auto* e = h.Find<QLineEdit>(QStringLiteral("meCtrlTime2"));
             // Typing starts at the first position; 07:45 becomes the hour byte 0x07, then the
             // minute byte 0x2D (45).
             e->setCursorPosition(0);
             QTest::keyClicks(e, QStringLiteral("0745"));
         },
         317, QByteArray("\x07\x2D", 2)},
        {"track bar",
         [](PagesHarness& h) {
             // Stored as a four-byte little-endian number: 3000 = 0x0BB8 gives B8 0B 00 00.
             h.Find<QSlider>(QStringLiteral("tbHighBorderInp1"))->setValue(3000);
         },
         789, QByteArray("\xB8\x0B\x00\x00", 4)},
        {"template rule",
         [](PagesHarness& h) {
             // The box is checked first, as the rule edit is enabled only while it holds a mark.
             // The bytes start with 0x01 for the box, then 08:30 as 1E 08 and 17:45 as 2D 11, so
             // in a rule each time is stored minute first, unlike the time edit.
             h.Find<QCheckBox>(QStringLiteral("cbTamplate2Rule3Enable"))->click();
             auto* e = h.Find<QLineEdit>(QStringLiteral("meTamplate2Rule3"));
             e->setCursorPosition(0);
             QTest::keyClicks(e, QStringLiteral("08301745"));
         },
         351 + 25 + 10, QByteArray("\x01\x1E\x08\x2D\x11", 5)},
        {"key table",
         [](PagesHarness& h) {
             // In row 1's record at 476 the code appears as EF CD AB 89 67 45 23 01, the reverse
             // of the order typed, followed by the name and its zero byte.
             AddKey(h, QStringLiteral("01 23 45 67 89 AB CD EF"), QStringLiteral("anna"));
         },
         476,
         QByteArray("\x01\x00\x00\x00\x00\x00\x00\x00\x00\x01\xEF\xCD\xAB\x89\x67\x45\x23\x01"
                    "anna\0",
                    23)},
        {"fob allow box",
         [](PagesHarness& h) {
             // The fob name is set through the binder, since names in that table are cells and not
             // controls; then the allow box is clicked.
             h.binder.Edit(QStringLiteral("keeloq2Name"), QStringLiteral("bob"));
             h.Find<QCheckBox>(QStringLiteral("cbKEELOQ2Enable"))->click();
         },
         1384,
         QByteArray("\x01\x01"
                    "bob\0",
                    6)},
    };
    for (const ToImageCase& c : cases) {
        // Each case gets its own harness so one case's edit cannot show up in another's bytes.
        PagesHarness h;
        c.edit(h);
        const auto error = BuildImage(h.state.settings, h.state.image);
        // The streamed message, which dereferences the error, is evaluated only when the assertion
        // fails, that is when an error is present.
        ASSERT_FALSE(error.has_value()) << c.what << ": " << error->message.toStdString();
        // Both sides are compared as space-separated hex so a mismatch prints readable bytes.
        EXPECT_EQ(Bytes(h.state.image, c.offset, c.bytes.size()).toHex(' '), c.bytes.toHex(' '))
            << c.what;
    }
}

// Writes raw bytes into a zeroed image, applies it, refreshes the controls and checks each kind.
// It then rebuilds the image to see which values come back unchanged.
TEST(ImageWay, AnAppliedImageReachesEachKindOfControl) {
    PagesHarness h;
    // Value-initialised, so every byte not written below is zero.
    ConfigImage image{};
    // Link 1 starts at 45 and links are 27 bytes apart, so link 5 starts at 45 + 27 * 4 = 153. Its
    // enable byte comes first, the phone number at +1 and the call mask at +23.
    Put(image, 45 + 27 * 4, QByteArray("\x01", 1));                // cbLink5En
    Put(image, 45 + 27 * 4 + 1, QByteArray("+79001234567\0", 13)); // eTelNumLink5
    // 0x0C sets two mask bits, which check the two boxes named; cbCallEnInp10Link5's bit stays
    // clear.
    Put(image, 45 + 27 * 4 + 23,
        QByteArray("\x0C", 1));                   // cbCallEnSecONLink5, cbCallEnPowerFailLink5
    // Any nonzero byte checks the impulse radio button, as the 2 here shows.
    Put(image, 1340 + 12, QByteArray("\x02", 1)); // rbRele1Impulse (any value but 0)
    Put(image, 326 + 4, QByteArray("\x03", 1));   // cbAlertTypePoint5
    // Inputs start at 756 and are 52 bytes apart, so input 10 starts at 756 + 52 * 9. The value 7
    // lies past the list's entries.
    Put(image, 756 + 52 * 9 + 31, QByteArray("\x07", 1)); // cbHighLevChoiceInp10: beyond the list
    // Applied 200 is shown as 99 and written back as 0x63.
    Put(image, 35, QByteArray("\xC8", 1));                // eGSMLowBalance 200, shown as 99
    Put(image, 315 + 6, QByteArray("\x07\x05", 2));       // meCtrlTime4
    // Upper 1000 (E8 03) and lower 2000 (D0 07), little-endian; this upper border lies below the
    // lower one.
    Put(image, 756 + 33, QByteArray("\xE8\x03\xD0\x07", 4)); // input 1: upper 1000, lower 2000
    // Touch-key rows are 28 bytes apart from 476, so 476 + 28 * 2 is row 3.
    Put(image, 476 + 28 * 2,
        QByteArray("\x01\x01\x00\x1E\x0C\x1F\x0C\x19\x00\x09\x10\x32\x54\x76\x98\xBA\xDC\xFE"
                   "olga\0",
                   23));
    // Template 1 rule 1: the box byte 01, then 00 09 for 09:00 and 3B 17 for 23:59, minute before
    // hour.
    Put(image, 351, QByteArray("\x01\x00\x09\x3B\x17", 5)); // template 1 rule 1

    // ApplyImage fills only the settings; Refresh then carries them into the controls, so it must
    // come second.
    ApplyImage(image, h.state.settings);
    h.binder.Refresh();

    EXPECT_TRUE(h.Find<QCheckBox>(QStringLiteral("cbLink5En"))->isChecked());
    EXPECT_EQ(h.Find<QLineEdit>(QStringLiteral("eTelNumLink5"))->text(),
              QStringLiteral("+79001234567"));
    EXPECT_TRUE(h.Find<QCheckBox>(QStringLiteral("cbCallEnSecONLink5"))->isChecked());
    EXPECT_TRUE(h.Find<QCheckBox>(QStringLiteral("cbCallEnPowerFailLink5"))->isChecked());
    EXPECT_FALSE(h.Find<QCheckBox>(QStringLiteral("cbCallEnInp10Link5"))->isChecked());
    EXPECT_TRUE(h.Find<QRadioButton>(QStringLiteral("rbRele1Impulse"))->isChecked());
    EXPECT_EQ(h.Find<QComboBox>(QStringLiteral("cbAlertTypePoint5"))->currentIndex(), 3);
    // -1 means no entry is selected, the result for the out-of-range byte 7.
    EXPECT_EQ(h.Find<QComboBox>(QStringLiteral("cbHighLevChoiceInp10"))->currentIndex(), -1);
    EXPECT_EQ(h.Find<QLineEdit>(QStringLiteral("eGSMLowBalance"))->text(), QStringLiteral("99"));
    EXPECT_EQ(h.Find<QLineEdit>(QStringLiteral("meCtrlTime4"))->displayText(),
              QStringLiteral("07:05"));
    // Both sliders show 2000: the upper border is raised so it does not stay below the lower one.
    EXPECT_EQ(h.Find<QSlider>(QStringLiteral("tbHighBorderInp1"))->value(), 2000);
    EXPECT_EQ(h.Find<QSlider>(QStringLiteral("tbLowBorderInp1"))->value(), 2000);
    EXPECT_EQ(h.Find<QLabel>(QStringLiteral("lHighBorderInp1"))->text(), QStringLiteral("48 %"));

    auto* grid = h.Find<QTableWidget>(QStringLiteral("StringGrid1"));
    // The code bytes 10 32 … FE are shown in reverse.
    EXPECT_EQ(grid->item(3, 1)->text(), QStringLiteral("FE DC BA 98 76 54 32 10"));
    EXPECT_EQ(grid->item(3, 2)->text(), QStringLiteral("olga"));
    EXPECT_EQ(h.Find<QLineEdit>(QStringLiteral("meTouch3DelKeyTime"))->displayText(),
              QStringLiteral("12:30   31.12.25"));
    // Row 3 holds a key, so its editors are enabled. The template number edit stays disabled, as
    // its box is unmarked, yet it still shows its number.
    EXPECT_TRUE(h.Find<QLineEdit>(QStringLiteral("meTouch3DelKeyTime"))->isEnabled());
    EXPECT_TRUE(h.Find<QCheckBox>(QStringLiteral("cbTouch3TemplateEnable"))->isEnabled());
    EXPECT_FALSE(h.Find<QLineEdit>(QStringLiteral("eTouch3TamplateNum"))->isEnabled());
    EXPECT_EQ(h.Find<QLineEdit>(QStringLiteral("eTouch3TamplateNum"))->text(), QStringLiteral("5"));
    // Row 1 holds no key in this image, so its boxes are disabled.
    EXPECT_FALSE(h.Find<QCheckBox>(QStringLiteral("cbTouch1TempEnable"))->isEnabled());
    EXPECT_TRUE(h.Find<QCheckBox>(QStringLiteral("cbTamplate1Rule1Enable"))->isChecked());
    EXPECT_TRUE(h.Find<QLineEdit>(QStringLiteral("meTamplate1Rule1"))->isEnabled());
    EXPECT_EQ(h.Find<QLineEdit>(QStringLiteral("meTamplate1Rule1"))->displayText(),
              QStringLiteral("09:00-23:59"));
    // Rule 2 of template 1 stayed zero, so its box is clear and its edit disabled.
    EXPECT_FALSE(h.Find<QLineEdit>(QStringLiteral("meTamplate1Rule2"))->isEnabled());

    // Built again with no edit between, the fields come out as applied, save
    // what the rules corrected.
    ASSERT_FALSE(BuildImage(h.state.settings, image).has_value());
    // 0x63 is 99: the corrected value is written, not the applied 200.
    EXPECT_EQ(Bytes(image, 35, 1).toHex(), QByteArray("63"));
    EXPECT_EQ(Bytes(image, 756 + 33, 4).toHex(' '), QByteArray("d0 07 d0 07"));
    // On build the code goes back to the applied byte order, undoing the reversal shown in the
    // grid.
    EXPECT_EQ(Bytes(image, 476 + 28 * 2 + 10, 8).toHex(' '), QByteArray("10 32 54 76 98 ba dc fe"));
}

// The touch-key table and the add-key dialog.
class TouchKeys : public ::testing::Test {
protected:
    // Row 0 holds headings, so key n is in row n; column 1 holds the code and column 2 the name.
    QTableWidget* Grid() { return h.Find<QTableWidget>(QStringLiteral("StringGrid1")); }
    QString Code(int row) { return Grid()->item(row, 1)->text(); }
    QString Name(int row) { return Grid()->item(row, 2)->text(); }
    // Codes differ only in their last pair, as zero-padded decimal: CodeOf(7) ends in 07.
    static QString CodeOf(int i) {
        return QStringLiteral("00 00 00 00 00 00 00 %1").arg(i, 2, 10, QLatin1Char('0'));
    }
    PagesHarness h;
};

// The grid has one heading row, ten key rows and five columns, and its cells cannot be edited in
// place. The per-row editors are widgets inside the cells of columns 3 and 4.
TEST_F(TouchKeys, GridShowsItsHeadingsAndIsNotEditable) {
    const char* const headings[] = {"№", "Код ключа", "Имя пользователя", "Временный ключ",
                                    "Правило"};
    ASSERT_EQ(Grid()->rowCount(), 11);
    ASSERT_EQ(Grid()->columnCount(), 5);
    for (int c = 0; c < 5; ++c)
        EXPECT_EQ(Grid()->item(0, c)->text(), QString::fromUtf8(headings[c]));
    EXPECT_EQ(Grid()->item(10, 0)->text(), QStringLiteral("10"));
    EXPECT_EQ(Grid()->editTriggers(), QAbstractItemView::NoEditTriggers);
    // The row editors lie in their own row's cells.
    EXPECT_NE(Grid()->cellWidget(4, 3)->findChild<QLineEdit*>(QStringLiteral("meTouch4DelKeyTime")),
              nullptr);
    EXPECT_NE(
        Grid()->cellWidget(4, 4)->findChild<QCheckBox*>(QStringLiteral("cbTouch4TemplateEnable")),
        nullptr);
}

TEST_F(TouchKeys, AddFillsTheLowestFreeRowAndEnablesItsBoxes) {
    bool waitedForKey = false;
    bool pollingPaused = false;
    // The runner records state while the dialog is open: a key is awaited and status polling is
    // off. Both are restored once it closes.
    h.Dialog().modalRunner = [&](TiButton& d) {
        waitedForKey = h.state.keyWait;
        pollingPaused = !h.state.statusPollingEnabled;
        // The code field must be blank when the dialog appears, so an earlier code is not offered
        // again.
        EXPECT_EQ(d.KeyText().trimmed(), QString()); // cleared before showing
        d.meKey->setText(QStringLiteral("a1 b2 c3 d4 e5 f6 07 18"));
        d.bCont_add->click();
    };
    h.Find<QPushButton>(QStringLiteral("Button18"))->click();
    EXPECT_TRUE(waitedForKey);
    EXPECT_TRUE(pollingPaused);
    EXPECT_FALSE(h.state.keyWait);
    EXPECT_TRUE(h.state.statusPollingEnabled);
    EXPECT_TRUE(h.host.messages.isEmpty());

    // Lowercase hex is shown in uppercase. With no name typed, the name field's starting text,
    // user, is stored. Settings index 0 matches grid row 1.
    EXPECT_EQ(Code(1), QStringLiteral("A1 B2 C3 D4 E5 F6 07 18"));
    EXPECT_EQ(Name(1), QStringLiteral("user"));
    EXPECT_EQ(h.state.settings.touchKeys[0].code, Code(1));
    EXPECT_EQ(h.Find<QLineEdit>(QStringLiteral("meTouch1DelKeyTime"))->displayText(),
              QStringLiteral("00:00   00.00.00"));
    EXPECT_EQ(h.Find<QLineEdit>(QStringLiteral("eTouch1TamplateNum"))->text(), QStringLiteral("1"));

    // A box enables its edit while it holds a check mark.
    auto* temp = h.Find<QCheckBox>(QStringLiteral("cbTouch1TempEnable"));
    auto* moment = h.Find<QLineEdit>(QStringLiteral("meTouch1DelKeyTime"));
    // A filled row's temporary-key box is enabled but clear at first. Its time edit is enabled
    // only while the box is checked.
    EXPECT_TRUE(temp->isEnabled());
    EXPECT_FALSE(moment->isEnabled());
    temp->click();
    EXPECT_TRUE(moment->isEnabled());
    temp->click();
    EXPECT_FALSE(moment->isEnabled());
    // The rule box does the same for the template number edit.
    auto* rule = h.Find<QCheckBox>(QStringLiteral("cbTouch1TemplateEnable"));
    rule->click();
    EXPECT_TRUE(h.Find<QLineEdit>(QStringLiteral("eTouch1TamplateNum"))->isEnabled());
    // Row 2 is still free: its boxes stay disabled.
    EXPECT_FALSE(h.Find<QCheckBox>(QStringLiteral("cbTouch2TempEnable"))->isEnabled());
}

// Adds two keys, then three clashing additions: a known code, a known name, and both at once.
TEST_F(TouchKeys, DuplicateCodeOrNameChangesNothing) {
    AddKey(h, CodeOf(1), QStringLiteral("ivan"));
    AddKey(h, CodeOf(2), QStringLiteral("petr"));

    AddKey(h, CodeOf(2), QStringLiteral("other"));
    AddKey(h, CodeOf(3), QStringLiteral("ivan"));
    // Both tests apply; the code test comes first.
    AddKey(h, CodeOf(1), QStringLiteral("petr"));
    // Three refusals give three messages. The last clashes on both code and name but reports only
    // the code, since that check comes first.
    EXPECT_EQ(h.host.messages, QStringList({QStringLiteral("Ключ уже записан, Имя = petr"),
                                            QStringLiteral("Это имя ключа уже используется !"),
                                            QStringLiteral("Ключ уже записан, Имя = ivan")}));
    // Row 3 stays empty and row 2 keeps its name: no refused addition changed the table.
    EXPECT_EQ(Code(3), QString());
    EXPECT_EQ(Name(2), QStringLiteral("petr"));
    EXPECT_TRUE(h.state.statusPollingEnabled);
}

// Ten keys fill every row. A further request is refused with a message before the dialog opens,
// and polling ends enabled.
TEST_F(TouchKeys, FullTableRefusesWithoutOpeningTheDialog) {
    for (int i = 1; i <= 10; ++i)
        AddKey(h, CodeOf(i), QStringLiteral("u%1").arg(i));
    ASSERT_EQ(Code(10), CodeOf(10));
    bool opened = false;
    h.Dialog().modalRunner = [&](TiButton&) { opened = true; };
    h.Find<QPushButton>(QStringLiteral("Button18"))->click();
    EXPECT_FALSE(opened);
    EXPECT_EQ(h.host.messages, QStringList{QStringLiteral("Нет места для записи нового ключа")});
    EXPECT_TRUE(h.state.statusPollingEnabled);
}

TEST_F(TouchKeys, DeleteFreesTheCurrentRowAndTheNextAddReusesIt) {
    for (int i = 1; i <= 5; ++i)
        AddKey(h, CodeOf(i), QStringLiteral("u%1").arg(i));
    h.Find<QCheckBox>(QStringLiteral("cbTouch3TempEnable"))->click();
    h.Find<QCheckBox>(QStringLiteral("cbTouch3TemplateEnable"))->click();
    h.Find<QLineEdit>(QStringLiteral("eTouch3TamplateNum"))->setText(QStringLiteral("4"));

    // Working in row 3's editors makes it the row to delete.
    Grid()->setCurrentCell(1, 2);
    // The FocusIn event is also sent directly, so the reaction does not depend on the window being
    // active. The page answers by making row 3 current instead of row 1.
    h.Find<QCheckBox>(QStringLiteral("cbTouch3TempEnable"))->setFocus(Qt::MouseFocusReason);
    QFocusEvent focus(QEvent::FocusIn, Qt::MouseFocusReason);
    QApplication::sendEvent(h.Find<QCheckBox>(QStringLiteral("cbTouch3TempEnable")), &focus);
    EXPECT_EQ(Grid()->currentRow(), 3);
    // Button3 deletes the grid's current row.
    h.Find<QPushButton>(QStringLiteral("Button3"))->click();
    EXPECT_EQ(Code(3), QString());
    EXPECT_EQ(Name(3), QString());
    EXPECT_EQ(Code(4), CodeOf(4)); // the other rows stay put
    auto* temp = h.Find<QCheckBox>(QStringLiteral("cbTouch3TempEnable"));
    EXPECT_FALSE(temp->isEnabled());
    EXPECT_FALSE(temp->isChecked());
    EXPECT_FALSE(h.Find<QLineEdit>(QStringLiteral("meTouch3DelKeyTime"))->isEnabled());
    EXPECT_FALSE(h.Find<QCheckBox>(QStringLiteral("cbTouch3TemplateEnable"))->isChecked());
    // A freed row's template number goes back to 1, the value a new row shows.
    EXPECT_EQ(h.Find<QLineEdit>(QStringLiteral("eTouch3TamplateNum"))->text(), QStringLiteral("1"));

    // Row 3 is now the lowest free row, so the new key lands there and row 6 stays empty.
    AddKey(h, CodeOf(9), QStringLiteral("new"));
    EXPECT_EQ(Code(3), CodeOf(9));
    EXPECT_EQ(Code(6), QString());

    // A deleted row is stored free.
    Grid()->setCurrentCell(5, 1);
    h.Find<QPushButton>(QStringLiteral("Button3"))->click();
    ASSERT_FALSE(BuildImage(h.state.settings, h.state.image).has_value());
    // Row 5's record, at 476 + 28 * 4, is written as 28 zero bytes.
    EXPECT_EQ(Bytes(h.state.image, 476 + 28 * 4, 28), QByteArray(28, '\0'));
}

struct DialogCase {
    const char* what;
    const char* code; // as typed into meKey
    const char* name;
    bool accepted;
};

// Only a complete 16-digit hex code with a name is accepted. A refused press shows one message and
// leaves the dialog open, so the runner closes it with Button1.
TEST_F(TouchKeys, DialogClosesOnlyOnACompleteHexCodeAndAName) {
    const DialogCase cases[] = {
        {"complete", "0123456789abcdef", "user", true},
        {"no code", "", "user", false},
        {"empty name", "0123456789ABCDEF", "", false},
        {"not hexadecimal", "0123456789ABCDEZ", "user", false},
        {"half a code", "01234567", "user", false},
        {"first digit left blank", " 123456789ABCDEF", "user", false},
    };
    TiButton& d = h.Dialog();
    for (const DialogCase& c : cases) {
        // Cleared so each case's message count covers only its own attempt.
        h.host.messages.clear();
        int result = -1;
        d.modalRunner = [&](TiButton& dlg) {
            dlg.meKey->clear();
            // A leading blank stands for a first position left untyped.
            QString code = QString::fromLatin1(c.code);
            // A leading blank starts typing at position 1, leaving the first digit unfilled.
            dlg.meKey->setCursorPosition(code.startsWith(QLatin1Char(' ')) ? 1 : 0);
            QTest::keyClicks(dlg.meKey, code.trimmed());
            dlg.eName->setText(QString::fromLatin1(c.name));
            dlg.bCont_add->click();
            // Read right after the add press, before any closing, to see whether that press
            // accepted.
            result = dlg.Confirmed;
            if (result == 0)
                dlg.Button1->click();
        };
        // ShowModal gives 1 for an accepted attempt and 0 for one closed by Button1.
        EXPECT_EQ(d.ShowModal(), c.accepted ? 1 : 0) << c.what;
        EXPECT_EQ(result, c.accepted ? 1 : 0) << c.what;
        EXPECT_EQ(h.host.messages.size(), c.accepted ? 0 : 1) << c.what;
        if (!c.accepted && !h.host.messages.isEmpty()) {
            EXPECT_EQ(h.host.messages.first(), QStringLiteral("Поля заполнены некорректно"))
                << c.what;
        }
    }
    EXPECT_EQ(d.windowTitle(), QStringLiteral("Добавить нового пользователя"));
    // Holds the code of the one accepted case, in uppercase pairs; the refused cases after it
    // leave it unchanged.
    EXPECT_EQ(d.NewKeyCode, QStringLiteral("01 23 45 67 89 AB CD EF"));
}

// The user name reaches the device in code page 1251, and the dialog keeps it
// from one showing to the next, so a series of keys for one user needs no retyping.
TEST_F(TouchKeys, DialogNameRefusesForeignCharactersAndIsKeptForTheNextKey) {
    h.Dialog().modalRunner = [](TiButton& d) {
        d.meKey->setText(QStringLiteral("01 23 45 67 89 AB CD EF"));
        d.eName->setFocus();
        d.eName->clear();
        // Typed key by key so the input check sees each character: the one with no code page 1251
        // form is dropped.
        TypeText(d.eName, QStringLiteral("Пё中тр"));
        d.bCont_add->click();
    };
    h.Find<QPushButton>(QStringLiteral("Button18"))->click();
    EXPECT_EQ(Name(1), QStringLiteral("Пётр"));

    QString shownName;
    // The second showing only reads the name field and cancels, so the name it sees was kept from
    // the first showing.
    h.Dialog().modalRunner = [&shownName](TiButton& d) {
        shownName = d.eName->text();
        d.Button1->click();
    };
    h.Find<QPushButton>(QStringLiteral("Button18"))->click();
    EXPECT_EQ(shownName, QStringLiteral("Пётр"));
}

// A rule box enables its rule edit whenever its check mark changes, by a
// click or by a shown model.
TEST_F(TouchKeys, RuleBoxEnablesItsEditOnEveryChange) {
    // Rule 2 of template 4 here is templates[3][1] in the settings: both indices there count from
    // zero.
    auto* box = h.Find<QCheckBox>(QStringLiteral("cbTamplate4Rule2Enable"));
    auto* edit = h.Find<QLineEdit>(QStringLiteral("meTamplate4Rule2"));
    auto* neighbour = h.Find<QLineEdit>(QStringLiteral("meTamplate4Rule3"));
    EXPECT_FALSE(edit->isEnabled());
    box->click();
    EXPECT_TRUE(edit->isEnabled());
    // Only the rule's own edit follows its box.
    EXPECT_FALSE(neighbour->isEnabled());
    box->click();
    EXPECT_FALSE(edit->isEnabled());

    // A flag set in the settings and shown by Refresh checks the box, and that change enables the
    // edit.
    h.state.settings.templates[3][1].cbTamplateRuleEnable = true;
    h.binder.Refresh();
    EXPECT_TRUE(box->isChecked());
    EXPECT_TRUE(edit->isEnabled());
    h.state.settings.templates[3][1].cbTamplateRuleEnable = false;
    h.binder.Refresh();
    EXPECT_FALSE(edit->isEnabled());
}

TEST_F(TouchKeys, KeyReadByTheControllerIsStoredInReaderOrder) {
    // With no dialog waiting, the read is ignored.
    h.pages->ShowReadKeyCode(QByteArray("\x11\x12\x13\x14\x15\x16\x17\x18", 8));
    EXPECT_EQ(h.Dialog().KeyText().trimmed(), QString()); // no dialog waits: ignored

    h.Dialog().modalRunner = [this](TiButton& d) {
        // While the dialog waits, the reader's bytes fill the code field reversed. The image
        // stores them back in reader order at row 1's code, 476 + 10.
        h.pages->ShowReadKeyCode(QByteArray("\x01\x02\x03\x04\x05\x06\x07\x08", 8));
        d.bCont_add->click();
    };
    h.Find<QPushButton>(QStringLiteral("Button18"))->click();
    EXPECT_EQ(Code(1), QStringLiteral("08 07 06 05 04 03 02 01"));
    ASSERT_FALSE(BuildImage(h.state.settings, h.state.image).has_value());
    EXPECT_EQ(Bytes(h.state.image, 476 + 10, 8), QByteArray("\x01\x02\x03\x04\x05\x06\x07\x08", 8));
}

TEST_F(TouchKeys, CancelLeavesTheTableAlone) {
    // Cancelling after typing a code adds nothing and shows no message.
    h.Dialog().modalRunner = [](TiButton& d) {
        d.meKey->setText(QStringLiteral("01 23 45 67 89 AB CD EF"));
        d.Button1->click();
    };
    h.Find<QPushButton>(QStringLiteral("Button18"))->click();
    EXPECT_EQ(Code(1), QString());
    EXPECT_TRUE(h.host.messages.isEmpty());
}

class Fobs : public ::testing::Test {
protected:
    QTableWidget* Grid() { return h.Find<QTableWidget>(QStringLiteral("sgKeeloq")); }
    // Slot n's allow box and read-only status edit, found by slot number.
    QCheckBox* Allow(int n) { return h.Find<QCheckBox>(QStringLiteral("cbKEELOQ%1Enable").arg(n)); }
    QLineEdit* Status(int n) { return h.Find<QLineEdit>(QStringLiteral("eKEELOQ%1Status").arg(n)); }
    PagesHarness h;
};

TEST_F(Fobs, AppliedSlotsShowNameStateAndEnabling) {
    ASSERT_EQ(Grid()->rowCount(), 8);
    EXPECT_EQ(Grid()->item(0, 2)->text(), QStringLiteral("Статус"));
    // Slots 1 to 7 start with disabled boxes and the forbidden status.
    for (int n = 1; n <= 7; ++n) {
        EXPECT_FALSE(Allow(n)->isEnabled());
        EXPECT_EQ(Status(n)->text(), QStringLiteral("Запрещен"));
        EXPECT_TRUE(Status(n)->isReadOnly());
    }
    ConfigImage image{};
    // Fob records start at 1372 and are 12 bytes apart; each written here is two bytes, then a
    // name with its zero byte.
    Put(image, 1372, QByteArray("\x01\x01ivan\0", 7));
    Put(image, 1384, QByteArray("\x01\x02petr\0", 7));
    Put(image, 1396, QByteArray("\x02\x01gone\0", 7));
    ApplyImage(image, h.state.settings);
    h.binder.Refresh();

    EXPECT_EQ(Grid()->item(1, 1)->text(), QStringLiteral("ivan"));
    EXPECT_TRUE(Allow(1)->isChecked());
    EXPECT_TRUE(Allow(1)->isEnabled());
    EXPECT_EQ(Status(1)->text(), QStringLiteral("Разрешен"));
    EXPECT_EQ(Grid()->item(2, 1)->text(), QStringLiteral("petr"));
    // An allow byte of 2 leaves the box clear, yet the slot counts as filled: its status is
    // enabled.
    EXPECT_FALSE(Allow(2)->isChecked());
    EXPECT_TRUE(Status(2)->isEnabled());
    EXPECT_EQ(Status(2)->text(), QStringLiteral("Запрещен"));
    // Slot 3, whose first byte is 2, shows no name and stays disabled, unlike the slots whose
    // first byte is 1.
    EXPECT_EQ(Grid()->item(3, 1)->text(), QString());
    EXPECT_FALSE(Allow(3)->isEnabled());
    EXPECT_FALSE(Status(3)->isEnabled());

    // Clearing slot 1's box switches its status at once and is written as allow byte 0.
    Allow(1)->click();
    EXPECT_EQ(Status(1)->text(), QStringLiteral("Запрещен"));
    ASSERT_FALSE(BuildImage(h.state.settings, image).has_value());
    EXPECT_EQ(Bytes(image, 1372, 2), QByteArray("\x01\x00", 2));
}

TEST_F(Fobs, LearnedFobFillsTheReportedSlot) {
    h.state.fobLearnCountdown = 20;
    // The reported byte 0x23 fills slot 3, checks it and ends the learning countdown.
    h.pages->StoreLearnedFob(QByteArray("\x23", 1), QStringLiteral("new"));
    EXPECT_EQ(h.state.fobLearnCountdown, 0);
    EXPECT_EQ(Grid()->item(3, 1)->text(), QStringLiteral("new"));
    EXPECT_TRUE(Allow(3)->isChecked());
    EXPECT_TRUE(Allow(3)->isEnabled());
    EXPECT_EQ(Status(3)->text(), QStringLiteral("Разрешен"));

    // A report with no matching slot changes none of the seven names.
    h.pages->StoreLearnedFob(QByteArray("\x08", 1), QStringLiteral("none")); // no slot 8
    for (int n = 1; n <= 7; ++n)
        EXPECT_NE(Grid()->item(n, 1)->text(), QStringLiteral("none"));
}

TEST_F(Fobs, DeviceButtonsNeedAConnection) {
    // Without a connection, each button shows one message.
    h.Find<QPushButton>(QStringLiteral("Button14"))->click();
    h.Find<QPushButton>(QStringLiteral("Button15"))->click();
    EXPECT_EQ(h.host.messages, QStringList({QStringLiteral("Устройство не подключено!"),
                                            QStringLiteral("Устройство не подключено!")}));
}

// Name cells turn green when the device list holds the exact name and red otherwise. This happens
// on fill, on repaint and on any edit of a name cell.
TEST(VoiceGrid, FileNamesShowGreenWhenOnTheDeviceAndRedOtherwise) {
    PagesHarness h;
    LoadDefaultVoiceTable(h.state.voice);
    h.pages->VoiceTableToGrid();
    auto* grid = h.Find<QTableWidget>(QStringLiteral("sgVoiceConf"));
    ASSERT_EQ(grid->rowCount(), 41);
    EXPECT_EQ(grid->item(0, 2)->text(), QStringLiteral("Имя файла"));
    EXPECT_EQ(grid->item(6, 1)->text(), VoiceEventText(6));
    EXPECT_EQ(grid->item(6, 2)->text(), QStringLiteral("ALARM_1.WAV"));
    // Row height and the widths of columns 0 and 2 are fixed.
    EXPECT_EQ(grid->rowHeight(7), 16);
    // Event texts may widen their column past 250; the other two keep theirs.
    EXPECT_EQ(grid->columnWidth(0), 28);
    EXPECT_GE(grid->columnWidth(1), 250);
    EXPECT_EQ(grid->columnWidth(2), 139);

    const QColor green(0, 128, 0);
    const QColor red(255, 0, 0);
    auto colour = [grid](int row) { return grid->item(row, 2)->foreground().color(); };
    // No device list yet: every name is red.
    for (int row = 1; row <= kVoiceEntryCount; ++row)
        EXPECT_EQ(colour(row), red) << row;
    // Only the name cells are coloured.
    EXPECT_EQ(grid->item(6, 1)->data(Qt::ForegroundRole), QVariant());
    // Heading and event cells keep no foreground colour of their own.
    EXPECT_EQ(grid->item(0, 2)->data(Qt::ForegroundRole), QVariant());

    h.state.deviceFileList = {QStringLiteral("alarm_1.wav"), QStringLiteral("ST_ARM.WAV")};
    h.pages->RepaintVoiceGrid();
    // The device lists alarm_1.wav in lowercase, which does not match ALARM_1.WAV.
    EXPECT_EQ(colour(6), red); // letter case counts
    EXPECT_EQ(colour(4), green);

    h.state.deviceFileList = {QStringLiteral("ALARM_1.WAV")};
    h.pages->RepaintVoiceGrid();
    EXPECT_EQ(colour(6), green);
    EXPECT_EQ(colour(4), red);

    // A name changed in the grid takes its own colour at once.
    grid->item(4, 2)->setText(QStringLiteral("ALARM_1.WAV"));
    // Editing a name cell recolours it without a call to RepaintVoiceGrid.
    EXPECT_EQ(colour(4), green);
    grid->item(6, 2)->setText(QStringLiteral("ST_ARM.WAV"));
    EXPECT_EQ(colour(6), red);
}

TEST(VoiceGrid, GridWritesTheVoiceTable) {
    PagesHarness h;
    LoadDefaultVoiceTable(h.state.voice);
    h.pages->VoiceTableToGrid();
    auto* grid = h.Find<QTableWidget>(QStringLiteral("sgVoiceConf"));
    grid->item(15, 2)->setText(QStringLiteral("A.WAV"));
    grid->item(16, 2)->setText(QString());
    // Copies the name column back: an edited name is stored, an emptied cell stores an empty name,
    // and untouched rows keep their defaults.
    h.pages->GridToVoiceTable();
    EXPECT_EQ(EntryToName(h.state.voice, 15), QStringLiteral("A.WAV"));
    EXPECT_EQ(EntryToName(h.state.voice, 16), QString());
    EXPECT_EQ(EntryToName(h.state.voice, 14), QStringLiteral("ALARM_9.WAV"));
}

} // namespace
} // namespace kavel::test

// The way from every kind of control on the pages into the image and back.

#include "PagesHarness.h"

#include "image/ConfigImage.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSlider>
#include <QTableWidget>
#include <QTest>

#include <functional>

namespace kavel::test {
namespace {

// One edit per kind of control, and the image bytes it must produce.
struct ToImageCase {
    const char* what;
    std::function<void(PagesHarness&)> edit;
    // Byte offset in the image where the edit must land. bytes gives both the content and the
    // length compared.
    int offset;
    QByteArray bytes;
};

TEST(ImageWay, AnEditOfEachKindOfControlReachesTheImage) {
    const ToImageCase cases[] = {
        {"check box",
         [](PagesHarness& h) { h.Find<QCheckBox>(QStringLiteral("cbLink3En"))->click(); }, 99,
         QByteArray("\x01", 1)},
        {"mask check box",
         [](PagesHarness& h) {
             // A mask check box sets one bit of a shared byte: 0x20 at offset 26 of the first
             // link's record, which starts at 45.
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
             // The value is typed after selectAll, so it arrives through the editor's own input
             // handling. 17 is stored as one byte, 0x11.
             auto* e = h.Find<QLineEdit>(QStringLiteral("eInp3RecTime"));
             e->selectAll();
             QTest::keyClicks(e, QStringLiteral("17"));
         },
         860 + 38, QByteArray("\x11", 1)},
        {"text edit",
         [](PagesHarness& h) {
             auto* e = h.Find<QLineEdit>(QStringLiteral("ePIN"));
             e->selectAll();
             // Text is stored with a terminating zero, so four characters take five bytes.
             QTest::keyClicks(e, QStringLiteral("1234"));
         },
         2, QByteArray("1234\0", 5)},
        {"time edit",
         [](PagesHarness& h) {
             auto* e = h.Find<QLineEdit>(QStringLiteral("meCtrlTime2"));
             e->setCursorPosition(0);
             // Typing from the start of the mask overwrites hours and minutes. 07:45 is stored
             // hour first, 0x07, then minute, 0x2D (45).
             QTest::keyClicks(e, QStringLiteral("0745"));
         },
         317, QByteArray("\x07\x2D", 2)},
        {"track bar",
         [](PagesHarness& h) {
             // 3000 is stored as a four-byte little-endian value, B8 0B 00 00.
             h.Find<QSlider>(QStringLiteral("tbHighBorderInp1"))->setValue(3000);
         },
         789, QByteArray("\xB8\x0B\x00\x00", 4)},
        {"template rule",
         [](PagesHarness& h) {
             h.Find<QCheckBox>(QStringLiteral("cbTamplate2Rule3Enable"))->click();
             auto* e = h.Find<QLineEdit>(QStringLiteral("meTamplate2Rule3"));
             e->setCursorPosition(0);
             // The rule's enable box is clicked first and gives the leading 01. 08:30 to 17:45 is
             // then stored minute before hour: 0x1E (30), 0x08, 0x2D (45), 0x11 (17).
             QTest::keyClicks(e, QStringLiteral("08301745"));
         },
         351 + 25 + 10, QByteArray("\x01\x1E\x08\x2D\x11", 5)},
        {"key table",
         [](PagesHarness& h) {
             // The key typed as 01 23 … EF is stored in reverse byte order, EF CD … 01, with the
             // zero-terminated name after it.
             AddKey(h, QStringLiteral("01 23 45 67 89 AB CD EF"), QStringLiteral("anna"));
         },
         476,
         QByteArray("\x01\x00\x00\x00\x00\x00\x00\x00\x00\x01\xEF\xCD\xAB\x89\x67\x45\x23\x01"
                    "anna\0",
                    23)},
        {"fob allow box",
         [](PagesHarness& h) {
             // The name is set through the binder before the allow box is clicked; both show up in
             // the expected bytes.
             h.binder.Edit(QStringLiteral("keeloq2Name"), QStringLiteral("bob"));
             h.Find<QCheckBox>(QStringLiteral("cbKEELOQ2Enable"))->click();
         },
         1384,
         QByteArray("\x01\x01"
                    "bob\0",
                    6)},
    };
    for (const ToImageCase& c : cases) {
        // A fresh harness for each case keeps one case's edit out of another case's bytes.
        PagesHarness h;
        c.edit(h);
        // BuildImage returns an error only when conversion fails, and its message says why.
        const auto error = BuildImage(h.state.settings, h.state.image);
        ASSERT_FALSE(error.has_value()) << c.what << ": " << error->message.toStdString();
        EXPECT_EQ(Bytes(h.state.image, c.offset, c.bytes.size()).toHex(' '), c.bytes.toHex(' '))
            << c.what;
    }
}

TEST(ImageWay, AnAppliedImageReachesEachKindOfControl) {
    PagesHarness h;
    // Value-initialised, so every byte not Put below stays zero. That leaves, for example, rule 2
    // of template 1 switched off.
    ConfigImage image{};
    Put(image, 45 + 27 * 4, QByteArray("\x01", 1));                // cbLink5En
    Put(image, 45 + 27 * 4 + 1, QByteArray("+79001234567\0", 13)); // eTelNumLink5
    Put(image, 45 + 27 * 4 + 23,
        QByteArray("\x0C", 1));                   // cbCallEnSecONLink5, cbCallEnPowerFailLink5
    Put(image, 1340 + 12, QByteArray("\x02", 1)); // rbRele1Impulse (any value but 0)
    Put(image, 326 + 4, QByteArray("\x03", 1));   // cbAlertTypePoint5
    // A value past the end of the list leaves the combo with no selection, index -1.
    Put(image, 756 + 52 * 9 + 31, QByteArray("\x07", 1)); // cbHighLevChoiceInp10: beyond the list
    // Rebuilt, this byte becomes 0x63, which is 99.
    Put(image, 35, QByteArray("\xC8", 1));                // eGSMLowBalance 200, shown as 99
    Put(image, 315 + 6, QByteArray("\x07\x05", 2));       // meCtrlTime4
    // Two little-endian words: 0x03E8 (1000) for upper, then 0x07D0 (2000) for lower. The upper
    // border is expected to be raised to the lower one, so both sliders read 2000. The label shows
    // 48 %, which is 48.8 cut down on a 4095 scale.
    Put(image, 756 + 33, QByteArray("\xE8\x03\xD0\x07", 4)); // input 1: upper 1000, lower 2000
    // The third 28-byte key record. Its bytes 0x1E, 0x0C, 0x1F, 0x0C, 0x19 hold minute, hour, day,
    // month and year, shown as 12:30 followed by the date. Its key is stored as 10 32 … FE, and
    // the grid shows that reversed.
    Put(image, 476 + 28 * 2,
        QByteArray("\x01\x01\x00\x1E\x0C\x1F\x0C\x19\x00\x09\x10\x32\x54\x76\x98\xBA\xDC\xFE"
                   "olga\0",
                   23));
    Put(image, 351, QByteArray("\x01\x00\x09\x3B\x17", 5)); // template 1 rule 1

    // ApplyImage fills only the settings. Refresh then pushes the settings onto the controls.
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
    EXPECT_EQ(h.Find<QComboBox>(QStringLiteral("cbHighLevChoiceInp10"))->currentIndex(), -1);
    EXPECT_EQ(h.Find<QLineEdit>(QStringLiteral("eGSMLowBalance"))->text(), QStringLiteral("99"));
    EXPECT_EQ(h.Find<QLineEdit>(QStringLiteral("meCtrlTime4"))->displayText(),
              QStringLiteral("07:05"));
    EXPECT_EQ(h.Find<QSlider>(QStringLiteral("tbHighBorderInp1"))->value(), 2000);
    EXPECT_EQ(h.Find<QSlider>(QStringLiteral("tbLowBorderInp1"))->value(), 2000);
    EXPECT_EQ(h.Find<QLabel>(QStringLiteral("lHighBorderInp1"))->text(), QStringLiteral("48 %"));

    auto* grid = h.Find<QTableWidget>(QStringLiteral("StringGrid1"));
    EXPECT_EQ(grid->item(3, 1)->text(), QStringLiteral("FE DC BA 98 76 54 32 10"));
    EXPECT_EQ(grid->item(3, 2)->text(), QStringLiteral("olga"));
    EXPECT_EQ(h.Find<QLineEdit>(QStringLiteral("meTouch3DelKeyTime"))->displayText(),
              QStringLiteral("12:30   31.12.25"));
    EXPECT_TRUE(h.Find<QLineEdit>(QStringLiteral("meTouch3DelKeyTime"))->isEnabled());
    EXPECT_TRUE(h.Find<QCheckBox>(QStringLiteral("cbTouch3TemplateEnable"))->isEnabled());
    EXPECT_FALSE(h.Find<QLineEdit>(QStringLiteral("eTouch3TamplateNum"))->isEnabled());
    EXPECT_EQ(h.Find<QLineEdit>(QStringLiteral("eTouch3TamplateNum"))->text(), QStringLiteral("5"));
    // The first key record is all zero, and its template box is expected to be disabled.
    EXPECT_FALSE(h.Find<QCheckBox>(QStringLiteral("cbTouch1TempEnable"))->isEnabled());
    EXPECT_TRUE(h.Find<QCheckBox>(QStringLiteral("cbTamplate1Rule1Enable"))->isChecked());
    EXPECT_TRUE(h.Find<QLineEdit>(QStringLiteral("meTamplate1Rule1"))->isEnabled());
    EXPECT_EQ(h.Find<QLineEdit>(QStringLiteral("meTamplate1Rule1"))->displayText(),
              QStringLiteral("09:00-23:59"));
    EXPECT_FALSE(h.Find<QLineEdit>(QStringLiteral("meTamplate1Rule2"))->isEnabled());

    // Built again with no edit between, the fields come out as applied, save
    // what the rules corrected.
    ASSERT_FALSE(BuildImage(h.state.settings, image).has_value());
    EXPECT_EQ(Bytes(image, 35, 1).toHex(), QByteArray("63"));
    // The upper border comes out as 2000, matching the corrected slider.
    EXPECT_EQ(Bytes(image, 756 + 33, 4).toHex(' '), QByteArray("d0 07 d0 07"));
    // The key bytes come out in the same stored order they went in.
    EXPECT_EQ(Bytes(image, 476 + 28 * 2 + 10, 8).toHex(' '), QByteArray("10 32 54 76 98 ba dc fe"));
}

} // namespace
} // namespace kavel::test

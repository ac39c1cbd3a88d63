// The binding of page controls to the settings: value rules while typing,
// refusing characters, threshold bars, and the way to and from the image.

#include "PagesHarness.h"

#include "image/ConfigImage.h"
#include "image/SettingsFields.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSignalSpy>
#include <QSlider>
#include <QTableWidget>
#include <QTest>

#include <algorithm>
#include <ostream>

namespace kavel::test {
namespace {

struct TypedCase {
    const char* edit;
    const char* typed; // nullptr: the whole text is deleted
    const char* shown;
};

// Readable case names in the test listing.
void PrintTo(const TypedCase& c, std::ostream* os) {
    *os << c.edit << " <- " << (c.typed ? c.typed : "(deleted)");
}

class NumberRule : public ::testing::TestWithParam<TypedCase> {};

// The edit rule runs on each change: the maximum replaces a larger number at
// once, an emptied edit shows its default, and the model holds what is shown.
TEST_P(NumberRule, CorrectsWhileTyping) {
    const TypedCase c = GetParam();
    PagesHarness h;
    auto* edit = h.Find<QLineEdit>(QString::fromLatin1(c.edit));
    ASSERT_NE(edit, nullptr);
    edit->setEnabled(true); // the template numbers are disabled until their box is ticked
    edit->setFocus();
    edit->selectAll();
    if (c.typed == nullptr)
        QTest::keyClick(edit, Qt::Key_Backspace);
    else
        QTest::keyClicks(edit, QString::fromUtf8(c.typed));
    EXPECT_EQ(edit->text(), QString::fromUtf8(c.shown));
    EXPECT_EQ(GetField(h.state.settings, QString::fromLatin1(c.edit)).toString(), edit->text());
}

INSTANTIATE_TEST_SUITE_P(
    Edits, NumberRule,
    ::testing::Values(
        TypedCase{"eInp3RecTime", "300", "255"}, TypedCase{"eGSMLowBalance", "100", "99"},
        TypedCase{"eTouch2TamplateNum", "6", "5"}, TypedCase{"eTouch2TamplateNum", "7", "5"},
        TypedCase{"eOut2ImpulseLen", nullptr, "0"}, TypedCase{"eTouch4TamplateNum", nullptr, "1"},
        TypedCase{"eRele1ImpulseLen", "255", "255"}, TypedCase{"eGSMLowBalance", "99", "99"},
        TypedCase{"eHighLevTimeout", "0", "0"}, TypedCase{"eTouch3TamplateNum", "0", "0"},
        // No field holds a negative number: a sign is refused like a letter.
        TypedCase{"eTouch3TamplateNum", "-5", "5"}, TypedCase{"eInp1MaxAlCount", "1a2", "12"},
        TypedCase{"eInp1MaxAlCount", "+-7", "7"},
        // The edit takes three characters.
        TypedCase{"eInp7TimeoutHighLev", "12345", "123"}));

TEST(TextEdits, RefuseWhatCodePage1251CannotHoldAndKeepTheirLimit) {
    PagesHarness h;
    auto* name = h.Find<QLineEdit>(QStringLiteral("eInp1Name"));
    name->setFocus();
    name->selectAll();
    TypeText(name, QStringLiteral("Вх中од№"));
    EXPECT_EQ(name->text(), QStringLiteral("Вход№"));
    EXPECT_EQ(h.state.settings.inputs[0].eInpName, QStringLiteral("Вход№"));

    auto* pin = h.Find<QLineEdit>(QStringLiteral("ePIN"));
    pin->selectAll();
    QTest::keyClicks(pin, QStringLiteral("123456789012"));
    EXPECT_EQ(pin->text(), QStringLiteral("123456789"));

    auto* balance = h.Find<QLineEdit>(QStringLiteral("eBalansCode"));
    balance->selectAll();
    QTest::keyClicks(balance, QStringLiteral("*100*123456#"));
    EXPECT_EQ(h.state.settings.gsm.eBalansCode, QStringLiteral("*100*123"));
}

// The length limit is for typing: a longer text that came with an image is
// shown whole, and the limit holds again once the text is edited.
TEST(TextEdits, LongerTextFromAnImageIsShownWhole) {
    PagesHarness h;
    ConfigImage image{};
    const char balance[] = "*100*12#5"; // nine characters where the edit takes eight
    std::copy(balance, balance + 9, image.begin() + 36);
    const char name[] = "ABCDEFGHIJ"; // ten characters, no terminating 0
    std::copy(name, name + 10, image.begin() + 757);
    ApplyImage(image, h.state.settings);
    h.binder.Refresh();

    auto* code = h.Find<QLineEdit>(QStringLiteral("eBalansCode"));
    EXPECT_EQ(code->text(), QStringLiteral("*100*12#5"));
    EXPECT_EQ(h.Find<QLineEdit>(QStringLiteral("eInp1Name"))->text(), QStringLiteral("ABCDEFGHIJ"));

    code->setFocus();
    code->end(false);
    QTest::keyClick(code, Qt::Key_Backspace);
    QTest::keyClick(code, Qt::Key_Backspace);
    QTest::keyClicks(code, QStringLiteral("67"));
    EXPECT_EQ(code->text(), QStringLiteral("*100*126"));
}

class Thresholds : public ::testing::Test {
protected:
    QSlider* High() { return h.Find<QSlider>(QStringLiteral("tbHighBorderInp5")); }
    QSlider* Low() { return h.Find<QSlider>(QStringLiteral("tbLowBorderInp5")); }
    QString HighPercent() { return h.Find<QLabel>(QStringLiteral("lHighBorderInp5"))->text(); }
    QString LowPercent() { return h.Find<QLabel>(QStringLiteral("lLowBorderInp5"))->text(); }
    PagesHarness h;
};

TEST_F(Thresholds, EachBarPushesTheOtherAndBothLabelsFollow) {
    Low()->setValue(2000); // pushes the upper bar up from 0
    EXPECT_EQ(High()->value(), 2000);
    EXPECT_EQ(HighPercent(), QStringLiteral("48 %"));

    High()->setValue(1000); // pulls the lower bar down
    EXPECT_EQ(Low()->value(), 1000);
    EXPECT_EQ(HighPercent(), QStringLiteral("24 %"));
    EXPECT_EQ(LowPercent(), QStringLiteral("24 %"));
    EXPECT_EQ(h.state.settings.inputs[4].tbHighBorderInp, 1000);
    EXPECT_EQ(h.state.settings.inputs[4].tbLowBorderInp, 1000);

    // Other inputs are not touched.
    EXPECT_EQ(h.state.settings.inputs[3].tbHighBorderInp, 0);
}

TEST_F(Thresholds, KeyboardMovesTheBarLikeTheMouse) {
    High()->setFocus();
    QTest::keyClick(High(), Qt::Key_End);
    EXPECT_EQ(HighPercent(), QStringLiteral("100 %"));
    QTest::keyClick(Low(), Qt::Key_End);
    EXPECT_EQ(h.state.settings.inputs[4].tbLowBorderInp, 4095);
    QTest::keyClick(High(), Qt::Key_Home);
    EXPECT_EQ(Low()->value(), 0);
    EXPECT_EQ(LowPercent(), QStringLiteral("0 %"));
}

TEST_F(Thresholds, PercentIsRoundedDown) {
    const struct {
        int position;
        const char* text;
    } cases[] = {{4095, "100 %"}, {2047, "49 %"}, {40, "0 %"}, {41, "1 %"}, {0, "0 %"}};
    for (const auto& c : cases) {
        High()->setValue(c.position);
        EXPECT_EQ(HighPercent(), QString::fromLatin1(c.text)) << c.position;
    }
}

TEST(Binder, RefreshShowsTheModelAndAnnouncesIt) {
    PagesHarness h;
    QSignalSpy reloaded(&h.binder, &SettingsBinder::Reloaded);
    h.state.settings.gsm.ePIN = QStringLiteral("4321");
    h.state.settings.connections[6].cbSMSEnInp[9] = true;
    h.state.settings.outputs[5].rbOutImpulse = true;
    h.state.settings.inputs[8].DoWhenInpOff[3] = 2;
    h.binder.Refresh();
    EXPECT_EQ(reloaded.count(), 1);
    EXPECT_EQ(h.Find<QLineEdit>(QStringLiteral("ePIN"))->text(), QStringLiteral("4321"));
    EXPECT_TRUE(h.Find<QCheckBox>(QStringLiteral("cbSMSEnInp10Link7"))->isChecked());
    EXPECT_TRUE(h.Find<QRadioButton>(QStringLiteral("rbRele2Impulse"))->isChecked());
    EXPECT_FALSE(h.Find<QRadioButton>(QStringLiteral("rbRele2Level"))->isChecked());
    EXPECT_EQ(h.Find<QComboBox>(QStringLiteral("cbOutp4DoWhenInp9Off"))->currentIndex(), 2);

    // Back to level: the partner button takes the check mark.
    h.state.settings.outputs[5].rbOutImpulse = false;
    h.binder.Refresh();
    EXPECT_TRUE(h.Find<QRadioButton>(QStringLiteral("rbRele2Level"))->isChecked());
}

TEST(Binder, RadioPairHoldsOneChoice) {
    PagesHarness h;
    auto* impulse = h.Find<QRadioButton>(QStringLiteral("rbOut3Impulse"));
    auto* level = h.Find<QRadioButton>(QStringLiteral("rbOut3Level"));
    EXPECT_TRUE(level->isChecked());
    impulse->click();
    EXPECT_TRUE(h.state.settings.outputs[2].rbOutImpulse);
    level->click();
    EXPECT_FALSE(h.state.settings.outputs[2].rbOutImpulse);
}

TEST(Binder, EditOfAControlIsAnnouncedOnce) {
    PagesHarness h;
    QSignalSpy edited(&h.binder, &SettingsBinder::FieldEdited);
    h.Find<QLineEdit>(QStringLiteral("eInp3RecTime"))->setText(QStringLiteral("300"));
    // The corrected echo "255" is the binder's own write and is not reported again.
    ASSERT_EQ(edited.count(), 1);
    EXPECT_EQ(edited.at(0).at(0).toString(), QStringLiteral("eInp3RecTime"));
}

TEST(Binder, EveryFieldWithAControlIsBoundToExactlyOneControl) {
    PagesHarness h;
    for (const FieldInfo& f : SettingsFields()) {
        // The key codes and names and the fob names are grid cells, not controls.
        if (f.name.startsWith(QLatin1String("touchKey")) ||
            f.name.startsWith(QLatin1String("keeloq")))
            continue;
        EXPECT_NE(h.binder.Control(f.name), nullptr) << f.name.toStdString();
        EXPECT_EQ(h.window.findChildren<QWidget*>(f.name).size(), 1) << f.name.toStdString();
    }
}

TEST(Binder, BindingTwiceDoesNotDoubleTheEdits) {
    PagesHarness h;
    h.binder.BindAll(&h.window); // as a window that binds its whole tree would
    QSignalSpy edited(&h.binder, &SettingsBinder::FieldEdited);
    h.Find<QCheckBox>(QStringLiteral("cbLink2En"))->click();
    EXPECT_EQ(edited.count(), 1);
    EXPECT_TRUE(h.state.settings.connections[1].cbLinkEn);
}

TEST(Binder, TimeEditsKeepTheirPositions) {
    PagesHarness h;
    auto* time = h.Find<QLineEdit>(QStringLiteral("meCtrlTime2"));
    time->setFocus();
    time->setCursorPosition(0);
    QTest::keyClicks(time, QStringLiteral("0745"));
    EXPECT_EQ(h.state.settings.testPoints[1].meCtrlTime, QStringLiteral("07:45"));

    h.state.settings.testPoints[1].meCtrlTime = QStringLiteral("25:75");
    h.binder.Refresh();
    EXPECT_EQ(time->displayText(), QStringLiteral("25:75"));
}

// The first hour digit may be left blank: 7:05 typed that way is stored as
// 7 and 5 and shown again as 07:05.
TEST(Binder, TimeWithABlankFirstHourDigitReachesTheImage) {
    PagesHarness h;
    auto* time = h.Find<QLineEdit>(QStringLiteral("meCtrlTime1"));
    time->setFocus();
    time->clear();
    time->setCursorPosition(1);
    QTest::keyClicks(time, QStringLiteral("705"));
    EXPECT_EQ(h.state.settings.testPoints[0].meCtrlTime, QStringLiteral(" 7:05"));

    ASSERT_FALSE(BuildImage(h.state.settings, h.state.image));
    EXPECT_EQ(h.state.image[315], 7);
    EXPECT_EQ(h.state.image[316], 5);
    ApplyImage(h.state.image, h.state.settings);
    h.binder.Refresh();
    EXPECT_EQ(time->displayText(), QStringLiteral("07:05"));
}

} // namespace
} // namespace kavel::test

// The configuration pages' places in the window and their captions.

#include "PagesHarness.h"

#include <QCheckBox>
#include <QSlider>

namespace kavel::test {
namespace {

TEST(PagePlaces, MainPagesAndTheirPageControlsComeInNavigationOrder) {
    PagesHarness h;
    const char* const names[] = {"tsDevCon",  "TabSheet2", "tsClock",   "tsPower",    "TabSheet6",
                                 "TabSheet7", "TabSheet8", "TabSheet1", "tsVoiceMess"};
    ASSERT_EQ(h.window.count(), 9);
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(h.window.widget(i)->objectName(), QLatin1String(names[i])) << i;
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
               {"tsOutp4", 2, "tsOutp3"},
               {"tsOutp4", 3, "tsOutp4Page"},
               {"tsOutp4", 5, "tsRele2"}};
    for (const auto& s : sub) {
        auto* control = h.Find<QStackedWidget>(QLatin1String(s.control));
        ASSERT_NE(control, nullptr);
        ASSERT_GT(control->count(), s.page);
        EXPECT_EQ(control->widget(s.page)->objectName(), QLatin1String(s.name));
    }
    EXPECT_EQ(h.Find<QStackedWidget>(QStringLiteral("pcGSMPageControl"))->count(), 11);
    EXPECT_EQ(h.Find<QStackedWidget>(QStringLiteral("tPageControlInp"))->count(), 10);
    EXPECT_EQ(h.Find<QStackedWidget>(QStringLiteral("tsOutp4"))->count(), 6);
    // Each repeated page carries its own number in every control name.
    EXPECT_NE(h.Find<QStackedWidget>(QStringLiteral("tPageControlInp"))
                  ->widget(6)
                  ->findChild<QSlider*>(QStringLiteral("tbLowBorderInp7")),
              nullptr);
}

TEST(PagePlaces, RelayCaptionsDifferFromTheOutputs) {
    PagesHarness h;
    EXPECT_EQ(h.Find<QCheckBox>(QStringLiteral("cbEnOutp3"))->text(), QStringLiteral("Разрешен"));
    EXPECT_EQ(h.Find<QCheckBox>(QStringLiteral("cbEnRele1"))->text(), QStringLiteral("Разрешено"));
    // Relay 2 ends in a Latin o.
    EXPECT_EQ(h.Find<QCheckBox>(QStringLiteral("cbEnRele2"))->text(),
              QString::fromUtf8("Разрешен") + QLatin1Char('o'));
}

} // namespace
} // namespace kavel::test

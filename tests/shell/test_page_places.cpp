// The configuration pages' places in the window and their captions.

#include "PagesHarness.h"

#include "image/SettingsFields.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QHash>
#include <QLabel>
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

// Every setting's control stands on the page its catalogue record names and
// shows the record's words: a check box or radio button as its own text, an
// edit, list or slider by the label that names it (its buddy, which a form
// row's label is too); a control that shows none has an empty label.
TEST(PagePlaces, EverySettingShowsItsCatalogueCaptionOnItsPage) {
    PagesHarness h;
    QHash<const QWidget*, QString> named;
    for (const QLabel* label : h.window.findChildren<QLabel*>())
        if (label->buddy())
            named.insert(label->buddy(), label->text());
    for (const FieldInfo& f : SettingsFields()) {
        SCOPED_TRACE(f.name.toStdString());
        const QWidget* control = h.window.findChild<QWidget*>(f.name);
        if (!control) {
            // The key table's code and name are cells, not controls.
            EXPECT_TRUE(f.name.startsWith(QLatin1String("touchKey")) ||
                        f.name.startsWith(QLatin1String("keeloq")));
            continue;
        }
        const auto* button = qobject_cast<const QAbstractButton*>(control);
        EXPECT_EQ(button ? button->text() : named.value(control), f.label);
        const QWidget* page = control;
        while (page && page->objectName() != f.page)
            page = page->parentWidget();
        EXPECT_NE(page, nullptr) << "not on " << f.page.toStdString();
    }
}

} // namespace
} // namespace kavel::test

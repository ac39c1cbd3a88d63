// The KeeLoq page: the fob table and its device buttons.

#include "PagesHarness.h"

#include "image/ConfigImage.h"
#include "shell/GuiHost.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>

namespace kavel::test {
namespace {

// Each test gets a fresh PagesHarness, and the helpers look their widgets up by name on every
// call, so they always see the current pages.
class Fobs : public ::testing::Test {
protected:
    QTableWidget* Grid() { return h.Find<QTableWidget>(QStringLiteral("sgKeeloq")); }
    QCheckBox* Allow(int n) { return h.Find<QCheckBox>(QStringLiteral("cbKEELOQ%1Enable").arg(n)); }
    QLineEdit* Status(int n) { return h.Find<QLineEdit>(QStringLiteral("eKEELOQ%1Status").arg(n)); }
    PagesHarness h;
};

TEST_F(Fobs, AppliedSlotsShowNameStateAndEnabling) {
    // Row 0 carries the header texts, so slot n sits in row n and eight rows give slots 1 to 7.
    ASSERT_EQ(Grid()->rowCount(), 8);
    EXPECT_EQ(Grid()->item(0, 2)->text(), QStringLiteral("Статус"));
    for (int n = 1; n <= 7; ++n) {
        EXPECT_FALSE(Allow(n)->isEnabled());
        EXPECT_EQ(Status(n)->text(), QStringLiteral("Запрещен"));
        EXPECT_TRUE(Status(n)->isReadOnly());
    }
    ConfigImage image{};
    // Three slots get bytes at their offsets; the checks below expect slot 1 named and allowed,
    // slot 2 named but not allowed, and slot 3 left empty with its controls disabled.
    Put(image, 1372, QByteArray("\x01\x01ivan\0", 7));
    Put(image, 1384, QByteArray("\x01\x02petr\0", 7));
    Put(image, 1396, QByteArray("\x02\x01gone\0", 7));
    // ApplyImage changes only the settings, so Refresh is needed to push them into the widgets.
    ApplyImage(image, h.state.settings);
    h.binder.Refresh();

    EXPECT_EQ(Grid()->item(1, 1)->text(), QStringLiteral("ivan"));
    EXPECT_TRUE(Allow(1)->isChecked());
    EXPECT_TRUE(Allow(1)->isEnabled());
    EXPECT_EQ(Status(1)->text(), QStringLiteral("Разрешен"));
    EXPECT_EQ(Grid()->item(2, 1)->text(), QStringLiteral("petr"));
    EXPECT_FALSE(Allow(2)->isChecked());
    EXPECT_TRUE(Status(2)->isEnabled());
    EXPECT_EQ(Status(2)->text(), QStringLiteral("Запрещен"));
    EXPECT_EQ(Grid()->item(3, 1)->text(), QString());
    EXPECT_FALSE(Allow(3)->isEnabled());
    EXPECT_FALSE(Status(3)->isEnabled());

    // Unchecking updates the status at once, and BuildImage, returning no error, writes the change
    // back into the slot's first two bytes.
    Allow(1)->click();
    EXPECT_EQ(Status(1)->text(), QStringLiteral("Запрещен"));
    ASSERT_FALSE(BuildImage(h.state.settings, image).has_value());
    EXPECT_EQ(Bytes(image, 1372, 2), QByteArray("\x01\x00", 2));
}

TEST_F(Fobs, LearnedFobFillsTheReportedSlot) {
    h.pages->StoreLearnedFob(3, QStringLiteral("new"));
    EXPECT_EQ(Grid()->item(3, 1)->text(), QStringLiteral("new"));
    EXPECT_TRUE(Allow(3)->isChecked());
    EXPECT_TRUE(Allow(3)->isEnabled());
    EXPECT_EQ(Status(3)->text(), QStringLiteral("Разрешен"));

    // There is no row for slot 8, so no row may take the name.
    h.pages->StoreLearnedFob(8, QStringLiteral("none")); // no slot 8
    for (int n = 1; n <= 7; ++n)
        EXPECT_NE(Grid()->item(n, 1)->text(), QStringLiteral("none"));
}

} // namespace
} // namespace kavel::test

// The touch-key page: its table and the add-key dialog.

#include "PagesHarness.h"

#include "image/ConfigImage.h"

#include <QApplication>
#include <QCheckBox>
#include <QFocusEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

namespace kavel::test {
namespace {

// The touch-key table and the add-key dialog.
class TouchKeys : public ::testing::Test {
protected:
    // Row 0 holds the headings, so key slot n is grid row n; Code(1), for example, matches
    // touchKeys[0] in the settings.
    QTableWidget* Grid() { return h.Find<QTableWidget>(QStringLiteral("StringGrid1")); }
    // Column 1 holds the code and column 2 the name, read as cell text, so a free slot reads as an
    // empty string rather than a missing item.
    QString Code(int row) { return Grid()->item(row, 1)->text(); }
    QString Name(int row) { return Grid()->item(row, 2)->text(); }
    // Builds an eight-byte code whose last byte is i written as two decimal digits: 7 gives "00 00
    // 00 00 00 00 00 07", and 10 gives "... 10", so each i from 1 to 10 gets its own code.
    static QString CodeOf(int i) {
        return QStringLiteral("00 00 00 00 00 00 00 %1").arg(i, 2, 10, QLatin1Char('0'));
    }
    PagesHarness h;
};

TEST_F(TouchKeys, GridShowsItsHeadingsAndIsNotEditable) {
    const char* const headings[] = {"№", "Код ключа", "Имя пользователя", "Временный ключ",
                                    "Правило"};
    // Eleven rows means one heading row and ten key slots, numbered 1 to 10 in column 0.
    ASSERT_EQ(Grid()->rowCount(), 11);
    ASSERT_EQ(Grid()->columnCount(), 5);
    for (int c = 0; c < 5; ++c)
        EXPECT_EQ(Grid()->item(0, c)->text(), QString::fromUtf8(headings[c]));
    EXPECT_EQ(Grid()->item(10, 0)->text(), QStringLiteral("10"));
    // With no edit triggers, cells cannot be edited in place; these tests change them only through
    // the buttons and the row editors.
    EXPECT_EQ(Grid()->editTriggers(), QAbstractItemView::NoEditTriggers);
    // The row editors lie in their own row's cells.
    EXPECT_NE(Grid()->cellWidget(4, 3)->findChild<QLineEdit*>(QStringLiteral("meTouch4DelKeyTime")),
              nullptr);
    EXPECT_NE(
        Grid()->cellWidget(4, 4)->findChild<QCheckBox*>(QStringLiteral("cbTouch4TemplateEnable")),
        nullptr);
}

TEST_F(TouchKeys, AddFillsTheLowestFreeRowAndEnablesItsBoxes) {
    // Button18 opens the add-key dialog, and the next lines check that the key reader is now being
    // listened to and that the status poll is paused.
    h.Find<QPushButton>(QStringLiteral("Button18"))->click();
    TouchKeyDialog& d = h.Dialog();
    ASSERT_TRUE(d.isVisible());
    EXPECT_TRUE(h.keyWait);                       // the reader listened to
    EXPECT_EQ(h.host.pauses, h.host.resumes + 1); // no status asked meanwhile
    EXPECT_EQ(d.KeyText().trimmed(), QString());  // cleared before showing
    // The code is typed in lower case, and the table shows it in upper case below.
    d.meKey->setText(QStringLiteral("a1 b2 c3 d4 e5 f6 07 18"));
    d.bCont_add->click();
    EXPECT_FALSE(d.isVisible());
    EXPECT_FALSE(h.keyWait);
    EXPECT_EQ(h.host.pauses, h.host.resumes); // every pause given back
    EXPECT_TRUE(h.host.messages.isEmpty());

    // The table was empty, so the lowest free slot is row 1.
    EXPECT_EQ(Code(1), QStringLiteral("A1 B2 C3 D4 E5 F6 07 18"));
    // The name field was left as the dialog showed it, and here it already held "user".
    EXPECT_EQ(Name(1), QStringLiteral("user"));
    EXPECT_EQ(h.state.settings.touchKeys[0].code, Code(1));
    // A newly filled row starts with its time editor at this shown zero value and its rule number
    // at 1.
    EXPECT_EQ(h.Find<QLineEdit>(QStringLiteral("meTouch1DelKeyTime"))->displayText(),
              QStringLiteral("00:00   00.00.00"));
    EXPECT_EQ(h.Find<QLineEdit>(QStringLiteral("eTouch1TamplateNum"))->text(), QStringLiteral("1"));

    // A box enables its edit while it holds a check mark.
    auto* temp = h.Find<QCheckBox>(QStringLiteral("cbTouch1TempEnable"));
    auto* moment = h.Find<QLineEdit>(QStringLiteral("meTouch1DelKeyTime"));
    // The time box is enabled because the row now holds a key, but its edit stays disabled until
    // the box is checked.
    EXPECT_TRUE(temp->isEnabled());
    EXPECT_FALSE(moment->isEnabled());
    temp->click();
    EXPECT_TRUE(moment->isEnabled());
    temp->click();
    EXPECT_FALSE(moment->isEnabled());
    auto* rule = h.Find<QCheckBox>(QStringLiteral("cbTouch1TemplateEnable"));
    rule->click();
    EXPECT_TRUE(h.Find<QLineEdit>(QStringLiteral("eTouch1TamplateNum"))->isEnabled());
    // Row 2 is still free: its boxes stay disabled.
    EXPECT_FALSE(h.Find<QCheckBox>(QStringLiteral("cbTouch2TempEnable"))->isEnabled());
}

TEST_F(TouchKeys, DuplicateCodeOrNameChangesNothing) {
    AddKey(h, CodeOf(1), QStringLiteral("ivan"));
    AddKey(h, CodeOf(2), QStringLiteral("petr"));

    // This code is already held by petr's key, so the add is refused with a message naming petr.
    AddKey(h, CodeOf(2), QStringLiteral("other"));
    // This code is new, but ivan is already a user, so the add is refused with the name-in-use
    // message.
    AddKey(h, CodeOf(3), QStringLiteral("ivan"));
    // Both tests apply; the code test comes first.
    AddKey(h, CodeOf(1), QStringLiteral("petr"));
    // Three refusals give three messages in order; the third names ivan because code 1 belongs to
    // ivan, which shows the code check runs before the name check.
    EXPECT_EQ(h.host.messages, QStringList({QStringLiteral("Ключ уже записан, Имя = petr"),
                                            QStringLiteral("Это имя ключа уже используется !"),
                                            QStringLiteral("Ключ уже записан, Имя = ivan")}));
    // Only two adds succeeded, so slot 3 is still free and row 2 still holds petr.
    EXPECT_EQ(Code(3), QString());
    EXPECT_EQ(Name(2), QStringLiteral("petr"));
    EXPECT_EQ(h.host.pauses, h.host.resumes); // every pause given back
}

TEST_F(TouchKeys, FullTableRefusesWithoutOpeningTheDialog) {
    for (int i = 1; i <= 10; ++i)
        AddKey(h, CodeOf(i), QStringLiteral("u%1").arg(i));
    ASSERT_EQ(Code(10), CodeOf(10));
    // With all ten slots taken, the add button reports that there is no room instead of showing
    // the dialog, and it still resumes the status poll it paused.
    h.Find<QPushButton>(QStringLiteral("Button18"))->click();
    EXPECT_FALSE(h.Dialog().isVisible());
    EXPECT_EQ(h.host.messages, QStringList{QStringLiteral("Нет места для записи нового ключа")});
    EXPECT_EQ(h.host.pauses, h.host.resumes); // every pause given back
}

TEST_F(TouchKeys, DeleteFreesTheCurrentRowAndTheNextAddReusesIt) {
    for (int i = 1; i <= 5; ++i)
        AddKey(h, CodeOf(i), QStringLiteral("u%1").arg(i));
    // Row 3 is given state that differs from the defaults (both boxes checked and rule number 4),
    // so the reset done by the delete can be seen.
    h.Find<QCheckBox>(QStringLiteral("cbTouch3TempEnable"))->click();
    h.Find<QCheckBox>(QStringLiteral("cbTouch3TemplateEnable"))->click();
    h.Find<QLineEdit>(QStringLiteral("eTouch3TamplateNum"))->setText(QStringLiteral("4"));

    // Working in row 3's editors makes it the row to delete.
    Grid()->setCurrentCell(1, 2);
    h.Find<QCheckBox>(QStringLiteral("cbTouch3TempEnable"))->setFocus(Qt::MouseFocusReason);
    // The focus-in event is sent directly, so the row change does not depend on the test window
    // being active.
    QFocusEvent focus(QEvent::FocusIn, Qt::MouseFocusReason);
    QApplication::sendEvent(h.Find<QCheckBox>(QStringLiteral("cbTouch3TempEnable")), &focus);
    EXPECT_EQ(Grid()->currentRow(), 3);
    // Button3 deletes the key in the current row.
    h.Find<QPushButton>(QStringLiteral("Button3"))->click();
    EXPECT_EQ(Code(3), QString());
    EXPECT_EQ(Name(3), QString());
    // The delete clears the slot where it is; later rows are not moved up.
    EXPECT_EQ(Code(4), CodeOf(4)); // the other rows stay put
    auto* temp = h.Find<QCheckBox>(QStringLiteral("cbTouch3TempEnable"));
    EXPECT_FALSE(temp->isEnabled());
    EXPECT_FALSE(temp->isChecked());
    EXPECT_FALSE(h.Find<QLineEdit>(QStringLiteral("meTouch3DelKeyTime"))->isEnabled());
    EXPECT_FALSE(h.Find<QCheckBox>(QStringLiteral("cbTouch3TemplateEnable"))->isChecked());
    // The rule number goes back to its starting value of 1.
    EXPECT_EQ(h.Find<QLineEdit>(QStringLiteral("eTouch3TamplateNum"))->text(), QStringLiteral("1"));

    // Rows 1, 2, 4 and 5 are still filled, so the next add takes row 3, the lowest free slot, and
    // row 6 stays empty.
    AddKey(h, CodeOf(9), QStringLiteral("new"));
    EXPECT_EQ(Code(3), CodeOf(9));
    EXPECT_EQ(Code(6), QString());

    // A deleted row is stored free.
    Grid()->setCurrentCell(5, 1);
    h.Find<QPushButton>(QStringLiteral("Button3"))->click();
    // An empty result from BuildImage is treated as a successful build; the cleared slot's 28
    // bytes must then all be zero in the image.
    ASSERT_FALSE(BuildImage(h.state.settings, h.state.image).has_value());
    EXPECT_EQ(Bytes(h.state.image, 476 + 28 * 4, 28), QByteArray(28, '\0'));
}

// One dialog input: a label printed on failure, the text typed into meKey, the name, and whether
// the dialog should accept it.
struct DialogCase {
    const char* what;
    const char* code; // as typed into meKey
    const char* name;
    bool accepted;
};

TEST_F(TouchKeys, DialogClosesOnlyOnACompleteHexCodeAndAName) {
    const DialogCase cases[] = {
        {"complete", "0123456789abcdef", "user", true},
        {"no code", "", "user", false},
        {"empty name", "0123456789ABCDEF", "", false},
        {"not hexadecimal", "0123456789ABCDEZ", "user", false},
        {"half a code", "01234567", "user", false},
        {"first digit left blank", " 123456789ABCDEF", "user", false},
    };
    TouchKeyDialog& d = h.Dialog();
    for (const DialogCase& c : cases) {
        h.host.messages.clear();
        int named = 0;
        // Counts Named emissions for this case only; the connection is removed at the end of each
        // pass, so counts do not carry over between cases.
        const auto counting = QObject::connect(&d, &TouchKeyDialog::Named, [&] { ++named; });
        // Ask() opens the dialog directly, without the add button's search for a free slot.
        d.Ask();
        d.meKey->clear();
        // A leading blank stands for a first position left untyped.
        QString code = QString::fromLatin1(c.code);
        // For the blank-first case, typing starts at cursor position 1, so the first position is
        // skipped: " 123456789ABCDEF" types 15 digits after it.
        d.meKey->setCursorPosition(code.startsWith(QLatin1Char(' ')) ? 1 : 0);
        // The code is typed as key clicks rather than set, so the field takes its input the way it
        // would from the keyboard.
        QTest::keyClicks(d.meKey, code.trimmed());
        d.eName->setText(QString::fromLatin1(c.name));
        d.bCont_add->click();
        const bool accepted = named == 1;
        EXPECT_EQ(d.isVisible(), !accepted) << c.what << ": a refusal keeps it open";
        // A refused dialog stays open, so Cancel closes it and the next case starts with a fresh
        // Ask.
        if (!accepted)
            d.bCancel->click();
        QObject::disconnect(counting);
        EXPECT_EQ(named, c.accepted ? 1 : 0) << c.what;
        // Each refusal gives exactly one message, and an accepted input gives none.
        EXPECT_EQ(h.host.messages.size(), c.accepted ? 0 : 1) << c.what;
        if (!c.accepted && !h.host.messages.isEmpty()) {
            EXPECT_EQ(h.host.messages.first(), QStringLiteral("Поля заполнены некорректно"))
                << c.what;
        }
    }
    EXPECT_EQ(d.windowTitle(), QStringLiteral("Добавить нового пользователя"));
    // Only the first case was accepted, and NewKeyCode still holds its code, upper-cased and
    // grouped in pairs: "0123456789abcdef" becomes "01 23 45 67 89 AB CD EF".
    EXPECT_EQ(d.NewKeyCode, QStringLiteral("01 23 45 67 89 AB CD EF"));
}

// The user name reaches the device in code page 1251, and the dialog keeps it
// from one showing to the next, so a series of keys for one user needs no retyping.
TEST_F(TouchKeys, DialogNameRefusesForeignCharactersAndIsKeptForTheNextKey) {
    TouchKeyDialog& d = h.Dialog();
    h.Find<QPushButton>(QStringLiteral("Button18"))->click();
    d.meKey->setText(QStringLiteral("01 23 45 67 89 AB CD EF"));
    d.eName->setFocus();
    d.eName->clear();
    // The CJK character is not in code page 1251, so the field refuses it and only the four
    // Cyrillic letters are kept.
    TypeText(d.eName, QStringLiteral("Пё中тр"));
    d.bCont_add->click();
    EXPECT_EQ(Name(1), QStringLiteral("Пётр"));

    h.Find<QPushButton>(QStringLiteral("Button18"))->click();
    // On reopening, the field still shows the last name used instead of being cleared.
    EXPECT_EQ(d.eName->text(), QStringLiteral("Пётр"));
    d.bCancel->click();
}

// A rule box enables its rule edit whenever its check mark changes, by a
// click or by a shown model.
TEST_F(TouchKeys, RuleBoxEnablesItsEditOnEveryChange) {
    // Template 4, rule 2 corresponds to templates[3][1] in the settings, as the model checks below
    // show.
    auto* box = h.Find<QCheckBox>(QStringLiteral("cbTamplate4Rule2Enable"));
    auto* edit = h.Find<QLineEdit>(QStringLiteral("meTamplate4Rule2"));
    auto* neighbour = h.Find<QLineEdit>(QStringLiteral("meTamplate4Rule3"));
    EXPECT_FALSE(edit->isEnabled());
    box->click();
    EXPECT_TRUE(edit->isEnabled());
    // Only the box's own edit follows it; the rule 3 edit stays disabled.
    EXPECT_FALSE(neighbour->isEnabled());
    box->click();
    EXPECT_FALSE(edit->isEnabled());

    h.state.settings.templates[3][1].cbTamplateRuleEnable = true;
    // Refresh loads the settings into the widgets, and the edit follows the box's new state
    // without any click.
    h.binder.Refresh();
    EXPECT_TRUE(box->isChecked());
    EXPECT_TRUE(edit->isEnabled());
    h.state.settings.templates[3][1].cbTamplateRuleEnable = false;
    h.binder.Refresh();
    EXPECT_FALSE(edit->isEnabled());
}

TEST_F(TouchKeys, KeyReadByTheControllerIsStoredInReaderOrder) {
    // No dialog is open, so a code reported by the reader is dropped.
    h.pages->ShowReadKeyCode(QByteArray("\x11\x12\x13\x14\x15\x16\x17\x18", 8));
    EXPECT_EQ(h.Dialog().KeyText().trimmed(), QString()); // no dialog waits: ignored

    h.Find<QPushButton>(QStringLiteral("Button18"))->click();
    // With the dialog open, the reported bytes fill the key field, and the table shows them in
    // reverse order.
    h.pages->ShowReadKeyCode(QByteArray("\x01\x02\x03\x04\x05\x06\x07\x08", 8));
    h.Dialog().bCont_add->click();
    EXPECT_EQ(Code(1), QStringLiteral("08 07 06 05 04 03 02 01"));
    // Closed, it no longer takes what the reader reports.
    h.pages->ShowReadKeyCode(QByteArray("\x11\x12\x13\x14\x15\x16\x17\x18", 8));
    // The field is compared with the reversed form the dialog would show if it had taken these
    // bytes.
    EXPECT_NE(h.Dialog().KeyText(), QStringLiteral("18 17 16 15 14 13 12 11"));
    ASSERT_FALSE(BuildImage(h.state.settings, h.state.image).has_value());
    // In the built image the code is back in the order the reader sent it, 01 to 08, not the
    // reversed order the table shows.
    EXPECT_EQ(Bytes(h.state.image, 476 + 10, 8), QByteArray("\x01\x02\x03\x04\x05\x06\x07\x08", 8));
}

TEST_F(TouchKeys, CancelLeavesTheTableAlone) {
    h.Find<QPushButton>(QStringLiteral("Button18"))->click();
    h.Dialog().meKey->setText(QStringLiteral("01 23 45 67 89 AB CD EF"));
    h.Dialog().bCancel->click();
    EXPECT_EQ(Code(1), QString());
    EXPECT_TRUE(h.host.messages.isEmpty());
    // Closed without a button (Esc, the title bar): the same, and the reader
    // and the status poll are given back.
    h.Find<QPushButton>(QStringLiteral("Button18"))->click();
    h.Dialog().meKey->setText(QStringLiteral("01 23 45 67 89 AB CD EF"));
    // reject() stands in for closing the dialog by Esc or the title bar, neither of which goes
    // through bCancel.
    h.Dialog().reject();
    EXPECT_EQ(Code(1), QString());
    EXPECT_FALSE(h.keyWait);
    EXPECT_EQ(h.host.pauses, h.host.resumes);
}

} // namespace
} // namespace kavel::test

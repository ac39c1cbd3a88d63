// Comparing two configurations: exactly the settings that differ, named by
// page, caption and control, with the values as their pages show them.
#include "image/FieldCaptions.h"
#include "image/SettingsFields.h"
#include "project/Compare.h"
#include "project/Project.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <functional>

namespace kavel {
namespace {

// Two images, each with its voice table, one pair per side of a comparison; they are
// value-initialised, so bytes nothing writes start at zero.
struct Pair {
    ConfigImage left{};
    ConfigImage right{};
    VoiceTableBlock leftVoice{};
    VoiceTableBlock rightVoice{};
};

// The default project on both sides, then the change on the right.
Pair DefaultPair(const std::function<void(DeviceSettings&)>& change) {
    Pair p;
    DeviceSettings s;
    // NewProject fills the left image, the voice table and the settings with the defaults.
    NewProject(p.left, p.leftVoice, s);
    // As every image the program writes: the start mark first.
    EXPECT_FALSE(BuildImage(s, p.left).has_value());
    // The right side starts as a copy of the built left side, so after the change only bytes owned
    // by changed settings can differ.
    p.right = p.left;
    p.rightVoice = p.leftVoice;
    // The change acts on the settings, not on the image; BuildImage then writes them into the
    // copy, and any returned value would be an error.
    change(s);
    EXPECT_FALSE(BuildImage(s, p.right).has_value());
    return p;
}

// Returns a change that sets one control by its name; a refused value fails the test with the
// error text. The ASSERT leaves only the lambda, so the pair is built from unchanged settings.
std::function<void(DeviceSettings&)> Set(const char* name, QVariant value) {
    return [name, value](DeviceSettings& s) {
        QString error;
        ASSERT_TRUE(SetField(s, QString::fromLatin1(name), value, &error)) << error.toStdString();
    };
}

TEST(Compare, EqualImagesHaveNoDifference) {
    // Both sides come from the same settings, so they compare equal, voice tables included.
    const Pair p = DefaultPair([](DeviceSettings&) {});
    EXPECT_TRUE(CompareImages(p.left, p.right, &p.leftVoice, &p.rightVoice).empty());
}

// One expected difference: where it shows (page, page title, caption, control, row) and the value
// text on each side.
struct SingleChange {
    const char* what;
    std::function<void(DeviceSettings&)> change;
    const char* page;
    const char* pageTitle;
    const char* caption;
    const char* control;
    // 0 for single settings; a table setting gives its row, such as 3 for the third touch key or 6
    // for the sixth fob.
    int row;
    const char* left;
    const char* right;
};

TEST(Compare, FindsExactlyTheOneSettingChangedOnEachPage) {
    // Values read as their pages show them: flags as "да" or "нет", combo boxes by the text of
    // their entry, empty text as "(пусто)", and table rows with their columns joined by "; ".
    const SingleChange cases[] = {
        {"PIN", Set("ePIN", QStringLiteral("1234")), "tsGSMCommon", "Параметры GSM соединения",
         "Установка PIN кода", "ePIN", 0, "9654", "1234"},
        {"telephone number", Set("eTelNumLink4", QStringLiteral("+79001234567")), "tsLink4",
         "Соединение 4", "Телефонный номер", "eTelNumLink4", 0, "(пусто)", "+79001234567"},
        {"call on input 3", Set("cbCallEnInp3Link2", true), "tsLink2", "Соединение 2",
         "Дозвон: вход 3", "cbCallEnInp3Link2", 0, "нет", "да"},
        {"test point time", Set("meCtrlTime2", QStringLiteral("07:30")), "tsClock",
         "Часы и тестовые сообщения", "Точка2: время", "meCtrlTime2", 0, "00:00", "07:30"},
        {"test point kind as its entry", Set("cbAlertTypePoint5", 2), "tsClock",
         "Часы и тестовые сообщения", "Точка5: оповещение", "cbAlertTypePoint5", 0,
         "Нет оповещания", "По четным числам"},
        {"power message", Set("cbCreateBattLowMess", true), "tsPower", "Питание, индикация",
         "Аккумулятор: Формировать сообщение при разряде", "cbCreateBattLowMess", 0, "нет", "да"},
        {"reaction of relay 2", Set("cbRele2DoWhenSecOff", 1), "tsModes", "Режимы работы",
         "При переходе в режим НАБЛЮДЕНИЕ: Реле2", "cbRele2DoWhenSecOff", 0, "Нет реакции",
         "Включить"},
        {"input name", Set("eInp3Name", QStringLiteral("Склад")), "tsInp3", "Вход 3",
         "Название входа", "eInp3Name", 0, "IN3", "Склад"},
        {"upper threshold", Set("tbHighBorderInp10", 3000), "tsInp10", "Вход 10", "Верхняя граница",
         "tbHighBorderInp10", 0, "0", "3000"},
        {"output pulse length", Set("eOut2ImpulseLen", QStringLiteral("15")), "tsOutp2", "Выход 2",
         "Длительность импульса, с", "eOut2ImpulseLen", 0, "2", "15"},
        {"radio pair told once", Set("rbRele1Impulse", true), "tsRele1", "Реле 1",
         "Тип коммутации: Импульс", "rbRele1Impulse", 0, "нет", "да"},
        {"key row",
         [](DeviceSettings& s) {
             s.touchKeys[2].code = QStringLiteral("01 02 03 04 05 06 07 08");
             s.touchKeys[2].name = QStringLiteral("Иван");
             // After ResetForNewKey the right side shows the other columns of the row as
             // "постоянный; без шаблона".
             s.touchKeys[2].ResetForNewKey();
         },
         "tsTouch", "Параметры Touch ключа", "Ключ 3", "touchKey3Code", 3, "(пусто)",
         "01 02 03 04 05 06 07 08; Иван; постоянный; без шаблона"},
        {"template rule", Set("cbTamplate2Rule4Enable", true), "tsTouch", "Параметры Touch ключа",
         "Шаблон 2", "cbTamplate2Rule4Enable", 2, "1: выкл; 2: выкл; 3: выкл; 4: выкл; 5: выкл",
         "1: выкл; 2: выкл; 3: выкл; 4: 00:00-00:00; 5: выкл"},
        {"fob row", Set("keeloq6Name", QStringLiteral("Гараж")), "tsKeeloq", "Параметры KEELOQ",
         "Брелок 6", "keeloq6Name", 6, "(пусто)", "Гараж; Запрещен"},
    };
    for (const SingleChange& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case builds its own pair, so changes do not pile up.
        const Pair p = DefaultPair(c.change);
        const std::vector<Difference> diffs =
            CompareImages(p.left, p.right, &p.leftVoice, &p.rightVoice);
        // Exactly one difference: a setting shown by two controls, such as the relay's radio pair,
        // still yields one.
        ASSERT_EQ(diffs.size(), 1u);
        const Difference& d = diffs.front();
        EXPECT_EQ(d.page.toStdString(), c.page);
        EXPECT_EQ(d.pageTitle.toStdString(), c.pageTitle);
        EXPECT_EQ(d.caption.toStdString(), c.caption);
        EXPECT_EQ(d.control.toStdString(), c.control);
        EXPECT_EQ(d.row, c.row);
        EXPECT_EQ(d.left.toStdString(), c.left);
        EXPECT_EQ(d.right.toStdString(), c.right);
        // Swapped sides swap the values and nothing else.
        const std::vector<Difference> back =
            CompareImages(p.right, p.left, &p.rightVoice, &p.leftVoice);
        ASSERT_EQ(back.size(), 1u);
        EXPECT_EQ(back.front().left, d.right);
        EXPECT_EQ(back.front().right, d.left);
    }
}

TEST(Compare, VoiceEntriesDifferByEntryAndOnlyWhenBothTablesAreGiven) {
    Pair p = DefaultPair([](DeviceSettings&) {});
    // Only the right voice table changes, at entry 7.
    NameToEntry(p.rightVoice, 7, QStringLiteral("GATE.WAV"));
    const std::vector<Difference> diffs =
        CompareImages(p.left, p.right, &p.leftVoice, &p.rightVoice);
    ASSERT_EQ(diffs.size(), 1u);
    EXPECT_EQ(diffs[0].page, QStringLiteral("tsVoiceMess"));
    EXPECT_EQ(diffs[0].row, 7);
    // The caption joins the entry number with the event text of that entry.
    EXPECT_TRUE(diffs[0].caption.startsWith(QStringLiteral("Сообщение 7: ")));
    EXPECT_TRUE(diffs[0].caption.endsWith(VoiceEventText(7)));
    EXPECT_EQ(diffs[0].left, EntryToName(p.leftVoice, 7));
    EXPECT_EQ(diffs[0].right, QStringLiteral("GATE.WAV"));
    // Without voice tables the same images compare equal, because voice entries are compared only
    // when both tables are passed.
    EXPECT_TRUE(CompareImages(p.left, p.right).empty());
}

TEST(Compare, BytesOfNoFieldAreToldByOffsetInRuns) {
    Pair p = DefaultPair([](DeviceSettings&) {});
    // The last bytes of a connection record follow its last field; the
    // start mark is no setting either.
    p.right[1] = 0x00;
    const int loose = [] {
        // Find two neighbouring bytes no field owns by altering and comparing.
        for (int i = 2; i + 1 < kImageChecksumOffset; ++i) {
            ConfigImage a{};
            ConfigImage b{};
            b[std::size_t(i)] = 1;
            b[std::size_t(i + 1)] = 1;
            const auto d = CompareImages(a, b);
            if (d.size() == 1 && d[0].control.isEmpty())
                return i;
        }
        // -1 when no such pair exists, which fails the assertion below.
        return -1;
    }();
    ASSERT_GT(loose, 0) << "no two neighbouring bytes of no field";
    // XOR with 0xFF and with 0x0F changes both bytes whatever they held, so the run covers both.
    p.right[std::size_t(loose)] ^= 0xFF;
    p.right[std::size_t(loose + 1)] ^= 0x0F;
    const std::vector<Difference> diffs = CompareImages(p.left, p.right);
    // Differences come in offset order: byte 1 first, then the loose pair as one run.
    ASSERT_EQ(diffs.size(), 2u);
    EXPECT_EQ(diffs[0].caption, QStringLiteral("Байт 1 образа, не принадлежащий ни одному полю"));
    // Byte values show as two hex digits; the built left side holds AA at offset 1.
    EXPECT_EQ(diffs[0].left, QStringLiteral("AA"));
    EXPECT_EQ(diffs[0].right, QStringLiteral("00"));
    EXPECT_EQ(diffs[1].caption,
              QStringLiteral("Байты %1-%2 образа, не принадлежащие ни одному полю")
                  .arg(loose)
                  .arg(loose + 1));
    // Bytes that belong to no field belong to no page either.
    EXPECT_TRUE(diffs[1].page.isEmpty());
    // The transfer checksum is no configuration: it follows the rest.
    Pair q = DefaultPair([](DeviceSettings&) {});
    // Flipping one checksum bit changes nothing the comparison reports.
    q.right[kImageChecksumOffset] ^= 1;
    EXPECT_TRUE(CompareImages(q.left, q.right).empty());
}

TEST(Compare, EverySettingHasAPageAndACaption) {
    // Every field in the settings table must be placeable; an empty part fails with the field's
    // name.
    for (const FieldInfo& f : SettingsFields()) {
        const FieldPlace place = PlaceOfField(f.name);
        EXPECT_FALSE(place.page.isEmpty()) << f.name.toStdString();
        EXPECT_FALSE(place.pageTitle.isEmpty()) << f.name.toStdString();
        EXPECT_FALSE(place.caption.isEmpty()) << f.name.toStdString();
    }
}

TEST(Compare, LinesAndJsonCarryBothValues) {
    const Pair p = DefaultPair(Set("eInp3Name", QStringLiteral("Склад")));
    const std::vector<Difference> diffs = CompareImages(p.left, p.right);
    ASSERT_EQ(diffs.size(), 1u);
    // A line reads as page title / caption (control): "left" -> "right", with the values in
    // quotes.
    EXPECT_EQ(DifferenceLine(diffs[0]),
              QStringLiteral("Вход 3 / Название входа (eInp3Name): \"IN3\" -> \"Склад\""));
    // The JSON is an array holding one object per difference, with the control, both values and
    // the page.
    const QJsonArray array = QJsonDocument::fromJson(DifferencesJson(diffs)).array();
    ASSERT_EQ(array.size(), 1);
    const QJsonObject o = array[0].toObject();
    EXPECT_EQ(o[QStringLiteral("control")].toString(), QStringLiteral("eInp3Name"));
    EXPECT_EQ(o[QStringLiteral("left")].toString(), QStringLiteral("IN3"));
    EXPECT_EQ(o[QStringLiteral("right")].toString(), QStringLiteral("Склад"));
    EXPECT_EQ(o[QStringLiteral("page")].toString(), QStringLiteral("tsInp3"));
}

} // namespace
} // namespace kavel

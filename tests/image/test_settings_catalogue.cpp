// The settings' catalogue: every record says where it stands and what it is
// called, and each family of repeated settings names its members exactly as
// their controls are named.
#include "image/FieldCaptions.h"
#include "image/SettingsFields.h"

#include <gtest/gtest.h>

#include <QHash>
#include <QSet>

#include <vector>

namespace kavel {
namespace {

TEST(SettingsCatalogue, EveryRecordSaysWhereItStandsAndWhatItIsCalled) {
    QHash<QString, QString> titles;
    for (const FieldInfo& f : SettingsFields()) {
        SCOPED_TRACE(f.name.toStdString());
        // Every record must have a caption, a page whose name starts with "ts", and a page title.
        EXPECT_FALSE(f.caption.isEmpty());
        EXPECT_TRUE(f.page.startsWith(QLatin1String("ts")));
        EXPECT_FALSE(f.pageTitle.isEmpty());
        // A page has one title, whichever of its settings names it.
        EXPECT_EQ(titles.value(f.page, f.pageTitle), f.pageTitle);
        titles.insert(f.page, f.pageTitle);
        // Each lookup by name must agree with the record it finds.
        EXPECT_EQ(PageTitleOf(f.page), f.pageTitle);
        EXPECT_EQ(CaptionOf(f.name), f.caption);
        EXPECT_EQ(GroupOf(f.name), f.group);
        EXPECT_EQ(LabelOf(f.name), f.label);
    }
    // An unknown name and an empty name both give an empty caption and an empty page title.
    for (const QString& unknown : {QStringLiteral("noSuchControl"), QString()}) {
        EXPECT_TRUE(CaptionOf(unknown).isEmpty());
        EXPECT_TRUE(PageTitleOf(unknown).isEmpty());
    }
}

TEST(SettingsCatalogue, OnlyThePinAndThePasswordsAreSecret) {
    QSet<QString> secret;
    for (const FieldInfo& f : SettingsFields())
        if (f.secret)
            secret.insert(f.name);
    // Exactly these three records are marked secret.
    EXPECT_EQ(secret, (QSet<QString>{QStringLiteral("ePIN"), QStringLiteral("eSMSPass"),
                                     QStringLiteral("eDTMFPass")}));
}

TEST(SettingKeys, EachFamilyNamesItsMembersAsTheirControlsAreNamed) {
    // Links, points, templates, key rows, inputs and fobs count from 1. Switch indices count from
    // 0: indices 0 to 3 name outputs 1 to 4, and 4 and 5 name relays 1 and 2. A true reaction flag
    // gives "On", and a true SMS flag gives "SMS" instead of "Call".
    const std::pair<QString, const char*> cases[] = {
        {LinkKey(1, LinkField::Enable), "cbLink1En"},
        {LinkKey(10, LinkField::TelNum), "eTelNumLink10"},
        {LinkKey(2, LinkField::CallPowerFail), "cbCallEnPowerFailLink2"},
        {LinkKey(3, LinkField::SmsBalansMess), "cbSMSEnBalansMessLink3"},
        {LinkInputKey(4, 10, false), "cbCallEnInp10Link4"},
        {LinkInputKey(10, 1, true), "cbSMSEnInp1Link10"},
        {PointTimeKey(5), "meCtrlTime5"},
        {PointAlertKey(1), "cbAlertTypePoint1"},
        {ArmReactionKey(4, true), "cbRele1DoWhenSecOn"},
        {ArmReactionKey(0, false), "cbOutp1DoWhenSecOff"},
        {RuleEnableKey(5, 2), "cbTamplate5Rule2Enable"},
        {RuleTimeKey(1, 5), "meTamplate1Rule5"},
        {KeyRowKey(1, KeyRowField::Code), "touchKey1Code"},
        {KeyRowKey(10, KeyRowField::TemplateNum), "eTouch10TamplateNum"},
        {InputKey(10, InputField::Enable), "cbEnInp10"},
        {InputKey(3, InputField::TimeoutHighLev), "eInp3TimeoutHighLev"},
        {InputKey(7, InputField::LowBorder), "tbLowBorderInp7"},
        {InputReactionKey(2, 5, false), "cbRele2DoWhenInp2Off"},
        {InputReactionKey(10, 0, true), "cbOutp1DoWhenInp10On"},
        {SwitchKey(0, SwitchField::Impulse), "rbOut1Impulse"},
        {SwitchKey(3, SwitchField::Enable), "cbEnOutp4"},
        {SwitchKey(3, SwitchField::SmsControl), "cbOutp4EnSMSControl"},
        {SwitchKey(4, SwitchField::Name), "eRele1Name"},
        {SwitchKey(5, SwitchField::ImpulseLen), "eRele2ImpulseLen"},
        {FobNameKey(7), "keeloq7Name"},
        {FobEnableKey(1), "cbKEELOQ1Enable"},
        {LinkPageName(10), "tsLink10"},
        {InputPageName(1), "tsInp1"},
        {SwitchPageName(3), "tsOutp4Page"},
    };
    // The name a family makes must match its control's name character for character.
    for (const auto& [made, name] : cases)
        EXPECT_EQ(made, QLatin1String(name));
}

// Every member of every family, with the page it stands on (empty: the
// family's page is not numbered).
std::vector<std::pair<QString, QString>> FamilyMembers() {
    // Per connection, there are ten link settings plus a call flag and an SMS flag for each input.
    std::vector<std::pair<QString, QString>> keys;
    for (int n = 1; n <= kConnectionCount; ++n) {
        for (LinkField f :
             {LinkField::Enable, LinkField::TelNum, LinkField::CallEnable, LinkField::CallSecOn,
              LinkField::CallPowerFail, LinkField::SmsEnable, LinkField::SmsSecOn,
              LinkField::SmsPowerFail, LinkField::SmsTestMess, LinkField::SmsBalansMess})
            keys.push_back({LinkKey(n, f), LinkPageName(n)});
        for (int in = 1; in <= kInputCount; ++in)
            for (bool sms : {false, true})
                keys.push_back({LinkInputKey(n, in, sms), LinkPageName(n)});
    }
    for (int k = 1; k <= kTestPointCount; ++k) {
        keys.push_back({PointTimeKey(k), QString()});
        keys.push_back({PointAlertKey(k), QString()});
    }
    for (int t = 1; t <= kTemplateCount; ++t) {
        for (int r = 1; r <= kRuleCount; ++r) {
            keys.push_back({RuleEnableKey(t, r), QString()});
            keys.push_back({RuleTimeKey(t, r), QString()});
        }
    }
    for (int k = 1; k <= kTouchKeyCount; ++k)
        for (KeyRowField f :
             {KeyRowField::Code, KeyRowField::Name, KeyRowField::TempEnable,
              KeyRowField::DelKeyTime, KeyRowField::TemplateEnable, KeyRowField::TemplateNum})
            keys.push_back({KeyRowKey(k, f), QString()});
    for (int n = 1; n <= kInputCount; ++n) {
        for (InputField f : {InputField::Enable, InputField::Name, InputField::HighStateName,
                             InputField::LowStateName, InputField::HighLevChoice,
                             InputField::MaxAlCount, InputField::HighBorder, InputField::LowBorder,
                             InputField::TimeoutHighLev, InputField::RecTime})
            keys.push_back({InputKey(n, f), InputPageName(n)});
        // Each input has a reaction for every switch, one for each of its two states.
        for (int m = 0; m < kSwitchCount; ++m)
            for (bool active : {true, false})
                keys.push_back({InputReactionKey(n, m, active), InputPageName(n)});
    }
    for (int m = 0; m < kSwitchCount; ++m) {
        // Armed-state reactions have no numbered page, but each switch's own settings do.
        for (bool armed : {true, false})
            keys.push_back({ArmReactionKey(m, armed), QString()});
        for (SwitchField f : {SwitchField::Enable, SwitchField::Name, SwitchField::Invert,
                              SwitchField::Impulse, SwitchField::Level, SwitchField::ImpulseLen,
                              SwitchField::SmsControl, SwitchField::DtmfControl})
            keys.push_back({SwitchKey(m, f), SwitchPageName(m)});
    }
    for (int k = 1; k <= kFobCount; ++k) {
        keys.push_back({FobNameKey(k), QString()});
        keys.push_back({FobEnableKey(k), QString()});
    }
    return keys;
}

TEST(SettingKeys, TheFamiliesNameEveryRepeatedSettingOnceOnItsPage) {
    QSet<QString> made;
    for (const auto& [key, page] : FamilyMembers()) {
        SCOPED_TRACE(key.toStdString());
        // Every name a family makes must be in the catalogue and must be made only once. Where the
        // family has a numbered page, the record must stand on that page.
        const FieldInfo* f = FindField(key);
        ASSERT_NE(f, nullptr);
        EXPECT_FALSE(made.contains(key)) << "named twice";
        made.insert(key);
        if (!page.isEmpty()) {
            EXPECT_EQ(f->page, page);
        }
    }
    // What no family names is a setting of its own, on one of the single pages.
    for (const FieldInfo& f : SettingsFields()) {
        // Anything no family names must sit on one of the three single pages.
        if (made.contains(f.name))
            continue;
        EXPECT_TRUE(QSet<QString>({QStringLiteral("tsGSMCommon"), QStringLiteral("tsPower"),
                                   QStringLiteral("tsModes")})
                        .contains(f.page))
            << f.name.toStdString();
    }
}

} // namespace
} // namespace kavel

#pragma once
// The edited settings: one record per section of the configuration image.
// Fields are named after the control that shows them; a repeated record
// (connection, input, output ...) drops the number from the name, the array
// index carries it (connections[2].cbLinkEn is cbLink3En on the page).
//
// Numeric edits keep their text, as the installer typed it: the edit rule
// corrects it, and BuildImage converts it (and reports a text that is not a
// number). Check boxes are booleans, drop-down lists their entry index
// (-1 for none), track bars integers.

#include <QString>

#include <array>

namespace kavel {

inline constexpr int kConnectionCount = 10;
inline constexpr int kTestPointCount = 5;
inline constexpr int kInputCount = 10;
inline constexpr int kOutputCount = 4; // outputs 1-4
inline constexpr int kReleCount = 2;   // relays 1-2
inline constexpr int kSwitchCount = 6; // outputs 1-4, then relays 1-2
inline constexpr int kTouchKeyCount = 10;
inline constexpr int kTemplateCount = 5;
inline constexpr int kRuleCount = 5;
inline constexpr int kFobCount = 7;

// Names (of inputs and their states, outputs, relays, keys and fobs), the PIN
// and the passwords: at most this many characters, which with the 0 that
// closes them fill a field of kNameFieldBytes in the image.
inline constexpr int kNameChars = 9;
inline constexpr int kNameFieldBytes = kNameChars + 1;
// The most characters of a telephone number the controller stores.
inline constexpr int kPhoneChars = 14;
// Input levels are 12-bit readings, so the thresholds set against them run
// from 0 to this.
inline constexpr int kInputLevelMax = 4095;

// A key's template number names one of the templates; a new or freed key
// row shows the first.
inline constexpr int kTemplateNumMax = kTemplateCount;
inline const QString kTemplateNumDefault = QStringLiteral("1");
inline const QString kNewKeyDelKeyTime = QStringLiteral("00:00   00.00.00");

// General GSM and security parameters.
struct GsmGeneralSettings {
    QString ePIN;
    QString eSMSPass;
    QString eDTMFPass;
    bool cbDTMFListOnly = false;
    bool cbSMSListOnly = false;
    bool cbGSMLowBalance = false;
    QString eGSMLowBalance = QStringLiteral("5");
    QString eBalansCode;
    bool operator==(const GsmGeneralSettings&) const = default;
};

// One telephone connection (cb...Link<n>).
struct ConnectionSettings {
    bool cbLinkEn = false;
    QString eTelNumLink;
    bool cbCallEnLink = false;
    std::array<bool, kInputCount> cbCallEnInp{}; // inputs 1-10
    bool cbCallEnSecON = false;
    bool cbCallEnPowerFail = false;
    bool cbSMSEnLink = false;
    std::array<bool, kInputCount> cbSMSEnInp{}; // inputs 1-10
    bool cbSMSEnSecON = false;
    bool cbSMSEnPowerFail = false;
    bool cbSMSEnTestMess = false;
    bool cbSMSEnBalansMess = false;
    bool operator==(const ConnectionSettings&) const = default;
};

// One daily test-message point.
struct TestPointSettings {
    QString meCtrlTime = QStringLiteral("00:00"); // "HH:MM"
    int cbAlertTypePoint = 0;
    bool operator==(const TestPointSettings&) const = default;
};

struct PowerSettings {
    bool cbCreatePowerFailMess = false;
    bool cbCreatePowerRecMess = false;
    bool cbCreateBattLowMess = false;
    bool operator==(const PowerSettings&) const = default;
};

// Operating modes; the reaction arrays are indexed output 1-4, relay 1-2.
struct ModeSettings {
    bool cbTouch = false;
    bool cbSMS = false;
    bool cbDTMF = false;
    bool cbKEELOQ = false;
    bool cbUseSensor1ForARM = false;
    QString eHighLevTimeout = QStringLiteral("0");
    std::array<int, kSwitchCount> DoWhenSecOn{};  // cbOutp1DoWhenSecOn ... cbRele2DoWhenSecOn
    std::array<int, kSwitchCount> DoWhenSecOff{}; // cbOutp1DoWhenSecOff ... cbRele2DoWhenSecOff
    bool operator==(const ModeSettings&) const = default;
};

// One alarm input (..Inp<n>..).
struct InputSettings {
    bool cbEnInp = false;
    QString eInpName;
    QString eInpHighStateName;
    QString eInpLowStateName;
    int cbHighLevChoiceInp = 0;
    QString eInpMaxAlCount = QStringLiteral("0");
    int tbHighBorderInp = 0; // 0 to kInputLevelMax, never below tbLowBorderInp
    int tbLowBorderInp = 0;
    QString eInpTimeoutHighLev = QStringLiteral("0");
    QString eInpRecTime = QStringLiteral("0");
    std::array<int, kSwitchCount> DoWhenInpOn{}; // cbOutp1DoWhenInp<n>On ... cbRele2DoWhenInp<n>On
    std::array<int, kSwitchCount> DoWhenInpOff{};
    bool operator==(const InputSettings&) const = default;
};

// One output or relay: outputs 1-4 (cbEnOutp<k>, eOutp<k>Name, rbOut<k>Impulse ...)
// then relays 1-2 (cbEnRele<k>, eRele<k>Name, rbRele<k>Impulse ...).
struct OutputSettings {
    bool cbEnOutp = false;
    QString eOutpName;
    bool cbOutpInv = false;
    bool rbOutImpulse = false; // pulse when true, level otherwise
    QString eOutImpulseLen = QStringLiteral("0");
    bool cbOutpEnSMSControl = false;
    bool cbOutpEnDTMFControl = false;
    bool operator==(const OutputSettings&) const = default;
};

// One row of the touch-key table. A row is used when its code is not empty.
struct TouchKeySettings {
    QString code; // "HH HH HH HH HH HH HH HH", code byte 7 first
    QString name;
    bool cbTouchTempEnable = false;
    QString meTouchDelKeyTime; // "HH:MM   DD.MM.YY"
    bool cbTouchTemplateEnable = false;
    QString eTouchTamplateNum = kTemplateNumDefault;
    bool used() const { return !code.isEmpty(); }
    // What a key row holds besides its code and name when a key is added:
    // not temporary, deletion moment "00:00   00.00.00", template 1 and off.
    void ResetForNewKey() {
        cbTouchTempEnable = false;
        meTouchDelKeyTime = kNewKeyDelKeyTime;
        cbTouchTemplateEnable = false;
        eTouchTamplateNum = kTemplateNumDefault;
    }
    bool operator==(const TouchKeySettings&) const = default;
};

// One rule of a validity template.
struct TemplateRuleSettings {
    bool cbTamplateRuleEnable = false;
    QString meTamplateRule = QStringLiteral("  :  -  :  "); // "HH:MM-HH:MM"
    bool operator==(const TemplateRuleSettings&) const = default;
};

// One KeeLoq fob slot. A slot is used when its name is not empty.
struct FobSettings {
    QString name;
    bool cbKEELOQEnable = false;
    bool used() const { return !name.isEmpty(); }
    bool operator==(const FobSettings&) const = default;
};

struct DeviceSettings {
    GsmGeneralSettings gsm;
    std::array<ConnectionSettings, kConnectionCount> connections;
    std::array<TestPointSettings, kTestPointCount> testPoints;
    PowerSettings power;
    ModeSettings modes;
    std::array<TouchKeySettings, kTouchKeyCount> touchKeys;
    std::array<std::array<TemplateRuleSettings, kRuleCount>, kTemplateCount>
        templates; // [T-1][R-1]
    std::array<FobSettings, kFobCount> fobs;
    std::array<InputSettings, kInputCount> inputs;
    std::array<OutputSettings, kSwitchCount> outputs; // outputs 1-4, relays 1-2
    bool operator==(const DeviceSettings&) const = default;
};

} // namespace kavel

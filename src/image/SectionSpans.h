#pragma once
// Where each section of the configuration image lies: its first byte, and
// its size or the size of one of its records. The section units lay out
// their fields from these and the project transfer moves the same spans, so
// the two cannot drift apart. The sections follow one another without a gap
// from the start mark up to the transfer checksum; the asserts below hold
// the numbers to that.

#include "ConfigImage.h"
#include "DeviceSettings.h"

namespace kavel {

inline constexpr int kStartMarkFirst = 0;
inline constexpr int kStartMarkSize = 2;
// PIN, passwords and the balance request.
inline constexpr int kGsmFirst = 2;
inline constexpr int kGsmSize = 43;
inline constexpr int kConnectionsFirst = 45;
inline constexpr int kConnectionRecordSize = 27;
inline constexpr int kTestPointsFirst = 315;
inline constexpr int kTestPointsSize = 16;
inline constexpr int kPowerFirst = 331;
inline constexpr int kPowerSize = 5;
inline constexpr int kModesFirst = 336;
inline constexpr int kModesSize = 15;
// Validity templates, each of kRuleCount rules.
inline constexpr int kTemplatesFirst = 351;
inline constexpr int kTemplateSize = 25;
inline constexpr int kTouchKeysFirst = 476;
inline constexpr int kTouchKeyRecordSize = 28;
inline constexpr int kInputsFirst = 756;
inline constexpr int kInputRecordSize = 52;
// Outputs 1-4, then relays 1-2, one record each.
inline constexpr int kSwitchesFirst = 1276;
inline constexpr int kSwitchRecordSize = 16;
// The fobs fill the fob region (kFobRegionFirst, kFobRegionSize).
inline constexpr int kFobRecordSize = 12;

static_assert(kStartMarkFirst + kStartMarkSize == kGsmFirst);
static_assert(kGsmFirst + kGsmSize == kConnectionsFirst);
static_assert(kConnectionsFirst + kConnectionRecordSize * kConnectionCount == kTestPointsFirst);
static_assert(kTestPointsFirst + kTestPointsSize == kPowerFirst);
static_assert(kPowerFirst + kPowerSize == kModesFirst);
static_assert(kModesFirst + kModesSize == kTemplatesFirst);
static_assert(kTemplatesFirst + kTemplateSize * kTemplateCount == kTouchKeysFirst);
static_assert(kTouchKeysFirst + kTouchKeyRecordSize * kTouchKeyCount == kInputsFirst);
static_assert(kInputsFirst + kInputRecordSize * kInputCount == kSwitchesFirst);
static_assert(kSwitchesFirst + kSwitchRecordSize * kSwitchCount == kFobRegionFirst);
static_assert(kFobRecordSize * kFobCount == kFobRegionSize);
static_assert(kFobRegionFirst + kFobRegionSize == kImageChecksumOffset);

} // namespace kavel

#pragma once
// The values kavel-sim's options take, each checked against its range: a
// text that is not one is refused with a message on err naming the option,
// never read as 0 (which would switch a failure mode on).

#include "sim/Simulator.h"

#include <QString>
#include <QTextStream>

#include <cstdint>
#include <optional>

namespace kavel::simprogram {

// A number as a user writes it: decimal, or hexadecimal after 0x. A leading 0
// stays decimal (010 is ten, not eight).
std::optional<long long> ParseNumber(const QString& text);

// A numeric option's value from min to max.
bool IntValue(const QString& text, int min, int max, const char* option, int* out,
              QTextStream& err);
// A seed of one of the random sequences, 0 to 2^32 - 1.
bool SeedValue(const QString& text, const char* option, std::uint64_t* out, QTextStream& err);
// A probability, 0 to 1, plain or with an exponent (1e-4).
bool RateValue(const QString& text, const char* option, double* out, QTextStream& err);

// --wrong-echo CODE[=FIELD]
bool WrongEchoValue(const QString& text, SimFailures& failures, QTextStream& err);
// --status CODE=N, for the commands whose replies carry a status.
bool StatusValue(const QString& text, SimFailures& failures, QTextStream& err);
// --key HEX: the code as the key table shows it, byte 7 first; blanks between
// the groups are allowed.
bool KeyValue(const QString& text, KeyCodeBytes* code, QTextStream& err);
// --fob-after S or never.
bool FobAfterValue(const QString& text, SimLive& live, QTextStream& err);

} // namespace kavel::simprogram

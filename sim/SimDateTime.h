#pragma once
// The controller's own clock as it counts: seconds, minutes, hours, day,
// month and a two-digit year, each field a plain number. The clock commands
// set fields without checking them (an hour of 25 is taken as sent), so the
// counting must cope: a field at or above its limit wraps at its next step.

#include <compare>

namespace kavel {

struct SimDateTime {
    int seconds = 0;
    int minutes = 0;
    int hours = 0;
    int day = 1;
    int month = 1;
    int year = 0; // within the century; 0 counts as a leap year

    friend auto operator<=>(const SimDateTime&, const SimDateTime&) = default;
};

// Days in a month of a two-digit year; 31 for a month that does not exist,
// so a month of 13 runs its days and then wraps to January.
int DaysInMonth(int month, int year);

// The clock `seconds` (>= 0) later.
SimDateTime AddSeconds(SimDateTime t, long long seconds);

} // namespace kavel

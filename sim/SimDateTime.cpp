#include "SimDateTime.h"

namespace kavel {

namespace {

// Moves a counter that runs from `lo` to `hi - 1` on by `steps` and returns
// how often it wrapped. A value set beyond the range wraps at its first step,
// one below it steps up to `lo`.
long long Step(int& value, long long steps, int lo, int hi) {
    if (steps <= 0)
        return 0;
    long long wraps = 0;
    if (value >= hi || value < lo) {
        wraps = value >= hi ? 1 : 0;
        value = lo;
        --steps;
    }
    const long long range = hi - lo;
    const long long t = value - lo + steps;
    value = static_cast<int>(lo + t % range);
    return wraps + t / range;
}

} // namespace

int DaysInMonth(int month, int year) {
    switch (month) {
    case 2:
        return year % 4 == 0 ? 29 : 28;
    case 4:
    case 6:
    case 9:
    case 11:
        return 30;
    default:
        return 31;
    }
}

SimDateTime AddSeconds(SimDateTime t, long long seconds) {
    long long days = Step(t.hours, Step(t.minutes, Step(t.seconds, seconds, 0, 60), 0, 60), 0, 24);
    // Months differ in length, so days go one at a time; a clock left running
    // for years is still only some thousand steps.
    for (; days > 0; --days) {
        if (++t.day <= DaysInMonth(t.month, t.year))
            continue;
        t.day = 1;
        if (++t.month <= 12)
            continue;
        t.month = 1;
        t.year = t.year + 1 >= 100 ? 0 : t.year + 1;
    }
    return t;
}

} // namespace kavel

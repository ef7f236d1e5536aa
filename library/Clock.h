#pragma once

#include <QDateTime>

#include <functional>

namespace velmora {

// Wall-clock time that tests can replace, so time-dependent rules are tested
// without sleeping.
class Clock {
public:
    // Seconds since 1970-01-01 00:00:00 UTC, with fractions.
    static double nowSeconds();
    static QDateTime now();

    // Replaces the clock until reset; pass an empty function to restore the
    // system clock.
    static void setForTesting(std::function<double()> source);
};

}  // namespace velmora

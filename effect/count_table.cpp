#include "effect/count_table.h"

#include <cmath>

namespace nitrate {

namespace {
// Both constants are single-precision values widened to double; the tables
// depend on their exact rounding.
constexpr double kMinusTwoOverPi = static_cast<double>(-0.63661975f);
constexpr double kHundredth = static_cast<double>(0.01f);
}  // namespace

double NormalShape(double x) {
    const double magnitude = std::sqrt(1.0 - std::exp(kMinusTwoOverPi * x * x));
    return std::signbit(static_cast<float>(x)) ? 1.0 - magnitude : 1.0 + magnitude;
}

void BuildCountTable(CountTable& table, int32_t meanTimes100) {
    const double mean = meanTimes100 * kHundredth;
    const double step = 3.0 / (0.5 + mean);
    double x = 3.0 * (0.5 - mean) / (0.5 + mean);
    for (int32_t& threshold : table.threshold) {
        // nearbyint rounds ties to even in the default rounding mode.
        threshold = static_cast<int32_t>(std::nearbyint(256.0 * NormalShape(x)));
        x += step;
    }
}

int32_t SampleCount(const CountTable& table, RandomSource& source) {
    const int32_t draw = static_cast<int32_t>(NextBelow(source, 512));
    for (int32_t count = 0; count < 8; ++count) {
        if (draw < table.threshold[count]) return count;
    }
    return 8;
}

}  // namespace nitrate

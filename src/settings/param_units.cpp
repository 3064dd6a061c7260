// param_units.cpp: the float and integer conversions of the parameters.
#include "settings/param_units.h"

#include <cmath>
#include <limits>

namespace orlo {
namespace {

constexpr double kTwoTo64 = 18446744073709551616.0;

template <typename T>
T Saturated(double x) {
  if (std::isnan(x)) return 0;
  const double t = std::trunc(x);
  if (t <= static_cast<double>(std::numeric_limits<T>::min())) return std::numeric_limits<T>::min();
  // The maximum of a 64-bit type rounds up to 2^63 or 2^64 as a double, so the
  // comparison is >= to keep the cast below in range.
  if (t >= static_cast<double>(std::numeric_limits<T>::max())) return std::numeric_limits<T>::max();
  return static_cast<T>(t);
}

}  // namespace

uint64_t TruncatedLow64(double x) {
  if (!std::isfinite(x)) return 0;
  const double m = std::fmod(std::trunc(x), kTwoTo64);  // exact, |m| < 2^64
  if (m >= 0.0) return static_cast<uint64_t>(m);
  return 0u - static_cast<uint64_t>(-m);
}

// One rounding to double, then one to float. This yields the float nearest to
// the exact quotient: value / scale with a 64-bit value and a scale of 10^3 or
// 10^6 never lies close enough to a midpoint between two floats for the first
// rounding to move it across, and an exact midpoint has few enough significant
// bits to survive both conversions unchanged.
float QuotientFloat(uint64_t value, double scale) { return static_cast<float>(static_cast<double>(value) / scale); }

float QuotientFloat(int64_t value, double scale) { return static_cast<float>(static_cast<double>(value) / scale); }

uint32_t SaturatedU32(double x) { return Saturated<uint32_t>(x); }
int32_t SaturatedI32(double x) { return Saturated<int32_t>(x); }
int64_t SaturatedI64(double x) { return Saturated<int64_t>(x); }

}  // namespace orlo

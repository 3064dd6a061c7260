// param_units.h: conversions between the record's floats and the integer
// units of the parameters (thousandths and millionths).
#pragma once

#include <cstdint>

namespace orlo {

constexpr double kThousandths = 1000.0;
constexpr double kMillionths = 1000000.0;

// The integer part of x (truncated toward zero) reduced modulo 2^64, so the
// low bits of any finite product are exact; NaN and infinities give 0.
uint64_t TruncatedLow64(double x);

// Reading: the float widened exactly, multiplied by the scale and truncated
// toward zero; the plain and signed families keep the low 32 bits.
inline uint32_t ScaledLow32(float value, double scale) {
  return static_cast<uint32_t>(TruncatedLow64(static_cast<double>(value) * scale));
}
inline uint64_t ScaledLow64(float value, double scale) { return TruncatedLow64(static_cast<double>(value) * scale); }

// Writing: the float nearest to value / scale.
float QuotientFloat(uint64_t value, double scale);
float QuotientFloat(int64_t value, double scale);

// Limits that the setters derive from the camera's records, truncated toward
// zero and held to the range of the target type (NaN gives 0).
uint32_t SaturatedU32(double x);
int32_t SaturatedI32(double x);
int64_t SaturatedI64(double x);

}  // namespace orlo

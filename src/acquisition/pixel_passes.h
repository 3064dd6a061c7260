// pixel_passes.h: the in-place pixel kernels behind ShiftSamples,
// SwapOuterSamples and FlipRows, on plain byte ranges. Buffers need no
// particular alignment. Tests compare each kernel (and each variant of one)
// with a scalar reference; the benchmark measures them against memcpy.
#pragma once

#include <cstddef>
#include <cstdint>

namespace orlo {

// Each of the first `words` 16-bit little-endian words at data: its two bytes
// exchanged first when swapBytes, then shifted right (logically) by shift;
// a shift of 16 or more clears the word.
void ShiftWords(unsigned char *data, size_t words, uint32_t shift, bool swapBytes);

// Each of `pixels` 6-byte pixels at data: the 16-bit words at its byte
// offsets 0 and 4 exchange places. SwapOuterPixels picks the fastest variant
// this build and this processor have (AVX2, else SSSE3, else SSE2, else
// portable); the variants are exposed so that tests can check each one.
void SwapOuterPixels(unsigned char *data, size_t pixels);
void SwapOuterPixelsPortable(unsigned char *data, size_t pixels);
// False when this build has no such variant, or (SSSE3, AVX2) the processor
// lacks the instructions; nothing is changed then.
bool SwapOuterPixelsSse2(unsigned char *data, size_t pixels);
bool SwapOuterPixelsSsse3(unsigned char *data, size_t pixels);
bool SwapOuterPixelsAvx2(unsigned char *data, size_t pixels);

// The same exchange with every word of the pixels shifted right (logically)
// by shift on the way (16 or more clears it): a shift and the exchange in one
// pass over memory. Variants and their choice as for SwapOuterPixels.
void ShiftSwapOuterPixels(unsigned char *data, size_t pixels, uint32_t shift);
void ShiftSwapOuterPixelsPortable(unsigned char *data, size_t pixels, uint32_t shift);
bool ShiftSwapOuterPixelsSse2(unsigned char *data, size_t pixels, uint32_t shift);
bool ShiftSwapOuterPixelsSsse3(unsigned char *data, size_t pixels, uint32_t shift);
bool ShiftSwapOuterPixelsAvx2(unsigned char *data, size_t pixels, uint32_t shift);

// The data stage's raw copy of a captured frame into the caller's buffer
// (the ranges do not overlap). Copies of kStreamingCopyMin bytes or more use
// the streaming variant where the build has it; smaller ones use memcpy.
void CopyRawBytes(unsigned char *destination, const unsigned char *source, size_t bytes);
void CopyRawBytesPortable(unsigned char *destination, const unsigned char *source, size_t bytes);
// Writes the destination with non-temporal stores: the AVX variant where the
// processor has it, else the SSE2 one. False when this build has no such
// variant; nothing is copied then. The variants are exposed for the tests;
// each is false (nothing copied) where this build or processor lacks it.
bool CopyRawBytesStreaming(unsigned char *destination, const unsigned char *source, size_t bytes);
bool CopyRawBytesStreamingSse2(unsigned char *destination, const unsigned char *source, size_t bytes);
bool CopyRawBytesStreamingAvx(unsigned char *destination, const unsigned char *source, size_t bytes);
constexpr size_t kStreamingCopyMin = size_t{1} << 20;

// Rows 0 and rows-1, 1 and rows-2, ... of rowBytes each exchange places.
// FlipImageRows uses the SSE2 variant where the build has it (it prefetches
// the rows ahead), else the portable one. FlipImageRowsSse2 is false when this
// build has no such variant; nothing is changed then.
void FlipImageRows(unsigned char *data, size_t rowBytes, size_t rows);
void FlipImageRowsPortable(unsigned char *data, size_t rowBytes, size_t rows);
bool FlipImageRowsSse2(unsigned char *data, size_t rowBytes, size_t rows);

}  // namespace orlo

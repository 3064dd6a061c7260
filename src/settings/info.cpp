// info.cpp: Orlo_GetInfo (one table of information keys) and
// Orlo_GetSerialString. Every answer comes from the camera's entry.
#include <cstdio>
#include <cstring>

#include "core/camera_table.h"
#include "orlo.h"
#include "settings/image_formats.h"
#include "settings/param_units.h"

namespace orlo {
namespace {

using InfoValueFn = uint32_t (*)(const CameraEntry &);

// The image is scaled by factor41 in each axis when mode24 is 2.
uint32_t AxisScale(const SettingsRecord &r) { return r.mode24 == 2 ? r.factor41 : 1; }

// A current record with a binning factor of 0 answers 0 for the image-size
// keys (8, 9, 10, 32) instead of dividing by zero.
// The information queries do not own the camera: they read the current
// record as a copy (a settings job may be rewriting it).
uint32_t ImageWidth(const CameraEntry &e) {
  const SettingsRecord r = ReadCurrent(e);
  return r.format.binX == 0 ? 0 : r.format.width / r.format.binX * AxisScale(r);
}

uint32_t ImageHeight(const CameraEntry &e) {
  const SettingsRecord r = ReadCurrent(e);
  return r.format.binY == 0 ? 0 : r.format.height / r.format.binY * AxisScale(r);
}

// (width x height) / (binX x binY), times factor41 squared when scaled; all
// unsigned 32-bit arithmetic.
uint32_t ImagePixels(const SettingsRecord &r) {
  const uint32_t bins = static_cast<uint32_t>(r.format.binX) * r.format.binY;
  if (bins == 0) return 0;
  const uint32_t scale = AxisScale(r);
  return r.format.width * r.format.height / bins * (scale * scale);
}

uint32_t RawImageBytes(const CameraEntry &e) {
  const SettingsRecord r = ReadCurrent(e);
  return ImagePixels(r) * vc_sample_bytes(r.format.pixelDepth);
}

uint32_t ImageBytes(const CameraEntry &e) {
  const SettingsRecord r = ReadCurrent(e);
  return ImagePixels(r) * BytesPerPixel(r.outputFormat);
}

uint32_t Zero(const CameraEntry &) { return 0; }

constexpr InfoValueFn kZero = &Zero;

struct InfoKeyRow {
  uint32_t key;
  InfoValueFn value;
  Orlo_Result result;
};

constexpr InfoKeyRow kInfoKeys[] = {
    {InfoCameraType, [](const CameraEntry &e) { return static_cast<uint32_t>(e.cameraType); }, Orlo_Success},
    {InfoSerialNumber, [](const CameraEntry &e) { return e.serialNumber; }, Orlo_Success},
    {2, kZero, Orlo_Success},
    {InfoEnumByte1, [](const CameraEntry &e) { return (e.enumWord0 >> 8) & 0xFFu; }, Orlo_Success},
    {InfoFixed79, [](const CameraEntry &) { return 79u; }, Orlo_Success},
    {InfoBitDepth, [](const CameraEntry &e) { return static_cast<uint32_t>(e.bitDepth); }, Orlo_Success},
    {6, kZero, Orlo_Success},
    {7, kZero, Orlo_Success},
    {InfoImageWidth, &ImageWidth, Orlo_Success},
    {InfoImageHeight, &ImageHeight, Orlo_Success},
    {InfoRawImageBytes, &RawImageBytes, Orlo_Success},
    {InfoIsColour, [](const CameraEntry &e) { return ReadCurrent(e).colourPattern != 0.0f ? 1u : 0u; }, Orlo_Success},
    {InfoMaxWidth, [](const CameraEntry &e) { return e.maximum.format.width; }, Orlo_Success},
    {InfoMaxHeight, [](const CameraEntry &e) { return e.maximum.format.height; }, Orlo_Success},
    {InfoEnumByte0, [](const CameraEntry &e) { return e.enumWord0 & 0xFFu; }, Orlo_Success},
    {InfoSerialCopy, [](const CameraEntry &e) { return e.serialCopy; }, Orlo_Success},
    {16, kZero, Orlo_Success},
    {InfoModelValueA, [](const CameraEntry &e) { return ScaledLow32(e.modelValueA, 1000000.0); }, Orlo_Success},
    {19, kZero, Orlo_Success},
    {InfoFixed1, [](const CameraEntry &) { return 1u; }, Orlo_Success},
    {InfoModelValueC, [](const CameraEntry &e) { return static_cast<uint32_t>(e.modelValueC); }, Orlo_Success},
    {InfoModelValueB, [](const CameraEntry &e) { return ScaledLow32(e.modelValueB, 1.0); }, Orlo_Success},
    {25, kZero, Orlo_Success},
    {26, kZero, Orlo_Success},
    {29, kZero, Orlo_Success},
    {30, kZero, Orlo_Success},
    {31, kZero, Orlo_Success},
    {InfoImageBytes, &ImageBytes, Orlo_Success},
    {33, kZero, Orlo_Success},
    {34, kZero, Orlo_Success},
    {35, kZero, Orlo_Success},
    {36, kZero, Orlo_Success},
    {37, kZero, Orlo_Success},
    {42, kZero, Orlo_Success},
    {43, kZero, Orlo_Success},
};

// Every key the public header names has its row.
constexpr bool HasRow(uint32_t key) {
  for (const InfoKeyRow &row : kInfoKeys)
    if (row.key == key) return true;
  return false;
}
#define ORLO_INFO_KEY_HAS_ROW(name, key) static_assert(HasRow(name), #name " has no row");
ORLO_INFO_KEY_LIST(ORLO_INFO_KEY_HAS_ROW)
#undef ORLO_INFO_KEY_HAS_ROW

// Keys not in the table (17, 23, 24, 27, 28, 38 to 41, above 43).
constexpr InfoKeyRow kUnsupportedKey = {0, kZero, Orlo_ErrNotSupported};

const InfoKeyRow &InfoRow(uint32_t key) {
  for (const InfoKeyRow &row : kInfoKeys) {
    if (row.key == key) return row;
  }
  return kUnsupportedKey;
}

}  // namespace
}  // namespace orlo

extern "C" {

// The handle is looked up first (Orlo_ErrInvalidHandle); a null value pointer is then refused
// with Orlo_ErrInvalidValue.
ORLO_API Orlo_Result ORLO_CALL Orlo_GetInfo(Orlo_Handle camera, uint32_t key, uint32_t *value) {
  using namespace orlo;
  const HeldEntry held(camera);
  const CameraEntry *entry = held.get();
  if (entry == nullptr) return Orlo_ErrInvalidHandle;
  if (value == nullptr) return Orlo_ErrInvalidValue;
  const InfoKeyRow &row = InfoRow(key);
  *value = row.value(*entry);
  return row.result;
}

// Writes at most size characters of "%d\n" and no terminator; the rest of the
// buffer keeps its bytes. A null buffer with room is refused with
// Orlo_ErrInvalidValue after the handle check.
ORLO_API Orlo_Result ORLO_CALL Orlo_GetSerialString(Orlo_Handle camera, char *buffer, uint32_t size) {
  using namespace orlo;
  const HeldEntry held(camera);
  const CameraEntry *entry = held.get();
  if (entry == nullptr) return Orlo_ErrInvalidHandle;
  if (buffer == nullptr && size != 0) return Orlo_ErrInvalidValue;
  char text[16];
  const int length = std::snprintf(text, sizeof text, "%d\n", static_cast<int32_t>(entry->serialNumber));
  const uint32_t textLength = length > 0 ? static_cast<uint32_t>(length) : 0;
  const uint32_t n = size < textLength ? size : textLength;
  if (n != 0) std::memcpy(buffer, text, n);
  return Orlo_Success;
}

}  // extern "C"

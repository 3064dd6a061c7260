// fuzz_blob.cpp: the exports that take a settings blob (getters, setters,
// limits, value tables, the table queries, send and queued settings) on
// blobs from the input.
//
// Input: byte 0 chooses the blob's form, byte 1 the number of operations
// (up to 16), six bytes per operation (what, parameter, 32-bit value), then
// the 1024-byte blob (cut or padded with zeros).
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "fuzz_common.h"

namespace {

using orlo_fuzz::Reader;

using orlo_fuzz::g_camera;

// Numbers the module knows, so most operations pass the number check; the
// rest of the byte range stays raw so unknown numbers are tried too.
constexpr uint32_t kParams[] = {2, 3, 4, 5, 6, 7, 12, 13, 14, 15, 16, 24, 25, 27, 28, 29, 30, 31, 32, 41};

uint32_t Param(uint8_t b) {
  if (b < 0xC0) return kParams[b % (sizeof kParams / sizeof kParams[0])];
  return b - 0xC0u;
}
uint32_t ParamOther(uint8_t b) { return b < 0x80 ? 0u : b - 0x80u; }

void JobDone(void *, uint32_t, Orlo_Result, uint32_t) {}

// Waits a short while for queued jobs to run, then discards the rest, so no
// job outlives the blob it points to.
void Drain() {
  std::this_thread::sleep_for(std::chrono::microseconds(200));
  Orlo_Abort(g_camera);
}

void RunOperation(Orlo_Settings *blob, uint8_t what, uint8_t paramByte, uint32_t value) {
  uint32_t u32 = 0;
  int32_t s32 = 0;
  uint64_t u64 = 0;
  const uint32_t p = Param(paramByte);
  const uint32_t q = ParamOther(paramByte);
  // A null result pointer now and then: every getter must refuse it.
  const bool nullOut = (value & 0xFF000000u) == 0xFF000000u;
  switch (what % 24) {
    case 0:
      Orlo_GetParam(blob, p, nullOut ? nullptr : &u32);
      break;
    case 1:
      Orlo_SetParam(blob, p, value);
      break;
    case 2:
      Orlo_GetParamS32(blob, q, nullOut ? nullptr : &s32);
      break;
    case 3:
      Orlo_SetParamS32(blob, q, static_cast<int32_t>(value));
      break;
    case 4:
      Orlo_GetParam64(blob, q, nullOut ? nullptr : &u64);
      break;
    case 5:
      Orlo_SetParam64(blob, q, static_cast<uint64_t>(value) * (value & 0xFFu));
      break;
    case 6:
      Orlo_GetParamMin(blob, p, nullOut ? nullptr : &u32);
      break;
    case 7:
      Orlo_GetParamMax(blob, p, nullOut ? nullptr : &u32);
      break;
    case 8:
      Orlo_GetParamS32Min(blob, q, nullOut ? nullptr : &s32);
      break;
    case 9:
      Orlo_GetParamS32Max(blob, q, nullOut ? nullptr : &s32);
      break;
    case 10:
      Orlo_GetParam64Min(blob, q, nullOut ? nullptr : &u64);
      break;
    case 11:
      Orlo_GetParam64Max(blob, q, nullOut ? nullptr : &u64);
      break;
    case 12:
    case 13:
    case 14: {
      // The values array holds exactly the count the call is told, so a
      // write past it is caught.
      int32_t count = static_cast<int32_t>(static_cast<int8_t>(value & 0xFFu));
      std::vector<uint32_t> values(count > 0 ? static_cast<size_t>(count) : 0u);
      uint32_t *out = (value & 0x100u) != 0 || values.empty() ? nullptr : values.data();
      int32_t *countOut = (value & 0x200u) != 0 ? nullptr : &count;
      if (what % 24 == 12)
        Orlo_GetParamSparseTable(blob, p, out, countOut);
      else if (what % 24 == 13)
        Orlo_GetParamSparseTableS32(blob, q, out, countOut);
      else
        Orlo_GetParamSparseTable64(blob, q, out, countOut);
      break;
    }
    case 15:
      Orlo_IsSparseTable(blob, p);
      Orlo_IsSparseTableS32(blob, q);
      Orlo_IsSparseTable64(blob, q);
      break;
    case 16:
      Orlo_IsRangeTable(blob, p);
      Orlo_IsRangeTableS32(blob, q);
      Orlo_IsRangeTable64(blob, q);
      break;
    case 17: {
      const Orlo_Handle h = (value & 1u) != 0 ? g_camera : value;
      Orlo_IsParamSupported(h, p);
      Orlo_IsParamS32Supported(h, q);
      Orlo_IsParam64Supported(h, q);
      break;
    }
    case 18:
    case 19:
      Orlo_SendSettingsToCam((value & 1u) != 0 ? value : g_camera, blob);
      break;
    case 20:
    case 21:
      Orlo_QueueSettings((value & 1u) != 0 ? value : g_camera, blob, (value & 2u) != 0 ? nullptr : &JobDone, value,
                         nullptr, value);
      break;
    case 22:
      Orlo_PreflightSettings(g_camera, blob);
      break;
    case 23:
      Orlo_ReadSettingsFromCam(g_camera, blob);
      break;
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  orlo_fuzz::OpenCamera();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  Reader in(data, size);
  const uint8_t form = in.U8();
  const uint8_t operations = in.U8() % 17;
  uint8_t ops[16][6];
  for (uint8_t i = 0; i < operations; ++i) in.Bytes(ops[i], 6);

  // Heap copies sized exactly, so a read or write past the 1024 bytes of the
  // blob or the 252 of a body is caught.
  std::vector<uint8_t> blobBytes(sizeof(Orlo_Settings));
  in.Bytes(blobBytes.data(), blobBytes.size());
  auto *blob = reinterpret_cast<Orlo_Settings *>(blobBytes.data());
  std::vector<uint8_t> body(ORLO_SETTINGS_BODY_SIZE);

  // Most checks stop at the size word and the camera field: the form byte
  // makes them pass often enough for the rest of each call to be reached.
  if ((form & 0x01u) != 0) blob->words[0] = sizeof(Orlo_Settings);
  if ((form & 0x06u) == 0x02u || (form & 0x06u) == 0x04u) {
    // Tagged form: the body holds record bytes 4..251.
    std::memcpy(body.data(), blobBytes.data() + 4, 248);
    blob->words[1] = ORLO_SETTINGS_TAG_WORD0;
    blob->words[2] = ORLO_SETTINGS_TAG_WORD1;
    blob->words[3] = ORLO_SETTINGS_TAG_WORD2;
    blob->words[4] = ORLO_SETTINGS_TAG_WORD3;
    uint8_t *bodyAddress = (form & 0x06u) == 0x04u ? nullptr : body.data();
    std::memcpy(blobBytes.data() + 20, &bodyAddress, sizeof bodyAddress);
    if ((form & 0x08u) != 0) std::memcpy(body.data() + 4, &g_camera, sizeof g_camera);
  } else if ((form & 0x08u) != 0) {
    blob->words[2] = g_camera;
  }

  for (uint8_t i = 0; i < operations; ++i) {
    uint32_t value;
    std::memcpy(&value, &ops[i][2], sizeof value);
    RunOperation(blob, ops[i][0], ops[i][1], value);
  }
  if (operations == 0) {
    // An input without operations still goes through the whole family once.
    for (uint8_t what = 0; what < 22; ++what) RunOperation(blob, what, form, 0x12345678u);
  }

  Drain();
  orlo_fuzz::RestoreDefaults();
  return 0;
}

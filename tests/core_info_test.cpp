// core_info_test.cpp: the information keys of Orlo_GetInfo and the serial text
// of Orlo_GetSerialString.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "core/camera_table.h"
#include "support/sim_fixture.h"

namespace orlo {
namespace {

using test::OpenCameraFixture;

// Keeps one simulated camera open for each test, which reaches it in two ways: through handle_
// with the public calls, and through entry_, whose fields it overwrites to set up a state without
// sending settings.
class InfoTest : public OpenCameraFixture {
 protected:
  void SetUp() override {
    OpenCameraFixture::SetUp();
    // The assert stops SetUp when the open fails, because a fatal failure inside a helper returns
    // from that helper alone. word0 comes back as 0xA1 for key 3 and 0xB2 for key 14.
    ASSERT_NO_FATAL_FAILURE(OpenFirstCamera("model=139,serial=13901,word0=0x0000A1B2,pattern=0,bits=10"));
  }

  // A current record of 640 x 480, binning 1, 8-bit samples, format 2.
  void PlainRegion() {
    SettingsRecord &r = entry_->current;
    r.format.width = 640;
    r.format.height = 480;
    r.format.binX = r.format.binY = 1;
    r.format.pixelDepth = 0;
    // Scaling is off here. The cases below show factor41 multiplying the size at mode24 2 and
    // being ignored at mode24 1.
    r.mode24 = 0;
    r.factor41 = 1;
    r.outputFormat = 2;
  }
};

// One question to Orlo_GetInfo. prepare edits the entry after PlainRegion has run, so a case
// states just what differs from 640 x 480.
struct InfoCase {
  const char *name;
  uint32_t key;
  std::function<void(CameraEntry &)> prepare;  // on top of PlainRegion
  uint32_t value;
  Orlo_Result result;
};

class InfoKeyTest : public InfoTest, public ::testing::WithParamInterface<InfoCase> {};

TEST_P(InfoKeyTest, AnswersTheKey) {
  const InfoCase &c = GetParam();
  PlainRegion();
  // Calling an empty std::function throws, so the cases with nullptr skip this.
  if (c.prepare) c.prepare(*entry_);
  // A value that no case expects, so a key answering 0 must really have written it, the
  // unsupported key 44 included.
  uint32_t value = 0xDEADBEEF;
  EXPECT_EQ(Orlo_GetInfo(handle_, c.key, &value), c.result);
  EXPECT_EQ(value, c.value);
}

// Sets the divisors of the two image sides: a height of 480 with y = 4 is answered as 120.
void Binning(CameraEntry &e, uint16_t x, uint16_t y) {
  e.current.format.binX = x;
  e.current.format.binY = y;
}

const InfoCase kInfoCases[] = {
    {"cameraType", 0, nullptr, 22, Orlo_Success},
    {"serialNumber", 1, nullptr, 13901, Orlo_Success},
    {"enumByte1", 3, nullptr, 0xA1, Orlo_Success},
    {"fixed79", 4, nullptr, 79, Orlo_Success},
    {"bitDepth", 5, nullptr, 10, Orlo_Success},
    {"width1280bin2", 8,
     [](CameraEntry &e) {
       e.current.format.width = 1280;
       Binning(e, 2, 1);
     },
     640, Orlo_Success},
    {"width1280bin2scaled3", 8,
     [](CameraEntry &e) {
       e.current.format.width = 1280;
       Binning(e, 2, 1);
       // Binning and scaling combine: 1280 / 2 * 3 = 1920.
       e.current.mode24 = 2;
       e.current.factor41 = 3;
     },
     1920, Orlo_Success},
    {"widthMode1NotScaled", 8,
     [](CameraEntry &e) {
       e.current.mode24 = 1;
       e.current.factor41 = 3;
     },
     640, Orlo_Success},
    {"height480bin4", 9, [](CameraEntry &e) { Binning(e, 1, 4); }, 120, Orlo_Success},
    {"heightScaled2", 9,
     [](CameraEntry &e) {
       e.current.mode24 = 2;
       e.current.factor41 = 2;
     },
     960, Orlo_Success},
    {"rawBytes16bit", 10, [](CameraEntry &e) { e.current.format.pixelDepth = 1; }, 2 * 640 * 480, Orlo_Success},
    {"rawBytes8bit", 10, nullptr, 640 * 480, Orlo_Success},
    {"rawBytesBinned", 10, [](CameraEntry &e) { Binning(e, 2, 2); }, 320 * 240, Orlo_Success},
    {"rawBytesScaled", 10,
     [](CameraEntry &e) {
       // The factor applies to both sides, so the pixel count grows by its square: 1280 * 960 * 2
       // bytes = 2457600.
       e.current.mode24 = 2;
       e.current.factor41 = 2;
       e.current.format.pixelDepth = 1;
     },
     640 * 480 * 4 * 2, Orlo_Success},
    {"isColourMono", 11, nullptr, 0, Orlo_Success},
    {"isColour", 11, [](CameraEntry &e) { e.current.colourPattern = 8.0f; }, 1, Orlo_Success},
    {"maxWidth", 12, nullptr, 2048, Orlo_Success},
    {"maxHeight", 13, nullptr, 1536, Orlo_Success},
    {"enumByte0", 14, nullptr, 0xB2, Orlo_Success},
    {"serialCopy", 15, [](CameraEntry &e) { e.serialCopy = 77; }, 77, Orlo_Success},
    {"modelValueAGroupA", 18, nullptr, 105999, Orlo_Success},  // the float nearest 0.106 lies below it
    {"modelValueADefault", 18, [](CameraEntry &e) { e.modelValueA = 0.2f; }, 200000, Orlo_Success},
    {"fixed1", 20, nullptr, 1, Orlo_Success},
    {"modelValueC", 21, nullptr, 3, Orlo_Success},
    {"modelValueB", 22, nullptr, 0, Orlo_Success},
    {"modelValueBTruncated", 22, [](CameraEntry &e) { e.modelValueB = 2.9f; }, 2, Orlo_Success},
    {"imageBytesFormat10", 32, [](CameraEntry &e) { e.current.outputFormat = 10; }, 6 * 640 * 480, Orlo_Success},
    {"imageBytesFormat2", 32, nullptr, 640 * 480, Orlo_Success},
    {"imageBytesFormat11", 32, [](CameraEntry &e) { e.current.outputFormat = 11; }, 4 * 640 * 480, Orlo_Success},
    {"imageBytesFormat12", 32, [](CameraEntry &e) { e.current.outputFormat = 12; }, 3 * 640 * 480, Orlo_Success},
    {"imageBytesFormat5", 32, [](CameraEntry &e) { e.current.outputFormat = 5; }, 2 * 640 * 480, Orlo_Success},
    {"imageBytesFormat7", 32, [](CameraEntry &e) { e.current.outputFormat = 7; }, 640 * 480, Orlo_Success},
    // A binning factor of 0 answers 0 for the image-size keys.
    {"widthBinZero", 8, [](CameraEntry &e) { Binning(e, 0, 1); }, 0, Orlo_Success},
    {"heightBinZero", 9, [](CameraEntry &e) { Binning(e, 1, 0); }, 0, Orlo_Success},
    {"rawBytesBinZero", 10, [](CameraEntry &e) { Binning(e, 0, 1); }, 0, Orlo_Success},
    {"imageBytesBinZero", 32, [](CameraEntry &e) { Binning(e, 1, 0); }, 0, Orlo_Success},
    {"key43", 43, nullptr, 0, Orlo_Success},
    {"key44", 44, nullptr, 0, Orlo_ErrNotSupported},
};

INSTANTIATE_TEST_SUITE_P(Keys, InfoKeyTest, ::testing::ValuesIn(kInfoCases),
                         [](const ::testing::TestParamInfo<InfoCase> &info) { return std::string(info.param.name); });

// Together with kInfoCases the two lists cover keys 0 to 45. Both kinds write 0, so a caller tells
// them apart by the result alone.
TEST_F(InfoTest, EveryOtherKeyAnswersZeroWithItsResult) {
  const uint32_t zeroSuccess[] = {2, 6, 7, 16, 19, 25, 26, 29, 30, 31, 33, 34, 35, 36, 37, 42, 43};
  const uint32_t unsupported[] = {17, 23, 24, 27, 28, 38, 39, 40, 41, 44, 45, 100, 0xFFFFFFFFu};
  for (uint32_t key : zeroSuccess) {
    // Set again for each key, or the 0 written for the key before would pass for this one.
    uint32_t value = 0xDEADBEEF;
    EXPECT_EQ(Orlo_GetInfo(handle_, key, &value), Orlo_Success) << key;
    EXPECT_EQ(value, 0u) << key;
  }
  for (uint32_t key : unsupported) {
    uint32_t value = 0xDEADBEEF;
    EXPECT_EQ(Orlo_GetInfo(handle_, key, &value), Orlo_ErrNotSupported) << key;
    EXPECT_EQ(value, 0u) << key;
  }
}

TEST_F(InfoTest, ANullValuePointerIsRefused) {
  EXPECT_EQ(Orlo_GetInfo(handle_, 0, nullptr), Orlo_ErrInvalidValue);
  // Both arguments are bad here, and the result shows that the handle is checked before the
  // pointer.
  EXPECT_EQ(Orlo_GetInfo(0, 0, nullptr), Orlo_ErrInvalidHandle);
}

TEST_F(InfoTest, KeysAnswerOnlyForAnOpenCamera) {
  ASSERT_EQ(Orlo_CloseCamera(handle_), Orlo_Success);
  uint32_t value = 0xDEADBEEF;
  // Key 4 answers a fixed 79 on an open camera, yet needs a valid handle all the same. Unlike an
  // unsupported key, a refused handle leaves the value untouched.
  EXPECT_EQ(Orlo_GetInfo(handle_, 4, &value), Orlo_ErrInvalidHandle);
  EXPECT_EQ(value, 0xDEADBEEFu);
}

struct SerialCase {
  uint32_t serial;
  uint32_t size;
  const char *written;  // what the buffer holds afterwards, '#' for untouched bytes
};

class SerialTest : public InfoTest, public ::testing::WithParamInterface<SerialCase> {};

TEST_P(SerialTest, WritesTheDecimalTextWithoutATerminator) {
  const SerialCase &c = GetParam();
  entry_->serialNumber = c.serial;
  // One byte more than the largest size passed, 15, so the last byte must survive in all cases.
  char buffer[16];
  std::memset(buffer, '#', sizeof buffer);
  EXPECT_EQ(Orlo_GetSerialString(handle_, buffer, c.size), Orlo_Success);
  // The length comes from the expected text, '#' included, so the comparison also covers bytes
  // past the end of what was written.
  EXPECT_EQ(std::string(buffer, std::strlen(c.written)), c.written);
  EXPECT_EQ(buffer[sizeof buffer - 1], '#');
}

// The serial is printed as a signed 32-bit number, so 0xFFFFFFFF gives -1. The newline counts
// towards the size: 123 fills 4 bytes exactly, and with 2 bytes it is cut to 12 without a newline
// and still succeeds.
INSTANTIATE_TEST_SUITE_P(Serials, SerialTest,
                         ::testing::Values(SerialCase{123, 10, "123\n######"}, SerialCase{123, 2, "12######"},
                                           SerialCase{123, 4, "123\n####"}, SerialCase{123, 0, "########"},
                                           SerialCase{0, 5, "0\n###"}, SerialCase{0x80000000u, 15, "-2147483648\n###"},
                                           SerialCase{0xFFFFFFFFu, 15, "-1\n#############"},
                                           SerialCase{2147483647u, 15, "2147483647\n####"}));

TEST_F(InfoTest, TheSerialTextNeedsABufferWhenItHasRoom) {
  EXPECT_EQ(Orlo_GetSerialString(handle_, nullptr, 8), Orlo_ErrInvalidValue);
  // With size 0 there is nothing to write, so the null pointer is accepted.
  EXPECT_EQ(Orlo_GetSerialString(handle_, nullptr, 0), Orlo_Success);
}

}  // namespace
}  // namespace orlo

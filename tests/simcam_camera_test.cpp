// simcam_camera_test.cpp: the simulated library's cameras: enumeration with
// default and configured cameras, the description text, open and close,
// handles and hot plug.
#include <cstdlib>
#include <set>
#include <vector>

#include "simcam_fixture.h"

namespace simcam::test {
namespace {

using CameraTest = SimcamTest;

// The buffer is sized from the camera count and then cut to the number of records that enumerate
// reports. With no camera the second call is skipped, because an empty vector has no buffer to
// pass.
std::vector<WireEnumRecord> Enumerate(const Ordinals &vc) {
  std::vector<WireEnumRecord> records(vc.countCameras());
  if (!records.empty()) records.resize(vc.enumerate(records.data(), static_cast<uint32_t>(records.size())));
  return records;
}

TEST_F(CameraTest, DefaultCamerasAreAColourAndAMonochromeCamera) {
  if (std::getenv("VENDORCAM_SIM") != nullptr) GTEST_SKIP() << "VENDORCAM_SIM replaces the default cameras";
  std::vector<WireEnumRecord> records = Enumerate(vc);
  ASSERT_EQ(records.size(), 2u);
  // Word 5 of a record carries the model and word 4 the serial. Neither default serial needs a
  // special rule: 485 * 100 + 1 = 48501 and 139 * 100 + 1 = 13901.
  EXPECT_EQ(records[0].word[5], 485u);
  EXPECT_EQ(records[0].word[4], 48501u);
  EXPECT_EQ(records[1].word[5], 139u);
  EXPECT_EQ(records[1].word[4], 13901u);

  struct Expect {
    uint32_t number, width, height, bits;
    float pattern;
  };
  for (const Expect &e : {Expect{1, 2592, 1944, 12, 8.0f}, Expect{2, 2048, 1536, 10, 0.0f}}) {
    uint32_t handle = Open(e.number);
    float value = -1;
    // The start values match no expected result, so a read that reports success without filling
    // its outputs fails the checks below.
    uint32_t flags = 7, bits = 0;
    ASSERT_NE(vc.readProperty(handle, 81, &value, &flags), 0u);
    EXPECT_EQ(value, static_cast<float>(e.width));
    ASSERT_NE(vc.readProperty(handle, 82, &value, &flags), 0u);
    EXPECT_EQ(value, static_cast<float>(e.height));
    ASSERT_NE(vc.readProperty(handle, 80, &value, &flags), 0u);
    EXPECT_EQ(value, e.pattern);
    EXPECT_EQ(flags, 0u);
    ASSERT_NE(vc.readBitsPerSample(handle, &bits), 0u);
    EXPECT_EQ(bits, e.bits);
  }
}

TEST_F(CameraTest, ConfiguredCamerasEnumerateInOrderWithTheirWords) {
  // Blanks around the semicolon are accepted, and word0 takes a hexadecimal number that comes back
  // unchanged in word 0.
  Attach("model=300,serial=7,word0=0x0201; model=428 ; model=139,serial=99");
  ASSERT_EQ(vc.countCameras(), 3u);
  WireEnumRecord records[4] = {};
  ASSERT_EQ(vc.enumerate(records, 4), 3u) << "only attached cameras are written";
  EXPECT_EQ(records[0].word[0], 0x0201u);
  EXPECT_EQ(records[0].word[4], 7u);
  EXPECT_EQ(records[0].word[5], 300u);
  EXPECT_EQ(records[1].word[4], 42801u) << "default serial: model * 100 + 1, whatever stands before it";
  EXPECT_EQ(records[2].word[4], 99u);
  // A buffer smaller than the camera list is no error: the result is the number of records
  // written, here 1 of 3.
  EXPECT_EQ(vc.enumerate(records, 1), 1u);
}

// A camera without a serial key keeps its serial whatever is listed before
// it: model x 100 + the smallest k from 1 that no other camera of the text has.
TEST_F(CameraTest, DefaultSerialsDoNotDependOnTheCamerasBefore) {
  struct Row {
    const char *text;
    std::vector<uint32_t> serials;
  };
  // The last two rows show that serials given in the text are reserved first, wherever they stand.
  // In the fourth, the second camera claims 48501, so the first one moves on to k = 2 and gets
  // 48502. In the fifth, 48502 is claimed, so the two cameras without a serial get k = 1 and k =
  // 3.
  const Row rows[] = {
      {"model=139;model=485", {13901, 48501}},
      {"model=300,serial=5;model=139;model=485", {5, 13901, 48501}},
      {"model=485;model=485", {48501, 48502}},
      {"model=485;model=485,serial=48501", {48502, 48501}},
      {"model=485,serial=48502;model=485;model=485", {48502, 48501, 48503}},
  };
  for (const Row &row : rows) {
    // Each text replaces the whole camera list, so serials of an earlier row are free again: 13901
    // and 48501 are handed out in both of the first two rows.
    Attach(row.text);
    WireEnumRecord records[4] = {};
    ASSERT_EQ(vc.enumerate(records, 4), row.serials.size()) << row.text;
    for (size_t i = 0; i < row.serials.size(); ++i) EXPECT_EQ(records[i].word[4], row.serials[i]) << row.text;
  }
}

TEST_F(CameraTest, ModelsGetTheirSensorSize) {
  struct Row {
    uint32_t model, width, height;
  };
  const Row rows[] = {{139, 2048, 1536}, {419, 2048, 1536}, {158, 1280, 1024}, {418, 1280, 1024},
                      {428, 2592, 1944}, {485, 2592, 1944}, {300, 640, 480},   {239, 640, 480}};
  for (const Row &row : rows) {
    std::string text = "model=" + std::to_string(row.model);
    // The text has no width or height key, so the frame format read after the open shows the size
    // that follows from the model alone.
    Attach(text.c_str());
    uint32_t handle = Open(1);
    WireFormat format{};
    float rate = 0;
    ASSERT_NE(vc.readFrameFormat(handle, &format, &rate), 0u);
    EXPECT_EQ(format.width, row.width) << row.model;
    EXPECT_EQ(format.height, row.height) << row.model;
    uint32_t model = 0;
    ASSERT_NE(vc.readModel(handle, &model), 0u);
    EXPECT_EQ(model, row.model);
    // Closing here means that no camera is still open when the next row replaces the list.
    EXPECT_NE(vc.close(handle), 0u);
  }
}

TEST_F(CameraTest, DescriptionKeysShapeTheCamera) {
  Attach(
      "model=485,width=800,height=600,pattern=11,bits=14,flags.80=0x80000000,rates=1/2/4,"
      "prop.20=40,range.40=1/2/1.5,absent=71/3");
  uint32_t handle = Open(1);
  float value = 0;
  uint32_t flags = 0, bits = 0;
  ASSERT_NE(vc.readProperty(handle, 80, &value, &flags), 0u);
  EXPECT_EQ(value, 11.0f);
  EXPECT_EQ(flags, 0x80000000u);
  ASSERT_NE(vc.readBitsPerSample(handle, &bits), 0u);
  EXPECT_EQ(bits, 14u);
  ASSERT_NE(vc.readProperty(handle, 20, &value, &flags), 0u);
  EXPECT_EQ(value, 40.0f);
  float min = 0, max = 0, def = 0;
  ASSERT_NE(vc.readPropertyRange(handle, 40, &min, &max, &def, &flags), 0u);
  EXPECT_EQ(min, 1.0f);
  EXPECT_EQ(max, 2.0f);
  EXPECT_EQ(def, 1.5f);
  // The key absent takes several properties separated by slashes. Both 71 and 3 must fail to read,
  // and the error for such a property is 25.
  EXPECT_EQ(vc.readProperty(handle, 71, &value, &flags), 0u);
  EXPECT_EQ(vc.lastError(), 25u);
  EXPECT_EQ(vc.readProperty(handle, 3, &value, &flags), 0u);
  float rates[4] = {};
  // A null buffer with capacity 0 only asks for the number of rates. The second call offers room
  // for 4 and still returns 3, so rates[2] is the last one filled.
  ASSERT_EQ(vc.listRates(handle, 0, nullptr), 3u);
  ASSERT_EQ(vc.listRates(handle, 4, rates), 3u);
  EXPECT_EQ(rates[2], 4.0f);
  WireFormat format{};
  ASSERT_NE(vc.readFrameFormat(handle, &format, &value), 0u);
  EXPECT_EQ(format.width, 800u);
  EXPECT_EQ(format.height, 600u);
  EXPECT_EQ(value, 4.0f) << "after open the fastest rate";
}

TEST_F(CameraTest, BadDescriptionsChangeNothing) {
  Attach("model=300,serial=5");
  const char *bad[] = {"model=x",        "model=1,colour=3", "serial=1;serial=1",    "model=1,bits=40",
                       "model=1,bits=7", "model=1,width=0",  "model=1,range.20=1/2", "model=1,prop.99=1",
                       "nonsense",       "model=1,serial=-3"};
  // The setter is called directly so that its result can be checked. A refused text must leave the
  // earlier list whole, which the single camera with serial 5 proves after the loop.
  for (const char *text : bad) EXPECT_EQ(vendorcam_sim_set_cameras(text), -1) << text;
  EXPECT_EQ(vendorcam_sim_set_cameras(nullptr), -1);
  WireEnumRecord record{};
  ASSERT_EQ(vc.countCameras(), 1u);
  ASSERT_EQ(vc.enumerate(&record, 1), 1u);
  EXPECT_EQ(record.word[4], 5u);
}

TEST_F(CameraTest, EmptyDescriptionDetachesEveryCamera) {
  Attach("");
  EXPECT_EQ(vc.countCameras(), 0u);
  // With no camera attached even number 1 is out of range, which gives the same error 18 as a
  // number past the end of a list.
  EXPECT_EQ(vc.open(1), 0u);
  EXPECT_EQ(vc.lastError(), 18u);
}

TEST_F(CameraTest, OpenErrorsNameTheirCause) {
  Attach("model=300;model=301");
  struct Row {
    uint32_t number, error;
  };
  // Camera 1 has to be open before the loop, since the row expecting error 17 opens it a second
  // time. Numbers start at 1, so with two cameras 0 and 3 are the nearest numbers outside the
  // range.
  uint32_t handle = Open(1);
  for (const Row &row : {Row{0, 18}, Row{3, 18}, Row{1, 17}}) {
    EXPECT_EQ(vc.open(row.number), 0u) << row.number;
    EXPECT_EQ(vc.lastError(), row.error) << row.number;
  }
  EXPECT_NE(vc.close(handle), 0u);
  EXPECT_NE(Open(1), 0u) << "a closed camera opens again";
}

TEST_F(CameraTest, HandlesAreNonZeroAndUniquePerOpen) {
  Attach("model=300;model=301");
  std::set<uint32_t> seen;
  for (int round = 0; round < 5; ++round) {
    uint32_t a = Open(1), b = Open(2);
    // The set keeps the handles of all rounds, closed ones included, so insert fails as soon as an
    // old value is given out again. Five rounds must yield ten different handles.
    EXPECT_TRUE(seen.insert(a).second);
    EXPECT_TRUE(seen.insert(b).second);
    EXPECT_NE(vc.close(a), 0u);
    EXPECT_NE(vc.close(b), 0u);
  }
  // Zero is what a failed open returns, so it can't serve as a handle.
  EXPECT_EQ(seen.count(0), 0u);
}

TEST_F(CameraTest, CallsWithUnknownOrClosedHandlesFail) {
  uint32_t handle = Open(1);
  ASSERT_NE(vc.close(handle), 0u);
  uint32_t model = 0;
  // A closed handle is treated like one that was never valid: both give error 20, and closing it a
  // second time fails as well.
  for (uint32_t h : {handle, 0u, 0x7FFFFFFFu}) {
    EXPECT_EQ(vc.readModel(h, &model), 0u);
    EXPECT_EQ(vc.lastError(), 20u);
    EXPECT_EQ(vc.close(h), 0u);
  }
}

TEST_F(CameraTest, NullOutputPointersFail) {
  uint32_t handle = Open(1);
  EXPECT_EQ(vc.readModel(handle, nullptr), 0u);
  EXPECT_EQ(vc.lastError(), 21u);
  EXPECT_EQ(vc.readBitsPerSample(handle, nullptr), 0u);
  EXPECT_EQ(vc.enumerate(nullptr, 2), 0u);
  EXPECT_EQ(vc.lastError(), 21u);
}

TEST_F(CameraTest, HotPlugKeepsHandlesOfCamerasStillAttached) {
  Attach("model=300,serial=1;model=301,serial=2");
  uint32_t first = Open(1), second = Open(2);
  ASSERT_EQ(vc.writeProperty(first, 20, 33.0f, 0), 1u);
  // Cameras are matched by serial and not by position: serial 1 moves from number 1 to number 2
  // and stays open, while serial 2 is gone.
  Attach("model=302,serial=3;model=300,serial=1");
  float value = 0;
  uint32_t flags = 0;
  ASSERT_NE(vc.readProperty(first, 20, &value, &flags), 0u) << "serial 1 is still attached";
  EXPECT_EQ(value, 33.0f) << "the open camera keeps its state";
  EXPECT_EQ(vc.open(2), 0u) << "serial 1, now number 2, is open already";
  EXPECT_EQ(vc.lastError(), 17u);
  uint32_t model = 0;
  EXPECT_EQ(vc.readModel(second, &model), 0u) << "serial 2 was removed";
  // Error 16 marks a handle whose camera was detached, as distinct from 20 for a closed or unknown
  // handle.
  EXPECT_EQ(vc.lastError(), 16u);
  EXPECT_EQ(vc.close(second), 0u);
  EXPECT_EQ(vc.lastError(), 16u);
  // Serial 2 returns as number 1, but only a new open reaches it, through a new handle.
  Attach("model=301,serial=2;model=300,serial=1");
  EXPECT_EQ(vc.readModel(second, &model), 0u) << "a removed camera's handle stays dead";
  uint32_t again = Open(1);
  EXPECT_NE(again, second);
  EXPECT_NE(vc.readModel(again, &model), 0u);
  EXPECT_EQ(model, 301u);
}

TEST_F(CameraTest, ResetDropsHandlesAndRestoresTheCameras) {
  Attach("model=300");
  uint32_t handle = Open(1);
  vendorcam_sim_reset();
  uint32_t model = 0;
  EXPECT_EQ(vc.readModel(handle, &model), 0u);
  // After a reset the handle is unknown (20) and not merely detached (16).
  EXPECT_EQ(vc.lastError(), 20u);
  // The count of two holds only for the built-in cameras, which the environment variable replaces.
  if (std::getenv("VENDORCAM_SIM") == nullptr) {
    EXPECT_EQ(vc.countCameras(), 2u);
  }
}

TEST_F(CameraTest, EveryOrdinalIsBound) {
  const uint32_t ordinals[] = {206, 181, 150, 149, 186, 189, 255, 180, 194, 229, 256, 198, 271, 178,
                               173, 277, 273, 147, 158, 160, 162, 164, 166, 157, 207, 210, 192};
  for (uint32_t ordinal : ordinals) EXPECT_NE(vendorcam_sim_ordinal(ordinal), nullptr) << ordinal;
  // An ordinal outside the list gives null, so the non-null checks above can really fail.
  EXPECT_EQ(vendorcam_sim_ordinal(1), nullptr);
}

}  // namespace
}  // namespace simcam::test

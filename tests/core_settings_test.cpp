// core_settings_test.cpp: reading the default and current records into plain
// and tagged blobs, the tag test, the record copy and the blob resolution.
#include <gtest/gtest.h>

#include <cstring>

#include "core/camera_table.h"
#include "settings/settings_blob.h"
#include "support/sim_fixture.h"

namespace orlo {
namespace {

using test::OpenCameraFixture;
using test::SimFixture;

using ReadFn = Orlo_Result(ORLO_CALL *)(Orlo_Handle, Orlo_Settings *);

// Ties a read export to the entry record it must deliver, so each ReadTest body runs once per
// export. The record accessor returns a reference, so a comparison sees the entry as it is at that
// moment.
struct ReadCase {
  const char *name;
  ReadFn read;
  const SettingsRecord &(*record)(const CameraEntry &);
};

// The lambdas capture nothing, which is what lets them convert to the plain function pointer in
// ReadCase.
const ReadCase kReads[] = {
    {"ReadDefaultSettings", &Orlo_ReadDefaultSettings,
     [](const CameraEntry &e) -> const SettingsRecord & { return e.defaults; }},
    {"ReadSettingsFromCam", &Orlo_ReadSettingsFromCam,
     [](const CameraEntry &e) -> const SettingsRecord & { return e.current; }},
};

// Turns a blob into a tagged one: words 1 to 4, that is bytes 4 to 19, take the tag, and the
// body's address goes in at kTagPointerOffset. Word 0 is left alone, so a test can put any size
// there.
void MakeTagged(Orlo_Settings &blob, void *body) {
  blob.words[1] = ORLO_SETTINGS_TAG_WORD0;
  blob.words[2] = ORLO_SETTINGS_TAG_WORD1;
  blob.words[3] = ORLO_SETTINGS_TAG_WORD2;
  blob.words[4] = ORLO_SETTINGS_TAG_WORD3;
  // This stores the address itself, not the bytes behind it, so the body must outlive every read
  // through the blob. memcpy makes no demand on the alignment of the offset.
  std::memcpy(reinterpret_cast<unsigned char *>(&blob) + kTagPointerOffset, &body, sizeof body);
}

class ReadTest : public OpenCameraFixture, public ::testing::WithParamInterface<ReadCase> {
 protected:
  void SetUp() override {
    OpenCameraFixture::SetUp();
    // A failed open must end SetUp here, because the lines below write through entry_.
    ASSERT_NO_FATAL_FAILURE(OpenFirstCamera());
    // Mark the two records apart so that a read of the wrong one shows.
    entry_->current.prop71 = 11.0f;
    entry_->defaults.prop71 = 22.0f;
  }
  const SettingsRecord &Chosen() const { return GetParam().record(*entry_); }
};

TEST_P(ReadTest, APlainBlobGetsTheRecordAndSize252) {
  Orlo_Settings blob;
  // The fill makes stray writes visible: every byte from 252 to the end of the blob must still be
  // 0x5C after the read.
  std::memset(&blob, 0x5C, sizeof blob);
  // 1024 goes in and 252 comes out, so the caller's size word neither blocks the read nor survives
  // it.
  blob.words[0] = 1024;
  ASSERT_EQ(GetParam().read(handle_, &blob), Orlo_Success);
  EXPECT_EQ(blob.words[0], 252u);
  EXPECT_EQ(std::memcmp(&blob, &Chosen(), sizeof(SettingsRecord)), 0);
  const unsigned char *bytes = reinterpret_cast<const unsigned char *>(&blob);
  for (size_t i = 252; i < sizeof blob; ++i) ASSERT_EQ(bytes[i], 0x5C) << i;
  EXPECT_EQ(blob.words[2], handle_);  // the camera field names the camera
}

TEST_P(ReadTest, ATaggedBlobKeepsItsBytesAndFillsTheBody) {
  unsigned char body[252];
  std::memset(body, 0x77, sizeof body);
  Orlo_Settings blob;
  std::memset(&blob, 0x5C, sizeof blob);
  blob.words[0] = 17;
  MakeTagged(blob, body);
  // Taken after tagging, so the comparison covers the size word 17, the tag and the stored address
  // as well as the filler.
  Orlo_Settings before = blob;
  ASSERT_EQ(GetParam().read(handle_, &blob), Orlo_Success);
  EXPECT_EQ(std::memcmp(&blob, &before, sizeof blob), 0);
  // The body carries no size word: record bytes 4 to 251 land in body bytes 0 to 247. The model is
  // therefore at body offset 0 and the camera at offset 4.
  EXPECT_EQ(std::memcmp(body, reinterpret_cast<const unsigned char *>(&Chosen()) + 4, 248), 0);
  uint32_t model, camera;
  std::memcpy(&model, body, 4);
  std::memcpy(&camera, body + 4, 4);
  EXPECT_EQ(model, 485u);
  EXPECT_EQ(camera, handle_);
}

TEST_P(ReadTest, ABlobWhoseTagDiffersInOneByteIsPlain) {
  unsigned char body[252];
  // Bytes 4 to 19 are the whole tag. The blob is rebuilt in each round, so exactly one bit of one
  // tag byte is wrong at a time.
  for (int byte = 4; byte < 20; ++byte) {
    std::memset(body, 0x77, sizeof body);
    Orlo_Settings blob{};
    MakeTagged(blob, body);
    reinterpret_cast<unsigned char *>(&blob)[byte] ^= 0x01;
    EXPECT_FALSE(IsTaggedBlob(&blob)) << byte;
    ASSERT_EQ(GetParam().read(handle_, &blob), Orlo_Success);
    EXPECT_EQ(std::memcmp(&blob, &Chosen(), sizeof(SettingsRecord)), 0) << byte;
    // The stored address is still valid here, so an untouched body proves that a plain read does
    // not follow it.
    EXPECT_EQ(body[0], 0x77) << byte;
  }
}

TEST_P(ReadTest, TheHandleAloneSelectsTheCamera) {
  Orlo_Settings blob;
  std::memset(&blob, 0x5C, sizeof blob);
  blob.words[2] = handle_;  // the blob names the open camera, the handle does not
  EXPECT_EQ(GetParam().read(0, &blob), Orlo_ErrInvalidHandle);
  EXPECT_EQ(blob.words[0], 0x5C5C5C5Cu);
  EXPECT_EQ(GetParam().read(handle_ + 1, &blob), Orlo_ErrInvalidHandle);
  // The handle is good this time, so the refusal can only come from the null blob.
  EXPECT_EQ(GetParam().read(handle_, nullptr), Orlo_ErrInvalidValue);
}

// A tagged blob whose body address is null has nowhere to take the record:
// refused like a null blob, and the blob itself is left as it was.
TEST_P(ReadTest, ATaggedBlobWithoutABodyIsRefused) {
  Orlo_Settings blob;
  std::memset(&blob, 0x5C, sizeof blob);
  MakeTagged(blob, nullptr);
  const Orlo_Settings before = blob;
  EXPECT_EQ(GetParam().read(handle_, &blob), Orlo_ErrInvalidValue);
  EXPECT_EQ(std::memcmp(&blob, &before, sizeof blob), 0);
}

// GoogleTest needs a unique name per case made of letters, digits or underscores; the export names
// serve.
INSTANTIATE_TEST_SUITE_P(Reads, ReadTest, ::testing::ValuesIn(kReads),
                         [](const ::testing::TestParamInfo<ReadCase> &info) { return std::string(info.param.name); });

class DefaultsTest : public SimFixture {};

TEST_F(DefaultsTest, TheDefaultsOfAColourAndAMonochromeCamera) {
  Orlo_CameraListEntry list[2];
  uint32_t count = 2;
  // The listing builds the camera table whose numbers 1 and 2 are opened below.
  ASSERT_EQ(Orlo_ListCameras(list, &count), Orlo_Success);
  struct Case {
    uint32_t number;
    uint32_t cameraFormat;
    uint32_t width;
    uint32_t height;
    uint16_t maximumBinning;
  };
  for (const Case &c : {Case{1, 4, 2592, 1944, 4}, Case{2, 2, 2048, 1536, 8}}) {
    Orlo_Handle h = 0;
    ASSERT_EQ(Orlo_OpenCamera(c.number, &h), Orlo_Success);
    Orlo_Settings blob{};
    ASSERT_EQ(Orlo_ReadDefaultSettings(h, &blob), Orlo_Success);
    // r is a view of the blob, not a copy: after the second read below, the same pointer shows the
    // current settings instead of the defaults.
    const auto *r = reinterpret_cast<const SettingsRecord *>(&blob);
    EXPECT_EQ(r->cameraFormat, c.cameraFormat) << c.number;
    EXPECT_EQ(r->format.width, c.width) << c.number;
    EXPECT_EQ(r->format.height, c.height) << c.number;
    EXPECT_EQ(r->format.offsetX + r->format.offsetY, 0u) << c.number;
    EXPECT_EQ(r->format.binX, 1u) << c.number;
    EXPECT_EQ(r->format.binY, 1u) << c.number;
    // The blob holds only the defaults, so the maximum is taken from the table entry.
    EXPECT_EQ(FindEntry(h)->maximum.format.binX, c.maximumBinning) << c.number;
    ASSERT_EQ(Orlo_ReadSettingsFromCam(h, &blob), Orlo_Success);
    EXPECT_EQ(r->softTrigger, 0u) << c.number;  // free running after open
  }
}

TEST(SettingsBlob, CopySettingsRecordCopiesAllOrNothing) {
  SettingsRecord a, b;
  std::memset(&a, 0x12, sizeof a);
  std::memset(&b, 0x34, sizeof b);
  EXPECT_EQ(CopySettingsRecord(nullptr, &b), 0);
  EXPECT_EQ(CopySettingsRecord(&a, nullptr), 0);
  // Both refused copies must leave the target's fill in place.
  EXPECT_EQ(b.size, 0x34343434u);
  // The size field of a is 0x12121212 here, not 252, and the copy still succeeds: it does not
  // depend on that field.
  EXPECT_EQ(CopySettingsRecord(&a, &b), 1);
  EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0);
}

TEST(SettingsBlob, ResolvingATaggedBlobWorksOnALocalRecord) {
  unsigned char body[252];
  // Each byte equals its own offset, 0 to 251 without wrapping, so a copy shifted by even one byte
  // would show.
  for (size_t i = 0; i < sizeof body; ++i) body[i] = static_cast<unsigned char>(i);
  Orlo_Settings blob{};
  blob.words[0] = 9;
  MakeTagged(blob, body);
  ResolvedSettings resolved;
  ResolveSettings(&blob, resolved);
  ASSERT_TRUE(resolved.tagged);
  EXPECT_EQ(BlobSizeWord(&blob), 9u);
  // The resolved record gets its own size, 252, while the blob keeps the caller's 9.
  EXPECT_EQ(resolved.record->size, 252u);
  EXPECT_EQ(std::memcmp(reinterpret_cast<unsigned char *>(resolved.record) + 4, body, 248), 0);
  resolved.record->model = 0xA0B0C0D0u;
  // Edits to the resolved record of a tagged blob reach the body through this call. The model
  // lands at body offset 0, the neighbouring byte 8 keeps its value, and the blob's size word
  // stays 9.
  WriteBackSettings(resolved);
  uint32_t model;
  std::memcpy(&model, body, 4);
  EXPECT_EQ(model, 0xA0B0C0D0u);
  EXPECT_EQ(body[8], 8u);
  EXPECT_EQ(blob.words[0], 9u);

  Orlo_Settings plain{};
  // The same ResolvedSettings is reused, so resolving must also reset the tagged flag. For a plain
  // blob the record is the blob itself, and edits go straight into the caller's memory.
  ResolveSettings(&plain, resolved);
  EXPECT_FALSE(resolved.tagged);
  EXPECT_EQ(reinterpret_cast<void *>(resolved.record), reinterpret_cast<void *>(&plain));
}

TEST(SettingsBlob, TheCaptureRequestCopiesTheRecordsOwnFields) {
  SettingsRecord r;
  // The request lies inside the record and starts full of 0x11, so options and reserved words read
  // zero below only if the builder writes them.
  std::memset(&r, 0x11, sizeof r);
  r.exposure = 5.0f;
  r.prop40 = 1.5f;
  r.wbGain41 = 41.0f;
  r.wbGain42 = 42.0f;
  r.wbGain43 = 43.0f;
  r.wbGain44 = 44.0f;
  r.format = FrameFormat{1, 2, 3, 4, 1, 2, 0, 2, 0};
  BuildCaptureRequest(r);
  const CaptureRequest &q = r.request;
  EXPECT_EQ(q.reqExposure, 5.0f);
  EXPECT_EQ(q.reqProp40, 1.5f);
  EXPECT_EQ(q.reqGain41, 41.0f);
  EXPECT_EQ(q.reqGain42, 42.0f);
  EXPECT_EQ(q.reqGain43, 43.0f);
  EXPECT_EQ(q.reqGain44, 44.0f);
  // The timeout is the exposure plus 3000: 5 gives 3005.
  EXPECT_EQ(q.reqTimeout, 3005.0f);
  EXPECT_EQ(q.reqOption0 + q.reqOption1 + q.reqOption2, 0u);
  for (uint32_t word : q.reqReserved) EXPECT_EQ(word, 0u);
  EXPECT_EQ(std::memcmp(&q.reqFormat, &r.format, sizeof(FrameFormat)), 0);
}

}  // namespace
}  // namespace orlo

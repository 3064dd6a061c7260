// core_open_test.cpp: opening and closing cameras, and the discovery of their
// capabilities, against the simulated vendor library.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "core/camera_table.h"
#include "core/stream_state.h"
#include "settings/discover.h"
#include "support/sim_fixture.h"

namespace orlo {
namespace {

using test::OrdinalsOf;
using test::SimFixture;

// The open maps it to the general Orlo_ErrOpenFailed, while discovery returns it unchanged.
constexpr uint32_t kSimError = 99;  // an error number the simulator never reports itself

// Adds the listing step for tests that call Orlo_OpenCamera themselves. Camera numbers refer to
// the table that the listing fills, so an open before it is refused.
class OpenTest : public SimFixture {
 protected:
  void List() {
    Orlo_CameraListEntry list[8] = {};
    uint32_t count = 8;
    ASSERT_EQ(Orlo_ListCameras(list, &count), Orlo_Success);
  }
};

// Records filled with one byte value, to see which fields a step leaves alone.
struct Records {
  // Kept in the order of DiscoverCapabilities' arguments: current, defaults, minimum, maximum. The
  // accessors below rely on that order.
  SettingsRecord rec[4];
  explicit Records(unsigned char fill) { std::memset(rec, fill, sizeof rec); }
  SettingsRecord &current() { return rec[0]; }
  SettingsRecord &defaults() { return rec[1]; }
  SettingsRecord &minimum() { return rec[2]; }
  SettingsRecord &maximum() { return rec[3]; }
  // Runs discovery into these records instead of those in the table entry. The bit depth still
  // goes to the entry, which is why the fault checks look at both.
  uint32_t Discover(Orlo_Handle h) { return DiscoverCapabilities(h, rec[0], rec[1], rec[2], rec[3]); }
};

// The 32-bit value of a field whose four bytes all hold the fill: 0xA5 gives 0xA5A5A5A5.
uint32_t FillWord(unsigned char fill) { return 0x01010101u * fill; }

// Pins the first 43 vendor calls of an open: 7 before the property loop, 15 properties with two
// calls each, and 6 after it. The log is cleared after the listing, so that its calls do not shift
// the positions.
TEST_F(OpenTest, TheOpenAsksTheCameraInItsFixedOrder) {
  List();
  ClearLog();
  Orlo_Handle h = 0;
  ASSERT_EQ(Orlo_OpenCamera(1, &h), Orlo_Success);
  const std::vector<vendorcam_sim_call> log = Log();

  // (ordinal, property) in call order; property 0xFFFF for calls without one.
  std::vector<std::pair<uint32_t, uint32_t>> expected = {{150, 0xFFFF}, {186, 0xFFFF}, {189, 0xFFFF}, {194, 81},
                                                         {194, 82},     {180, 0xFFFF}, {180, 0xFFFF}};
  // For each property the current value is read first (194), then its range (229). The order of
  // the list is the order of the calls.
  for (uint32_t p : {20, 40, 41, 43, 44, 42, 71, 72, 73, 74, 5, 1, 0, 2, 3}) {
    expected.push_back({194, p});
    expected.push_back({229, p});
  }
  expected.insert(expected.end(), {{194, 80}, {194, 65}, {229, 65}, {194, 64}, {229, 64}, {198, 0xFFFF}});

  // The open goes on to send the defaults, so the log may be longer and just its beginning is
  // compared. The assert keeps log[i] inside the log.
  ASSERT_GE(log.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(log[i].ordinal, expected[i].first) << "call " << i;
    if (expected[i].second != 0xFFFF) {
      EXPECT_EQ(log[i].arg[1], expected[i].second) << "call " << i;
    }
    // 150 is the open itself and takes the camera number, since there is no handle yet; the calls
    // after it take the new handle.
    if (log[i].ordinal != 150) {
      EXPECT_EQ(log[i].arg[0], h) << "call " << i;
    }
  }
  // The fixed indexes below follow the expected list: 0 is the open, 5 and 6 are the two rate
  // queries. A call added before them moves them.
  EXPECT_EQ(log[0].arg[0], 1u);  // the camera number
  EXPECT_EQ(log[5].arg[1], 0u);  // first rate query: capacity 0
  EXPECT_EQ(log[5].arg[2], 0u);  // and no array
  EXPECT_EQ(log[6].arg[1], 4u);  // then the simulator's four rates
  for (size_t i = 0; i < expected.size(); ++i) EXPECT_NE(log[i].ordinal, 192u) << "no failure expected";
}

// A host that opens twice uses its variable afterwards: it receives the handle
// of the open camera, and nothing is asked of the camera.
TEST_F(OpenTest, OpeningAnOpenCameraWritesItsHandleAndChangesNothing) {
  const Orlo_Handle h = Open(1);
  ClearLog();
  // A second open must overwrite this with the first handle, not merely return success.
  Orlo_Handle again = 0xDEADBEEF;
  EXPECT_EQ(Orlo_OpenCamera(1, &again), Orlo_Success);
  EXPECT_EQ(again, h);
  EXPECT_TRUE(Log().empty());
  EXPECT_EQ(FindEntry(h)->handle, h);
}

// An error number the vendor reports for a failed open, and the result the host gets for it.
struct MappedFailure {
  uint32_t vendorError;
  Orlo_Result result;
};

class OpenFailureTest : public OpenTest, public ::testing::WithParamInterface<MappedFailure> {};

TEST_P(OpenFailureTest, AFailedOpenMapsTheVendorError) {
  List();
  // Fails the first call of ordinal 150, the vendor's open, once. The listing has to come before
  // it, or the number 1 would be refused without reaching the vendor.
  vendorcam_sim_fail(150, VENDORCAM_SIM_FAIL_ONCE, 1, GetParam().vendorError);
  ClearLog();
  Orlo_Handle h = 0xDEADBEEF;
  EXPECT_EQ(Orlo_OpenCamera(1, &h), GetParam().result);
  // A failed open clears the host's variable, so an old value cannot be taken for a handle.
  EXPECT_EQ(h, 0u);
  // After the refused open just the error number is asked for (192); discovery does not start.
  EXPECT_EQ(Ordinals(), (std::vector<uint32_t>{150, 192}));
  EXPECT_EQ(EntryAt(0)->isOpen, 0);
  EXPECT_EQ(EntryAt(0)->handle, 0u);
  // Discovery sets size to 252, so a 0 shows that the record was not filled.
  EXPECT_EQ(EntryAt(0)->current.size, 0u);  // nothing was read
}

// 16, 17 and 18 have results of their own. Other numbers fall back to Orlo_ErrOpenFailed, even 0:
// the failed call decides, not the error number.
INSTANTIATE_TEST_SUITE_P(VendorErrors, OpenFailureTest,
                         ::testing::Values(MappedFailure{16, Orlo_ErrBadSettings},
                                           MappedFailure{17, Orlo_ErrOpenVendor17},
                                           MappedFailure{18, Orlo_ErrOpenVendor18},
                                           MappedFailure{0, Orlo_ErrOpenFailed}, MappedFailure{19, Orlo_ErrOpenFailed},
                                           MappedFailure{kSimError, Orlo_ErrOpenFailed}));

TEST_F(OpenTest, ANumberOutsideTheTableIsRefusedWithoutAVendorCall) {
  Orlo_Handle h = 0xDEADBEEF;
  // The table is still empty here, so even number 1 is outside it.
  EXPECT_EQ(Orlo_OpenCamera(1, &h), Orlo_ErrOpenFailed);  // before any enumeration
  EXPECT_EQ(h, 0u);
  List();
  ClearLog();
  // Numbers count from 1 and the fixture has two cameras, so 0 and 3 lie just outside. The two
  // large ones would turn negative as signed 32-bit numbers.
  for (uint32_t number : {0u, 3u, 0x80000000u, 0xFFFFFFFFu}) {
    h = 0xDEADBEEF;
    EXPECT_EQ(Orlo_OpenCamera(number, &h), Orlo_ErrOpenFailed) << number;
    EXPECT_EQ(h, 0u) << number;
  }
  EXPECT_TRUE(Log().empty());
  // Number 1 is valid by now, so this refusal is due to the null pointer, and it comes before the
  // vendor is asked.
  EXPECT_EQ(Orlo_OpenCamera(1, nullptr), Orlo_ErrInvalidValue);
  EXPECT_TRUE(Log().empty());
  EXPECT_EQ(EntryAt(0)->isOpen, 0);
}

TEST_F(OpenTest, TheOpenMarksTheEntryOpen) {
  const Orlo_Handle h = Open(2);
  const CameraEntry *entry = EntryAt(1);
  EXPECT_EQ(entry->handle, h);
  EXPECT_EQ(entry->isOpen, 1);
  // FindCamera answers the table index, one less than the camera number, and -1 for an unknown
  // handle.
  EXPECT_EQ(FindCamera(h), 1);
  EXPECT_EQ(entry->bitDepth, 10);  // the simulator's model 139
  EXPECT_EQ(entry->defaults.camera, h);
  EXPECT_EQ(entry->maximum.camera, h);
}

// The limits and values that depend on the model number alone. The floats are compared exactly, so
// a row must use the same literal as the code under test.
struct ModelCase {
  uint32_t model;
  uint32_t minimumWidth;
  uint16_t maximumBinning;
  uint32_t maximumMode24;
  float modelValueA;
  float modelValueB;
};

class ModelTest : public OpenTest, public ::testing::WithParamInterface<ModelCase> {};

TEST_P(ModelTest, ThePerModelValuesFollowTheModel) {
  const ModelCase &c = GetParam();
  // Replaces the fixture's cameras, so number 1 is the model of this case.
  Attach("model=" + std::to_string(c.model) + ",serial=7,pattern=8");
  const Orlo_Handle h = Open(1);
  const CameraEntry *e = FindEntry(h);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->minimum.format.width, c.minimumWidth);
  EXPECT_EQ(e->minimum.format.height, 16u);
  EXPECT_EQ(e->maximum.format.binX, c.maximumBinning);
  EXPECT_EQ(e->maximum.format.binY, c.maximumBinning);
  EXPECT_EQ(e->maximum.mode24, c.maximumMode24);
  EXPECT_EQ(e->modelValueA, c.modelValueA);
  EXPECT_EQ(e->modelValueB, c.modelValueB);
  EXPECT_EQ(e->modelValueC, 3);
  for (const SettingsRecord *r : {&e->defaults, &e->minimum, &e->maximum}) EXPECT_EQ(r->model, c.model);
}

// Models fall into groups with equal values: 485 and 428, 139 and 419, 160 and 416. The last three
// rows share the values that also apply to a model outside these groups, such as 300.
INSTANTIATE_TEST_SUITE_P(
    Models, ModelTest,
    ::testing::Values(ModelCase{485, 24, 4, 1, 0.134f, 0.125f}, ModelCase{428, 24, 4, 1, 0.134f, 0.125f},
                      ModelCase{139, 16, 8, 1, 0.106f, 0.125f}, ModelCase{419, 16, 8, 1, 0.106f, 0.125f},
                      ModelCase{160, 16, 2, 2, 0.064f, 0.125f}, ModelCase{416, 16, 2, 2, 0.064f, 0.125f},
                      ModelCase{158, 16, 2, 1, 0.2f, 0.001f}, ModelCase{239, 16, 2, 1, 0.2f, 0.001f},
                      ModelCase{300, 16, 2, 1, 0.2f, 0.001f}));

TEST_F(OpenTest, TheFourRecordsAfterDiscovery) {
  Attach("model=485,serial=7,pattern=9,width=800,height=600,rates=1/2/5,prop.20=12.5,range.20=0.5/900/20");
  const Orlo_Handle h = Open(1);
  // The open has sent the defaults (exposure 20); the camera's own value again.
  ASSERT_EQ(vendorcam_sim_set_property(h, 20, 12.5f), 0);
  Records r(0);
  EXPECT_EQ(r.Discover(h), 0u);
  for (SettingsRecord &rec : r.rec) {
    EXPECT_EQ(rec.size, 252u);
    EXPECT_EQ(rec.camera, h);
    EXPECT_EQ(rec.model, 485u);
    // The timeout follows each record's own exposure: 20 in the defaults gives 3020, 12.5 in the
    // current record gives 3012.5.
    EXPECT_EQ(rec.request.reqTimeout, rec.exposure + 3000.0f);
    EXPECT_EQ(rec.request.reqExposure, rec.exposure);
    EXPECT_EQ(rec.request.reqGain42, rec.wbGain42);
    // The requested format must match the record's format byte for byte, so the two blocks are
    // compared whole and not field by field.
    EXPECT_EQ(std::memcmp(&rec.request.reqFormat, &rec.format, sizeof(FrameFormat)), 0);
    EXPECT_EQ(rec.softTrigger + rec.streamingCopy + rec.convert + rec.formatDirty, 0u);
  }
  // Of the four records just the current one starts in free run.
  EXPECT_EQ(r.current().freeRun, 1u);
  EXPECT_EQ(r.defaults().freeRun + r.minimum().freeRun + r.maximum().freeRun, 0u);
  EXPECT_EQ(r.current().exposure, 12.5f);
  // The range attribute is written as minimum/maximum/default, so 0.5/900/20 fills three records,
  // while the current one takes the property's value.
  EXPECT_EQ(r.minimum().exposure, 0.5f);
  EXPECT_EQ(r.maximum().exposure, 900.0f);
  EXPECT_EQ(r.defaults().exposure, 20.0f);
  // Rate list: the first entry is the minimum, the last the default and maximum.
  EXPECT_EQ(r.minimum().formatRate, 1.0f);
  EXPECT_EQ(r.defaults().formatRate, 5.0f);
  EXPECT_EQ(r.maximum().formatRate, 5.0f);
  // Region: the full sensor by default; limits from the sensor and the model.
  EXPECT_EQ(r.defaults().format.width, 800u);
  EXPECT_EQ(r.defaults().format.height, 600u);
  EXPECT_EQ(r.defaults().format.binX, 1u);
  // The largest offset still leaves room for the smallest region: 800 - 24 = 776 across and 600 -
  // 16 = 584 down.
  EXPECT_EQ(r.maximum().format.offsetX, 800u - 24u);
  EXPECT_EQ(r.maximum().format.offsetY, 600u - 16u);
  EXPECT_EQ(r.maximum().format.pixelDepth, 1u);
  EXPECT_EQ(r.maximum().factor41, 4u);
  EXPECT_EQ(r.defaults().factor41, 1u);
  // Colour sensor: formats 4 and 5; the pattern copied into the current record.
  EXPECT_EQ(r.defaults().colourPattern, 9.0f);
  EXPECT_EQ(r.current().colourPattern, 9.0f);
  EXPECT_EQ(r.minimum().colourPattern, 0.0f);
  EXPECT_EQ(r.current().cameraFormat, 4u);
  EXPECT_EQ(r.defaults().outputFormat, 4u);
  EXPECT_EQ(r.maximum().cameraFormat, 5u);
  EXPECT_EQ(r.maximum().prop66, 3u);
  EXPECT_EQ(r.defaults().prop66, 0u);
}

TEST_F(OpenTest, AMonochromeSensorGetsFormatsTwoAndThree) {
  const Orlo_Handle h = Open(2);  // the simulator's monochrome model 139
  // Pattern 0 means monochrome, which selects formats 2 and 3 where a colour sensor gets 4 and 5.
  Records r(0);
  r.Discover(h);
  EXPECT_EQ(r.defaults().colourPattern, 0.0f);
  EXPECT_EQ(r.current().cameraFormat, 2u);
  EXPECT_EQ(r.minimum().outputFormat, 2u);
  EXPECT_EQ(r.maximum().outputFormat, 3u);
}

// Both the value and the range default of property 64 are 0 here. Discovery replaces the 0 by 8 in
// the current and default records; property 65 beside it is taken over unchanged.
TEST_F(OpenTest, AProperty64OfZeroCountsAsEight) {
  Attach("model=485,serial=7,pattern=8,prop.64=0,range.64=0/8/0,prop.65=2,range.65=1/3/2");
  const Orlo_Handle h = Open(1);
  Records r(0);
  r.Discover(h);
  EXPECT_EQ(r.current().prop64, 8u);
  EXPECT_EQ(r.defaults().prop64, 8u);
  EXPECT_EQ(r.minimum().prop64, 0u);  // the range minimum is taken as it is
  EXPECT_EQ(r.maximum().prop64, 8u);
  EXPECT_EQ(r.current().prop65, 2u);
  EXPECT_EQ(r.minimum().prop65, 1u);
  EXPECT_EQ(r.maximum().prop65, 3u);
}

// One failed vendor read during discovery and what it leaves behind. Records
// start filled with 0xA5 bytes, so "left as it was" reads as that fill.
struct DiscoveryFault {
  // Used in failure messages with its spaces; the name generator below replaces them for the test
  // name.
  const char *name;
  uint32_t ordinal;
  int32_t property;  // -1: a fault of every call of the ordinal
  // Matters where one call is made more than once: ordinal 180 runs twice, so k = 2 hits the query
  // that fetches the rates.
  uint32_t k;        // the k-th matching call fails
  std::function<void(Records &, const CameraEntry &)> check;
};

class DiscoveryFaultTest : public OpenTest, public ::testing::WithParamInterface<DiscoveryFault> {};

// Not 0, so a field that discovery sets to 0 after a failure differs from one it leaves alone.
constexpr unsigned char kFill = 0xA5;

TEST_P(DiscoveryFaultTest, AFailedReadLeavesItsFieldsAsDocumented) {
  const DiscoveryFault &f = GetParam();
  // The rates are needed for the fault in the second rate query: with an empty list that query is
  // not made.
  Attach("model=485,serial=7,pattern=8,rates=1/2/5");
  // The open runs a discovery of its own, so the fault is set up after it; otherwise the open
  // would use up the single failure.
  const Orlo_Handle h = Open(1);
  if (f.property < 0) {
    vendorcam_sim_fail(f.ordinal, VENDORCAM_SIM_FAIL_ONCE, f.k, kSimError);
  } else {
    vendorcam_sim_fail_property(f.ordinal, static_cast<uint32_t>(f.property), VENDORCAM_SIM_FAIL_ONCE, f.k, kSimError);
  }
  Records r(kFill);
  // Stands in for the fill, since the bit depth lives in the entry and already holds the value
  // found by the open.
  FindEntry(h)->bitDepth = 3;
  ClearLog();
  // Discovery returns the vendor's error number of the failed read, and carries on with the reads
  // after it.
  EXPECT_EQ(r.Discover(h), kSimError) << f.name;
  f.check(r, *FindEntry(h));
  EXPECT_EQ(r.current().size, 252u);  // the discovery went on to its end
  // Property 66 is not among the properties read from the camera, so this limit is there whichever
  // read fails.
  EXPECT_EQ(r.maximum().prop66, 3u);
  const std::vector<uint32_t> ordinals = Ordinals();
  EXPECT_EQ(std::count(ordinals.begin(), ordinals.end(), 192u), 1) << "one error query for one failure";
}

// A failed value read and a failed range read hit different records: the first affects the current
// record, the second the defaults and limits. The other half of the same property is still read,
// and the checks cover both halves.
INSTANTIATE_TEST_SUITE_P(
    Faults, DiscoveryFaultTest,
    ::testing::Values(DiscoveryFault{"model", 186, -1, 1,
                                     [](Records &r, const CameraEntry &) {
                                       EXPECT_EQ(r.current().model, FillWord(kFill));
                                       EXPECT_EQ(r.defaults().model, FillWord(kFill));
                                       // With the model unknown the limits come from the general
                                       // group: binning up to 2, where a model 485 would get 4.
                                       EXPECT_EQ(r.maximum().format.binX, 2u);  // not model group C
                                     }},
                      DiscoveryFault{"width", 194, 81, 1,
                                     [](Records &r, const CameraEntry &) {
                                       // The default width becomes 0, while the maximum keeps its
                                       // old content. The height is a separate read and still
                                       // gives the sensor's 1944.
                                       EXPECT_EQ(r.defaults().format.width, 0u);
                                       EXPECT_EQ(r.maximum().format.width, FillWord(kFill));
                                       EXPECT_EQ(r.defaults().format.height, 1944u);
                                     }},
                      DiscoveryFault{"height", 194, 82, 1,
                                     [](Records &r, const CameraEntry &) {
                                       EXPECT_EQ(r.defaults().format.height, 0u);
                                       EXPECT_EQ(r.maximum().format.height, FillWord(kFill));
                                       EXPECT_EQ(r.maximum().format.width, 2592u);
                                     }},
                      DiscoveryFault{"second rate query", 180, -1, 2,
                                     [](Records &r, const CameraEntry &) {
                                       EXPECT_EQ(r.defaults().formatRate, 0.0f);
                                       uint32_t minimumRate;
                                       // Copies the float's bytes, so the fill is compared as a
                                       // bit pattern and not as a number.
                                       std::memcpy(&minimumRate, &r.minimum().formatRate, 4);
                                       EXPECT_EQ(minimumRate, FillWord(kFill));
                                     }},
                      DiscoveryFault{"exposure value", 194, 20, 1,
                                     [](Records &r, const CameraEntry &) {
                                       uint32_t bits;
                                       std::memcpy(&bits, &r.current().exposure, 4);
                                       EXPECT_EQ(bits, FillWord(kFill));
                                       // The default comes from the range query, which succeeded.
                                       EXPECT_EQ(r.defaults().exposure, 15.0f);
                                     }},
                      DiscoveryFault{"gain 42 range", 229, 42, 1,
                                     [](Records &r, const CameraEntry &) {
                                       uint32_t bits;
                                       std::memcpy(&bits, &r.defaults().wbGain42, 4);
                                       EXPECT_EQ(bits, FillWord(kFill));
                                       // The reverse of the exposure case: the range failed, so
                                       // the value read before it stands.
                                       EXPECT_EQ(r.current().wbGain42, 1.0f);
                                     }},
                      DiscoveryFault{"colour pattern", 194, 80, 1,
                                     [](Records &r, const CameraEntry &) {
                                       EXPECT_EQ(r.defaults().colourPatternFlags, FillWord(kFill));
                                       // The defaults' pattern is copied to the current record
                                       // even after a failed read, so both hold the fill. As a
                                       // float the fill is not 0.0 and therefore counts as a
                                       // colour sensor, which gives format 4.
                                       EXPECT_EQ(r.current().colourPatternFlags, FillWord(kFill));
                                       EXPECT_EQ(
                                           std::memcmp(&r.current().colourPattern, &r.defaults().colourPattern, 4), 0);
                                       EXPECT_EQ(r.current().cameraFormat, 4u);  // the fill is not 0.0
                                     }},
                      DiscoveryFault{"property 65 value", 194, 65, 1,
                                     [](Records &r, const CameraEntry &) {
                                       // Unlike the exposure, this field becomes 0 after a failed
                                       // read instead of keeping its content.
                                       EXPECT_EQ(r.current().prop65, 0u);
                                       EXPECT_EQ(r.maximum().prop65, 3u);
                                     }},
                      DiscoveryFault{"property 65 range", 229, 65, 1,
                                     [](Records &r, const CameraEntry &) {
                                       EXPECT_EQ(r.defaults().prop65, 0u);
                                       EXPECT_EQ(r.maximum().prop65, FillWord(kFill));
                                     }},
                      DiscoveryFault{"property 64 value", 194, 64, 1,
                                     [](Records &r, const CameraEntry &) {
                                       // A 0 left by a failed read stays 0; it is the 0 read from
                                       // the camera that counts as 8. The default is read
                                       // separately and does become 8.
                                       EXPECT_EQ(r.current().prop64, 0u);
                                       EXPECT_EQ(r.defaults().prop64, 8u);
                                     }},
                      DiscoveryFault{"property 64 range", 229, 64, 1,
                                     [](Records &r, const CameraEntry &) {
                                       // The same rule on the range side: the failure leaves the
                                       // default at 0 and the minimum untouched, while the current
                                       // value becomes 8.
                                       EXPECT_EQ(r.defaults().prop64, 0u);
                                       EXPECT_EQ(r.minimum().prop64, FillWord(kFill));
                                       EXPECT_EQ(r.current().prop64, 8u);
                                     }},
                      DiscoveryFault{"bits per sample", 198, -1, 1,
                                     [](Records &, const CameraEntry &e) { EXPECT_EQ(e.bitDepth, 3); }}),
    [](const ::testing::TestParamInfo<DiscoveryFault> &info) {
      std::string name = info.param.name;
      // GoogleTest accepts letters, digits and underscores in a test name, so "second rate query"
      // becomes second_rate_query. The cast is needed because isalnum is undefined for negative
      // char values.
      for (char &c : name) c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
      return name;
    });

// The first query reports no rates, so the second is not made. This is no error: discovery returns
// 0 and sets the default rate to 0.
TEST_F(OpenTest, AnEmptyRateListGivesADefaultRateOfZero) {
  Attach("model=485,serial=7,pattern=8,rates=");
  const Orlo_Handle h = Open(1);
  Records r(kFill);
  ClearLog();
  EXPECT_EQ(r.Discover(h), 0u);
  EXPECT_EQ(r.defaults().formatRate, 0.0f);
  const std::vector<uint32_t> ordinals = Ordinals();
  EXPECT_EQ(std::count(ordinals.begin(), ordinals.end(), 180u), 1);
}

TEST_F(OpenTest, DiscoveryOfAnUnknownHandleDoesNothing) {
  const Orlo_Handle h = Open(1);
  ClearLog();
  for (Orlo_Handle unknown : {0u, h + 1000}) {
    Records r(kFill);
    // 0 is also the answer of a full discovery, so the untouched size and the empty log are what
    // show that nothing was done.
    EXPECT_EQ(r.Discover(unknown), 0u);
    EXPECT_EQ(r.current().size, FillWord(kFill));
  }
  EXPECT_TRUE(Log().empty());
}

TEST_F(OpenTest, ClosingAStreamingCameraStopsTheStreamFirst) {
  const Orlo_Handle h = Open(1);
  ASSERT_EQ(SetStreamState(h, 1), Orlo_Success);
  ClearLog();
  EXPECT_EQ(Orlo_CloseCamera(h), Orlo_Success);
  const std::vector<vendorcam_sim_call> log = Log();
  // 271 with 0 as its second argument stops the stream and must come before 149, the vendor's
  // close.
  ASSERT_EQ(OrdinalsOf(log), (std::vector<uint32_t>{271, 149}));
  EXPECT_EQ(log[0].arg[1], 0u);
  EXPECT_EQ(log[1].arg[0], h);
  const CameraEntry *e = EntryAt(0);
  EXPECT_EQ(e->handle, 0u);
  EXPECT_EQ(e->isOpen, 0);
  // The handle is cleared in all four records, not just in the entry, so no record goes on naming
  // a closed camera.
  for (const SettingsRecord *r : {&e->current, &e->defaults, &e->minimum, &e->maximum}) EXPECT_EQ(r->camera, 0u);
  EXPECT_EQ(e->maximum.size, 252u);  // the records keep their content otherwise
  Orlo_Settings blob{};
  EXPECT_EQ(Orlo_ReadSettingsFromCam(h, &blob), Orlo_ErrInvalidHandle);
  EXPECT_EQ(Orlo_CloseCamera(h), Orlo_ErrInvalidHandle);
}

// Without a running stream the stop call 271 is left out.
TEST_F(OpenTest, ClosingAnIdleCameraOnlyClosesIt) {
  const Orlo_Handle h = Open(2);
  ClearLog();
  EXPECT_EQ(Orlo_CloseCamera(h), Orlo_Success);
  EXPECT_EQ(Ordinals(), (std::vector<uint32_t>{149}));
}

TEST_F(OpenTest, AFailedVendorCloseKeepsTheCameraOpen) {
  const Orlo_Handle h = Open(1);
  vendorcam_sim_fail(149, VENDORCAM_SIM_FAIL_ONCE, 1, kSimError);
  ClearLog();
  // The result is the one for a bad handle, yet the handle stays valid and the entry open. A host
  // can call again, and the second close succeeds because the fault was set for one call.
  EXPECT_EQ(Orlo_CloseCamera(h), Orlo_ErrInvalidHandle);
  EXPECT_EQ(Ordinals(), (std::vector<uint32_t>{149, 192}));
  EXPECT_EQ(FindCamera(h), 0);
  EXPECT_EQ(EntryAt(0)->isOpen, 1);
  EXPECT_EQ(Orlo_CloseCamera(h), Orlo_Success);
}

// A camera unplugged and plugged back before the next list keeps its place
// in the table, but its handle is dead: the close releases the module's side
// (the vendor's refusal says the camera was removed), and the camera opens
// again under a new handle.
TEST_F(OpenTest, AnUnpluggedCameraBackBeforeTheListClosesAndOpensAgain) {
  Attach("model=485,serial=11;model=139,serial=22");
  const Orlo_Handle h = Open(1);
  // Streaming is on, so the close also has to bring the stream state back to idle for a camera
  // that can no longer be told to stop.
  ASSERT_EQ(SetStreamState(h, 1), Orlo_Success);
  // Takes serial 11 away, and the next line plugs it in again. No listing runs between or after
  // them, so the table still has the camera at index 0 with the old handle.
  Attach("model=139,serial=22");
  Attach("model=485,serial=11;model=139,serial=22");
  ClearLog();
  // The vendor refuses this close as well, but for a removed camera the entry is released and the
  // host gets success. After another vendor error the camera stays open.
  EXPECT_EQ(Orlo_CloseCamera(h), Orlo_Success);
  const std::vector<uint32_t> ordinals = Ordinals();
  ASSERT_FALSE(ordinals.empty());
  EXPECT_EQ(ordinals.back(), 192u);  // the refused close's error number was asked for
  EXPECT_EQ(FindCamera(h), -1);
  EXPECT_EQ(EntryAt(0)->isOpen, 0);
  EXPECT_EQ(ReadStreamState(*EntryAt(0)), kStreamIdle);
  Orlo_Handle again = 0;
  ASSERT_EQ(Orlo_OpenCamera(1, &again), Orlo_Success);
  EXPECT_NE(again, 0u);
  EXPECT_NE(again, h);
  Orlo_Frame frame{};
  // 16 MiB, enough for 2592 x 1944 pixels at three bytes each (15116544 bytes).
  std::vector<uint8_t> pixels(16u << 20);
  frame.buffer = pixels.data();
  frame.bufferSize = static_cast<uint32_t>(pixels.size());
  EXPECT_EQ(Orlo_GrabFrame(again, &frame), Orlo_Success);
  EXPECT_EQ(Orlo_CloseCamera(again), Orlo_Success);
}

// A closed camera can be opened again under the same number without a new listing. It returns to
// index 0, and its records carry the new handle.
TEST_F(OpenTest, ACloseAndAnotherOpenGiveAWorkingCamera) {
  const Orlo_Handle first = Open(1);
  ASSERT_EQ(Orlo_CloseCamera(first), Orlo_Success);
  Orlo_Handle second = 0;
  ASSERT_EQ(Orlo_OpenCamera(1, &second), Orlo_Success);
  EXPECT_NE(second, 0u);
  EXPECT_EQ(FindCamera(second), 0);
  EXPECT_EQ(EntryAt(0)->maximum.camera, second);
}

}  // namespace
}  // namespace orlo

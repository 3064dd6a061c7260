// core_table_test.cpp: the camera table: enumeration, keeping, rebuilding with
// carry-over, removal, release, the camera types and the lookup by handle.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "core/camera_table.h"
#include "core/stream_state.h"
#include "core/vendor.h"
#include "orlo_version.h"
#include "support/debug_capture.h"
#include "support/sim_fixture.h"

namespace orlo {
namespace {

using test::OrdinalsOf;
using test::SimFixture;

// The order gives the camera numbers 1 to 3, and the three models map to three different types:
// 23, 22 and 24.
constexpr const char *kThreeCameras = "model=485,serial=11;model=139,serial=22;model=160,serial=33";

// Some tests replace entries of the global vendor function table. The fixture saves it after the
// base setup and puts it back before the base teardown, so the teardown and later tests do not run
// against the replacements.
class TableTest : public SimFixture {
 protected:
  void SetUp() override {
    SimFixture::SetUp();
    saved_ = Vendor();
  }
  void TearDown() override {
    Vendor() = saved_;
    SimFixture::TearDown();
  }

  // The vector's size is the room offered, while the returned count is the number of cameras and
  // may be larger. EXPECT is used because a gtest ASSERT cannot stand in a function that returns a
  // value.
  static uint32_t List(std::vector<Orlo_CameraListEntry> &list) {
    uint32_t count = static_cast<uint32_t>(list.size());
    EXPECT_EQ(Orlo_ListCameras(list.data(), &count), Orlo_Success);
    return count;
  }
  // Mostly a way to trigger an enumeration. Eight slots are more than the tests using it ever
  // attach.
  static uint32_t ListCount() {
    std::vector<Orlo_CameraListEntry> list(8);
    return List(list);
  }

  VendorApi saved_{};
};

TEST_F(TableTest, RoomForOneOfThreeWritesOneAndCountsThree) {
  Attach(kThreeCameras);
  Orlo_CameraListEntry list[2];
  std::memset(list, 0xEE, sizeof list);
  // Claims room for one although the array has two slots, so a write past the claimed room lands
  // in the second slot and is seen there.
  uint32_t count = 1;
  ASSERT_EQ(Orlo_ListCameras(list, &count), Orlo_Success);
  EXPECT_EQ(count, 3u);
  EXPECT_EQ(list[0].cameraNumber, 1u);
  EXPECT_EQ(list[0].cameraType, 23u);
  EXPECT_EQ(list[0].serialNumber, 11u);
  EXPECT_EQ(list[0].isOpen, 0u);
  for (uint32_t word : list[0].reserved) EXPECT_EQ(word, 0u);
  EXPECT_EQ(list[1].cameraNumber, 0xEEEEEEEEu);  // the second slot is not written
}

TEST_F(TableTest, EveryEntryListsItsNumberTypeSerialAndState) {
  Attach(kThreeCameras);
  const Orlo_Handle h = Open(2);
  ASSERT_NE(h, 0u);
  std::vector<Orlo_CameraListEntry> list(5);
  ASSERT_EQ(List(list), 3u);
  // The columns are number, type, serial number and open flag. Only camera 2 was opened, and the
  // enumeration done by the listing must not lose that.
  const uint32_t expected[3][4] = {{1, 23, 11, 0}, {2, 22, 22, 1}, {3, 24, 33, 0}};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(list[i].cameraNumber, expected[i][0]) << i;
    EXPECT_EQ(list[i].cameraType, expected[i][1]) << i;
    EXPECT_EQ(list[i].serialNumber, expected[i][2]) << i;
    EXPECT_EQ(list[i].isOpen, expected[i][3]) << i;
  }
}

TEST_F(TableTest, TheCameraTypeTable) {
  struct Row {
    uint32_t model;
    int32_t type;
  };
  const Row rows[] = {{158, 21}, {161, 21}, {162, 21}, {225, 21}, {414, 21}, {417, 21}, {418, 21}, {139, 22},
                      {163, 22}, {227, 22}, {395, 22}, {419, 22}, {428, 23}, {453, 23}, {485, 23}, {160, 24},
                      {224, 24}, {416, 24}, {239, 34}, {100, 0},  {0, 0},    {159, 0},  {300, 0}};
  for (const Row &row : rows) EXPECT_EQ(CameraTypeOfModel(row.model), row.type) << row.model;

  Attach("model=239,serial=1;model=100,serial=2");
  std::vector<Orlo_CameraListEntry> list(2);
  ASSERT_EQ(List(list), 2u);
  EXPECT_EQ(list[0].cameraType, 34u);
  EXPECT_EQ(list[1].cameraType, 0u);
}

TEST_F(TableTest, ANullCountIsRefusedBeforeAnyVendorCall) {
  Orlo_CameraListEntry list[1] = {};
  EXPECT_EQ(Orlo_ListCameras(list, nullptr), Orlo_ErrInvalidValue);
  EXPECT_TRUE(Log().empty());
  EXPECT_EQ(CurrentCameraTable(), nullptr);
}

TEST_F(TableTest, ANullListCountsWithoutWriting) {
  // The room of 4 has no meaning without a list; it is overwritten with the 2 attached cameras.
  uint32_t count = 4;
  EXPECT_EQ(Orlo_ListCameras(nullptr, &count), Orlo_Success);
  EXPECT_EQ(count, 2u);
}

TEST_F(TableTest, EnumerationAsksCountThenRecords) {
  ClearLog();
  ListCount();
  const std::vector<vendorcam_sim_call> log = Log();
  // Call 206 gives the count and 181 fetches the records. The count of 2 is passed on as the
  // second argument of 181.
  ASSERT_EQ(OrdinalsOf(log), (std::vector<uint32_t>{206, 181}));
  EXPECT_EQ(log[1].arg[1], 2u);
}

TEST_F(TableTest, WithNoCameraTheTableIsGone) {
  const Orlo_Handle h = Open(1);
  Attach("");
  ClearLog();
  uint32_t count = 5;
  Orlo_CameraListEntry list[1];
  EXPECT_EQ(Orlo_ListCameras(list, &count), Orlo_Success);
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(CurrentCameraTable(), nullptr);
  // A count of 0 may be a failed count: the open camera it drops is closed
  // (here the close fails, the camera is gone).
  EXPECT_EQ(Ordinals(), (std::vector<uint32_t>{206, 192, 149, 192}));
  uint32_t value = 0;
  EXPECT_EQ(Orlo_GetInfo(h, 0, &value), Orlo_ErrInvalidHandle);
  EXPECT_EQ(Orlo_CloseCamera(h), Orlo_ErrInvalidHandle);
}

TEST_F(TableTest, TheSameCamerasKeepTheSameTable) {
  const Orlo_Handle h = Open(1);
  const CameraTable *table = CurrentCameraTable();
  const CameraEntry *entry = EntryAt(0);
  EXPECT_EQ(ListCount(), 2u);
  EXPECT_EQ(CurrentCameraTable(), table);
  EXPECT_EQ(EntryAt(0), entry);
  EXPECT_EQ(entry->handle, h);
  EXPECT_EQ(entry->isOpen, 1);
}

// What a camera keeps across a rebuild.
struct Snapshot {
  Orlo_Handle handle;
  int32_t isOpen;
  os::Mutex *mutex;
  os::Event *event;
  Orlo::OrloSemaphore *semaphore;
  QueueNode *head;
  int32_t pending;
  int32_t bitDepth;
  float modelValueA;
  SettingsRecord records[4];

  explicit Snapshot(const CameraEntry &e)
      : handle(e.handle),
        isOpen(e.isOpen),
        mutex(e.queueMutex),
        event(e.triggerEvent),
        semaphore(e.queueSemaphore),
        head(e.queueHead),
        pending(e.pendingCount),
        bitDepth(e.bitDepth),
        modelValueA(e.modelValueA),
        records{e.current, e.defaults, e.minimum, e.maximum} {}
};

// Leaves out the camera number on purpose: it follows the position in the enumeration and may
// change while everything compared here stays.
void ExpectCarried(const Snapshot &before, const CameraEntry &after) {
  EXPECT_EQ(after.handle, before.handle);
  EXPECT_EQ(after.isOpen, before.isOpen);
  EXPECT_EQ(after.queueMutex, before.mutex);
  EXPECT_EQ(after.triggerEvent, before.event);
  EXPECT_EQ(after.queueSemaphore, before.semaphore);
  EXPECT_EQ(after.queueHead, before.head);
  EXPECT_EQ(after.pendingCount, before.pending);
  EXPECT_EQ(after.bitDepth, before.bitDepth);
  EXPECT_EQ(after.modelValueA, before.modelValueA);
  // Gathers the four records in one array with the layout of the snapshot, so that a single memcmp
  // covers them all.
  const SettingsRecord now[4] = {after.current, after.defaults, after.minimum, after.maximum};
  EXPECT_EQ(std::memcmp(now, before.records, sizeof now), 0);
}

TEST_F(TableTest, ACameraPluggedInFrontMovesAnOpenCameraToANewNumber) {
  Attach("model=485,serial=11;model=139,serial=22");
  const Orlo_Handle h = Open(2);
  ASSERT_EQ(SetStreamState(h, 1), Orlo_Success);
  CameraEntry *old = EntryAt(1);
  old->pendingCount = 4;  // stands for a queue; nothing runs
  const Snapshot before(*old);
  ASSERT_NE(before.mutex, nullptr);
  ASSERT_NE(before.event, nullptr);
  ASSERT_NE(before.semaphore, nullptr);
  const CameraTable *oldTable = CurrentCameraTable();

  Attach("model=300,serial=99;model=485,serial=11;model=139,serial=22");
  std::vector<Orlo_CameraListEntry> list(4);
  ASSERT_EQ(List(list), 3u);
  EXPECT_NE(CurrentCameraTable(), oldTable);
  EXPECT_EQ(list[2].cameraNumber, 3u);
  EXPECT_EQ(list[2].isOpen, 1u);
  EXPECT_EQ(FindCamera(h), 2);
  CameraEntry *moved = EntryAt(2);
  EXPECT_EQ(moved, old) << "the camera's state is the same object, not a copy";
  EXPECT_EQ(moved->cameraNumber, 3);
  ExpectCarried(before, *moved);
  EXPECT_EQ(ReadStreamState(*EntryAt(2)), kStreamVideo);
  // The new camera and the closed one got objects of their own.
  EXPECT_NE(EntryAt(0)->queueMutex, before.mutex);
  EXPECT_NE(EntryAt(1)->queueMutex, before.mutex);
  EXPECT_EQ(EntryAt(0)->isOpen, 0);
  moved->pendingCount = 0;
  EXPECT_EQ(Orlo_CloseCamera(h), Orlo_Success);
}

TEST_F(TableTest, ACameraThatIsGoneIsDroppedWithoutAVendorClose) {
  Attach("model=485,serial=11;model=139,serial=22");
  const Orlo_Handle h = Open(1);
  Attach("model=139,serial=22");
  ClearLog();
  EXPECT_EQ(ListCount(), 1u);
  // The log holds only the two enumeration calls. Unlike a count of 0, where call 149 is tried for
  // the open camera, a successful enumeration that lacks the camera drops it without that call.
  EXPECT_EQ(Ordinals(), (std::vector<uint32_t>{206, 181}));
  EXPECT_EQ(FindCamera(h), -1);
  EXPECT_EQ(EntryAt(0)->serialNumber, 22u);
  EXPECT_EQ(EntryAt(0)->cameraNumber, 1);
}

// The rebuild retires the dropped camera while entries before it have moved
// to the new table already: its lookup must step over them.
TEST_F(TableTest, AnOpenCameraGoneBehindOneThatStaysIsDropped) {
  Attach("model=485,serial=11;model=139,serial=22");
  const Orlo_Handle h = Open(2);
  Attach("model=485,serial=11");
  EXPECT_EQ(ListCount(), 1u);
  EXPECT_EQ(FindCamera(h), -1);
  EXPECT_EQ(EntryAt(0)->serialNumber, 11u);
  EXPECT_EQ(Orlo_CloseCamera(h), Orlo_ErrInvalidHandle);
}

// Lookups by handle on other threads while cameras are plugged and unplugged
// and the table rebuilt: the open camera stays attached throughout, so every
// lookup finds it, whichever table it meets (under TSan and ASan a lookup
// that read a table being freed would be reported).
TEST_F(TableTest, ARebuildBesideOtherThreadsLookupsIsSafe) {
  Attach("model=485,serial=11;model=139,serial=22");
  const Orlo_Handle h = Open(1);
  // The open camera moves to another number, is joined by others, and keeps
  // its place only in some rounds, so most rounds make a new table.
  const char *const kPlugs[] = {
      "model=139,serial=22;model=485,serial=11",
      "model=485,serial=11",
      "model=160,serial=33;model=139,serial=22;model=485,serial=11",
      "model=485,serial=11;model=160,serial=33",
  };
  constexpr int kRounds = 200;
  constexpr int kLookupThreads = 3;
  std::atomic<bool> done{false};
  std::atomic<int> failures{0};
  std::atomic<int> lookups{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kLookupThreads; ++t) {
    threads.emplace_back([&] {
      while (!done.load()) {
        uint32_t serial = 0;
        char text[8] = {};
        if (Orlo_GetInfo(h, InfoSerialNumber, &serial) != Orlo_Success || serial != 11) ++failures;
        if (Orlo_GetSerialString(h, text, sizeof text) != Orlo_Success || std::strcmp(text, "11\n") != 0) ++failures;
        if (Orlo_PreflightSettings(h, nullptr) != Orlo_Success) ++failures;
        ++lookups;
      }
    });
  }
  int listedOpen = 0;
  for (int round = 0; round < kRounds; ++round) {
    Attach(kPlugs[round % 4]);
    std::vector<Orlo_CameraListEntry> list(4);
    const uint32_t count = List(list);
    for (uint32_t i = 0; i < count && i < list.size(); ++i)
      listedOpen += list[i].serialNumber == 11 && list[i].isOpen == 1;
  }
  // Every round's rebuild overlapped lookups, until the lookups have run a while after the last one.
  const int seen = lookups.load();
  while (lookups.load() < seen + kLookupThreads * 4) std::this_thread::yield();
  done = true;
  for (std::thread &thread : threads) thread.join();
  EXPECT_EQ(failures.load(), 0);
  EXPECT_EQ(listedOpen, kRounds);
  EXPECT_EQ(FindCamera(h), 0);  // the last round lists it first
  EXPECT_EQ(Orlo_CloseCamera(h), Orlo_Success);
}

// Unplugged and plugged back between two lists: the same serials in the same
// order, but the open camera's handle died with the unplug. The list asks the
// open camera (its model), and the camera that came back is listed closed,
// under a new entry; the dead handle names no camera any more, and the camera
// opens again.
TEST_F(TableTest, ACameraUnpluggedAndBackBeforeTheListIsListedClosed) {
  Attach("model=485,serial=11;model=139,serial=22");
  const Orlo_Handle h = Open(1);
  const Orlo_Handle live = Open(2);
  const CameraEntry *kept = EntryAt(1);
  Attach("model=139,serial=22");
  Attach("model=485,serial=11;model=139,serial=22");
  ClearLog();
  std::vector<Orlo_CameraListEntry> list(4);
  ASSERT_EQ(List(list), 2u);
  EXPECT_EQ(Ordinals(), (std::vector<uint32_t>{206, 181, 186, 192, 186}));
  EXPECT_EQ(list[0].serialNumber, 11u);
  EXPECT_EQ(list[0].isOpen, 0u);
  EXPECT_EQ(list[1].isOpen, 1u);
  EXPECT_EQ(EntryAt(1), kept) << "a live open camera is carried over as it is";
  EXPECT_EQ(FindCamera(live), 1);
  EXPECT_EQ(FindCamera(h), -1);
  EXPECT_EQ(Orlo_CloseCamera(h), Orlo_ErrInvalidHandle);
  Orlo_Handle again = 0;
  ASSERT_EQ(Orlo_OpenCamera(1, &again), Orlo_Success);
  EXPECT_NE(again, 0u);
  EXPECT_NE(again, h);
  EXPECT_EQ(Orlo_CloseCamera(again), Orlo_Success);
  EXPECT_EQ(Orlo_CloseCamera(live), Orlo_Success);
}

// A failed model read of another kind says nothing about the handle: the
// camera stays open and its entry is kept.
TEST_F(TableTest, AnOpenCameraWhoseModelCannotBeReadIsKept) {
  const Orlo_Handle h = Open(1);
  const CameraEntry *entry = EntryAt(0);
  vendorcam_sim_fail(186, VENDORCAM_SIM_FAIL_ONCE, 1, 99);
  EXPECT_EQ(ListCount(), 2u);
  EXPECT_EQ(EntryAt(0), entry);
  EXPECT_EQ(FindCamera(h), 0);
  EXPECT_EQ(Orlo_CloseCamera(h), Orlo_Success);
}

uint32_t VENDOR_CALL TwoCameras() { return 2; }
// Reports serial number 5 and model 485 twice. It writes no more than the room it is given, but
// always answers 2.
uint32_t VENDOR_CALL TwiceSerialFive(EnumRecord *out, uint32_t count) {
  for (uint32_t i = 0; i < count && i < 2; ++i) out[i] = EnumRecord{{0, 0, 0, 0, 5, 485}};
  return 2;
}

// The simulator keeps serial numbers unique, so the enumeration is replaced.
TEST_F(TableTest, ARepeatedSerialNumberNeverSharesObjects) {
  Attach("model=485,serial=5");
  const Orlo_Handle h = Open(1);
  const Snapshot before(*EntryAt(0));
  // Both functions are replaced together, because the count and the number of records delivered
  // have to agree.
  Vendor().countCameras = &TwoCameras;
  Vendor().enumerate = &TwiceSerialFive;
  ASSERT_EQ(ListCount(), 2u);
  // The first of the two equal serial numbers takes over the open camera with its handle. The
  // second must start closed with objects of its own, since two entries sharing a mutex or
  // semaphore would also share its lifetime.
  ExpectCarried(before, *EntryAt(0));
  EXPECT_EQ(EntryAt(1)->isOpen, 0);
  EXPECT_NE(EntryAt(1)->queueMutex, EntryAt(0)->queueMutex);
  EXPECT_NE(EntryAt(1)->queueSemaphore, EntryAt(0)->queueSemaphore);
  EXPECT_EQ(FindCamera(h), 0);
  // And back to one camera: the open one carries over once more.
  Vendor() = saved_;
  ASSERT_EQ(ListCount(), 1u);
  ExpectCarried(before, *EntryAt(0));
}

TEST_F(TableTest, AShortEnumerationFailsAndKeepsTheTable) {
  const Orlo_Handle h = Open(1);
  const CameraTable *table = CurrentCameraTable();
  Attach(kThreeCameras);
  vendorcam_sim_fail(181, VENDORCAM_SIM_FAIL_ONCE, 1, 99);
  ClearLog();
  uint32_t count = 7;
  Orlo_CameraListEntry list[4];
  EXPECT_EQ(Orlo_ListCameras(list, &count), Orlo_ErrEnumerationFailed);
  EXPECT_EQ(count, 7u);
  EXPECT_EQ(Ordinals(), (std::vector<uint32_t>{206, 181, 192}));
  EXPECT_EQ(CurrentCameraTable(), table);
  EXPECT_EQ(FindCamera(h), 0);
}

uint32_t VENDOR_CALL HugeCount() { return 0x20000000u; }  // 24 bytes each: over 32 bits

TEST_F(TableTest, ACountWhoseByteSizeOverflowsIsOutOfMemory) {
  const Orlo_Handle h = Open(1);
  const CameraTable *table = CurrentCameraTable();
  Vendor().countCameras = &HugeCount;
  ClearLog();
  uint32_t count = 3;
  Orlo_CameraListEntry list[3];
  EXPECT_EQ(Orlo_ListCameras(list, &count), Orlo_ErrOutOfMemory);
  EXPECT_EQ(count, 3u);
  EXPECT_TRUE(Log().empty());  // not even the enumeration was asked
  EXPECT_EQ(CurrentCameraTable(), table);
  EXPECT_EQ(FindCamera(h), 0);
}

// A host must tell a missing vendor library from an empty bus: the list
// fails with a count of 0, and the debugger line names the file.
TEST_F(TableTest, WithoutAVendorLibraryTheListFailsWithNoCameras) {
  ListCount();
  Vendor() = VendorApi{};
  test::DebugCapture debug;
  BindVendorLibrary("orlo_no_such_vendor_library.dll", Vendor());
  ASSERT_EQ(debug.Messages().size(), 1u);
  EXPECT_NE(debug.Messages()[0].find("orlo_no_such_vendor_library.dll"), std::string::npos);
  for (uint32_t room : {3u, 0u}) {
    uint32_t count = room;
    Orlo_CameraListEntry list[3];
    std::memset(list, 0xEE, sizeof list);
    EXPECT_EQ(Orlo_ListCameras(list, &count), Orlo_ErrEnumerationFailed) << room;
    EXPECT_EQ(count, 0u) << room;
    EXPECT_EQ(list[0].cameraNumber, 0xEEEEEEEEu) << "no entry written";
  }
  EXPECT_EQ(CurrentCameraTable(), nullptr);
  Orlo_Handle h = 5;
  EXPECT_EQ(Orlo_OpenCamera(1, &h), Orlo_ErrOpenFailed);
}

TEST_F(TableTest, ReleaseDriverFreesTheTable) {
  const Orlo_Handle h = Open(1);
  EXPECT_EQ(Orlo_ReleaseDriver(), Orlo_Success);
  EXPECT_EQ(CurrentCameraTable(), nullptr);
  EXPECT_EQ(FindCamera(h), -1);
  EXPECT_EQ(Orlo_ReleaseDriver(), Orlo_Success);  // no table: nothing to do
  EXPECT_EQ(ListCount(), 2u);
  EXPECT_EQ(EntryAt(0)->isOpen, 0);
}

TEST_F(TableTest, TheDriverLevelExportsWithFixedAnswers) {
  uint16_t major = 0, minor = 0, build = 0;
  EXPECT_EQ(Orlo_LibVersion(&major, &minor, &build), Orlo_Success);
  EXPECT_EQ(major, ORLO_VERSION_MAJOR);  // the project's version, 1.90.4 in this release
  EXPECT_EQ(minor, ORLO_VERSION_MINOR);
  EXPECT_EQ(build, ORLO_VERSION_PATCH);
  EXPECT_EQ(Orlo_LoadDriver(), Orlo_Success);
  EXPECT_EQ(CurrentCameraTable(), nullptr);  // only an enumeration builds the table
  EXPECT_EQ(Orlo_Version(1, 2), Orlo_ErrNotSupported);
  EXPECT_TRUE(Log().empty());
}

// Writes handles straight into the entries to reach states that opening would not give, such as
// two entries with the same handle.
TEST_F(TableTest, LookupFindsTheLowestEntryWithTheHandle) {
  EXPECT_EQ(FindCamera(1), -1);  // no table yet
  ListCount();
  EXPECT_EQ(FindCamera(0), -1);
  EntryAt(0)->handle = 0x77;
  EntryAt(1)->handle = 0x77;
  EXPECT_EQ(FindCamera(0x77), 0);
  EntryAt(0)->handle = 0;
  EXPECT_EQ(FindCamera(0x77), 1);
  EXPECT_EQ(FindCamera(0), -1);  // closed entries hold 0, which names no camera
  // Removes the last made-up handle, so none is left in the table when the fixture tears down.
  EntryAt(1)->handle = 0;
  // With two cameras only the indexes 0 and 1 exist; anything outside answers null instead of
  // reading past the entries.
  EXPECT_EQ(EntryAt(2), nullptr);
  EXPECT_EQ(EntryAt(-1), nullptr);
}

// Every per-camera export of the driver core answers 9 for handle 0 and for
// one that names no camera, and leaves the caller's memory alone.
TEST_F(TableTest, EveryPerCameraExportRefusesAnUnknownHandle) {
  // The first pass runs before there is a table, the second with one camera open, so the refusal
  // is checked both for a missing table and for a failed search.
  for (bool listed : {false, true}) {
    if (listed) Open(1);
    for (Orlo_Handle h : {0u, 0xABCDu}) {
      uint32_t value = 0x5A5A5A5A;
      // Filled without a terminating zero, so even an empty string written on failure would change
      // text[0].
      char text[4] = {'x', 'x', 'x', 'x'};
      Orlo_Settings blob;
      std::memset(&blob, 0x3C, sizeof blob);
      EXPECT_EQ(Orlo_GetInfo(h, 0, &value), Orlo_ErrInvalidHandle);
      EXPECT_EQ(value, 0x5A5A5A5Au);
      EXPECT_EQ(Orlo_GetSerialString(h, text, 4), Orlo_ErrInvalidHandle);
      EXPECT_EQ(text[0], 'x');
      EXPECT_EQ(Orlo_CloseCamera(h), Orlo_ErrInvalidHandle);
      EXPECT_EQ(Orlo_ReadDefaultSettings(h, &blob), Orlo_ErrInvalidHandle);
      EXPECT_EQ(Orlo_ReadSettingsFromCam(h, &blob), Orlo_ErrInvalidHandle);
      // One check after both reads is enough, since either of them would have replaced the size
      // word.
      EXPECT_EQ(blob.words[0], 0x3C3C3C3Cu);
      // Start and stop are both tried, as the handle has to be refused before the stream state is
      // looked at; otherwise the stop could answer that nothing is streaming.
      EXPECT_EQ(SetStreamState(h, 1), Orlo_ErrInvalidHandle);
      EXPECT_EQ(SetStreamState(h, 0), Orlo_ErrInvalidHandle);
    }
  }
}

}  // namespace
}  // namespace orlo

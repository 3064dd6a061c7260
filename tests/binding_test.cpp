// binding_test.cpp: binding the vendor library by ordinal: the simulator, a
// file that does not exist, and a library that lacks most ordinals.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/vendor.h"
#include "hal/os.h"
#include "vendorcam_sim.h"

#ifndef ORLO_PARTIAL_VENDOR_FILE
#error "ORLO_PARTIAL_VENDOR_FILE names the partial vendor library (tests/partial_vendor)"
#endif

namespace orlo {
namespace {

std::mutex g_linesMutex;
std::vector<std::string> g_lines;

void CaptureLine(const char *text) {
  std::lock_guard<std::mutex> lock(g_linesMutex);
  g_lines.emplace_back(text);
}

// Collects the debugger output for the lifetime of the fixture.
class BindingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_lines.clear();
    os::SetDebugOutputHook(&CaptureLine);
  }
  void TearDown() override { os::SetDebugOutputHook(nullptr); }

  static std::vector<std::string> Lines() {
    std::lock_guard<std::mutex> lock(g_linesMutex);
    return g_lines;
  }
};

bool EndsWithSingleNewline(const std::string &line) {
  return !line.empty() && line.back() == '\n' && line.find('\n') == line.size() - 1;
}

// First in this file, so that these threads are the first users of the table.
TEST_F(BindingTest, ConcurrentFirstUsesBindOneTable) {
  constexpr int kThreads = 4;
  // A spinning start line rather than std::latch: the MinGW runtime's
  // latch, which has no futex beneath it, now and then never wakes a waiter.
  std::atomic<int> arrived{0};
  VendorApi *seen[kThreads] = {};
  uint32_t counts[kThreads] = {};
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    threads.emplace_back([&, i] {
      arrived.fetch_add(1);
      while (arrived.load() < kThreads) std::this_thread::yield();
      seen[i] = &Vendor();
      counts[i] = seen[i]->countCameras();
    });
  }
  for (std::thread &t : threads) t.join();
  for (int i = 0; i < kThreads; ++i) {
    EXPECT_EQ(seen[i], seen[0]);
    EXPECT_EQ(counts[i], 2u);
  }
  EXPECT_TRUE(Lines().empty());
}

TEST_F(BindingTest, TheSimulatorBindsEveryOrdinal) {
  vendorcam_sim_reset();
  VendorApi table{};
  ASSERT_TRUE(BindVendorLibrary(VendorLibraryName(), table));
  EXPECT_TRUE(Lines().empty()) << Lines().front();
  EXPECT_EQ(table.countCameras(), 2u);  // the simulator's default cameras
  EXPECT_EQ(table.open(99), 0u);
  EXPECT_NE(table.lastError(), 0u);
}

TEST_F(BindingTest, TheModuleTableIsTheSimulator) {
  vendorcam_sim_reset();
  EXPECT_EQ(Vendor().countCameras(), 2u);
  EXPECT_EQ(&Vendor(), &Vendor());
}

TEST_F(BindingTest, AMissingLibraryMakesEveryCallFailWithErrorZero) {
  VendorApi table{};
  EXPECT_FALSE(BindVendorLibrary("orlo_no_such_vendor_library.dll", table));
  const std::vector<std::string> lines = Lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("orlo_no_such_vendor_library.dll"), std::string::npos) << lines[0];
  EXPECT_TRUE(EndsWithSingleNewline(lines[0])) << lines[0];

  uint32_t model = 7;
  float value = 0.0f;
  uint32_t flags = 0;
  EnumRecord records[2] = {};
  EXPECT_EQ(table.countCameras(), 0u);
  EXPECT_EQ(table.enumerate(records, 2), 0u);
  EXPECT_EQ(table.open(1), 0u);
  EXPECT_EQ(table.close(1), 0u);
  EXPECT_EQ(table.readModel(1, &model), 0u);
  EXPECT_EQ(model, 7u);
  EXPECT_EQ(table.readProperty(1, 20, &value, &flags), 0u);
  EXPECT_EQ(table.listRates(1, 0, nullptr), 0u);
  EXPECT_EQ(table.setVideoStream(1, 1, 0), 0u);
  EXPECT_EQ(table.convertTo8(1, nullptr, nullptr, 1, 1, 0, nullptr), 0u);
  EXPECT_EQ(table.oneShotWhiteBalance(1, 0, 0, 1, 1), 0u);
  EXPECT_EQ(table.lastError(), 0u);
  EXPECT_EQ(Lines().size(), 1u);  // the calls themselves write nothing
}

TEST_F(BindingTest, MissingOrdinalsFailAndAreNamedOnOneLine) {
  VendorApi table{};
  ASSERT_TRUE(BindVendorLibrary(ORLO_PARTIAL_VENDOR_FILE, table));
  const std::vector<std::string> lines = Lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_TRUE(EndsWithSingleNewline(lines[0])) << lines[0];
  for (const char *ordinal : {" 150", " 149", " 194", " 271", " 166", " 210"})
    EXPECT_NE(lines[0].find(ordinal), std::string::npos) << ordinal << " in " << lines[0];
  for (const char *present : {" 206", " 186", " 192"})
    EXPECT_EQ(lines[0].find(present), std::string::npos) << present << " in " << lines[0];

  // The ordinals it has answer as the library does.
  EXPECT_EQ(table.countCameras(), 3u);
  uint32_t model = 0;
  EXPECT_EQ(table.readModel(5, &model), 1u);
  EXPECT_EQ(model, 485u);
  EXPECT_EQ(table.lastError(), 77u);

  // A missing one fails, and the error query right after it answers 0.
  EXPECT_EQ(table.open(1), 0u);
  EXPECT_EQ(table.lastError(), 0u);
  EXPECT_EQ(table.lastError(), 77u);
  uint32_t bits = 5;
  EXPECT_EQ(table.readBitsPerSample(1, &bits), 0u);
  EXPECT_EQ(bits, 5u);
  EXPECT_EQ(table.lastError(), 0u);
}

TEST_F(BindingTest, BindingTheSameLibraryTwiceKeepsWorking) {
  VendorApi first{};
  VendorApi second{};
  ASSERT_TRUE(BindVendorLibrary(ORLO_PARTIAL_VENDOR_FILE, first));
  ASSERT_TRUE(BindVendorLibrary(ORLO_PARTIAL_VENDOR_FILE, second));
  EXPECT_EQ(first.lastError, second.lastError);
  EXPECT_EQ(second.close(1), 0u);
  EXPECT_EQ(first.lastError(), 0u);
  EXPECT_EQ(Lines().size(), 2u);
}

}  // namespace
}  // namespace orlo

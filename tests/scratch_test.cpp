// scratch_test.cpp: the scratch buffers of the capture paths keep a few
// released frame-size buffers for the next requests, and give them back only
// when large enough; with the test seam set, every buffer is the seam's.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <set>
#include <vector>

#include "acquisition/capture.h"
#include "support/counting_scratch.h"

namespace orlo {
namespace {

constexpr size_t kFrame = size_t{5} << 20;

class ScratchTest : public ::testing::Test {
 protected:
  void SetUp() override { ReleaseKeptScratch(); }
  void TearDown() override { ReleaseKeptScratch(); }
};

TEST_F(ScratchTest, ReleasedFrameBufferServesTheNextRequestItHolds) {
  ScratchBuffer first = AllocateScratch(kFrame);
  ASSERT_NE(first, nullptr);
  std::memset(first.get(), 0xA5, kFrame);  // the whole size is usable
  unsigned char *const address = first.get();
  first.reset();
  // Memory freed back to the system would go to this block first.
  void *other = std::malloc(kFrame + 64);
  ScratchBuffer smaller = AllocateScratch(kFrame / 2);
  EXPECT_EQ(smaller.get(), address);
  std::memset(smaller.get(), 0x5A, kFrame / 2);
  std::free(other);
}

TEST_F(ScratchTest, KeepsAtMostFourBuffers) {
  std::vector<ScratchBuffer> buffers;
  std::set<unsigned char *> released;
  for (int i = 0; i < 6; ++i) buffers.push_back(AllocateScratch(kFrame));
  for (ScratchBuffer &b : buffers) {
    ASSERT_NE(b, nullptr);
    released.insert(b.get());
    b.reset();
  }
  // Memory freed back to the system goes to these blocks first.
  std::vector<void *> others;
  for (int i = 0; i < 6; ++i) others.push_back(std::malloc(kFrame + 64));
  // Four come back from the kept ones; the fifth request finds none kept.
  std::vector<ScratchBuffer> again;
  for (int i = 0; i < 5; ++i) again.push_back(AllocateScratch(kFrame));
  std::set<unsigned char *> distinct;
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(released.count(again[i].get()), 1u) << "request " << i;
    distinct.insert(again[i].get());
  }
  EXPECT_EQ(distinct.size(), 4u);
  EXPECT_EQ(released.count(again[4].get()), 0u);
  for (void *p : others) std::free(p);
}

TEST_F(ScratchTest, KeptBufferTooSmallIsNotHandedOut) {
  ScratchBuffer small = AllocateScratch(kFrame);
  ASSERT_NE(small, nullptr);
  small.reset();
  ScratchBuffer larger = AllocateScratch(4 * kFrame);
  ASSERT_NE(larger, nullptr);
  std::memset(larger.get(), 1, 4 * kFrame);  // ASan: the whole size is the buffer's
}

TEST_F(ScratchTest, SeamAllocatesAndReleasesEveryBufferItself) {
  ScratchBuffer kept = AllocateScratch(kFrame);
  kept.reset();  // one kept from the default allocator
  {
    test::CountingScratchScope scope;
    ScratchBuffer a = AllocateScratch(kFrame);
    ScratchBuffer b = AllocateScratch(16);
    ASSERT_NE(a, nullptr);
    a.reset();
    b.reset();
    EXPECT_EQ(scope.counts().allocated, 2u);
    EXPECT_EQ(scope.counts().released, 2u);
  }
}

TEST_F(ScratchTest, ZeroBytesAndImpossibleSizes) {
  ScratchBuffer empty = AllocateScratch(0);
  EXPECT_NE(empty, nullptr);
  EXPECT_EQ(AllocateScratch(~uint64_t{0}), nullptr);
  EXPECT_EQ(AllocateScratch(uint64_t{SIZE_MAX}), nullptr);
}

}  // namespace
}  // namespace orlo

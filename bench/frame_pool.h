// frame_pool.h: a ring of frame buffers much larger than the last-level
// cache, so that benchmarked frames come from memory as a camera's frames do.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <vector>

namespace bench {

// Eight times the 32 MiB last-level cache of the machine the figures were
// taken on (lscpu), and four times the largest common ones (64 MiB).
constexpr size_t kPoolBytes = size_t{256} << 20;

// A ring of frame buffers filling kPoolBytes (at least four), each written
// once so that its pages exist before timing.
class FramePool {
 public:
  explicit FramePool(size_t frameBytes) : frameBytes_(frameBytes) {
    const size_t count = std::max<size_t>(4, kPoolBytes / frameBytes);
    for (size_t i = 0; i < count; ++i) {
      auto *p = static_cast<unsigned char *>(std::malloc(frameBytes));
      for (size_t k = 0; k < frameBytes; ++k) p[k] = static_cast<unsigned char>(k * 7 + i);
      buffers_.push_back(p);
    }
  }
  ~FramePool() {
    for (unsigned char *p : buffers_) std::free(p);
  }
  FramePool(const FramePool &) = delete;
  FramePool &operator=(const FramePool &) = delete;
  unsigned char *Next() {
    next_ = (next_ + 1) % buffers_.size();
    return buffers_[next_];
  }
  size_t FrameBytes() const { return frameBytes_; }

 private:
  size_t frameBytes_;
  std::vector<unsigned char *> buffers_;
  size_t next_ = 0;
};

}  // namespace bench

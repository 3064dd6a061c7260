// recorder.cpp: the ring and its writer thread.
#include "recorder.h"

#include <cstring>
#include <new>

namespace orlo::host {

Recorder::Recorder(std::unique_ptr<SequenceWriter> writer, size_t slots)
    : writer_(std::move(writer)), slots_(slots == 0 ? 1 : slots) {
  counts_.slots = slots_.size();
}

Recorder::~Recorder() {
  std::string ignored;
  Finish(ignored);
}

bool Recorder::Start(const std::string &path, const SequenceFacts &facts, size_t frameBytes, std::string &error) {
  if (writer_ == nullptr) return error = "this build has no writer for " + path, false;
  path_ = path;
  facts_ = facts;
  frameBytes_ = frameBytes;
  try {
    for (Slot &slot : slots_) slot.bytes.resize(frameBytes_);
  } catch (const std::bad_alloc &) {
    slots_.clear();
    error = "no memory for a ring of " + std::to_string(counts_.slots) + " frames of " + std::to_string(frameBytes_) +
            " bytes";
    return false;
  }
  thread_ = std::thread(&Recorder::WriterLoop, this);
  started_ = true;
  return true;
}

Recorder::Offered Recorder::Offer(const void *samples, const SequenceFormat &format, const FrameInfo &info) {
  size_t index = 0;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    ++counts_.offered;
    const bool same = !haveFormat_ || (format.width == format_.width && format.height == format_.height &&
                                       format.order == format_.order &&
                                       format.bytesPerSample == format_.bytesPerSample && format.bits == format_.bits);
    if (started_ && !counts_.failed && (!same || FrameBytes(format) > frameBytes_)) {
      counts_.failed = true;
      counts_.error = "the frames changed their size or format during the recording";
    }
    if (!started_ || stopping_ || counts_.failed) {
      ++counts_.unwritten;
      return Offered::Stopped;
    }
    if (!haveFormat_) {
      format_ = format;
      haveFormat_ = true;
    }
    if (used_ == slots_.size()) {
      ++counts_.overflowed;
      return Offered::Overflow;
    }
    index = (head_ + used_) % slots_.size();
    ++used_;
  }
  // The slot is reserved: the writer does not touch it until it is filled.
  std::memcpy(slots_[index].bytes.data(), samples, FrameBytes(format));
  slots_[index].info = info;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    ++filled_;
  }
  ready_.notify_one();
  return Offered::Queued;
}

void Recorder::WriterLoop() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    ready_.wait(lock, [this] { return filled_ > 0 || stopping_; });
    if (filled_ == 0) return;  // stopping with nothing left
    Slot &slot = slots_[head_];
    lock.unlock();
    std::string error;
    const bool ok = WriteSlot(slot, error);
    const uint64_t bytes = writer_->bytes();
    lock.lock();
    head_ = (head_ + 1) % slots_.size();
    --used_;
    --filled_;
    counts_.bytes = bytes;
    if (ok) {
      ++counts_.written;
      continue;
    }
    counts_.failed = true;
    counts_.error = error;
    // The frames still in the ring cannot follow a frame that is missing.
    counts_.unwritten += 1 + filled_;
    return;
  }
}

// The file is created with the first frame, on this thread.
bool Recorder::WriteSlot(const Slot &slot, std::string &error) {
  if (!opened_) {
    if (!writer_->Open(path_, format_, facts_, error)) return false;
    opened_ = true;
  }
  return writer_->Write(slot.bytes.data(), slot.info, error);
}

bool Recorder::Finish(std::string &error) {
  if (!started_ || finished_) {
    if (counts_.failed) error = counts_.error;
    return !counts_.failed && !closeFailed_;
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  ready_.notify_one();
  thread_.join();
  finished_ = true;
  std::string closing;
  closeFailed_ = opened_ && !writer_->Close(closing);
  std::lock_guard<std::mutex> lock(mutex_);
  counts_.bytes = writer_->bytes();
  if (closeFailed_ && !counts_.failed) {
    counts_.failed = true;
    counts_.error = closing;
  }
  if (counts_.failed) error = counts_.error;
  return !counts_.failed;
}

RecorderCounts Recorder::Counts() const {
  std::lock_guard<std::mutex> lock(mutex_);
  RecorderCounts counts = counts_;
  counts.waiting = used_;
  return counts;
}

size_t RingSlots(size_t frameBytes, uint64_t budget) {
  if (frameBytes == 0) return 4;
  const uint64_t slots = budget / frameBytes;
  return static_cast<size_t>(slots < 4 ? 4 : slots > 1024 ? 1024 : slots);
}

}  // namespace orlo::host

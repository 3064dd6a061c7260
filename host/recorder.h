// recorder.h: frames handed from a camera's callback to a writer thread
// through a bounded ring of buffers, so that a slow disk never holds up the
// camera: a frame that finds the ring full is counted as lost at once (never
// silently), and the writer's first failure ends the recording with the
// frames before it whole in the file.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "sequence_writer.h"

namespace orlo::host {

struct RecorderCounts {
  uint64_t offered = 0;     // frames handed to Offer
  uint64_t written = 0;     // of them in the file
  uint64_t overflowed = 0;  // found the ring full and were lost
  uint64_t unwritten = 0;   // came or waited after the writer failed
  uint64_t bytes = 0;       // the file's bytes so far
  size_t slots = 0;         // the ring's size in frames
  size_t waiting = 0;       // frames in the ring now
  bool failed = false;      // the writer failed; error says why
  std::string error;
};

class Recorder {
 public:
  enum class Offered { Queued, Overflow, Stopped };

  // slots: the ring's size in frames (at least 1).
  Recorder(std::unique_ptr<SequenceWriter> writer, size_t slots);
  ~Recorder();
  Recorder(const Recorder &) = delete;
  Recorder &operator=(const Recorder &) = delete;

  // Allocates the ring for frames of up to frameBytes and starts the writer
  // thread, which creates path when the first frame comes (its layout is
  // the file's). False with a reason (nothing is left running then).
  bool Start(const std::string &path, const SequenceFacts &facts, size_t frameBytes, std::string &error);

  // Copies one frame of FrameBytes(format) bytes into the ring. Called from
  // one thread at a time (a camera's callback); never waits for the disk. A
  // frame whose layout differs from the first one's, or that is larger than
  // the ring's frames, ends the recording as a failure.
  Offered Offer(const void *samples, const SequenceFormat &format, const FrameInfo &info);

  // Writes what the ring holds, closes the file and ends the thread. False
  // with the first failure's reason (the file then holds the frames before
  // it). Idempotent.
  bool Finish(std::string &error);

  RecorderCounts Counts() const;

 private:
  struct Slot {
    std::vector<uint8_t> bytes;
    FrameInfo info;
  };

  bool WriteSlot(const Slot &slot, std::string &error);

  void WriterLoop();

  std::unique_ptr<SequenceWriter> writer_;
  std::string path_;
  SequenceFacts facts_;
  size_t frameBytes_ = 0;
  // Written by the one producer before the first frame is queued, read by
  // the writer thread after it: the layout of every frame of the file.
  SequenceFormat format_;
  bool haveFormat_ = false;
  bool opened_ = false;  // the writer thread's own
  std::vector<Slot> slots_;
  std::thread thread_;
  bool started_ = false;
  bool finished_ = false;
  bool closeFailed_ = false;
  std::string closeError_;

  mutable std::mutex mutex_;
  std::condition_variable ready_;
  // Under mutex_: slots from head_ on hold used_ frames, of which the first
  // filled_ are copied in whole (one producer reserves and fills in order).
  size_t head_ = 0;
  size_t used_ = 0;
  size_t filled_ = 0;
  bool stopping_ = false;
  RecorderCounts counts_;
};

// A ring's size for frames of frameBytes within budget bytes: at least 4
// frames, at most 1024.
size_t RingSlots(size_t frameBytes, uint64_t budget);

}  // namespace orlo::host

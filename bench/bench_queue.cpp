// bench_queue.cpp: jobs through Orlo_QueueFrame -> worker -> callback on a
// zero-cost capture (the vendor table's ordinal 277 entry replaced) of a
// 16 x 16 8-bit frame of the simulated camera, beside a bare
// mutex-and-condition-variable handoff between two threads in the same run.
//
//   QueueBurst100:     100 jobs queued back to back, then all callbacks
//                      awaited; the worker starts once per burst (on a parked
//                      thread, usually). Counter ratio_vs_bare: goal >= 0.5;
//                      queue_call_us: the queueing calls' own time per job.
//   QueueOneAtATime:   queue one, await its callback, repeat; the next job
//                      usually arrives while the worker still looks at its
//                      empty queue, else it starts a worker on a parked thread.
//   QueueWhileRunning: as one at a time, but each callback returns only once
//                      the next job is queued, so the worker is still running
//                      when it arrives (the bare consumer is held the same
//                      way). Latency from enqueue to callback. Counter
//                      median_ratio_vs_bare: goal <= 2.
//   QueueBesideHeldWorker: where the burst time goes. The worker is held
//                      inside the capture of a first job while 99 more are
//                      queued (queue_call_us: the queueing calls alone, with
//                      no thread to share the queue's lines with), then
//                      released to run them (drain_us per job).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "acquisition/job_queue.h"
#include "core/stream_state.h"
#include "core/vendor.h"
#include "orlo.h"
#include "vendorcam_sim.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr uint32_t kSide = 16;
constexpr uint32_t kBurst = 100;

// Completion times by job index, and a wait for a count of completions.
struct Completions {
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<Clock::time_point> at;
  uint32_t done = 0;
  uint32_t target = 0;  // the waiter is woken only when done reaches it
  // Hand-over mode: the completion of job i returns only once job i + 1 has
  // been handed over (or i is the last), so the consumer is still running
  // when the next job arrives.
  bool handOver = false;
  uint32_t handedOver = 0;
  std::condition_variable handed;

  void Reset(size_t jobs, bool withHandOver = false) {
    std::lock_guard<std::mutex> lock(mutex);
    at.assign(jobs, Clock::time_point{});
    done = 0;
    handOver = withHandOver;
    handedOver = 0;
  }
  void Complete(uint32_t index) {
    const auto now = Clock::now();
    std::unique_lock<std::mutex> lock(mutex);
    at[index] = now;
    if (++done >= target) changed.notify_all();
    if (handOver && index + 1 < at.size()) handed.wait(lock, [&] { return handedOver >= index + 1; });
  }
  void HandedOver(uint32_t index) {
    std::lock_guard<std::mutex> lock(mutex);
    handedOver = index;
    handed.notify_all();
  }
  void WaitFor(uint32_t count) {
    std::unique_lock<std::mutex> lock(mutex);
    target = count;
    changed.wait(lock, [&] { return done >= count; });
  }
};

void ORLO_CALL OnJob(void *userPtr, uint32_t userData, Orlo_Result, uint32_t) {
  static_cast<Completions *>(userPtr)->Complete(userData);
}

// The anchor: a persistent consumer thread taking indices from a queue under
// a mutex and condition variable and completing them like a callback.
class BareHandoff {
 public:
  explicit BareHandoff(Completions &done) : done_(done), consumer_([this] { Run(); }) {}
  ~BareHandoff() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      quit_ = true;
    }
    ready_.notify_one();
    consumer_.join();
  }
  void Push(uint32_t index) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      queue_.push_back(index);
    }
    ready_.notify_one();
  }

 private:
  void Run() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      ready_.wait(lock, [&] { return quit_ || !queue_.empty(); });
      if (queue_.empty()) return;
      const uint32_t index = queue_.front();
      queue_.pop_front();
      lock.unlock();
      done_.Complete(index);
      lock.lock();
    }
  }
  Completions &done_;
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<uint32_t> queue_;
  bool quit_ = false;
  std::thread consumer_;
};

// The capture itself costs nothing: the simulator's rendering of the scene
// (about 3 us even for 16 x 16) is not what is measured here.
uint32_t VENDOR_CALL ZeroCostCapture(orlo::VendorHandle, uint32_t, void *) { return 1; }

// One small monochrome camera, open and streaming, the call log off, its
// capture call replaced by ZeroCostCapture.
struct Camera {
  decltype(orlo::VendorApi::readFrames) simulatorCapture = nullptr;
  Orlo_Handle handle = 0;
  std::vector<std::vector<unsigned char>> buffers;
  std::vector<Orlo_Frame> frames;

  explicit Camera(size_t jobs) : buffers(jobs, std::vector<unsigned char>(kSide * kSide)), frames(jobs) {
    Orlo_ReleaseDriver();
    vendorcam_sim_reset();
    vendorcam_sim_set_timing(VENDORCAM_SIM_TIMING_FAST);  // the queue's cost, not the camera's frame clock
    vendorcam_sim_set_cameras("model=139,serial=1,width=16,height=16,pattern=0,bits=8");
    vendorcam_sim_log_enable(0);
    Orlo_CameraListEntry list[2] = {};
    uint32_t count = 2;
    if (Orlo_ListCameras(list, &count) != Orlo_Success || Orlo_OpenCamera(1, &handle) != Orlo_Success) return;
    orlo::SetStreamState(handle, 1);
    simulatorCapture = orlo::Vendor().readFrames;
    orlo::Vendor().readFrames = ZeroCostCapture;
    for (size_t i = 0; i < jobs; ++i) {
      frames[i].buffer = buffers[i].data();
      frames[i].bufferSize = kSide * kSide;
    }
  }
  ~Camera() {
    while (orlo::LiveWorkerCount() != 0) std::this_thread::yield();
    if (simulatorCapture != nullptr) orlo::Vendor().readFrames = simulatorCapture;
    Orlo_ReleaseDriver();
    vendorcam_sim_reset();
  }
  bool Queue(uint32_t index, Completions &done) {
    return Orlo_QueueFrame(handle, &frames[index % frames.size()], OnJob, 0, &done, index) == Orlo_Success;
  }
};

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// Median and 99th percentile, in microseconds.
struct Spread {
  double median = 0;
  double p99 = 0;
};
Spread SpreadOf(std::vector<double> us) {
  if (us.empty()) return {};
  std::sort(us.begin(), us.end());
  return {us[us.size() / 2], us[std::min(us.size() - 1, us.size() * 99 / 100)]};
}

void QueueBurst100(benchmark::State &state) {
  Camera camera(kBurst);
  Completions done;
  BareHandoff bare(done);
  double orloSeconds = 0, bareSeconds = 0, queueingSeconds = 0;
  for (auto _ : state) {
    done.Reset(kBurst);
    auto start = Clock::now();
    for (uint32_t i = 0; i < kBurst; ++i) camera.Queue(i, done);
    queueingSeconds += Seconds(Clock::now() - start);
    done.WaitFor(kBurst);
    const double orlo = Seconds(Clock::now() - start);
    state.SetIterationTime(orlo);
    orloSeconds += orlo;

    done.Reset(kBurst);
    start = Clock::now();
    for (uint32_t i = 0; i < kBurst; ++i) bare.Push(i);
    done.WaitFor(kBurst);
    bareSeconds += Seconds(Clock::now() - start);
  }
  const double jobs = double(kBurst) * double(state.iterations());
  state.SetItemsProcessed(static_cast<int64_t>(jobs));
  state.counters["jobs_per_s"] = jobs / orloSeconds;
  state.counters["bare_jobs_per_s"] = jobs / bareSeconds;
  state.counters["ratio_vs_bare"] = bareSeconds / orloSeconds;
  // Where the time goes: the queueing calls alone, per job.
  state.counters["queue_call_us"] = queueingSeconds * 1e6 / jobs;
}

// Latencies of `count` jobs handed over one at a time, each after the
// previous one completed. push(index) hands job index over; with handOver the
// previous completion is still running (see Completions) when it does.
template <typename Push>
std::vector<double> Latencies(Completions &done, uint32_t count, bool handOver, Push push) {
  std::vector<Clock::time_point> queued(count);
  std::vector<double> us;
  us.reserve(count);
  done.Reset(count, handOver);
  queued[0] = Clock::now();
  push(0);
  for (uint32_t i = 1; i < count; ++i) {
    done.WaitFor(i);
    queued[i] = Clock::now();
    push(i);
    done.HandedOver(i);
  }
  done.WaitFor(count);
  std::lock_guard<std::mutex> lock(done.mutex);
  for (uint32_t i = 0; i < count; ++i)
    us.push_back(std::chrono::duration<double, std::micro>(done.at[i] - queued[i]).count());
  return us;
}

void ReportLatencies(benchmark::State &state, bool handOver) {
  constexpr uint32_t kJobs = 2000;
  Camera camera(2);
  Completions done;
  BareHandoff bare(done);
  std::vector<double> orlo, anchor;
  for (auto _ : state) {
    const auto start = Clock::now();
    auto o = Latencies(done, kJobs, handOver, [&](uint32_t i) { camera.Queue(i, done); });
    state.SetIterationTime(Seconds(Clock::now() - start));
    auto b = Latencies(done, kJobs, handOver, [&](uint32_t i) { bare.Push(i); });
    orlo.insert(orlo.end(), o.begin(), o.end());
    anchor.insert(anchor.end(), b.begin(), b.end());
  }
  const Spread o = SpreadOf(orlo), b = SpreadOf(anchor);
  state.SetItemsProcessed(static_cast<int64_t>(kJobs) * state.iterations());
  state.counters["median_us"] = o.median;
  state.counters["p99_us"] = o.p99;
  state.counters["bare_median_us"] = b.median;
  state.counters["bare_p99_us"] = b.p99;
  state.counters["median_ratio_vs_bare"] = b.median > 0 ? o.median / b.median : 0;
}

std::atomic<int> g_holdCapture{0};

uint32_t VENDOR_CALL HeldCapture(orlo::VendorHandle, uint32_t, void *) {
  while (g_holdCapture.load(std::memory_order_acquire) != 0) std::this_thread::yield();
  return 1;
}

void QueueBesideHeldWorker(benchmark::State &state) {
  Camera camera(kBurst);
  Completions done;
  orlo::Vendor().readFrames = HeldCapture;
  double queueingSeconds = 0, drainSeconds = 0;
  for (auto _ : state) {
    done.Reset(kBurst);
    g_holdCapture.store(1, std::memory_order_release);
    camera.Queue(0, done);
    while (orlo::PendingCount(camera.handle) != 0) std::this_thread::yield();  // the worker has it
    auto start = Clock::now();
    for (uint32_t i = 1; i < kBurst; ++i) camera.Queue(i, done);
    queueingSeconds += Seconds(Clock::now() - start);
    start = Clock::now();
    g_holdCapture.store(0, std::memory_order_release);
    done.WaitFor(kBurst);
    const double drain = Seconds(Clock::now() - start);
    drainSeconds += drain;
    state.SetIterationTime(drain);
  }
  const double iterations = double(state.iterations());
  state.counters["queue_call_us"] = queueingSeconds * 1e6 / (iterations * (kBurst - 1));
  // Includes the waiting thread's wake-up after the last callback, as the
  // burst figures do.
  state.counters["drain_us"] = drainSeconds * 1e6 / (iterations * kBurst);
}

void QueueOneAtATime(benchmark::State &state) { ReportLatencies(state, false); }
void QueueWhileRunning(benchmark::State &state) { ReportLatencies(state, true); }

}  // namespace

BENCHMARK(QueueBurst100)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(QueueOneAtATime)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(QueueWhileRunning)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(QueueBesideHeldWorker)->UseManualTime()->Unit(benchmark::kMicrosecond);

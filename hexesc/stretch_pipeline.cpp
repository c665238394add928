#include "hexesc/stretch_pipeline.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace hexesc {

namespace {

/// Writes end on multiples of this many output bytes where they can.
constexpr std::uint64_t kWriteAlign = std::uint64_t{128} * 1024;
/// The output's write-back is started every this many bytes.
constexpr std::uint64_t kWriteBackStep = std::uint64_t{8} * 1024 * 1024;

/// One place of the ring: a stretch of input, the converter's state at its
/// start (at its end once converted) and its output.
struct Stretch {
  enum class Stage { FREE, READ, CONVERTED };

  explicit Stretch(bool text) : output(text) {}

  std::unique_ptr<unsigned char[]> input;
  std::size_t size = 0;
  Encoder encoder;
  Decoder decoder;
  StretchOutput output;
  Stage stage = Stage::FREE;
};

class Pipeline {
 public:
  Pipeline(InStream& fin, OutStream& fout, Direction whattodo, const PipelineShape& shape);
  ~Pipeline();
  Pipeline(const Pipeline&) = delete;
  Pipeline& operator=(const Pipeline&) = delete;

  /// Starts the threads; false when they could not all be started (those
  /// that were are stopped again).
  bool start();
  /// Reads fin to its end, handing out the stretches, and waits until the
  /// last one is written.
  void run();

 private:
  /// Starts the write-back of the output written since the last time,
  /// once there is enough of it.
  void start_write_back();
  void convert_loop();
  void write_loop();
  /// Stops and joins every thread started.
  void stop();
  Stretch& at(std::uint64_t number) { return ring_[number % ring_.size()]; }

  InStream& fin_;
  OutStream& fout_;
  const Direction whattodo_;
  const PipelineShape shape_;
  const bool drop_cr_;
  std::vector<Stretch> ring_;

  std::mutex mutex_;
  std::condition_variable read_cv_;       ///< for the workers: a stretch read, or the end
  std::condition_variable converted_cv_;  ///< for the writer and the reader
  std::condition_variable written_cv_;    ///< for the reader: a place free again
  std::uint64_t read_ = 0;                ///< stretches read, handed to the workers
  std::uint64_t taken_ = 0;               ///< stretches taken by a worker
  std::uint64_t written_ = 0;             ///< stretches written, their places free
  bool input_ended_ = false;              ///< no stretch comes after read_
  /// Set by the writer after a failed write: the workers leave the rest
  /// unconverted, as nothing more is written.
  std::atomic<bool> write_failed_{false};
  /// Output bytes written so far, for the reader's early write-back.
  std::atomic<std::uint64_t> written_bytes_{0};

  /// The output is a regular file, written from its start: its write-back
  /// is started as the output grows (see start_write_back()).
  bool write_back_ = false;
  std::uint64_t written_back_ = 0;

  std::vector<std::thread> workers_;
  std::thread writer_;
};

Pipeline::Pipeline(InStream& fin, OutStream& fout, Direction whattodo, const PipelineShape& shape)
    : fin_(fin),
      fout_(fout),
      whattodo_(whattodo),
      shape_(PipelineShape{shape.stretch, shape.carry, std::max(shape.workers, 1),
                           std::max(shape.slots, 2)}),
      drop_cr_(fin.drops_carriage_returns()) {
  struct stat st;
  write_back_ = fout.fd() >= 0 && ::fstat(fout.fd(), &st) == 0 && S_ISREG(st.st_mode) &&
                ::lseek(fout.fd(), 0, SEEK_CUR) == 0;
  ring_.reserve(static_cast<std::size_t>(shape_.slots));
  for (int i = 0; i < shape_.slots; ++i) {
    ring_.emplace_back(fout.text());
    // Each place gets the most it can need at once, so that its output
    // never moves; pages never written cost no memory.
    ring_.back().input.reset(new unsigned char[shape.carry + shape.stretch]);
    ring_.back().output.prepare(worst_output(whattodo, shape.carry + shape.stretch));
  }
}

Pipeline::~Pipeline() {
  stop();
}

bool Pipeline::start() {
  // The signals that end the program are for the calling thread, whose
  // handler removes the temporary file: the threads start with every
  // signal held and keep them so.
  sigset_t all, old;
  sigfillset(&all);
  pthread_sigmask(SIG_BLOCK, &all, &old);
  bool started = true;
  try {
    writer_ = std::thread(&Pipeline::write_loop, this);
    for (int i = 0; i < shape_.workers; ++i) workers_.emplace_back(&Pipeline::convert_loop, this);
  } catch (const std::system_error&) {
    started = false;
  }
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  if (!started) stop();
  return started;
}

void Pipeline::stop() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    input_ended_ = true;
  }
  read_cv_.notify_all();
  converted_cv_.notify_all();
  for (std::thread& worker : workers_)
    if (worker.joinable()) worker.join();
  workers_.clear();
  if (writer_.joinable()) writer_.join();
}

void Pipeline::run() {
  std::vector<unsigned char> carried(shape_.carry);
  std::size_t carried_size = 0;
  // The stretch before was cut inside a line, so the next one starts from
  // the state that one ended in.
  bool inside_line = false;
  for (std::uint64_t number = 0;; ++number) {
    Stretch& stretch = at(number);
    {
      std::unique_lock<std::mutex> lock(mutex_);
      written_cv_.wait(lock, [&] { return written_ + ring_.size() > number; });
    }
    unsigned char* input = stretch.input.get();
    if (carried_size > 0) std::memcpy(input, carried.data(), carried_size);
    std::size_t got = 0;
    fin_.read_raw_into(input + carried_size, shape_.stretch, got);
    std::size_t size = carried_size + got;
    if (size == 0) break;
    const bool last = fin_.at_end();
    const bool starts_inside_line = inside_line;
    carried_size = 0;
    inside_line = false;
    if (!last) {
      // Cut right after the last LF; what follows it goes on with the
      // next stretch.
      const void* lf = memrchr(input, '\n', size);
      std::size_t rest =
          lf == nullptr ? size : size - (static_cast<const unsigned char*>(lf) - input + 1);
      if (lf != nullptr && rest <= shape_.carry) {
        size -= rest;
        std::memcpy(carried.data(), input + size, rest);
        carried_size = rest;
      } else {
        inside_line = true;
      }
    }
    stretch.size = size;
    if (number == 0) {
      stretch.encoder = Encoder();
      stretch.decoder = Decoder();
    } else if (starts_inside_line) {
      // The state the stretch before ended in: its place is not read into
      // again before this one is, so it still holds it once converted.
      Stretch& before = at(number - 1);
      std::unique_lock<std::mutex> lock(mutex_);
      converted_cv_.wait(
          lock, [&] { return written_ >= number || before.stage == Stretch::Stage::CONVERTED; });
      stretch.encoder = before.encoder;
      stretch.decoder = before.decoder;
    } else {
      stretch.encoder.start_after_line_end();
      stretch.decoder.start_after_line_end();
    }
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stretch.stage = Stretch::Stage::READ;
      ++read_;
    }
    read_cv_.notify_one();
    if (last) break;
    start_write_back();
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    input_ended_ = true;
  }
  read_cv_.notify_all();
  converted_cv_.notify_all();
  if (writer_.joinable()) writer_.join();
  stop();
}

void Pipeline::start_write_back() {
  if (!write_back_) return;
  std::uint64_t written = written_bytes_.load(std::memory_order_relaxed);
  if (written - written_back_ < kWriteBackStep) return;
  // A hint only: a failure changes nothing.
  ::sync_file_range(fout_.fd(), static_cast<off_t>(written_back_),
                    static_cast<off_t>(written - written_back_), SYNC_FILE_RANGE_WRITE);
  written_back_ = written;
}

void Pipeline::convert_loop() {
  for (;;) {
    std::uint64_t number;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      read_cv_.wait(lock, [&] { return taken_ < read_ || input_ended_; });
      if (taken_ == read_) return;
      number = taken_++;
    }
    Stretch& stretch = at(number);
    stretch.output.prepare(worst_output(whattodo_, stretch.size));
    if (!write_failed_.load(std::memory_order_relaxed)) {
      if (whattodo_ == ENCODE)
        stretch.encoder.feed(stretch.input.get(), stretch.size, drop_cr_, stretch.output);
      else
        stretch.decoder.feed(stretch.input.get(), stretch.size, drop_cr_, stretch.output);
    }
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stretch.stage = Stretch::Stage::CONVERTED;
    }
    converted_cv_.notify_all();
  }
}

void Pipeline::write_loop() {
  // The outputs go out in writes that end on a multiple of kWriteAlign
  // bytes of the output where they can: the kernel then fills whole
  // large pages of the file's cache, which costs less per byte than
  // writes that straddle them. The rest of the last output waits for the
  // next one, and its place for its last byte to go.
  std::uint64_t first = 0;     // the first stretch not wholly written
  std::size_t first_done = 0;  // its output bytes already written
  std::uint64_t next = 0;      // the next stretch to take
  std::uint64_t pending = 0;   // output bytes taken, not yet written
  std::uint64_t offset = 0;    // output bytes written
  std::vector<iovec> parts;
  for (;;) {
    bool ended;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      converted_cv_.wait(lock, [&] {
        return (next < read_ && at(next).stage == Stretch::Stage::CONVERTED) ||
               (input_ended_ && next >= read_);
      });
      ended = next >= read_;
    }
    if (!ended) pending += at(next++).output.size();
    std::uint64_t aligned_end = (offset + pending) / kWriteAlign * kWriteAlign;
    std::uint64_t amount = aligned_end > offset ? aligned_end - offset : 0;
    // The end, or outputs too small to fill a write: everything goes, so
    // that the writer never holds more than a place or two.
    if (ended || (amount == 0 && next - first >= 2)) amount = pending;
    if (amount > 0) {
      parts.clear();
      std::uint64_t left = amount;
      for (std::uint64_t number = first; left > 0; ++number) {
        const StretchOutput& output = at(number).output;
        std::size_t from = number == first ? first_done : 0;
        std::size_t size =
            static_cast<std::size_t>(std::min<std::uint64_t>(output.size() - from, left));
        parts.push_back(iovec{const_cast<unsigned char*>(output.data()) + from, size});
        left -= size;
      }
      if (!fout_.write_out(parts.data(), static_cast<int>(parts.size())))
        write_failed_.store(true, std::memory_order_relaxed);
      offset += amount;
      pending -= amount;
      written_bytes_.store(offset, std::memory_order_relaxed);
    }
    // Free the places whose outputs are out in full.
    std::uint64_t freed = 0;
    for (std::uint64_t left = amount; first < next; ++first) {
      std::size_t rest = at(first).output.size() - first_done;
      if (rest > left) {
        first_done += static_cast<std::size_t>(left);
        break;
      }
      left -= rest;
      first_done = 0;
      ++freed;
    }
    if (freed > 0) {
      {
        std::lock_guard<std::mutex> lock(mutex_);
        for (std::uint64_t number = first - freed; number < first; ++number)
          at(number).stage = Stretch::Stage::FREE;
        written_ += freed;
      }
      written_cv_.notify_one();
    }
    if (ended) return;
  }
}

}  // namespace

std::optional<bool> convert_in_stretches(InStream& fin, OutStream& fout, Direction whattodo,
                                         const PipelineShape& shape) {
  Pipeline pipeline(fin, fout, whattodo, shape);
  if (!pipeline.start()) return std::nullopt;
  pipeline.run();
  return !fin.failed();
}

}  // namespace hexesc

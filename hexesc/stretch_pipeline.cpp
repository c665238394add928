#include "hexesc/stretch_pipeline.h"

#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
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
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#include "hexesc/whole_blocks.h"

namespace hexesc {

namespace {

/// Writes end on multiples of this many output bytes where they can.
constexpr std::uint64_t kWriteAlign = std::uint64_t{128} * 1024;
/// The output's write-back is started every this many bytes.
constexpr std::uint64_t kWriteBackStep = std::uint64_t{8} * 1024 * 1024;
/// The stack of a pipeline thread: many times what the deepest of them
/// uses, sanitizer builds included. The default (the stack limit, often
/// 8 MB) would let a few threads take the room in a limited address space
/// that the conversion itself needs.
constexpr std::size_t kThreadStack = std::size_t{512} * 1024;

/// True when the process may run on more than one processor (its CPU
/// affinity, as taskset or a container sets it). Asked once.
bool several_processors() {
  static const bool several = [] {
    cpu_set_t set;
    CPU_ZERO(&set);
    // Unknown: taken as several, as threads then only cost a little.
    if (::sched_getaffinity(0, sizeof set, &set) != 0) return true;
    return CPU_COUNT(&set) > 1;
  }();
  return several;
}

/// Makes every thread started from now on take a small stack (see
/// kThreadStack). A failure leaves the default stacks: the threads still
/// run.
void use_small_thread_stacks() {
  pthread_attr_t attr;
  if (::pthread_attr_init(&attr) != 0) return;
  if (::pthread_attr_setstacksize(&attr, kThreadStack) == 0) ::pthread_setattr_default_np(&attr);
  ::pthread_attr_destroy(&attr);
}

/// One place of the ring: a stretch of input, the converter's state at its
/// start (at its end once converted) and its output.
struct Stretch {
  enum class Stage { FREE, CONVERTING, CONVERTED };

  explicit Stretch(bool text) : output(text) {}

  std::unique_ptr<unsigned char[]> input;
  std::size_t size = 0;
  Encoder encoder;
  Decoder decoder;
  MalformedInput check;  ///< of the input, where it is looked for
  StretchOutput output;
  Stage stage = Stage::FREE;
};

/// No stretch number: nobody waits for one.
constexpr std::uint64_t kNobody = UINT64_MAX;

class Pipeline {
 public:
  Pipeline(InStream& fin, OutStream& fout, Direction whattodo, const PipelineShape& shape,
           const PassOptions& options);
  ~Pipeline();
  Pipeline(const Pipeline&) = delete;
  Pipeline& operator=(const Pipeline&) = delete;

  /// Starts the workers; false when they could not all be started (those
  /// that were are stopped again).
  bool start();
  /// Writes the outputs in order on the calling thread until the last one
  /// is out, then stops the workers.
  void run();

 private:
  /// Reads the next stretch into its place, with the turn to read held;
  /// false at the end of the input.
  bool read_stretch(std::uint64_t number);
  /// The size of the stretch of size bytes at input once cut right after
  /// its last line end; what follows is carried over into the next one,
  /// or the next one starts inside the line (inside_line_).
  std::size_t cut_after_line_end(const unsigned char* input, std::size_t size);
  /// Gives the stretch number the converters' state at its start.
  void set_start_state(std::uint64_t number, bool starts_inside_line);
  /// Waits for the stretch before number to be converted (or written).
  void wait_for_state(std::uint64_t number);
  /// Converts the stretch read into place number.
  void convert_stretch(Stretch& stretch);
  void convert_loop();
  /// A worker's wait for the turn to read and then for a free place; the
  /// number of the stretch to read, or kNobody when the worker leaves.
  std::uint64_t take_turn();
  /// Gives the turn to read back after stretch number was read (got:
  /// there was one; last: nothing comes after it).
  void give_turn(std::uint64_t number, bool got, bool last);
  /// Reads and converts the stretch number, the turn to read held; false
  /// when the input had ended.
  bool read_and_convert(std::uint64_t number);
  /// The writer's share of the conversion: where its next output is not
  /// ready and both the turn to read and a place are free, it reads and
  /// converts the next stretch itself (true).
  bool convert_while_waiting();
  /// Marks the stretch number converted and wakes whoever waits for it.
  void mark_converted(std::uint64_t number);
  /// The writer's next step: waits for the next stretch converted, or the
  /// end, and takes every stretch converted in a row; true at the end.
  bool take_converted();
  /// Writes amount output bytes of the stretches taken, from the first
  /// one not wholly written on.
  void write_taken(std::uint64_t amount);
  /// Frees the places whose outputs are out in full after amount more
  /// bytes were written; the number of places freed.
  std::uint64_t free_written(std::uint64_t amount);
  /// Gives the places freed back to the worker that waits for one.
  void report_written(std::uint64_t freed);
  /// Starts the write-back of the output written since the last time,
  /// where it is asked for.
  void start_write_back();
  /// Stops and joins every worker started.
  void stop();
  Stretch& at(std::uint64_t number) { return ring_[number % ring_.size()]; }

  InStream& fin_;
  OutStream& fout_;
  const Direction whattodo_;
  const PipelineShape shape_;
  const bool drop_cr_;
  const bool drop_crlf_cr_;      ///< the input's CR LF line ends are read as LF
  MalformedInput* const check_;  ///< the findings of the whole input, or nullptr
  std::vector<Stretch> ring_;

  // Each waiter has a condition of its own and says what it waits for, so
  // that a thread is woken only when what it waits for has come: a thread
  // woken for nothing costs as much as one woken for a reason.
  std::mutex mutex_;
  std::condition_variable turn_cv_;        ///< for the workers: the turn to read is free
  std::condition_variable place_cv_;       ///< for the worker with the turn: a place is free
  std::condition_variable state_cv_;       ///< for the worker with the turn: the state before
  std::condition_variable writer_cv_;      ///< for the writer: its next stretch is converted
  int turn_waiters_ = 0;                   ///< workers waiting for the turn to read
  std::uint64_t place_wanted_ = kNobody;   ///< the stretch a free place is waited for
  std::uint64_t state_wanted_ = kNobody;   ///< the stretch whose end state is waited for
  std::uint64_t writer_wanted_ = kNobody;  ///< the stretch the writer waits for
  /// A worker holds the turn to read: the input is read by one worker at
  /// a time, in order, each reading the stretch it then converts, so that
  /// the bytes read are in the cache of the core that converts them.
  bool reading_ = false;
  std::uint64_t read_ = 0;     ///< stretches read
  std::uint64_t written_ = 0;  ///< stretches written, their places free
  bool input_ended_ = false;   ///< no stretch comes after read_
  bool started_ = false;       ///< every worker is running: they may read
  bool stopping_ = false;      ///< stop() was called: every worker leaves
  /// Set by the writer after a failed write: the workers leave the rest
  /// unconverted, as nothing more is written.
  std::atomic<bool> write_failed_{false};

  // Held by the worker with the turn to read.
  std::vector<unsigned char> carried_;  ///< bytes after the last line end of the stretch before
  std::size_t carried_size_ = 0;
  /// The stretch before was cut inside a line, so the next one starts from
  /// the state that one ended in.
  bool inside_line_ = false;

  // Held by the writer (the calling thread).
  /// The output is a regular file written from its start that takes the
  /// place of another one: its write-back is started as it grows.
  bool write_back_ = false;
  std::uint64_t written_back_ = 0;
  /// The writer's pieces of one write (one per place at most), made
  /// beforehand.
  std::vector<iovec> parts_;
  std::uint64_t first_ = 0;     ///< the first stretch not wholly written
  std::size_t first_done_ = 0;  ///< its output bytes already written
  std::uint64_t next_ = 0;      ///< the next stretch to take
  std::uint64_t pending_ = 0;   ///< output bytes taken, not yet written
  std::uint64_t offset_ = 0;    ///< output bytes written

  std::vector<std::thread> workers_;
};

Pipeline::Pipeline(InStream& fin, OutStream& fout, Direction whattodo, const PipelineShape& shape,
                   const PassOptions& options)
    : fin_(fin),
      fout_(fout),
      whattodo_(whattodo),
      shape_(PipelineShape{shape.stretch, shape.carry, std::max(shape.workers, 1),
                           std::max(shape.slots, 2)}),
      drop_cr_(fin.drops_carriage_returns()),
      drop_crlf_cr_(fin.drops_crlf_carriage_returns()),
      check_(whattodo == DECODE ? options.check : nullptr),
      carried_(std::max<std::size_t>(shape.carry, 1)) {
  struct stat st;
  write_back_ = options.write_back && fout.fd() >= 0 && ::fstat(fout.fd(), &st) == 0 &&
                S_ISREG(st.st_mode) && ::lseek(fout.fd(), 0, SEEK_CUR) == 0;
  parts_.reserve(static_cast<std::size_t>(shape_.slots) + 1);
  workers_.reserve(static_cast<std::size_t>(shape_.workers));
  ring_.reserve(static_cast<std::size_t>(shape_.slots));
  // Each place gets the most it can need at once, so that its output
  // never moves; pages never written cost no memory. (At least one byte
  // is carried: the CR a cut inside a line may leave for its LF.)
  const std::size_t most_input = carried_.size() + shape.stretch;
  for (int i = 0; i < shape_.slots; ++i) {
    ring_.emplace_back(fout.text());
    ring_.back().input.reset(new unsigned char[most_input]);
    ring_.back().output.prepare(worst_output(whattodo, most_input));
  }
}

Pipeline::~Pipeline() {
  stop();
}

bool Pipeline::start() {
  // The signals that end the program are for the calling thread, whose
  // handler removes the temporary file: the workers start with every
  // signal held and keep them so.
  use_small_thread_stacks();
  sigset_t all, old;
  sigfillset(&all);
  pthread_sigmask(SIG_BLOCK, &all, &old);
  bool started = true;
  try {
    for (int i = 0; i < shape_.workers; ++i) workers_.emplace_back(&Pipeline::convert_loop, this);
  } catch (const std::system_error&) {
    started = false;
  } catch (const std::bad_alloc&) {
    started = false;
  }
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  if (!started) {
    stop();
    return false;
  }
  // Nothing is read before every worker runs: a pipeline that could not
  // start leaves the whole input to the plain pass.
  {
    std::lock_guard<std::mutex> lock(mutex_);
    started_ = true;
  }
  turn_cv_.notify_one();
  return true;
}

void Pipeline::stop() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  turn_cv_.notify_all();
  place_cv_.notify_all();
  state_cv_.notify_all();
  for (std::thread& worker : workers_)
    if (worker.joinable()) worker.join();
  workers_.clear();
}

bool Pipeline::read_stretch(std::uint64_t number) {
  Stretch& stretch = at(number);
  unsigned char* input = stretch.input.get();
  if (carried_size_ > 0) std::memcpy(input, carried_.data(), carried_size_);
  std::size_t got = 0;
  fin_.read_raw_into(input + carried_size_, shape_.stretch, got);
  std::size_t size = carried_size_ + got;
  if (size == 0) return false;
  const bool starts_inside_line = inside_line_;
  carried_size_ = 0;
  inside_line_ = false;
  stretch.size = fin_.at_end() ? size : cut_after_line_end(input, size);
  set_start_state(number, starts_inside_line);
  return true;
}

std::size_t Pipeline::cut_after_line_end(const unsigned char* input, std::size_t size) {
  const void* lf = memrchr(input, '\n', size);
  std::size_t rest =
      lf == nullptr ? size : size - (static_cast<const unsigned char*>(lf) - input + 1);
  if (lf == nullptr || rest > shape_.carry) {
    inside_line_ = true;
    // A CR at the cut may be that of a CR LF: it goes with the LF that
    // may follow, into the next stretch.
    if (drop_crlf_cr_ && input[size - 1] == '\r') {
      carried_[0] = '\r';
      carried_size_ = 1;
      return size - 1;
    }
    return size;
  }
  if (rest > 0) std::memcpy(carried_.data(), input + size - rest, rest);
  carried_size_ = rest;
  return size - rest;
}

void Pipeline::set_start_state(std::uint64_t number, bool starts_inside_line) {
  Stretch& stretch = at(number);
  if (number == 0) {
    stretch.encoder = Encoder();
    stretch.decoder = Decoder();
    stretch.check = MalformedInput();
    return;
  }
  if (!starts_inside_line) {
    stretch.encoder.start_after_line_end();
    stretch.decoder.start_after_line_end();
    stretch.check.start_after_line_end();
    return;
  }
  // The state the stretch before ended in. Its place is not read into
  // again before this one is, and the turn to read is still held, so it
  // still holds that state once converted (or written).
  wait_for_state(number);
  const Stretch& before = at(number - 1);
  stretch.encoder = before.encoder;
  stretch.decoder = before.decoder;
  stretch.check.continue_from(before.check);
}

void Pipeline::wait_for_state(std::uint64_t number) {
  const Stretch& before = at(number - 1);
  std::unique_lock<std::mutex> lock(mutex_);
  state_wanted_ = number - 1;
  state_cv_.wait(lock, [&] {
    return written_ >= number || before.stage == Stretch::Stage::CONVERTED || stopping_;
  });
  state_wanted_ = kNobody;
}

std::uint64_t Pipeline::take_turn() {
  std::unique_lock<std::mutex> lock(mutex_);
  ++turn_waiters_;
  turn_cv_.wait(lock, [&] { return (started_ && !reading_) || input_ended_ || stopping_; });
  --turn_waiters_;
  if (input_ended_ || stopping_) return kNobody;
  reading_ = true;
  const std::uint64_t number = read_;
  place_wanted_ = number;
  place_cv_.wait(lock, [&] { return written_ + ring_.size() > number || stopping_; });
  place_wanted_ = kNobody;
  return stopping_ ? kNobody : number;
}

void Pipeline::give_turn(std::uint64_t number, bool got, bool last) {
  bool wake_worker = false;
  bool wake_writer = false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (got) {
      at(number).stage = Stretch::Stage::CONVERTING;
      ++read_;
    }
    input_ended_ = last;
    reading_ = false;
    wake_worker = turn_waiters_ > 0;
    // The writer waits for a stretch that will never come.
    wake_writer = last && writer_wanted_ != kNobody && writer_wanted_ >= read_;
  }
  if (last) {
    turn_cv_.notify_all();
  } else if (wake_worker) {
    turn_cv_.notify_one();
  }
  if (wake_writer) writer_cv_.notify_one();
}

void Pipeline::mark_converted(std::uint64_t number) {
  bool wake_writer = false;
  bool wake_reader = false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    at(number).stage = Stretch::Stage::CONVERTED;
    wake_writer = writer_wanted_ == number;
    wake_reader = state_wanted_ == number;
  }
  if (wake_writer) writer_cv_.notify_one();
  if (wake_reader) state_cv_.notify_one();
}

void Pipeline::convert_loop() {
  for (;;) {
    const std::uint64_t number = take_turn();
    if (number == kNobody || !read_and_convert(number)) return;
  }
}

bool Pipeline::read_and_convert(std::uint64_t number) {
  const bool got = read_stretch(number);
  give_turn(number, got, !got || fin_.at_end());
  if (!got) return false;
  Stretch& stretch = at(number);
  stretch.output.prepare(worst_output(whattodo_, stretch.size));
  if (!write_failed_.load(std::memory_order_relaxed)) convert_stretch(stretch);
  mark_converted(number);
  return true;
}

bool Pipeline::convert_while_waiting() {
  std::uint64_t number = 0;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    const bool ready = next_ < read_ && at(next_).stage == Stretch::Stage::CONVERTED;
    const bool place = written_ + ring_.size() > read_;
    if (ready || !place || !started_ || reading_ || input_ended_ || stopping_) return false;
    reading_ = true;
    number = read_;
  }
  read_and_convert(number);
  return true;
}

void Pipeline::convert_stretch(Stretch& stretch) {
  std::size_t size = stretch.size;
  bool drop_cr = drop_cr_;
  if (drop_cr && !stretch.output.text()) {
    // In place, as convert_pass() does it: the CR bytes go first, and
    // the rest has the output's line ends.
    size = whole_blocks::drop_carriage_returns(stretch.input.get(), size);
    drop_cr = false;
  }
  // A stretch ends after an LF, at the end of the input, or before a CR
  // it does not end in: its CR LF line ends are all its own.
  if (drop_crlf_cr_) size = whole_blocks::drop_crlf_carriage_returns(stretch.input.get(), size);
  if (whattodo_ == ENCODE) {
    stretch.encoder.feed(stretch.input.get(), size, drop_cr, stretch.output);
    return;
  }
  stretch.decoder.feed(stretch.input.get(), size, drop_cr, stretch.output);
  if (check_ != nullptr) stretch.check.feed(stretch.input.get(), size, drop_cr);
}

void Pipeline::run() {
  // The outputs go out in writes that end on a multiple of kWriteAlign
  // bytes of the output where they can: the kernel then fills whole
  // large pages of the file's cache, which costs less per byte than
  // writes that straddle them. The rest of the last output waits for the
  // next one, and its place for its last byte to go.
  for (;;) {
    const bool ended = take_converted();
    std::uint64_t aligned_end = (offset_ + pending_) / kWriteAlign * kWriteAlign;
    std::uint64_t amount = aligned_end > offset_ ? aligned_end - offset_ : 0;
    // The end, or outputs too small to fill a write: everything goes, so
    // that the writer never holds more than a place or two.
    if (ended || (amount == 0 && next_ - first_ >= 2)) amount = pending_;
    if (amount > 0) write_taken(amount);
    std::uint64_t freed = free_written(amount);
    if (freed > 0) report_written(freed);
    if (write_back_ && offset_ - written_back_ >= kWriteBackStep) start_write_back();
    if (ended) break;
  }
  stop();
}

bool Pipeline::take_converted() {
  // While the next output is not ready, the writer converts as a worker
  // does, where the turn to read is free: when the workers are slow to
  // get a processor (a busy machine), the conversion goes on all the same.
  while (convert_while_waiting()) {
  }
  std::unique_lock<std::mutex> lock(mutex_);
  writer_wanted_ = next_;
  writer_cv_.wait(lock, [&] {
    return (next_ < read_ && at(next_).stage == Stretch::Stage::CONVERTED) ||
           (input_ended_ && next_ >= read_) || stopping_;
  });
  writer_wanted_ = kNobody;
  if (next_ >= read_ || stopping_) return true;
  // Every stretch converted in a row goes in this write: fewer writes,
  // and fewer waits.
  while (next_ < read_ && at(next_).stage == Stretch::Stage::CONVERTED) {
    const Stretch& taken = at(next_++);
    pending_ += taken.output.size();
    // The findings in order, each stretch's lines after those before.
    if (check_ != nullptr) check_->append(taken.check);
  }
  return false;
}

void Pipeline::write_taken(std::uint64_t amount) {
  parts_.clear();
  std::uint64_t left = amount;
  for (std::uint64_t number = first_; left > 0; ++number) {
    const StretchOutput& output = at(number).output;
    std::size_t from = number == first_ ? first_done_ : 0;
    std::size_t size =
        static_cast<std::size_t>(std::min<std::uint64_t>(output.size() - from, left));
    parts_.push_back(iovec{const_cast<unsigned char*>(output.data()) + from, size});
    left -= size;
  }
  if (!fout_.write_out(parts_.data(), static_cast<int>(parts_.size())))
    write_failed_.store(true, std::memory_order_relaxed);
  offset_ += amount;
  pending_ -= amount;
}

std::uint64_t Pipeline::free_written(std::uint64_t amount) {
  std::uint64_t freed = 0;
  for (std::uint64_t left = amount; first_ < next_; ++first_) {
    std::size_t rest = at(first_).output.size() - first_done_;
    if (rest > left) {
      first_done_ += static_cast<std::size_t>(left);
      break;
    }
    left -= rest;
    first_done_ = 0;
    ++freed;
  }
  return freed;
}

void Pipeline::report_written(std::uint64_t freed) {
  bool wake_reader = false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    for (std::uint64_t number = first_ - freed; number < first_; ++number)
      at(number).stage = Stretch::Stage::FREE;
    written_ += freed;
    wake_reader = (place_wanted_ != kNobody && written_ + ring_.size() > place_wanted_) ||
                  (state_wanted_ != kNobody && written_ > state_wanted_);
  }
  if (wake_reader) {
    place_cv_.notify_one();
    state_cv_.notify_one();
  }
}

void Pipeline::start_write_back() {
  // A hint only: a failure changes nothing.
  ::sync_file_range(fout_.fd(), static_cast<off_t>(written_back_),
                    static_cast<off_t>(offset_ - written_back_), SYNC_FILE_RANGE_WRITE);
  written_back_ = offset_;
}

}  // namespace

bool convert_in_stretches(InStream& fin, OutStream& fout, Direction whattodo,
                          const PipelineShape& shape, const PassOptions& options) {
  // Binary data has no lines to cut it at: the encoder's place on its
  // output line depends on everything before.
  const bool cuttable = whattodo == DECODE || !options.binary;
  if (cuttable && several_processors()) {
    // The ring is made and the threads started before anything is read:
    // without them the whole input is left to the plain pass.
    std::unique_ptr<Pipeline> pipeline;
    try {
      pipeline = std::make_unique<Pipeline>(fin, fout, whattodo, shape, options);
    } catch (const std::bad_alloc&) {
    }
    if (pipeline && pipeline->start()) {
      pipeline->run();
      if (options.check != nullptr) options.check->finish();
      return !fin.failed();
    }
  }
  return convert_pass(fin, fout, whattodo, options);
}

}  // namespace hexesc

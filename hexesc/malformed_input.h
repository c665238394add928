#pragma once
// Finding the lines of a quoted-printable input that break its rules: an
// "=" followed by neither two hex digits nor a line end, and lines longer
// than 76 characters. The decoder takes such input as it stands; this only
// says where it was, for a report. It reads the bytes the decoder reads,
// block by block, and can be split as the decoder can: a stretch of input
// checked on its own from a line end on, its findings appended in order.

#include <array>
#include <cstddef>
#include <cstdint>

namespace hexesc {

/// One malformed line of the input.
struct MalformedLine {
  enum class Kind {
    ESCAPE,         ///< an "=" not followed by two hex digits: copied as it stands
    ESCAPE_AT_END,  ///< "=" and one digit before a line end: dropped
    ESCAPE_AT_EOF,  ///< "=" and one digit at the end of the input: dropped
    LONG_LINE,      ///< more than kMostCharacters characters
  };
  std::uint64_t line = 0;  ///< 0 for the first line (of the part checked)
  Kind kind = Kind::ESCAPE;
  /// The escape as it stands ("=", then up to two bytes), or the length
  /// of a long line.
  std::array<unsigned char, 3> bytes{};
  int byte_count = 0;
  std::uint64_t length = 0;
};

/// The malformed lines of an input (or of a stretch of it), at most one
/// finding per line, the first kMostKept of them kept.
class MalformedInput {
 public:
  /// Characters an encoded line may hold before its line end.
  static constexpr std::uint64_t kMostCharacters = 76;
  /// Findings kept for the report; the rest are only counted.
  static constexpr int kMostKept = 10;

  /// Checks the next size bytes of the input; drop_cr leaves out its CR
  /// bytes, as a text stream does.
  void feed(const unsigned char* data, std::size_t size, bool drop_cr);
  /// The input has ended: an escape or a line it leaves open is checked.
  void finish();
  /// The state right after a line end, with nothing found yet: for a
  /// stretch of input that starts there.
  void start_after_line_end();
  /// For a stretch that starts inside a line: goes on with the line as
  /// before left it, with nothing found and no line counted yet.
  void continue_from(const MalformedInput& before);
  /// Adds the findings of the part checked next (by later, which went on
  /// from here), and takes on its state.
  void append(const MalformedInput& later);

  /// Malformed lines found in all.
  std::uint64_t found() const { return found_; }
  /// The first of them, at most kMostKept.
  const MalformedLine* kept() const { return kept_.data(); }
  int kept_count() const { return kept_count_; }

 private:
  /// Counts the characters and line ends of the bytes from p on, copying
  /// (state_ 0, no CR dropped), up to the next "=" or the last few bytes
  /// before end; returns where it stopped.
  const unsigned char* count_plain(const unsigned char* p, const unsigned char* end);
  /// One byte after an "=" (state_ 1 or 2).
  void after_equals(unsigned char blivit);
  /// Notes the escape of the current line that began with "=" (and the
  /// digit of state 2), of kind; last is the byte that ended it, or -1.
  void note_escape(MalformedLine::Kind kind, int last);
  void end_line();
  /// Notes the current line as longer than kMostCharacters.
  void note_long_line();
  void note(const MalformedLine& finding);

  std::uint64_t lines_ = 0;   ///< line ends passed
  std::uint64_t column_ = 0;  ///< characters of the current line so far
  int state_ = 0;             ///< 0 copying, 1 after "=", 2 after "=" and a digit
  unsigned char digit_ = 0;   ///< the digit of state 2
  bool line_noted_ = false;   ///< the current line has its finding
  std::uint64_t found_ = 0;
  std::array<MalformedLine, kMostKept> kept_{};
  int kept_count_ = 0;
};

}  // namespace hexesc

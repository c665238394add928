#include "hexesc/malformed_input.h"

#include "hexesc/byte_blocks.h"
#include "hexesc/hex_digits.h"

namespace hexesc {

namespace {

constexpr unsigned char LF = '\n';
constexpr unsigned char CR = '\r';

/// The first "=", LF or (stop_cr) CR from p on, or end.
const unsigned char* next_stop(const unsigned char* p, const unsigned char* end, bool stop_cr) {
  const unsigned char cr = stop_cr ? CR : '=';
  for (; end - p >= blocks::kBytes; p += blocks::kBytes) {
    blocks::Mask stops = blocks::any_of(blocks::load(p), '=', LF, cr);
    if (stops != 0) return p + blocks::first(stops);
  }
  while (p != end && *p != '=' && *p != LF && *p != cr) ++p;
  return p;
}

}  // namespace

const unsigned char* MalformedInput::count_plain(const unsigned char* p, const unsigned char* end) {
  // Sixteen bytes at a time up to the next "=": the line ends in them end
  // lines, and the rest are characters of the lines. Only the line that
  // goes on from before can be too long: the others begin in the block.
  // The counts stay in locals (registers) but where that line is noted.
  std::uint64_t column = column_;
  std::uint64_t lines = lines_;
  bool noted = line_noted_;
  for (; end - p >= blocks::kBytes; p += blocks::kBytes) {
    const blocks::Block block = blocks::load(p);
    const blocks::Mask equals = blocks::equal_to(block, '=');
    const int plain = equals == 0 ? blocks::kBytes : blocks::first(equals);
    const blocks::Mask ends = blocks::equal_to(block, LF) & ((blocks::Mask{1} << plain) - 1);
    // (Without a branch on whether the block has a line end: as often as
    // not it has one, and a branch would be guessed wrong that often.)
    const bool ended = ends != 0;
    column += static_cast<std::uint64_t>(blocks::first(ends | blocks::Mask{1} << plain));
    if (static_cast<int>(ended) & static_cast<int>(column > kMostCharacters)) {
      column_ = column;
      lines_ = lines;
      line_noted_ = noted;
      note_long_line();
    }
    lines += static_cast<std::uint64_t>(blocks::count(ends));
    const auto rest = static_cast<std::uint64_t>(plain - blocks::last(ends | 1u) - 1);
    const std::uint64_t take_rest = std::uint64_t{0} - static_cast<std::uint64_t>(ended);
    column = (column & ~take_rest) | (rest & take_rest);
    noted = static_cast<bool>(static_cast<int>(noted) & static_cast<int>(!ended));
    if (equals != 0) {
      p += plain;
      break;
    }
  }
  column_ = column;
  lines_ = lines;
  line_noted_ = noted;
  return p;
}

void MalformedInput::feed(const unsigned char* data, std::size_t size, bool drop_cr) {
  const unsigned char* p = data;
  const unsigned char* end = data + size;
  while (p != end) {
    // (A text input's CR bytes are left to the stops below.)
    if (state_ == 0 && !drop_cr) p = count_plain(p, end);
    if (state_ == 0) {
      const unsigned char* stop = next_stop(p, end, drop_cr);
      column_ += static_cast<std::uint64_t>(stop - p);
      p = stop;
      if (p == end) break;
    }
    unsigned char blivit = *p++;
    if (blivit == CR && drop_cr) continue;  // not part of a text input
    if (state_ != 0) {
      after_equals(blivit);
    } else if (blivit == LF) {
      end_line();
    } else if (end - p >= 2 && is_hex_digit(p[0]) && is_hex_digit(p[1])) {
      // Most "=" start a whole escape: nothing to note, three characters.
      p += 2;
      column_ += 3;
    } else {
      state_ = 1;  // an "=", its escape looked at byte by byte
      ++column_;
    }
  }
}

void MalformedInput::note_escape(MalformedLine::Kind kind, int last) {
  MalformedLine finding;
  finding.line = lines_;
  finding.kind = kind;
  finding.bytes[0] = '=';
  finding.byte_count = 1;
  if (state_ == 2) finding.bytes[finding.byte_count++] = digit_;
  if (last >= 0) finding.bytes[finding.byte_count++] = static_cast<unsigned char>(last);
  note(finding);
}

void MalformedInput::after_equals(unsigned char blivit) {
  if (blivit == LF) {
    // A soft line break; a digit pending before it is dropped.
    if (state_ == 2) note_escape(MalformedLine::Kind::ESCAPE_AT_END, -1);
    state_ = 0;
    end_line();
    return;
  }
  ++column_;
  if (is_hex_digit(blivit) && state_ == 1) {
    digit_ = blivit;
    state_ = 2;
    return;
  }
  if (!is_hex_digit(blivit)) note_escape(MalformedLine::Kind::ESCAPE, blivit);
  state_ = 0;  // (a hex digit: a whole escape)
}

void MalformedInput::note_long_line() {
  MalformedLine finding;
  finding.line = lines_;
  finding.kind = MalformedLine::Kind::LONG_LINE;
  finding.length = column_;
  note(finding);
}

void MalformedInput::end_line() {
  if (column_ > kMostCharacters) note_long_line();
  ++lines_;
  column_ = 0;
  line_noted_ = false;
}

void MalformedInput::note(const MalformedLine& finding) {
  if (line_noted_) return;
  line_noted_ = true;
  ++found_;
  if (kept_count_ < kMostKept) kept_[static_cast<std::size_t>(kept_count_++)] = finding;
}

void MalformedInput::finish() {
  if (state_ == 2) note_escape(MalformedLine::Kind::ESCAPE_AT_EOF, -1);
  state_ = 0;
  // A last line without a line end is measured as any other.
  if (column_ > 0) end_line();
}

void MalformedInput::start_after_line_end() {
  *this = MalformedInput();
}

void MalformedInput::continue_from(const MalformedInput& before) {
  *this = MalformedInput();
  column_ = before.column_;
  state_ = before.state_;
  digit_ = before.digit_;
  line_noted_ = before.line_noted_;
}

void MalformedInput::append(const MalformedInput& later) {
  for (int i = 0; i < later.kept_count_ && kept_count_ < kMostKept; ++i) {
    MalformedLine finding = later.kept_[static_cast<std::size_t>(i)];
    finding.line += lines_;
    kept_[static_cast<std::size_t>(kept_count_++)] = finding;
  }
  found_ += later.found_;
  lines_ += later.lines_;
  column_ = later.column_;
  state_ = later.state_;
  digit_ = later.digit_;
  line_noted_ = later.line_noted_;
}

}  // namespace hexesc

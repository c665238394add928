/*
 * Checks decodeWide, encodeWide and the byte-order-mark lookup against tables of UTF-8 text and
 * its wide bytes. Most cases go through decodeAll or encodeAll, which size the buffer with the
 * header's room functions, pass last as true and trim the result to step.written. Two further
 * tests split a text at every byte and feed the unread tail to a second call. The fault tests look
 * only at the step, so the kind and offset of the fault are what they pin down.
 */
#include "scrivel/text/unicode_forms.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace scrivel {
namespace {

using std::string_literals::operator""s;

/// The whole of in decoded in one call, or the fault's offset and kind.
std::string decodeAll(WideForm form, const std::string& in, TranscodeStep& step) {
  std::string out(decodedRoom(in.size()), '\0');
  step = decodeWide(form, in, true, out.data());
  out.resize(step.written);
  return out;
}

std::string encodeAll(WideForm form, const std::string& in, TranscodeStep& step) {
  // For ASCII this bound is met exactly: three bytes such as "a\r\n" need 6 bytes in UTF-16 and 12
  // in UTF-32. The buffer is then cut to what was really written.
  std::string out(encodedRoom(in.size(), form), '\0');
  step = encodeWide(form, in, true, out.data());
  out.resize(step.written);
  return out;
}

/// The same text in UTF-8 and in each wide form.
struct FormCase {
  const char* what;
  std::string utf8, utf16le, utf16be, utf32le, utf32be;
};

// Wide text is full of NUL bytes, so such literals carry the s suffix; without it the string would
// end at the first NUL. An empty wide column beside non-empty UTF-8 means that this form is not
// tried for the case.
std::vector<FormCase> formCases() {
  // A line long enough that the ASCII stretches take most of it, with a
  // character that breaks one.
  const std::string line = "The quick brown fox jumps over the lazy dog\r\n";
  std::string wideLine;
  // Appending a NUL after an ASCII character gives its UTF-16LE unit, low byte first.
  for (char c : line) wideLine += std::string(1, c) + "\0"s;
  std::string longUtf8 = line + line + "\xC3\xA9" + line;
  std::string longLe = wideLine + wideLine + "\xE9\0"s + wideLine;
  return {
      {"empty", "", "", "", "", ""},
      {"ASCII with CR LF", "a\r\n", "a\0\r\0\n\0"s, "\0a\0\r\0\n"s, "a\0\0\0\r\0\0\0\n\0\0\0"s,
       "\0\0\0a\0\0\0\r\0\0\0\n"s},
      {"two-byte character", "\xC3\xA9", "\xE9\0"s, "\0\xE9"s, "\xE9\0\0\0"s, "\0\0\0\xE9"s},
      {"three-byte character (euro sign)", "\xE2\x82\xAC", "\xAC\x20", "\x20\xAC", "\xAC\x20\0\0"s,
       "\0\0\x20\xAC"s},
      {"a surrogate pair (emoji U+1F600)", "\xF0\x9F\x98\x80", "\x3D\xD8\x00\xDE"s,
       "\xD8\x3D\xDE\x00"s, "\x00\xF6\x01\x00"s, "\x00\x01\xF6\x00"s},
      {"largest code point", "\xF4\x8F\xBF\xBF", "\xFF\xDB\xFF\xDF", "\xDB\xFF\xDF\xFF",
       "\xFF\xFF\x10\0"s, "\0\x10\xFF\xFF"s},
      {"NUL and the mark's character", "\0\xEF\xBB\xBF"s, "\0\0\xFF\xFE"s, "\0\0\xFE\xFF"s,
       "\0\0\0\0\xFF\xFE\0\0"s, "\0\0\0\0\0\0\xFE\xFF"s},
      {"long ASCII around an accent", longUtf8, longLe, "", "", ""},
  };
}

TEST(UnicodeForms, DecodesAndEncodesEveryForm) {
  for (const FormCase& c : formCases()) {
    SCOPED_TRACE(c.what);
    const std::pair<WideForm, const std::string*> forms[] = {{WideForm::kUtf16Le, &c.utf16le},
                                                             {WideForm::kUtf16Be, &c.utf16be},
                                                             {WideForm::kUtf32Le, &c.utf32le},
                                                             {WideForm::kUtf32Be, &c.utf32be}};
    for (const auto& [form, wide] : forms) {
      // The "empty" case still runs in the four forms, because its UTF-8 is empty too.
      if (wide->empty() && !c.utf8.empty()) continue;
      SCOPED_TRACE(std::string(wideFormName(form)));
      TranscodeStep step;
      EXPECT_EQ(c.utf8, decodeAll(form, *wide, step));
      EXPECT_EQ(TextFault::kNone, step.fault);
      EXPECT_EQ(wide->size(), step.read);
      EXPECT_EQ(*wide, encodeAll(form, c.utf8, step));
      EXPECT_EQ(TextFault::kNone, step.fault);
    }
  }
}

TEST(UnicodeForms, DecodesInBlocksCutAnywhere) {
  // Every cut of the text in two calls gives the text of one call.
  const std::string wide = "a\0\xE9\0\x3D\xD8\x00\xDE\xAC\x20\r\0\n\0"s;
  const std::string utf8 = "a\xC3\xA9\xF0\x9F\x98\x80\xE2\x82\xAC\r\n";
  // With cut 7 the first call takes "a" and the accented letter, 4 bytes, and leaves 3 bytes of
  // the surrogate pair, the largest remainder the check below allows.
  for (size_t cut = 0; cut <= wide.size(); ++cut) {
    SCOPED_TRACE(cut);
    std::string out(decodedRoom(wide.size()) + 4, '\0');
    const TranscodeStep first =
        decodeWide(WideForm::kUtf16Le, wide.substr(0, cut), false, out.data());
    EXPECT_EQ(TextFault::kNone, first.fault);
    EXPECT_LE(cut - first.read, 3U);  // only a cut character is left
    // The tail starts at first.read, not at cut, so the bytes of a cut character are handed over
    // again together with the rest of it.
    const std::string rest = wide.substr(first.read);
    const TranscodeStep second =
        decodeWide(WideForm::kUtf16Le, rest, true, out.data() + first.written);
    EXPECT_EQ(TextFault::kNone, second.fault);
    EXPECT_EQ(utf8, out.substr(0, first.written + second.written));
  }
}

TEST(UnicodeForms, EncodesInBlocksCutAnywhere) {
  const std::string utf8 = "a\xC3\xA9\xF0\x9F\x98\x80\xE2\x82\xAC\n";
  const std::string wide = "\0a\0\xE9\xD8\x3D\xDE\x00\x20\xAC\0\n"s;
  // With cut 6 the first call takes 3 bytes and writes 4, leaving three bytes of the emoji; the
  // second call gets 8 bytes and writes the other 8 of the 12.
  for (size_t cut = 0; cut <= utf8.size(); ++cut) {
    SCOPED_TRACE(cut);
    std::string out(encodedRoom(utf8.size(), WideForm::kUtf16Be), '\0');
    const TranscodeStep first =
        encodeWide(WideForm::kUtf16Be, utf8.substr(0, cut), false, out.data());
    EXPECT_EQ(TextFault::kNone, first.fault);
    const TranscodeStep second =
        encodeWide(WideForm::kUtf16Be, utf8.substr(first.read), true, out.data() + first.written);
    EXPECT_EQ(TextFault::kNone, second.fault);
    EXPECT_EQ(wide, out.substr(0, first.written + second.written));
  }
}

struct FaultCase {
  const char* what;
  WideForm form;
  std::string bytes;
  // Where the faulty character begins, not the byte at which the fault shows.
  size_t offset;
  TextFault fault;
};

TEST(UnicodeForms, FaultsAreFoundWhereTheyLie) {
  // A high surrogate at the very end counts as lone rather than cut short, since its unit is
  // complete. Of two high surrogates the first is at fault, although the second has its partner.
  const FaultCase cases[] = {
      {"odd byte count", WideForm::kUtf16Le, "a\0b"s, 2, TextFault::kCutShort},
      {"lone low surrogate", WideForm::kUtf16Le, "a\0\x00\xDC"s, 2, TextFault::kLoneSurrogate},
      {"high surrogate before a plain unit", WideForm::kUtf16Be, "\xD8\x00\0a"s, 0,
       TextFault::kLoneSurrogate},
      {"high surrogate at the very end", WideForm::kUtf16Le, "a\0b\0\x3D\xD8"s, 4,
       TextFault::kLoneSurrogate},
      {"two high surrogates", WideForm::kUtf16Le, "\x3D\xD8\x3D\xD8\x00\xDE"s, 0,
       TextFault::kLoneSurrogate},
      {"UTF-32 above the range", WideForm::kUtf32Le, "a\0\0\0\0\0\x11\0"s, 4,
       TextFault::kAboveRange},
      {"UTF-32 surrogate value", WideForm::kUtf32Be, "\0\0\xD8\x00"s, 0, TextFault::kLoneSurrogate},
      {"UTF-32 cut short", WideForm::kUtf32Be, "\0\0\0a\0\0"s, 4, TextFault::kCutShort},
  };
  for (const FaultCase& c : cases) {
    SCOPED_TRACE(c.what);
    TranscodeStep step;
    decodeAll(c.form, c.bytes, step);
    EXPECT_EQ(c.fault, step.fault);
    EXPECT_EQ(c.offset, step.read);
  }
}

TEST(UnicodeForms, EncodingRefusesBytesThatAreNoUtf8) {
  const std::pair<const char*, std::string> cases[] = {
      {"a continuation byte alone", "a\x80"},    {"an overlong form", "a\xC0\xAF"},
      {"an encoded surrogate", "a\xED\xA0\x80"}, {"above the range", "a\xF4\x90\x80\x80"},
      {"cut at the end", "a\xE2\x82"},
  };
  for (const auto& [what, bytes] : cases) {
    SCOPED_TRACE(what);
    TranscodeStep step;
    encodeAll(WideForm::kUtf16Le, bytes, step);
    EXPECT_EQ(TextFault::kNotUtf8, step.fault);
    // The leading "a" is good in each case, so a read of 1 shows that it was taken and the fault
    // put on the byte after it.
    EXPECT_EQ(1U, step.read);
  }
}

TEST(UnicodeForms, MarksNameTheirForms) {
  EXPECT_EQ(WideForm::kUtf32Le, wideFormOfMark("\xFF\xFE\0\0a\0\0\0"s));
  EXPECT_EQ(WideForm::kUtf32Be, wideFormOfMark("\0\0\xFE\xFF"s));
  // The literal is split because "a" is a hex digit and would otherwise be read as part of the
  // \xFE escape.
  EXPECT_EQ(WideForm::kUtf16Le, wideFormOfMark("\xFF\xFE"
                                               "a\0"s));
  EXPECT_EQ(WideForm::kUtf16Be, wideFormOfMark("\xFE\xFF\0a"s));
  EXPECT_EQ(std::nullopt, wideFormOfMark("\xEF\xBB\xBF"));
  EXPECT_EQ(std::nullopt, wideFormOfMark("\xFF"));
  EXPECT_EQ(std::nullopt, wideFormOfMark("a\0b\0"s));
}

}  // namespace
}  // namespace scrivel

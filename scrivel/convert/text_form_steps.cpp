/*
 * Chooses from the input's first bytes whether the conversion loop reads the file directly or
 * through a decoder, and whether its output goes through an encoder. startTextForms leaves the
 * choice in conversion.forms.input and conversion.lines.wideOutput; the other two functions act on
 * these, so it has to run before them for each file.
 */
#include "scrivel/convert/text_form_steps.h"

#include <array>
#include <string>
#include <string_view>

#include "scrivel/convert/conversion_run.h"
#include "scrivel/convert/wide_text.h"
#include "scrivel/platform/dos_file.h"
#include "scrivel/text/unicode_forms.h"

namespace scrivel {
namespace {}  // namespace

int64_t startTextForms(ConversionRun& conversion) {
  using platform::kInputFile;
  const ConvertOptions& options = conversion.options;
  TextForms& forms = conversion.forms;
  forms.input.reset();
  forms.fault.clear();
  conversion.lines.wideOutput = nullptr;
  InputWindow& window = conversion.window;
  const int64_t length = platform::fileLength(kInputFile);
  if (!options.decodeWideText) {
    window.start(kInputFile, length);
    if (options.addByteOrderMark) platform::writeBytes(platform::kOutputFile, kUtf8Mark);
    return length;
  }
  std::array<char, kLongestWideMark> head{};
  const size_t got = platform::readInto(kInputFile, head.data(), head.size());
  const std::string_view headBytes(head.data(), got);
  const bool ended = got < head.size();
  forms.input = wideFormOfMark(headBytes);
  if (!forms.input) {
    // The head bytes are already read from the file, so the window is given them; otherwise the
    // text would lose its start.
    window.startWithHead(kInputFile, length, headBytes, ended);
    if (options.addByteOrderMark) platform::writeBytes(platform::kOutputFile, kUtf8Mark);
    return length;
  }
  const bool keepForm = options.keepWideForm;
  // Bytes read past the mark are text: with a two-byte mark and four bytes read, the last two go
  // to the decoder.
  const std::string_view afterMark = headBytes.substr(wideMark(*forms.input).size());
  forms.reader.start(kInputFile, *forms.input, afterMark, ended, length != platform::kLengthUnknown,
                     !keepForm);
  window.startDecoded(kInputFile, forms.reader);
  if (keepForm) {
    forms.writer.start(*forms.input);
    conversion.lines.wideOutput = &forms.writer;
  } else if (options.addByteOrderMark) {
    platform::writeBytes(platform::kOutputFile, kUtf8Mark);
  }
  // Decoded text can differ in length from the file, whose length would mislead the refills and
  // the percentage.
  return platform::kLengthUnknown;
}

bool finishTextForms(ConversionRun& conversion) {
  TextForms& forms = conversion.forms;
  if (!forms.input) return true;
  const std::string name(wideFormName(*forms.input));
  // A decoding fault takes precedence, and the writer is then not finished.
  if (const TextFault fault = forms.reader.fault(); fault != TextFault::kNone) {
    forms.fault =
        textFaultText(*forms.input, fault, static_cast<std::uint64_t>(forms.reader.faultOffset())) +
        ", not converted";
  } else if (conversion.lines.wideOutput != nullptr && !forms.writer.finish()) {
    forms.fault =
        "its converted text is no UTF-8, so it cannot be written as " + name + ", not converted";
  }
  return forms.fault.empty();
}

void writeEndOfFileMark(ConversionRun& conversion) {
  constexpr std::string_view kMark = "\x1a";
  // Null also for a wide input written as UTF-8, which gets the plain byte.
  if (WideOutput* wide = conversion.lines.wideOutput; wide != nullptr) {
    wide->write(kMark);
  } else {
    platform::writeBytes(platform::kOutputFile, kMark);
  }
}

}  // namespace scrivel

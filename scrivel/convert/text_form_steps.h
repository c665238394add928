#pragma once
// The steps around the conversion loop that put a wide input's decoder in
// front of it and its encoder behind it (see wide_text.h), and the UTF-8
// mark --add-bom puts at the output's start.

#include <cstdint>

namespace scrivel {

struct ConversionRun;

/// Before the loop: looks at the input's first bytes when the options
/// decode wide text, starts the window on the input (decoded, or on its
/// bytes) and writes the mark the output starts with (--add-bom, or the
/// wide form's under --keep-utf16). The length the reader is to take: the
/// file's, or platform::kLengthUnknown for a decoded input.
int64_t startTextForms(ConversionRun& conversion);

/// The end-of-file mark (code 26) after the text, in the output's form.
void writeEndOfFileMark(ConversionRun& conversion);

/// After the loop: the writer finished (what follows is still encoded); false, with
/// conversion.forms.fault set, when the text had a fault and the file is not to be taken as
/// converted.
bool finishTextForms(ConversionRun& conversion);

}  // namespace scrivel

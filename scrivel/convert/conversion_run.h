#pragma once
// The records of one run's conversion work, owned by the run and handed to
// the per-file run, the conversion loop and the line transforms.

#include <string>

#include "scrivel/convert/convert_options.h"
#include "scrivel/convert/file_run_state.h"
#include "scrivel/convert/input_window.h"
#include "scrivel/convert/line_scratch.h"
#include "scrivel/convert/lookup_table.h"
#include "scrivel/convert/reader_state.h"
#include "scrivel/convert/wide_text.h"
#include "scrivel/files/created_files.h"
#include "scrivel/text/name_digests.h"

namespace scrivel {

struct ConversionRun {
  ConvertOptions options;
  LookupTable lookup;
  /// Outputs, backups and replaced files of this run: never inputs again.
  CreatedFiles created;
  /// Base names (or full names) already handled under /REPLACE, as
  /// digests: 8 bytes a file.
  NameDigestSet processedNames;
  ReaderState reader;
  StatusDisplay display;
  InputWindow window;
  FileRunState file;
  LineScratch lines;
  /// The wide form of the input being converted, its decoder and encoder.
  TextForms forms;
};

}  // namespace scrivel

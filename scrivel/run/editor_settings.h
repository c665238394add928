#pragma once
// A file's own options under --editorconfig: the run's options with what
// the properties of the file's .editorconfig files say, and the properties
// that no option of the program honours, gathered over the run so that
// --check names them once.

#include <string>
#include <vector>

#include "scrivel/convert/convert_options.h"
#include "scrivel/files/editor_config.h"

namespace scrivel {

/// What the properties of a run's files held that the program cannot act
/// on, as the line names them ("indent_style", "charset = latin1"), each
/// once, in the order first met.
struct EditorConfigNotes {
  std::vector<std::string> unhonoured;
};

/// Sets options (a copy of the run's) as properties say: end_of_line,
/// trim_trailing_whitespace, insert_final_newline and charset (utf-8,
/// utf-8-bom). The indent and line-length properties, other charsets and
/// values the program does not know go into notes; a value "unset", and
/// properties of other tools, are passed over. Options that read records
/// rather than lines (fixed lengths, binary blocks) are left as they are.
void applyEditorProperties(ConvertOptions& options,
                           const std::vector<EditorConfigProperty>& properties,
                           EditorConfigNotes& notes);

/// One file's options under --editorconfig, for as long as it lives: the
/// options it is handed (the run's) are set from the properties of the file
/// at hostPath (absolute), and the run's are put back at its end.
class FileEditorOptions {
 public:
  FileEditorOptions(ConvertOptions& options, const std::string& hostPath, EditorConfigNotes& notes);
  ~FileEditorOptions();
  FileEditorOptions(const FileEditorOptions&) = delete;
  FileEditorOptions& operator=(const FileEditorOptions&) = delete;
  FileEditorOptions(FileEditorOptions&&) = delete;
  FileEditorOptions& operator=(FileEditorOptions&&) = delete;

  /// The line when the file's .editorconfig files cannot be read (the
  /// options are then the run's); "" when they were read.
  [[nodiscard]] const std::string& error() const { return error_; }

 private:
  ConvertOptions& options_;
  ConvertOptions runOptions_;
  std::string error_;
};

struct RunSettings;

/// With --editorconfig in a program built without the library: one line
/// that says so on standard error, and the end with the usage status.
void refuseEditorConfigWithoutLibrary(const RunSettings& settings);

/// The line that names the properties not honoured; "" when there were none.
std::string unhonouredLine(const EditorConfigNotes& notes);

}  // namespace scrivel

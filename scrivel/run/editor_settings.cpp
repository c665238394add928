/*
 * Turns a file's .editorconfig properties into conversion options for that file alone.
 * FileEditorOptions saves the run's options, looks up the properties for the path and hands them
 * to applyEditorProperties, which sets the fields in place; its destructor puts the saved options
 * back. What cannot be acted on goes into notes the caller owns and can pass again for the next
 * file, and unhonouredLine makes one line of them. Properties apply in list order, so a later one
 * overrides an earlier one of the same name.
 */
#include "scrivel/run/editor_settings.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "scrivel/platform/program_end.h"
#include "scrivel/platform/unix_streams.h"
#include "scrivel/run/run_settings.h"
#include "scrivel/run/unix_messages.h"

namespace scrivel {
namespace {

// Keeps the order first met and compares the whole text: "charset = latin1" and "charset =
// utf-16le" are two entries.
void note(EditorConfigNotes& notes, const std::string& what) {
  if (std::find(notes.unhonoured.begin(), notes.unhonoured.end(), what) == notes.unhonoured.end())
    notes.unhonoured.push_back(what);
}

void noteValue(EditorConfigNotes& notes, const EditorConfigProperty& property) {
  note(notes, property.name + " = " + property.value);
}

/// A boolean property's value into flag; false when it is neither true nor false.
bool readSwitch(const std::string& value, bool& flag) {
  if (value != "true" && value != "false") return false;
  flag = value == "true";
  return true;
}

// Sets bytes and kind together: the --check listing goes by the kind alone, so a mismatch would
// make it name the wrong line ends. An unknown value changes neither.
bool setLineEnd(ConvertOptions& options, const std::string& value) {
  struct End {
    std::string_view name;
    std::string_view text;
    int kind;
  };
  constexpr End kEnds[] = {{"lf", "\n", kEolLf}, {"crlf", "\r\n", kEolCrLf}, {"cr", "\r", kEolCr}};
  for (const End& end : kEnds) {
    if (value != end.name) continue;
    options.outputEol = std::string(end.text);
    options.outputEolKind = end.kind;
    return true;
  }
  return false;
}

bool setCharset(ConvertOptions& options, const std::string& value) {
  if (value == "utf-8") {
    options.removeByteOrderMark = true;
    options.addByteOrderMark = false;
    return true;
  }
  if (value == "utf-8-bom") {
    // Exactly one mark: the input's is dropped and one is written first.
    options.removeByteOrderMark = true;
    options.addByteOrderMark = true;
    return true;
  }
  return false;
}

/// Acts on one property; false when it is one the program cannot honour.
bool applyProperty(ConvertOptions& options, const EditorConfigProperty& property) {
  const std::string& name = property.name;
  const std::string& value = property.value;
  if (name == "end_of_line") return setLineEnd(options, value);
  if (name == "trim_trailing_whitespace") {
    // Whitespace means tabs too, whether or not tabs are expanded.
    if (!readSwitch(value, options.trimRight)) return false;
    // Follows a "false" as well, so that options which trimmed tabs before stop doing so.
    options.trimTabsToo = options.trimRight;
    return true;
  }
  if (name == "insert_final_newline") return readSwitch(value, options.addFinalLineEnd);
  if (name == "charset") return setCharset(options, value);
  // A property of another tool counts as handled, so the caller makes no note of it.
  return true;
}

/// The properties of the format that this program has no option for.
bool unhonouredByName(const std::string& name) {
  return name == "indent_style" || name == "indent_size" || name == "tab_width" ||
         name == "max_line_length";
}

}  // namespace

void applyEditorProperties(ConvertOptions& options,
                           const std::vector<EditorConfigProperty>& properties,
                           EditorConfigNotes& notes) {
  const bool records = options.inRecordLength != 0 || options.outRecordLength != 0;
  for (const EditorConfigProperty& property : properties) {
    // Tested first, so that an indent_style of "unset" leaves no note.
    if (property.value == "unset") continue;
    if (unhonouredByName(property.name)) {
      note(notes, property.name);
      continue;
    }
    // Comes after the test by name: with records, indent_size is still noted, while an unknown
    // charset is passed over silently.
    if (records) continue;
    if (!applyProperty(options, property)) noteValue(notes, property);
  }
}

FileEditorOptions::FileEditorOptions(ConvertOptions& options, const std::string& hostPath,
                                     EditorConfigNotes& notes)
    : options_(options), runOptions_(options) {
  EditorConfigLook look = editorConfigOf(hostPath);
  error_ = std::move(look.error);
  // On an error the options stay as they were handed in.
  if (error_.empty()) applyEditorProperties(options_, look.properties, notes);
}

FileEditorOptions::~FileEditorOptions() {
  // Writes through the reference, so the options handed in must outlive this object, and changes
  // made to them in the meantime are lost.
  options_ = runOptions_;
}

void refuseEditorConfigWithoutLibrary(const RunSettings& settings) {
  if (!settings.editorConfig || editorConfigBuiltIn()) return;
  platform::writeMessageLine(
      "scrivel: --editorconfig is not built in (scrivel was built without the EditorConfig "
      "library, libeditorconfig)");
  platform::recordExitCode(kUnixUsage);
  platform::endProgram();
}

std::string unhonouredLine(const EditorConfigNotes& notes) {
  if (notes.unhonoured.empty()) return {};
  std::string line = ".editorconfig properties not honoured: " + notes.unhonoured.front();
  for (size_t k = 1; k < notes.unhonoured.size(); ++k) line += ", " + notes.unhonoured[k];
  return line;
}

}  // namespace scrivel

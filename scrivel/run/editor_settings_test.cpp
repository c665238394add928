#include "scrivel/run/editor_settings.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "scrivel/run/run_settings.h"
#include "scrivel/run/unix_mode.h"

namespace scrivel {
namespace {

/// The Unix mode's options, with the line-end kind the parameter check
/// makes of its LF.
ConvertOptions unixOptions() {
  RunSettings settings;
  applyUnixDefaults(settings);
  settings.convert.outputEolKind = kEolLf;
  return settings.convert;
}

struct Fields {
  std::string_view eol;  ///< into the options it was read from
  int eolKind;
  bool trimRight;
  bool trimTabs;
  bool finalLineEnd;
  bool removeMark;
  bool addMark;
};

Fields fieldsOf(const ConvertOptions& o) {
  return {o.outputEol,       o.outputEolKind,       o.trimRight,       o.trimTabsToo,
          o.addFinalLineEnd, o.removeByteOrderMark, o.addByteOrderMark};
}

bool operator==(const Fields& a, const Fields& b) {
  return a.eol == b.eol && a.eolKind == b.eolKind && a.trimRight == b.trimRight &&
         a.trimTabs == b.trimTabs && a.finalLineEnd == b.finalLineEnd &&
         a.removeMark == b.removeMark && a.addMark == b.addMark;
}

TEST(EditorSettings, PropertiesSetTheirFieldsOverTheRunsOptions) {
  const ConvertOptions unix = unixOptions();
  const ConvertOptions dos;  // CR LF, trailing blanks trimmed, a final line end, the mark kept
  struct Case {
    std::vector<EditorConfigProperty> properties;
    const ConvertOptions* run;
    Fields wanted;
    std::vector<std::string> notes;
  };
  const std::vector<Case> cases = {
      {{}, &unix, {"\n", kEolLf, false, false, false, true, false}, {}},
      {{{"end_of_line", "crlf"}}, &unix, {"\r\n", kEolCrLf, false, false, false, true, false}, {}},
      {{{"end_of_line", "cr"}}, &unix, {"\r", kEolCr, false, false, false, true, false}, {}},
      {{{"end_of_line", "lf"}}, &dos, {"\n", kEolLf, true, false, true, false, false}, {}},
      {{{"trim_trailing_whitespace", "true"}, {"insert_final_newline", "true"}},
       &unix,
       {"\n", kEolLf, true, true, true, true, false},
       {}},
      // Whitespace is tabs too, also over the DOS mode's blank trim; a
      // value the program does not know leaves the trim as it was.
      {{{"trim_trailing_whitespace", "true"}},
       &dos,
       {"\r\n", kEolCrLf, true, true, true, false, false},
       {}},
      {{{"trim_trailing_whitespace", "maybe"}},
       &dos,
       {"\r\n", kEolCrLf, true, false, true, false, false},
       {"trim_trailing_whitespace = maybe"}},
      {{{"trim_trailing_whitespace", "false"}, {"insert_final_newline", "false"}},
       &dos,
       {"\r\n", kEolCrLf, false, false, false, false, false},
       {}},
      {{{"charset", "utf-8-bom"}}, &unix, {"\n", kEolLf, false, false, false, true, true}, {}},
      {{{"charset", "utf-8"}}, &dos, {"\r\n", kEolCrLf, true, false, true, true, false}, {}},
      // The last of a name counts, as the library hands on only one.
      {{{"end_of_line", "unset"}, {"trim_trailing_whitespace", "unset"}},
       &dos,
       {"\r\n", kEolCrLf, true, false, true, false, false},
       {}},
      // What the program has no option for, and values it does not know,
      // are named; another tool's properties and unset ones are not.
      {{{"indent_style", "tab"},
        {"indent_size", "tab"},
        {"tab_width", "8"},
        {"max_line_length", "off"},
        {"charset", "latin1"},
        {"end_of_line", "nel"},
        {"insert_final_newline", "maybe"},
        {"indent_style", "unset"},
        {"quote_type", "single"}},
       &unix,
       {"\n", kEolLf, false, false, false, true, false},
       {"indent_style", "indent_size", "tab_width", "max_line_length", "charset = latin1",
        "end_of_line = nel", "insert_final_newline = maybe"}},
  };
  for (const Case& c : cases) {
    ConvertOptions options = *c.run;
    EditorConfigNotes notes;
    applyEditorProperties(options, c.properties, notes);
    const std::string first = c.properties.empty() ? "(none)" : c.properties.front().name;
    EXPECT_TRUE(fieldsOf(options) == c.wanted) << first;
    EXPECT_EQ(notes.unhonoured, c.notes) << first;
  }
}

TEST(EditorSettings, RecordsAreNoLinesForTheProperties) {
  for (const int length : {80, -6000}) {
    ConvertOptions options;
    options.inRecordLength = options.outRecordLength = length;
    EditorConfigNotes notes;
    applyEditorProperties(options,
                          {{"end_of_line", "lf"},
                           {"trim_trailing_whitespace", "false"},
                           {"charset", "utf-8"},
                           {"indent_size", "2"}},
                          notes);
    EXPECT_TRUE(fieldsOf(options) == fieldsOf(ConvertOptions{})) << length;
    EXPECT_EQ(notes.unhonoured, std::vector<std::string>{"indent_size"}) << length;
  }
}

TEST(EditorSettings, EachPropertyNotHonouredIsNamedOnceInOneLine) {
  ConvertOptions options = unixOptions();
  EditorConfigNotes notes;
  EXPECT_EQ(unhonouredLine(notes), "");
  for (int file = 0; file < 3; ++file)
    applyEditorProperties(options, {{"indent_size", "4"}, {"charset", "utf-16le"}}, notes);
  applyEditorProperties(options, {{"max_line_length", "80"}, {"indent_size", "2"}}, notes);
  EXPECT_EQ(unhonouredLine(notes),
            ".editorconfig properties not honoured: indent_size, charset = utf-16le, "
            "max_line_length");
}

}  // namespace
}  // namespace scrivel

/*
 * Checks the lookup table from the built-in default mapping through the parsing of statements to
 * the page-eject replacement and the folded entries. The fixture writes a small lookup file to a
 * temporary drive, loads it into the table of a conversion record and captures the console text in
 * a string. Tests set the options before they load, then compare map entries, the multi-character
 * lists and the messages. The counts in the messages matter as much as the table, since they show
 * which lines were read and which were taken as lookups.
 */
#include "scrivel/convert/lookup_table.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "scrivel/convert/convert_test_support.h"
#include "scrivel/platform/console.h"
#include "scrivel/platform/console_testing.h"

namespace scrivel {
namespace {

using testing_support::resetRunRecords;
using testing_support::TempDrive;

const std::string kSection = "[SCRIVEL]";
const std::string kNoFile;

// Read as unsigned, so that entries above 127 compare as 128 to 255 and not as negative numbers.
unsigned char entryOf(const LookupTable& table, int code) {
  return static_cast<unsigned char>(table.charMap[static_cast<size_t>(code)]);
}

class LookupTableTest : public ::testing::Test {
 protected:
  // Each test starts with fresh run records and with the console's output going to screen.
  void SetUp() override {
    resetRunRecords(conversion);
    platform::useTestConsole(false, 25, 80, &screen);
  }

  unsigned char mapOf(int code) const { return entryOf(conversion.lookup, code); }

  /// Writes the lookup file LOOK.INI with lines joined by CR LF and loads it.
  bool load(const std::vector<std::string>& lines) {
    std::string content;
    for (const auto& line : lines) content += line + "\r\n";
    drive.write("LOOK.INI", content);
    return loadNow(drive.dos("LOOK.INI"));
  }
  bool loadNow(const std::string& lookupFile) {
    const bool result = loadLookupTable(conversion.lookup, lookupFile, kSection, options);
    // Flushed so that the messages are in screen by the time a test looks at them.
    platform::flushConsole();
    return result;
  }

  TempDrive drive;
  ConversionRun conversion;
  // The defaults keep tabs and backspaces and give no page-eject replacement; a test changes them
  // before it loads.
  LookupOptions options;
  std::string screen;
};

TEST(DefaultTable, Mapping) {
  LookupTable table;
  buildDefaultTable(table);
  auto mapOf = [&table](int code) { return entryOf(table, code); };
  struct Range {
    int from, to;
    int value;  // -1 = the code itself
  };
  // The expected mapping is written out as ranges, apart from the order in which buildDefaultTable
  // fills it, so that an entry overwritten by a later line there shows up here.
  const std::vector<Range> ranges = {
      {0, 6, ' '},     {7, 7, '*'},     {8, 23, ' '},    {24, 24, '+'},   {25, 25, 'V'},
      {26, 26, '>'},   {27, 27, '<'},   {28, 31, ' '},   {32, 125, -1},   {126, 175, ' '},
      {176, 176, '.'}, {177, 177, 'x'}, {178, 178, 'X'}, {179, 179, '|'}, {180, 185, '+'},
      {186, 186, '|'}, {187, 195, '+'}, {196, 196, '-'}, {197, 204, '+'}, {205, 205, '-'},
      {206, 218, '+'}, {219, 219, 'X'}, {220, 223, 'x'}, {224, 247, ' '}, {248, 250, '*'},
      {251, 253, ' '}, {254, 254, '*'}, {255, 255, ' '},
  };
  int covered = 0;
  for (const auto& r : ranges) {
    for (int c = r.from; c <= r.to; ++c) {
      EXPECT_EQ(mapOf(c), r.value < 0 ? c : r.value) << "code " << c;
      ++covered;
    }
  }
  // The ranges follow one another without gap or overlap, so 256 checks mean that each byte was
  // checked once.
  EXPECT_EQ(covered, 256);
}

TEST_F(LookupTableTest, NoFileGivesDefaultTableSilently) {
  options.fixTabs = false;
  ASSERT_TRUE(loadNow(kNoFile));
  EXPECT_EQ(screen, "");
  EXPECT_EQ(mapOf(9), ' ');  // /-FIXTAB: tabs become blanks
  EXPECT_EQ(mapOf(8), 8);    // backspaces still reach the transforms
  // Without a page-eject replacement the default table turns the form feed into a blank as well.
  EXPECT_EQ(mapOf(12), ' ');
  EXPECT_EQ(mapOf(126), ' ');
}

TEST_F(LookupTableTest, NoFileAndTheTransformsOnGiveTheDefaultTableWithTabsAndBackspaces) {
  ASSERT_TRUE(loadNow(kNoFile));
  EXPECT_EQ(screen, "");
  EXPECT_EQ(mapOf(9), 9);
  // Keeping tabs and backspaces leaves the rest of the default table alone: 200 lies in the range
  // 197 to 204, which becomes a plus sign.
  EXPECT_EQ(mapOf(200), '+');
}

TEST_F(LookupTableTest, InitFileStatementInSection) {
  // The parameter line stands before the first header, where lines count as in the section; it is
  // skipped for its slash and still counted, which makes 3 statements and 1 lookup.
  drive.write("SCRIVEL.INI", "/TRIM\r\n[SCRIVEL]\r\na = b\r\n");
  ASSERT_TRUE(loadNow(drive.dos("SCRIVEL.INI")));
  EXPECT_EQ(mapOf('a'), 'b');
  EXPECT_EQ(mapOf('c'), 'c');  // the rest is the identity, not the default table
  EXPECT_EQ(mapOf(200), 200);
  // Every line read counts as a statement.
  EXPECT_NE(screen.find(": Using T:\\SCRIVEL.INI... 3 statements, 1 lookups\n"), std::string::npos)
      << screen;
}

TEST_F(LookupTableTest, OnlyParameterLinesGiveTheDefaultTable) {
  // Both options are off, so the codes 8 and 9 checked below can only have been kept by the
  // fallback to the default table.
  options.fixTabs = false;
  options.fixBackspaces = false;
  ASSERT_TRUE(load({"[SCRIVEL]", "/TRIM", "/TO LF"}));
  EXPECT_NE(screen.find("... 3 statements, 0 lookups\n"), std::string::npos) << screen;
  EXPECT_NE(screen.find(": Using system-defined default lookup table\n"), std::string::npos)
      << screen;
  EXPECT_EQ(mapOf(200), '+');
  EXPECT_EQ(mapOf(8), 8);  // the default table from a file keeps tabs and backspaces
  EXPECT_EQ(mapOf(9), 9);
}

TEST_F(LookupTableTest, SectionsCommentsAndTrailingComments) {
  // Only five of the 15 lines are lookups: those for a, d, e, f and the equals sign. The header
  // "[scrivel]" differs in case from kSection and must still open the section again after
  // "[OTHER]".
  ASSERT_TRUE(load({
      "a = A",  // before the first header: in the section
      "; comment = x",
      ":b = x",
      "'b = x",
      "/b = x",
      "",
      "[OTHER]",
      "c = x",  // another section: ignored
      "[scrivel]",
      "   d = D   /* trailing comment",
      "&H65 = \\069",  // e = E through the code notation
      "f =   F",
      "\\061 = &H2D",  // "=" written as a code
      "[Other]",
      "g = x",
  }));
  EXPECT_EQ(mapOf('a'), 'A');
  // Four kinds of skipped line come before this, three of them trying to set b, so b must still
  // map to itself.
  EXPECT_EQ(mapOf('b'), 'b');
  EXPECT_EQ(mapOf('c'), 'c');
  EXPECT_EQ(mapOf('d'), 'D');
  EXPECT_EQ(mapOf('e'), 'E');
  EXPECT_EQ(mapOf('f'), 'F');
  EXPECT_EQ(mapOf('='), '-');
  EXPECT_EQ(mapOf('g'), 'g');
  EXPECT_NE(screen.find(" 15 statements, 5 lookups\n"), std::string::npos) << screen;
}

TEST_F(LookupTableTest, MultiCharacterEntries) {
  ASSERT_TRUE(load({"x = yz", "y = q", "k = NULL", "k = (none)", "m = n", "m = mm"}));
  LookupTable& t = conversion.lookup;
  // Both entries for k are kept, in the order of the file, and y is missing because its
  // replacement is one byte.
  EXPECT_EQ(t.multiKeys, "xkkm");
  EXPECT_EQ(t.multiValues, (std::vector<std::string>{"yz", "", "", "mm"}));
  EXPECT_EQ(mapOf('y'), 'q');
  // A byte may have a one-byte and a multi-character entry at once: m maps to n here while "mm"
  // stands in the list. The six lookups are these four entries plus the one-byte statements for y
  // and m.
  EXPECT_EQ(mapOf('m'), 'n');
  EXPECT_NE(screen.find(" 6 statements, 6 lookups\n"), std::string::npos) << screen;
}

TEST_F(LookupTableTest, LaterOneByteStatementOverrides) {
  ASSERT_TRUE(load({"a = b", "a = c"}));
  EXPECT_EQ(mapOf('a'), 'c');
}

struct ErrorCase {
  // The lookup file's lines, followed by the two message lines expected after the "Using" line.
  std::vector<std::string> lines;
  std::string firstLine;
  std::string secondLine;
};

TEST_F(LookupTableTest, StatementErrors) {
  // A bad inchar is reported in its decoded form, so "&H4142" appears as AB and a missing one as
  // nothing. The other errors show the statement, with blanks and comment cut off.
  const std::vector<ErrorCase> cases = {
      {{"a = b", "ab = c"},
       "ERROR in ab",
       "Character lookup table inchar must be one character only."},
      {{"= c"}, "ERROR in ", "Character lookup table inchar must be one character only."},
      {{"&H4142 = c"}, "ERROR in AB", "Character lookup table inchar must be one character only."},
      {{"  abc   /* no equals"},
       "ERROR in abc",
       "Missing assignment statement in character lookup table:  inchar = outstr"},
      {{"a = \\256"},
       "ERROR in a = \\256",
       "Character code \\256 names no character: decimal codes run from \\000 to \\255."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.firstLine);
    // Messages of the case before must not satisfy the searches below.
    screen.clear();
    EXPECT_FALSE(load(c.lines));
    // The line break in front checks that the unfinished "Using" line was ended before the error
    // was printed.
    EXPECT_NE(screen.find("\n" + c.firstLine + "\n" + c.secondLine + "\n"), std::string::npos)
        << screen;
    // A failed load returns before the counts are printed.
    EXPECT_EQ(screen.find("statements,"), std::string::npos) << screen;
  }
}

TEST_F(LookupTableTest, ErrorStopsReading) {
  // The file is closed after the error: a new load of another file works.
  EXPECT_FALSE(load({"ab = c", "x = y"}));
  EXPECT_TRUE(load({"x = y"}));
  EXPECT_EQ(mapOf('x'), 'y');
}

TEST_F(LookupTableTest, MissingLookupFile) {
  EXPECT_FALSE(loadNow(drive.dos("MISSING.TBL")));
  // The whole text is compared: the file is looked for before the "Using" line is begun, so
  // nothing else may appear.
  EXPECT_EQ(screen, "Could not find alternative lookup file: T:\\MISSING.TBL\n");
}

/// The statement "\ddd = ab" for code: a two-byte replacement of one byte.
std::string multiStatementFor(int code) {
  char text[16];
  // Three digits with leading zeros, so code 7 gives "\007 = ab". Written as codes, even the
  // equals sign, the brackets and the line end bytes can be keys.
  std::snprintf(text, sizeof text, "\\%03d = ab", code);
  return text;
}

TEST_F(LookupTableTest, TwoHundredFiftySixMultiCharacterEntriesFitAndOneMoreIsRefused) {
  std::vector<std::string> lines;
  for (int i = 0; i < 256; ++i) lines.push_back(multiStatementFor(i));
  ASSERT_TRUE(load(lines)) << screen;
  EXPECT_EQ(conversion.lookup.multiKeys.size(), 256u);
  // Entries keep the order of the statements, so the last place holds byte 255.
  EXPECT_EQ(conversion.lookup.multiKeys[255], '\xff');

  // The key z already has an entry from the loop, but a repeated key needs a place of its own, so
  // this would be the 257th.
  lines.push_back("z = none");
  screen.clear();
  EXPECT_FALSE(load(lines));
  EXPECT_NE(screen.find("ERROR in z = none\nCharacter lookup table has room for 256 "
                        "multi-character entries only.\n"),
            std::string::npos)
      << screen;
}

TEST_F(LookupTableTest, EjectReplacementAsThe257thEntryIsRefused) {
  // 256 entries, none for the page eject (a key may be given more than once).
  std::vector<std::string> lines;
  // Code 13 stands in for 12 and so appears twice. The list is full, yet the search for a
  // page-eject entry finds none to overwrite.
  for (int i = 0; i < 256; ++i) lines.push_back(multiStatementFor(i == 12 ? 13 : i));
  options.ejectReplacement = "\r\n";
  EXPECT_FALSE(load(lines));
  EXPECT_NE(
      screen.find("256 multi-character entries only.  The /EJECT replacement would be one more."),
      std::string::npos)
      << screen;

  // With 255 the page-eject entry is the 256th and fits.
  lines.pop_back();
  screen.clear();
  ASSERT_TRUE(load(lines)) << screen;
  // 255 entries from the file and the one added for the page eject.
  EXPECT_EQ(conversion.lookup.multiKeys.size(), 256u);
  EXPECT_EQ(conversion.lookup.multiValues.back(), "\r\n");
}

TEST_F(LookupTableTest, LoadedEntriesAreFoldedWithThePageEjectReplacement) {
  options.ejectReplacement = "--";
  ASSERT_TRUE(load({"\\012 = abc", "x = \\012\\012", "a = "}));
  const LookupTable& t = conversion.lookup;
  ASSERT_TRUE(t.folded.foldedFrom(t.multiKeys, t.multiValues));
  std::string out;
  // Folding before the page-eject replacement was put in would give "abc" at the start in place of
  // "--".
  ASSERT_TRUE(t.folded.apply("\fxay", out));
  // The page eject's own entry now says "--"; the later entry of "x" makes
  // page ejects that stay as they are; "a" is deleted.
  EXPECT_EQ(out, "--\f\fy");
}

struct EjectCase {
  const char* name;
  std::vector<std::string> lines;  // empty: no lookup file (default table)
  // No value means that no replacement was asked for; an empty string is a replacement that
  // deletes the page eject.
  std::optional<std::string> eject;
  // What charMap holds for the form feed: 12 itself wherever the replacement is a multi-character
  // entry.
  int expectedMap12;
  std::string expectedKeys;
  std::vector<std::string> expectedValues;
};

TEST_F(LookupTableTest, EjectHandling) {
  const std::string ff(1, '\x0c');
  // In the case with a page-eject entry the file's "abc" gives way to "--" at the same position,
  // ahead of x, and the number of entries stays two.
  const std::vector<EjectCase> cases = {
      {"default table, no /EJECT", {}, std::nullopt, ' ', "", {}},
      {"default table, one byte", {}, std::string("!"), '!', "", {}},
      {"default table, two bytes", {}, std::string("\r\n"), 12, ff, {"\r\n"}},
      {"default table, empty", {}, std::string(), 12, ff, {""}},
      {"file with a page-eject entry",
       {"\\012 = abc", "x = yz"},
       std::string("--"),
       12,
       ff + "x",
       {"--", "yz"}},
      {"file, one byte", {"a = b"}, std::string("#"), '#', "", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    resetRunRecords(conversion);
    options.ejectReplacement = c.eject;
    ASSERT_TRUE(c.lines.empty() ? loadNow(kNoFile) : load(c.lines));
    EXPECT_EQ(mapOf(12), c.expectedMap12);
    EXPECT_EQ(conversion.lookup.multiKeys, c.expectedKeys);
    EXPECT_EQ(conversion.lookup.multiValues, c.expectedValues);
  }
}

}  // namespace
}  // namespace scrivel

#include "scrivel/platform/dos_fs.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <vector>

#include "scrivel/platform/console.h"
#include "scrivel/platform/console_testing.h"
#include "scrivel/platform/dos_view_testing.h"

namespace scrivel::platform {
namespace {

using testing_support::DosViewFixture;

TEST(DosName, OfOneHostName) {
  const struct {
    const char* host;
    const char* dos;
  } cases[] = {
      {"A.TXT", "A.TXT"},
      {"readme", "README"},
      {"Notes.Txt", "NOTES.TXT"},
      {"longfilename.text", "LONGFILE.TEX"},
      {"archive.tar.gz", "ARCHIVE.TAR"},
      {"a.b.c", "A.BC"},
      {".bashrc", "BASHRC"},
      {"..hidden.cfg", "HIDDEN.CFG"},
      {"my file.txt", "MYFILE.TXT"},
      {"a+b[1].txt", "AB1.TXT"},
      {"name.", "NAME"},
      {"caf\xC3\xA9.txt", "CAF\x90.TXT"},  // é is in code page 850
      {"\xC3\x9F"
       "e.txt",
       "\xE1"
       "E.TXT"},                             // ß has no upper case: it stays
      {"a\xE2\x82\xAC.txt", "A.TXT"},        // the euro sign is not in code page 850
      {"\xE6\x97\xA5\xE6\x9C\xAC.txt", ""},  // nothing usable left of the name
      {"{x}.~1", "{X}.~1"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.dos, dosNameOfHostName(c.host)) << c.host;
}

// Each case is one directory: its host names and the DOS name of each.
TEST(DosName, CollisionsInOneDirectory) {
  const std::vector<std::map<std::string, std::string>> cases = {
      // The host name that already is the DOS name wins.
      {{"A.TXT", "A.TXT"}, {"a.txt", "A~1.TXT"}},
      {{"a.txt", "A~2.TXT"}, {"A.TXT", "A.TXT"}, {"A.txt", "A~1.TXT"}},
      // Then a valid 8.3 name before a cut long name.
      {{"abcdefghij.txt", "ABCDEF~1.TXT"}, {"abcdefgh.txt", "ABCDEFGH.TXT"}},
      // Then byte order of host names; an alias never takes a name in use.
      {{"abcdefghij.txt", "ABCDEFGH.TXT"},
       {"abcdefghik.txt", "ABCDEF~2.TXT"},
       {"ABCDEF~1.TXT", "ABCDEF~1.TXT"}},
      {{"report 1.doc", "REPORT~1.DOC"}, {"report1.doc", "REPORT1.DOC"}},
      // A name with nothing usable left gets an alias of its extension.
      {{"\xE6\x97\xA5.txt", "~1.TXT"}, {"\xE6\x9C\xAC.txt", "~2.TXT"}},
      // Names are cut to leave room for the number.
      {{".profile", "PROFIL~1"}, {"profile", "PROFILE"}},
  };
  for (const auto& expected : cases) {
    DosViewFixture drive;
    drive.makeDirectory("d");
    for (const auto& [host, dos] : expected) drive.write("d/" + host);
    std::map<std::string, std::string> actual;
    for (const auto& [host, dos] : dosNamesOfDirectory(drive.host("d").string())) {
      actual[host] = dos;
    }
    EXPECT_EQ(expected, actual);
  }
}

// Many long names with the same first characters: numbers count on, the
// name is cut further when the number grows a digit, and a number freed by
// a deletion goes to the next new file.
TEST(DosName, ManyAliasesOfOneName) {
  DosViewFixture drive;
  for (int i = 1; i <= 25; ++i) {
    drive.write("work/longprefix_" + std::string(i < 10 ? "0" : "") + std::to_string(i) + ".txt");
  }
  const std::string work = drive.host("work").string();
  auto dosNameOf = [&](const std::string& host) {
    for (const auto& [name, dos] : dosNamesOfDirectory(work)) {
      if (name == host) return dos;
    }
    return std::string("(none)");
  };
  EXPECT_EQ("LONGPREF.TXT", dosNameOf("longprefix_01.txt"));
  EXPECT_EQ("LONGPR~1.TXT", dosNameOf("longprefix_02.txt"));
  EXPECT_EQ("LONGPR~9.TXT", dosNameOf("longprefix_10.txt"));
  EXPECT_EQ("LONGP~10.TXT", dosNameOf("longprefix_11.txt"));
  EXPECT_EQ("LONGP~24.TXT", dosNameOf("longprefix_25.txt"));

  // Reported by a search, as the program finds its inputs: the alias then
  // means that file.
  std::string directory;
  std::vector<std::string> names;
  ASSERT_EQ(0, dosSearch("LONGPR~3.TXT", 0, directory, names));
  ASSERT_EQ(0, dosDelete("LONGPR~3.TXT"));
  for (const char* host : {"longprefix_98.txt", "longprefix_99.txt"}) {
    drive.write(std::string("work/") + host);
    noteHostCreated(drive.host(std::string("work/") + host).string());
  }
  EXPECT_EQ("LONGPR~3.TXT", dosNameOf("longprefix_98.txt"));
  EXPECT_EQ("LONGP~25.TXT", dosNameOf("longprefix_99.txt"));
  EXPECT_EQ(drive.host("work/longprefix_98.txt").string(),
            resolveDosName("LONGPR~3.TXT").hostPath());
}

TEST(Wildcards, MatchAsDosMatches) {
  const struct {
    const char* pattern;
    const char* name;
    bool match;
  } cases[] = {
      {"*.*", "A.TXT", true},          {"*.*", "README", true},   {"*.", "README", true},
      {"*.", "A.TXT", false},          {"*", "README", true},     {"*", "A.TXT", false},
      {"*.TXT", "LONGFILE.TXT", true}, {"*.TXT", "A.TX", false},  {"?.TXT", "A.TXT", true},
      {"?.TXT", "AB.TXT", false},      {"A?.TXT", "A.TXT", true}, {"A?.TXT", "AB.TXT", true},
      {"A?.TXT", "ABC.TXT", false},    {"*.T?T", "A.TXT", true},  {"*.T?T", "A.TT", false},
      {"*.T?", "A.T", true},           {"A.*", "A", true},        {"AB*.C", "ABCDEF.C", true},
      {"*A.TXT", "B.TXT", true},       {"A.TXT", "A.TXT", true},  {"A.TXT", "A.TX", false},
      {"????????.???", "X.Y", true},   {"??.?", "ABC.D", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.match, dosWildcardMatch(c.pattern, c.name)) << c.pattern << " " << c.name;
  }
}

TEST(DosView, DrivesAndCurrentDirectory) {
  DosViewFixture drive("D=ddrive");
  drive.makeDirectory("work/Long Directory Name");
  EXPECT_EQ('C', currentDosDrive());
  EXPECT_EQ("\\WORK", dosCurrentDirectory('C'));
  EXPECT_EQ("\\", dosCurrentDirectory('d'));
  EXPECT_EQ("", dosCurrentDirectory('Q'));
  EXPECT_FALSE(selectDosDrive('Q'));
  EXPECT_EQ('C', currentDosDrive());
  EXPECT_TRUE(selectDosDrive('d'));
  EXPECT_EQ('D', currentDosDrive());
  EXPECT_TRUE(selectDosDrive('C'));
  EXPECT_EQ("\\WORK", dosCurrentDirectory('C'));

  const std::string drives = "C=" + drive.host("").string() + ";D=" + drive.host("ddrive").string();
  useDosView(drives, drive.host("work/Long Directory Name").string());
  EXPECT_EQ("\\WORK\\LONGDIRE", dosCurrentDirectory('C'));
  useDosView(drives, drive.host("ddrive").string());
  EXPECT_EQ('D', currentDosDrive());
  EXPECT_EQ("\\", dosCurrentDirectory('D'));
}

TEST(DosView, WorkingDirectoryOutsideEveryDriveIsRootOfC) {
  DosViewFixture drive;
  useDosView("C=" + drive.host("").string(), "/");
  EXPECT_EQ('C', currentDosDrive());
  EXPECT_EQ("\\", dosCurrentDirectory('C'));
}

// A drive map that cannot be what the user meant, and a working directory
// on no drive, are told before any name is resolved.
TEST(DosView, WarnsOfBadDriveMapAndWorkingDirectoryOnNoDrive) {
  DosViewFixture drive;
  std::string output;
  useTestConsole(false, 25, 80, &output);
  const std::string root = drive.host("").string();
  useDosView("C=" + root + "work;D=rel;E=" + root + "none;;x", root.substr(0, root.size() - 1));
  flushConsole();
  useHostConsoleForTesting();
  EXPECT_EQ(
      "Warning: SCRIVEL_DRIVES item \"D=rel\" is not letter=absolute path; ignored.\n"
      "Warning: drive E: of SCRIVEL_DRIVES, " +
          root +
          "none, is not a directory.\n"
          "Warning: SCRIVEL_DRIVES item \"x\" is not letter=absolute path; ignored.\n"
          "Warning: the working directory " +
          root.substr(0, root.size() - 1) +
          " lies on no drive of SCRIVEL_DRIVES; the current directory is C:\\.\n",
      output);
  EXPECT_EQ("", driveHostRoot('D'));
  EXPECT_EQ(root + "none", driveHostRoot('E'));
  EXPECT_EQ("\\", dosCurrentDirectory('C'));

  // A sound map gives no warning.
  output.clear();
  useTestConsole(false, 25, 80, &output);
  useDosView("C=" + root, drive.host("").string());
  flushConsole();
  useHostConsoleForTesting();
  EXPECT_EQ("", output);
}

TEST(DosView, DefaultMapIsCAtTheHostRoot) {
  DosViewFixture drive;
  useDosView("", drive.host("work").string());
  EXPECT_EQ("/", driveHostRoot('C'));
  EXPECT_EQ("", driveHostRoot('D'));
  EXPECT_EQ("C:\\", dosPathOfHostPath("/"));
}

TEST(Resolve, ComponentsReachHostNames) {
  DosViewFixture drive;
  drive.makeDirectory("work/My Projects/src.files");
  drive.write("work/My Projects/src.files/longfilename.text", "long");
  drive.write("work/txt");
  drive.makeDirectory("work/.git");
  drive.write("work/.git/HEAD");
  const struct {
    const char* name;
    int error;
    const char* host;
  } cases[] = {
      {"C:\\WORK\\MYPROJEC\\SRC.FIL\\LONGFILE.TEX", 0,
       "work/My Projects/src.files/longfilename.text"},
      {"myprojec\\src.fil\\longfilename.text", 0, "work/My Projects/src.files/longfilename.text"},
      {"C:/work/myprojects/src.files/LONGFILE.TEX", 0,
       "work/My Projects/src.files/longfilename.text"},
      {"\\WORK\\.\\MYPROJEC\\..\\MYPROJEC\\SRC.FIL", 0, "work/My Projects/src.files"},
      {"C:\\WORK\\MYPROJEC\\SRC.FIL\\LONGFILE.TEX\\X", 3, ""},
      {"C:\\WORK\\NOPE\\A.TXT", 3, ""},
      {"C:\\WORK\\MISSING.TXT", 2, ""},
      {"C:\\..\\WORK", 3, ""},
      {"C:\\WORK\\\\X", 3, ""},
      {"Q:\\A.TXT", 3, ""},
      {"", 2, ""},
      {"C:\\WORK\\*.TXT", 2, ""},
      // A name typed with a leading dot reaches only a host name with one:
      // ".TXT" does not reach the file txt.
      {"C:\\WORK\\.TXT", 2, ""},
      {"C:\\WORK\\TXT", 0, "work/txt"},
      {"C:\\WORK\\.GIT\\HEAD", 0, "work/.git/HEAD"},
      {"C:\\WORK\\GIT\\HEAD", 0, "work/.git/HEAD"},
      {"C:\\WORK\\.TXT\\HEAD", 3, ""},
  };
  for (const auto& c : cases) {
    const ResolvedName resolved = resolveDosName(c.name);
    EXPECT_EQ(c.error, resolved.error) << c.name;
    if (c.error == 0) {
      EXPECT_EQ(drive.host(c.host).string(), resolved.hostPath()) << c.name;
    }
  }
}

TEST(Resolve, FifosAndDanglingLinksAreNotFiles) {
  DosViewFixture drive;
  ASSERT_EQ(0, ::mkfifo(drive.host("work/pipe.txt").c_str(), 0600));
  std::filesystem::create_symlink(drive.host("work/nowhere"), drive.host("work/dangle.txt"));
  drive.write("work/target");
  std::filesystem::create_symlink(drive.host("work/target"), drive.host("work/link.txt"));
  EXPECT_EQ(EntryKind::kOther, resolveDosName("PIPE.TXT").kind);
  EXPECT_EQ(EntryKind::kOther, resolveDosName("DANGLE.TXT").kind);
  EXPECT_EQ(EntryKind::kFile, resolveDosName("LINK.TXT").kind);
  EXPECT_EQ(-1, dosAttributes("PIPE.TXT"));
  EXPECT_EQ(kDosAccessDenied, dosDelete("PIPE.TXT"));
  EXPECT_TRUE(drive.exists("work/pipe.txt"));
}

TEST(Resolve, CacheFollowsTheLayersOwnChanges) {
  DosViewFixture drive;
  drive.write("work/a.txt");
  EXPECT_EQ(0, resolveDosName("A.TXT").error);
  // Made behind the layer's back after the listing: not seen until a reset.
  drive.write("work/late.txt");
  EXPECT_EQ(kDosFileNotFound, resolveDosName("LATE.TXT").error);
  EXPECT_EQ(0, dosRename("A.TXT", "B.TXT"));
  EXPECT_EQ(kDosFileNotFound, resolveDosName("A.TXT").error);
  EXPECT_EQ(0, resolveDosName("B.TXT").error);
  EXPECT_EQ(0, dosDelete("B.TXT"));
  EXPECT_EQ(kDosFileNotFound, resolveDosName("B.TXT").error);
  resetDosView();
  EXPECT_EQ(0, resolveDosName("LATE.TXT").error);
  // Removed behind the layer's back: found missing when used.
  std::filesystem::remove(drive.host("work/late.txt"));
  EXPECT_EQ(kDosFileNotFound, resolveDosName("LATE.TXT").error);
}

// Folders resolved once are kept while the view sees no folder change:
// names of many folders, in turn and again, resolve as a fresh view
// resolves them, and a folder gone behind the layer's back (found so when
// its name is used) or a new drive map ends what was kept.
TEST(Resolve, KeptFoldersAnswerAsAFreshView) {
  DosViewFixture drive;
  std::vector<std::string> names;
  for (int folder = 0; folder < 7; ++folder) {
    const std::string dir = "work/Folder" + std::to_string(folder) + "/Inner";
    std::filesystem::create_directories(drive.host(dir));
    drive.write(dir + "/a.txt");
    names.push_back("C:\\WORK\\FOLDER" + std::to_string(folder) + "\\INNER\\A.TXT");
    names.push_back("c:/work/folder" + std::to_string(folder) + "/inner/a.txt");
  }
  names.push_back("C:\\WORK\\FOLDER0\\..\\FOLDER1\\INNER\\A.TXT");
  names.push_back("C:\\WORK\\NOWHERE\\A.TXT");
  auto resolveAll = [&] {
    std::vector<std::string> results;
    for (int round = 0; round < 3; ++round) {
      for (const std::string& name : names) {
        const ResolvedName resolved = resolveDosName(name);
        results.push_back(std::to_string(resolved.error) + " " + resolved.dosDirectory + " " +
                          resolved.hostPath());
      }
    }
    return results;
  };
  const std::vector<std::string> kept = resolveAll();
  EXPECT_EQ("0 C:\\WORK\\FOLDER0\\INNER\\ " + drive.host("work/Folder0/Inner/a.txt").string(),
            kept[0]);
  resetDosView();
  EXPECT_EQ(resolveAll(), kept);
  EXPECT_EQ(0, resolveDosName("C:\\WORK\\FOLDER2\\INNER\\A.TXT").error);
  const uint64_t before = dosFolderGeneration();
  // A file noted made changes no folder.
  noteHostCreated(drive.host("work/Folder2/Inner/b.txt").string(), EntryKind::kFile);
  EXPECT_EQ(before, dosFolderGeneration());
  // The folder removed behind the layer's back: its name, used, finds it
  // gone, and the names below it no longer resolve.
  std::filesystem::remove_all(drive.host("work/Folder2/Inner"));
  EXPECT_EQ(kDosFileNotFound, resolveDosName("C:\\WORK\\FOLDER2\\INNER").error);
  EXPECT_NE(before, dosFolderGeneration());
  EXPECT_EQ(kDosPathNotFound, resolveDosName("C:\\WORK\\FOLDER2\\INNER\\A.TXT").error);
}

// Each case is one folder never listed: its host names, the name probed
// and the host name found ("" for none), which must be the entry a listing
// of the folder gives the name.
TEST(Probe, FindsTheNameInEverySpellingWithoutAListing) {
  const struct {
    std::vector<const char*> hosts;
    const char* probed;
    const char* found;
  } cases[] = {
      {{"SCRIVEL.INI"}, "SCRIVEL.INI", "SCRIVEL.INI"},
      {{"scrivel.ini"}, "SCRIVEL.INI", "scrivel.ini"},
      {{"Scrivel.ini"}, "SCRIVEL.INI", "Scrivel.ini"},
      {{"scrivel.INI"}, "SCRIVEL.INI", "scrivel.INI"},
      {{"SCRIVEL.ini"}, "SCRIVEL.INI", "SCRIVEL.ini"},
      {{"sCRIVEL.INI"}, "SCRIVEL.INI", "sCRIVEL.INI"},
      {{"My.Ini"}, "MY.INI", "My.Ini"},
      // Longer names cut to the name, leading dots and blanks dropped.
      {{"scrivel.initial"}, "SCRIVEL.INI", "scrivel.initial"},
      {{"longnamefile.ini"}, "LONGNAME.INI", "longnamefile.ini"},
      {{".scri vel.ini"}, "SCRIVEL.INI", ".scri vel.ini"},
      // Of several asking for the name: the DOS name itself, then an 8.3
      // spelling, first in byte order, then a longer name.
      {{"scrivel.ini", "SCRIVEL.INI", "Scrivel.ini"}, "SCRIVEL.INI", "SCRIVEL.INI"},
      {{"scrivel.ini", "SCRIVEL.ini"}, "SCRIVEL.INI", "SCRIVEL.ini"},
      {{"scrivel.initial", "scrivel.INI"}, "SCRIVEL.INI", "scrivel.INI"},
      {{"longnamezzz.ini", "longnamefile.ini"}, "LONGNAME.INI", "longnamefile.ini"},
      // Names that only begin alike, an alias a listing gives, entries
      // that are no files, a folder holding the name before a file does.
      {{"scrivel.in", "scrivelx.ini", "SCRIVE~1.INI.txt"}, "SCRIVEL.INI", ""},
      {{"longnamefile.ini", "longnamezzz.ini"}, "LONGNA~1.INI", "longnamezzz.ini"},
      {{"scrivel.ini/"}, "SCRIVEL.INI", ""},
      {{"SCRIVEL.INI/", "scrivel.ini"}, "SCRIVEL.INI", ""},
  };
  for (const auto& c : cases) {
    const std::string want = c.found;
    for (const bool listed : {false, true}) {
      DosViewFixture drive;
      drive.makeDirectory("bin");
      for (const char* host : c.hosts) {
        const std::string name = host;
        if (name.back() == '/') {
          drive.makeDirectory("bin/" + name);
        } else {
          drive.write("bin/" + name);
        }
      }
      const std::string dosName = std::string("C:\\BIN\\") + c.probed;
      if (listed) {
        // The listing's answer, which the probe must match.
        std::string directory;
        std::vector<std::string> names;
        dosSearch("C:\\BIN\\*.*", 0, directory, names, false);
      }
      const ResolvedName probed = probeDosName(dosName);
      const bool isFile = probed.error == 0 && probed.kind == EntryKind::kFile;
      EXPECT_EQ(!want.empty(), isFile) << c.hosts[0] << " listed " << listed;
      if (!isFile) continue;
      EXPECT_EQ(drive.host("bin/" + want).string(), probed.hostPath()) << c.hosts[0];
      // The name keeps reaching that file.
      EXPECT_EQ(drive.host("bin/" + want).string(), resolveDosName(dosName).hostPath());
      EXPECT_TRUE(dosListedAsPlainFile(dosName));
    }
  }
}

// A folder that may be searched but not read: only the likely spellings
// (the DOS name, as typed, lower case, capitalised) can be found.
TEST(Probe, AFolderThatCannotBeReadIsAskedForTheLikelySpellings) {
  if (::geteuid() == 0) GTEST_SKIP() << "root reads every folder";
  const struct {
    const char* host;
    const char* typed;
    bool found;
  } cases[] = {
      {"SCRIVEL.INI", "", true},
      {"scrivel.ini", "", true},
      {"Scrivel.ini", "", true},
      {"sCrIvEl.InI", "sCrIvEl.InI", true},
      {"sCrIvEl.InI", "", false},
      {"scrivel.initial", "", false},
      {"scrivel.initial", "scrivel.initial", true},
  };
  for (const auto& c : cases) {
    DosViewFixture drive;
    drive.makeDirectory("bin");
    drive.write(std::string("bin/") + c.host);
    ASSERT_EQ(0, ::chmod(drive.host("bin").c_str(), 0300));
    const ResolvedName probed = probeDosName("C:\\BIN\\SCRIVEL.INI", c.typed);
    EXPECT_EQ(c.found, probed.error == 0 && probed.kind == EntryKind::kFile) << c.host;
  }
}

TEST(Probe, AListedFolderAnswersInFull) {
  DosViewFixture drive;
  drive.makeDirectory("bin");
  drive.write("bin/sCrIvEl.InI");
  std::string directory;
  std::vector<std::string> names;
  ASSERT_EQ(0, dosSearch("C:\\BIN\\*.*", 0, directory, names, false));
  EXPECT_EQ(drive.host("bin/sCrIvEl.InI").string(),
            probeDosName("C:\\BIN\\SCRIVEL.INI").hostPath());
}

TEST(Probe, ChangesInTheFolderAreFollowed) {
  DosViewFixture drive;
  drive.makeDirectory("bin");
  drive.write("bin/scrivel.ini");
  ASSERT_EQ(0, probeDosName("C:\\BIN\\SCRIVEL.INI").error);
  // Removed behind the layer's back: found missing when used.
  std::filesystem::remove(drive.host("bin/scrivel.ini"));
  EXPECT_EQ(kDosFileNotFound, resolveDosName("C:\\BIN\\SCRIVEL.INI").error);
  EXPECT_EQ(kDosFileNotFound, probeDosName("C:\\BIN\\SCRIVEL.INI").error);
  // Made again behind the layer's back: found by the next search (within
  // one search a folder read through for the name is not read again).
  drive.write("bin/scrivel.ini");
  EXPECT_EQ(kDosFileNotFound, probeDosName("C:\\BIN\\SCRIVEL.INI").error);
  beginProbeSearch();
  ASSERT_EQ(0, probeDosName("C:\\BIN\\SCRIVEL.INI").error);
  // Removed by the layer: the probe's answer is dropped.
  EXPECT_EQ(0, dosDelete("C:\\BIN\\SCRIVEL.INI"));
  EXPECT_FALSE(drive.exists("bin/scrivel.ini"));
  EXPECT_EQ(kDosFileNotFound, resolveDosName("C:\\BIN\\SCRIVEL.INI").error);
}

TEST(Probe, AFolderUnderTwoNamesIsReadOncePerSearch) {
  DosViewFixture drive;
  drive.makeDirectory("usr/bin");
  std::filesystem::create_directory_symlink("usr/bin", drive.host("bin"));
  beginProbeSearch();
  EXPECT_EQ(kDosFileNotFound, probeDosName("C:\\USR\\BIN\\SCRIVEL.INI").error);
  // The same folder through the link is not read again in this search;
  // another name in it is.
  drive.write("usr/bin/scrivel.INI");
  drive.write("usr/bin/other.ini");
  EXPECT_EQ(kDosFileNotFound, probeDosName("C:\\BIN\\SCRIVEL.INI").error);
  EXPECT_EQ(0, probeDosName("C:\\BIN\\OTHER.INI").error);
  beginProbeSearch();
  EXPECT_EQ(drive.host("bin/scrivel.INI").string(),
            probeDosName("C:\\BIN\\SCRIVEL.INI").hostPath());
}

TEST(Creation, SpellingOfNewFiles) {
  DosViewFixture drive;
  drive.makeDirectory("work/out");
  drive.write("work/Notes.Txt");
  drive.write("work/longfilename.text");
  drive.write("work/out/EXISTS.TXT");
  // Reported by a resolution or a search: the host spelling is remembered.
  ASSERT_EQ(0, resolveDosName("NOTES.TXT").error);
  std::string directory;
  std::vector<std::string> names;
  ASSERT_EQ(0, dosSearch("*.TEX", 0, directory, names));
  const struct {
    const char* name;
    const char* host;
    bool exists;
  } cases[] = {
      {"OUT\\NOTES.TXT", "work/out/Notes.Txt", false},
      {"OUT\\LONGFILE.TEX", "work/out/longfilename.text", false},
      {"OUT\\NEW.TXT", "work/out/new.txt", false},
      {"OUT\\CAF\x90.TXT", "work/out/caf\xC3\xA9.txt", false},
      {"OUT\\EXISTS.TXT", "work/out/EXISTS.TXT", true},
      {"out\\exists.txt", "work/out/EXISTS.TXT", true},
  };
  for (const auto& c : cases) {
    const CreationTarget target = creationTargetOf(c.name);
    EXPECT_EQ(0, target.error) << c.name;
    EXPECT_EQ(c.exists, target.exists) << c.name;
    EXPECT_EQ(drive.host(c.host).string(), target.hostPath) << c.name;
  }
  EXPECT_EQ(kDosPathNotFound, creationTargetOf("NODIR\\X.TXT").error);
  EXPECT_EQ(kDosFileNotFound, creationTargetOf("OUT\\*.TXT").error);
  EXPECT_EQ(kDosFileNotFound, creationTargetOf("OUT\\.TXT").error);
}

// A new file on its way under its name is, to every look of the view, the
// regular file it will be until the files noted so have arrived; a file
// the run removes meanwhile is gone at once, and others are not touched.
TEST(Creation, AFileOnItsWayIsSeenAsTheFileItWillBe) {
  DosViewFixture drive;
  drive.makeDirectory("work/out");
  const std::string coming = drive.host("work/out/NEW.TXT").string();
  const std::string other = drive.host("work/out/OTHER.TXT").string();
  ASSERT_FALSE(creationTargetOf("OUT\\NEW.TXT").exists);
  noteHostComing(coming);
  noteHostCreated(coming, EntryKind::kFile);
  // Each look: whether it finds the regular file.
  const std::pair<const char*, bool (*)(const std::string&)> looks[] = {
      {"target",
       [](const std::string&) {
         const CreationTarget target = creationTargetOf("OUT\\NEW.TXT");
         return target.exists && target.kind == EntryKind::kFile && !target.id.known;
       }},
      {"readable", [](const std::string& path) { return readableFileInView(path); }},
      {"attributes",
       [](const std::string&) { return dosAttributes("OUT\\NEW.TXT") == kAttrArchive; }},
  };
  for (const bool onItsWay : {true, false}) {
    for (const auto& [what, finds] : looks) EXPECT_EQ(onItsWay, finds(coming)) << what;
    EXPECT_FALSE(readableFileInView(other));
    hostEntriesArrived();
  }
  // Removed by the run before it arrived: missing again at once.
  noteHostComing(coming);
  noteHostRemoved(coming);
  EXPECT_FALSE(readableFileInView(coming));
}

TEST(Creation, RememberedSpellingOnlyWhereItGetsThatName) {
  DosViewFixture drive;
  drive.makeDirectory("work/out");
  drive.write("work/longfilename.text");
  drive.write("work/out/LONGFILE.TEX");  // takes the name the spelling would get
  std::string directory;
  std::vector<std::string> names;
  ASSERT_EQ(0, dosSearch("LONGFILE.TEX", 0, directory, names));
  const CreationTarget alias = creationTargetOf("OUT\\LONGFI~1.TEX");
  EXPECT_EQ(drive.host("work/out/longfi~1.tex").string(), alias.hostPath);
}

// A long or odd host name holds a cut of itself as its DOS name, and so does
// every other name that cuts to the same form: report.bak.old is REPORT.BAK,
// the backup name of report.txt. Such an entry is deleted, renamed, written
// or given attributes only when its host name is the one this run means for
// that name: the input's as its search reported it, or a name typed in full.
TEST(LongNames, OnlyTheEntryMeantIsChanged) {
  DosViewFixture drive;
  const std::map<std::string, std::string> fixtures = {
      {"report.bak.old", "REPORT.BAK"},
      {"notes.bak~", "NOTES.BAK"},
      {"longfile_backup_plan.bak", "LONGFILE.BAK"},
      {"very_long_output_other.txt", "VERY_LON.TXT"},
      {"a.txt.orig", "A.TXT"},
  };
  for (const auto& [host, dos] : fixtures) drive.write("work/" + host, "precious");
  drive.write("work/plain.bak", "plain");
  for (const auto& [host, dos] : fixtures) {
    // Resolving the name (as a test for an existing output or backup does)
    // does not make the entry the one meant.
    ASSERT_EQ(0, resolveDosName(dos).error) << dos;
    EXPECT_EQ(host, creationTargetOf(dos).belongsTo) << dos;
    EXPECT_EQ(kDosAccessDenied, dosDelete(dos)) << dos;
    EXPECT_EQ(kDosAccessDenied, dosRename(dos, "MOVED.TXT")) << dos;
    EXPECT_EQ(kDosAccessDenied, setDosAttributes(dos, kAttrReadOnly)) << dos;
    EXPECT_EQ("precious", drive.read("work/" + host)) << dos;
    EXPECT_EQ(0, ::access(drive.host("work/" + host).c_str(), W_OK)) << dos;
  }
  // A name the entry owns behaves as ever.
  EXPECT_EQ("", creationTargetOf("PLAIN.BAK").belongsTo);
  EXPECT_EQ(0, dosDelete("PLAIN.BAK"));

  // Found by a search, as inputs are: the entry is meant.
  std::string directory;
  std::vector<std::string> names;
  ASSERT_EQ(0, dosSearch("REPORT.BAK", 0, directory, names));
  EXPECT_EQ("", creationTargetOf("REPORT.BAK").belongsTo);
  EXPECT_EQ(0, dosDelete("REPORT.BAK"));
  EXPECT_FALSE(drive.exists("work/report.bak.old"));
  // A search that only tests a name reports nothing.
  ASSERT_EQ(0, dosSearch("NOTES.BAK", kAttrDirectory, directory, names, false));
  EXPECT_EQ(kDosAccessDenied, dosDelete("NOTES.BAK"));

  // Typed in full: that entry is meant in this directory, and a new file of
  // its DOS name gets its host name again.
  ASSERT_EQ("VERY_LON.TXT", dosNameOfTypedHostName("C:\\WORK\\", "VERY_LONG_OUTPUT_OTHER.TXT"));
  EXPECT_EQ("", creationTargetOf("VERY_LON.TXT").belongsTo);
  EXPECT_EQ(0, dosDelete("VERY_LON.TXT"));
  EXPECT_EQ(drive.host("work/very_long_output_other.txt").string(),
            creationTargetOf("VERY_LON.TXT").hostPath);
}

// Outputs of long-named inputs into a directory: the same host names there
// are the run's own earlier outputs; another long name holding the cut form
// is not.
TEST(LongNames, OutputsOfLongNamedInputs) {
  DosViewFixture drive;
  drive.makeDirectory("work/in");
  drive.write("work/in/notes_for_meeting_1.txt");
  drive.write("work/in/notes_for_meeting_2.txt");
  drive.makeDirectory("work/out");
  drive.makeDirectory("work/other");
  drive.write("work/out/notes_for_meeting_1.txt", "earlier 1");
  drive.write("work/out/notes_for_meeting_2.txt", "earlier 2");
  drive.write("work/other/notes_for_meeting_2.txt", "precious");
  std::string directory;
  std::vector<std::string> names;
  ASSERT_EQ(0, dosSearch("IN\\*.*", 0, directory, names));
  ASSERT_EQ((std::vector<std::string>{"NOTES_FO.TXT", "NOTES_~1.TXT"}), names);
  for (const std::string& name : names) {
    EXPECT_EQ("", creationTargetOf("OUT\\" + name).belongsTo) << name;
    EXPECT_EQ(0, dosDelete("OUT\\" + name)) << name;
  }
  EXPECT_EQ(drive.host("work/out/notes_for_meeting_1.txt").string(),
            creationTargetOf("OUT\\NOTES_FO.TXT").hostPath);
  EXPECT_EQ("notes_for_meeting_2.txt", creationTargetOf("OTHER\\NOTES_FO.TXT").belongsTo);
  EXPECT_EQ(kDosAccessDenied, dosDelete("OTHER\\NOTES_FO.TXT"));
  EXPECT_EQ("precious", drive.read("work/other/notes_for_meeting_2.txt"));
}

TEST(Attributes, OfHostEntries) {
  DosViewFixture drive;
  drive.write("work/plain.txt");
  drive.write("work/locked.txt");
  ::chmod(drive.host("work/locked.txt").c_str(), 0444);
  drive.write("work/.hidden");
  drive.makeDirectory("work/sub");
  EXPECT_EQ(kAttrArchive, dosAttributes("PLAIN.TXT"));
  EXPECT_EQ(kAttrArchive | kAttrReadOnly, dosAttributes("LOCKED.TXT"));
  EXPECT_EQ(kAttrArchive | kAttrHidden, dosAttributes("HIDDEN"));
  EXPECT_EQ(kAttrDirectory, dosAttributes("SUB"));
  EXPECT_EQ(-1, dosAttributes("MISSING"));

  EXPECT_EQ(0, setDosAttributes("PLAIN.TXT", kAttrReadOnly | kAttrArchive));
  EXPECT_EQ(kAttrArchive | kAttrReadOnly, dosAttributes("PLAIN.TXT"));
  EXPECT_EQ(0, setDosAttributes("LOCKED.TXT", 0));
  EXPECT_EQ(kAttrArchive, dosAttributes("LOCKED.TXT"));
  EXPECT_EQ(kDosFileNotFound, setDosAttributes("MISSING", 0));
}

TEST(DeleteAndRename, DosResults) {
  DosViewFixture drive("D=ddrive");
  drive.write("work/a.txt", "a");
  drive.write("work/b.txt", "b");
  drive.write("work/locked.txt");
  ::chmod(drive.host("work/locked.txt").c_str(), 0444);
  drive.makeDirectory("work/sub");

  EXPECT_EQ(kDosAccessDenied, dosDelete("LOCKED.TXT"));
  EXPECT_TRUE(drive.exists("work/locked.txt"));
  EXPECT_EQ(kDosAccessDenied, dosDelete("SUB"));
  EXPECT_EQ(kDosFileNotFound, dosDelete("MISSING.TXT"));
  EXPECT_EQ(kDosPathNotFound, dosDelete("NODIR\\A.TXT"));

  EXPECT_EQ(kDosAccessDenied, dosRename("A.TXT", "B.TXT"));
  EXPECT_EQ("a", drive.read("work/a.txt"));
  EXPECT_EQ("b", drive.read("work/b.txt"));
  EXPECT_EQ(kDosAccessDenied, dosRename("A.TXT", "b.txt"));
  EXPECT_EQ(kDosNotSameDevice, dosRename("A.TXT", "D:\\A.TXT"));
  EXPECT_EQ(kDosFileNotFound, dosRename("MISSING.TXT", "C.TXT"));
  EXPECT_EQ(kDosPathNotFound, dosRename("A.TXT", "NODIR\\C.TXT"));
  EXPECT_EQ(0, dosRename("A.TXT", "SUB\\MOVED.TXT"));
  EXPECT_EQ("a", drive.read("work/sub/moved.txt"));
  EXPECT_FALSE(drive.exists("work/a.txt"));

  EXPECT_EQ(0, dosDelete("B.TXT"));
  EXPECT_FALSE(drive.exists("work/b.txt"));
}

// An in-place replacement of a file whose DOS name is an alias: the file
// keeps its host name.
TEST(DeleteAndRename, ReplacementKeepsAliasedHostName) {
  DosViewFixture drive;
  drive.write("work/A.TXT", "upper");
  drive.write("work/a.txt", "old");
  std::string directory;
  std::vector<std::string> names;
  ASSERT_EQ(0, dosSearch("*.TXT", 0, directory, names));
  ASSERT_EQ((std::vector<std::string>{"A.TXT", "A~1.TXT"}), names);

  ASSERT_EQ(0, dosRename("A~1.TXT", "A~1.BAK"));
  const CreationTarget temporary = creationTargetOf("A~1.{X}");
  std::ofstream(temporary.hostPath) << "new";
  noteHostCreated(temporary.hostPath);
  ASSERT_EQ(0, dosRename("A~1.{X}", "A~1.TXT"));

  EXPECT_EQ("new", drive.read("work/a.txt"));
  EXPECT_EQ("upper", drive.read("work/A.TXT"));
  EXPECT_EQ("old", drive.read("work/a~1.bak"));
  EXPECT_EQ(drive.host("work/a.txt").string(), resolveDosName("A~1.TXT").hostPath());
}

TEST(Search, SortedAndFilteredByAttributes) {
  DosViewFixture drive;
  for (const char* name : {"b.txt", "a.txt", "c.doc", "readme", ".h.txt"}) {
    drive.write(std::string("work/") + name);
  }
  drive.makeDirectory("work/sub.txt");
  ASSERT_EQ(0, ::mkfifo(drive.host("work/pipe.txt").c_str(), 0600));
  const struct {
    const char* fileSpec;
    int mask;
    std::vector<std::string> names;
  } cases[] = {
      {"*.TXT", 0, {"A.TXT", "B.TXT"}},
      {"*.TXT", 0x27, {"A.TXT", "B.TXT", "H.TXT"}},
      {"*.TXT", 0x10, {"A.TXT", "B.TXT", "SUB.TXT"}},
      {"*.*", 0, {"A.TXT", "B.TXT", "C.DOC", "README"}},
      {"*.", 0, {"README"}},
      {"?.TXT", 0, {"A.TXT", "B.TXT"}},
      {"C:\\WORK\\B.TXT", 0, {"B.TXT"}},
      {"*.XYZ", 0, {}},
      // A plain name is looked up, with the same attribute rules.
      {"b.txt", 0, {"B.TXT"}},
      {"README.", 0, {"README"}},
      {"SUB.TXT", 0, {}},
      {"SUB.TXT", 0x10, {"SUB.TXT"}},
      {"H.TXT", 0, {}},
      {"H.TXT", 0x02, {"H.TXT"}},
      {".H.TXT", 0x02, {"H.TXT"}},
      {".B.TXT", 0x02, {}},
      {"PIPE.TXT", 0x37, {}},
      {"NONE.TXT", 0x37, {}},
  };
  for (const auto& c : cases) {
    std::string directory;
    std::vector<std::string> names;
    const int error = dosSearch(c.fileSpec, c.mask, directory, names);
    EXPECT_EQ(c.names.empty() ? kDosFileNotFound : 0, error) << c.fileSpec;
    EXPECT_EQ(c.names, names) << c.fileSpec;
    EXPECT_EQ("C:\\WORK\\", directory) << c.fileSpec;
  }
  std::string directory;
  std::vector<std::string> names;
  EXPECT_EQ(kDosPathNotFound, dosSearch("NODIR\\*.*", 0, directory, names));
}

TEST(HostPaths, DosFormOfHostPath) {
  DosViewFixture drive("D=ddrive");
  drive.makeDirectory("work/Long Directory Name");
  EXPECT_EQ("C:\\WORK\\LONGDIRE",
            dosPathOfHostPath(drive.host("work/Long Directory Name").string()));
  EXPECT_EQ("D:\\", dosPathOfHostPath(drive.host("ddrive").string()));
  EXPECT_EQ("C:\\", dosPathOfHostPath(drive.host("").string()));
  EXPECT_EQ("", dosPathOfHostPath("/"));
}

}  // namespace
}  // namespace scrivel::platform

/*
 * Exercises an ini engine that looks values up by section and key and changes files by editing
 * single lines, leaving the other bytes as they were. Several engines and the GetPrivateProfile
 * functions can work on one file: a write by one is seen by the rest, and changes from outside are
 * noticed on the next read. Reload forces a new parse, and a ReadSnapshot holds reads to one state
 * while it exists. Most tests write a file into a temporary folder, act through the engine, and
 * compare both the values found and the exact file text.
 */
#include "platform/ini/IniEngine.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <optional>
#include <random>
#include <string>

#include "platform/util/Profile.h"
#include "platform/win/Path.h"
#include "tests/support/TestSupport.h"

using namespace testing_support;

namespace {

// One file that exercises every reading rule; the cases below name the line
// each answer comes from.
const char* const kLookupLines[] = {
    "orphan=before any section",
    "[Misc]",
    "Library Name = Links of Tarnholt ",
    "quoted=\"  spaced  \"",
    "doubled=\"\"x\"\"",
    "single='kept'",
    "halfquote=\"open",
    "lonequote=\"",
    "inline=a ; not a comment",
    ";Commented=1",
    "   ;Indented=1",
    "noequals",
    "empty=",
    "Dup=first",
    "dup=second",
    "eq=a=b",
    "\ttabbed\t=\tvalue\t",
    "[ Spaced Name ]",
    "k=spaced section",
    "[unterminated",
    "afterbad=still in Spaced Name",
    "[misc]",
    "late=second Misc section is never read",
    "[]",
    "nameless=yes",
};

// Ends every line, the last included, with the given break, so one set of expectations serves both
// styles.
std::string Join(const char* eol) {
  std::string s;
  for (const char* l : kLookupLines) s += std::string(l) + eol;
  return s;
}

struct LookupCase {
  const char* section;
  const char* key;
  // Empty optional means the key is not found, which differs from a key found with an empty value.
  std::optional<std::string> expected;
};

// Names match without regard to case, and the first match wins, so a second [misc] or dup is
// ignored. One enclosing pair of double quotes is removed: ""x"" gives "x", while a lone or
// unclosed quote stays. A header without its closing bracket is no header, so afterbad still
// belongs to Spaced Name.
const LookupCase kLookupCases[] = {
    {"misc", "LIBRARY NAME", "Links of Tarnholt"},
    {"MISC", "library name", "Links of Tarnholt"},
    {"Misc", "quoted", "  spaced  "},
    {"Misc", "doubled", "\"x\""},
    {"Misc", "single", "'kept'"},
    {"Misc", "halfquote", "\"open"},
    {"Misc", "lonequote", "\""},
    {"Misc", "inline", "a ; not a comment"},
    {"Misc", ";Commented", std::nullopt},
    {"Misc", "Commented", std::nullopt},
    {"Misc", "Indented", std::nullopt},
    {"Misc", "noequals", std::nullopt},
    {"Misc", "empty", ""},
    {"Misc", "dup", "first"},
    {"Misc", "eq", "a=b"},
    {"Misc", "tabbed", "value"},
    {"Misc", " tabbed ", "value"},
    {"Misc", "late", std::nullopt},
    {"Misc", "orphan", std::nullopt},
    {"Spaced Name", "k", "spaced section"},
    {"spaced name", "afterbad", "still in Spaced Name"},
    {"unterminated", "afterbad", std::nullopt},
    {"", "nameless", "yes"},
    {"Nowhere", "k", std::nullopt},
    {"Misc", "absent", std::nullopt},
};

void ExpectLookups(const std::string& file) {
  ini::IniEngine engine(file);
  for (const LookupCase& c : kLookupCases) {
    std::optional<std::string> got = engine.Find(c.section, c.key);
    EXPECT_EQ(got, c.expected) << "[" << c.section << "] " << c.key;
  }
}

}  // namespace

TEST(IniEngine, LookupRulesWithLfAndCrlf) {
  TempDir dir;
  WriteText(dir.file("lf.ini"), Join("\n"));
  WriteText(dir.file("crlf.ini"), Join("\r\n"));
  ExpectLookups(dir.file("lf.ini"));
  ExpectLookups(dir.file("crlf.ini"));
}

TEST(IniEngine, LastLineWithoutLineBreakAndByteOrderMark) {
  TempDir dir;
  // The mark must be skipped, or the first line would not begin with a bracket and the section
  // would be lost.
  WriteText(dir.file("a.ini"), "\xEF\xBB\xBF[Misc]\r\nGUID={X}");
  ini::IniEngine engine(dir.file("a.ini"));
  EXPECT_EQ(engine.Find("misc", "guid"), "{X}");
}

TEST(IniEngine, IntegerReadsTakeTheLeadingNumber) {
  // The default of 7 applies to a missing or empty value; text without a leading number gives 0
  // instead. Reading stops at the first character that does not fit, so 0x10 gives 0 and 1e3 gives
  // 1. Quotes are removed first, and large values wrap at 32 bits: 4294967295 becomes -1.
  struct Case {
    const char* value;  // nullptr: the key is missing
    int expected;
  } cases[] = {
      {"12abc", 12},      {"abc", 0},         {"", 7},          {nullptr, 7},   {"-5", -5},
      {"+3", 3},          {"\"12\"", 12},     {"0x10", 0},      {"1e3", 1},     {"- 4", 0},
      {"4294967295", -1}, {"2147483648", static_cast<int>(0x80000000u)},        {"007", 7},
  };
  TempDir dir;
  std::string text = "[n]\r\n";
  for (size_t i = 0; i < std::size(cases); ++i)
    if (cases[i].value) text += "k" + std::to_string(i) + "=" + cases[i].value + "\r\n";
  WriteText(dir.file("n.ini"), text);
  ini::IniEngine engine(dir.file("n.ini"));
  for (size_t i = 0; i < std::size(cases); ++i) {
    std::string key = "k" + std::to_string(i);
    EXPECT_EQ(engine.GetInt("n", key, 7), cases[i].expected) << (cases[i].value ? cases[i].value : "(missing)");
    // The profile function has to agree with the engine on each case.
    EXPECT_EQ(static_cast<int>(GetPrivateProfileIntA("n", key.c_str(), 7, dir.file("n.ini").c_str())),
              cases[i].expected);
  }
}

TEST(IniEngine, ReplacingAKeyKeepsEveryOtherByte) {
  TempDir dir;
  // Mixes LF and CRLF and leaves the last line without a break, so a writer that evened out line
  // endings would be caught.
  const std::string before =
      "; settings\n"
      "[Misc]\r\n"
      "  SIZE =  10   \r\n"
      "name=\"a\"\n"
      "size=shadowed\n"
      "\n"
      "; trailing comment\n"
      "[Other]\n"
      "size=20";
  WriteText(dir.file("s.ini"), before);
  ini::IniEngine engine(dir.file("s.ini"));
  // The blanks before the key and around the old value go, because the line is rebuilt as
  // key=value.
  ASSERT_TRUE(engine.Write("misc", "Size", "11"));
  // Only the first "size" line changes; it keeps the file's spelling of the
  // key and its own CRLF.
  const std::string after =
      "; settings\n"
      "[Misc]\r\n"
      "SIZE=11\r\n"
      "name=\"a\"\n"
      "size=shadowed\n"
      "\n"
      "; trailing comment\n"
      "[Other]\n"
      "size=20";
  EXPECT_EQ(ReadText(dir.file("s.ini")), after);
  EXPECT_EQ(engine.Find("Misc", "size"), "11");
  EXPECT_EQ(engine.Find("Other", "size"), "20");
}

TEST(IniEngine, NewKeysGoAfterTheLastKeyOfTheirSectionAndNewSectionsAtTheEnd) {
  TempDir dir;
  WriteText(dir.file("s.ini"),
            "[a]\n"
            "x=1\n"
            "\n"
            "; about b\n"
            "[b]\n"
            "y=2");
  ini::IniEngine engine(dir.file("s.ini"));
  // Goes after x=1, the last key of [a], and so before the blank line and the comment that
  // introduces [b]. New lines end in CRLF even in a file that uses LF.
  ASSERT_TRUE(engine.Write("A", "z", "3"));
  // The last line has no break, so one is added first; otherwise the new key would run on behind
  // y=2.
  ASSERT_TRUE(engine.Write("b", "w", "4"));
  ASSERT_TRUE(engine.Write("New", "v", "5"));
  // An empty value still writes its line, and the key is then found with an empty value.
  ASSERT_TRUE(engine.Write("empty header", "q", ""));
  EXPECT_EQ(ReadText(dir.file("s.ini")),
            "[a]\n"
            "x=1\n"
            "z=3\r\n"
            "\n"
            "; about b\n"
            "[b]\n"
            "y=2\r\n"
            "w=4\r\n"
            "[New]\r\n"
            "v=5\r\n"
            "[empty header]\r\n"
            "q=\r\n");
  // The in-memory index followed every insertion.
  ini::IniEngine fresh(dir.file("s.ini"));
  // Makes this engine parse the file anew, so the loop compares the index that was updated during
  // the writes with one built from the final text.
  fresh.Reload();
  for (ini::IniEngine* e : {&engine, &fresh}) {
    EXPECT_EQ(e->Find("a", "z"), "3");
    EXPECT_EQ(e->Find("b", "y"), "2");
    EXPECT_EQ(e->Find("b", "w"), "4");
    EXPECT_EQ(e->Find("new", "v"), "5");
    EXPECT_EQ(e->Find("Empty Header", "q"), "");
  }
}

TEST(IniEngine, KeyInASectionWithoutKeysGoesRightAfterItsHeader) {
  TempDir dir;
  WriteText(dir.file("s.ini"), "[a]\r\n; note\r\n[b]\r\nk=1\r\n");
  ini::IniEngine engine(dir.file("s.ini"));
  // With no key to follow, the line goes directly under the header, ahead of the note.
  ASSERT_TRUE(engine.Write("a", "n", "v"));
  EXPECT_EQ(ReadText(dir.file("s.ini")), "[a]\r\nn=v\r\n; note\r\n[b]\r\nk=1\r\n");
  // The insertion moved [b] down, so this shows that its place in the index moved along.
  EXPECT_EQ(engine.Find("b", "k"), "1");
}

TEST(IniEngine, ValuesAreWrittenAsGiven) {
  TempDir dir;
  ini::IniEngine engine(dir.file("v.ini"));
  ASSERT_TRUE(engine.Write("t", "pad", "  v  "));
  // The value brings two line breaks and the line adds its own, which leaves two empty lines
  // behind it in the file.
  ASSERT_TRUE(engine.Write("t", "End", "-------\r\n\r\n"));
  ASSERT_TRUE(engine.Write("u", "x", "1"));
  EXPECT_EQ(ReadText(dir.file("v.ini")), "[t]\r\npad=  v  \r\nEnd=-------\r\n\r\n\r\n[u]\r\nx=1\r\n");
  // A value with line breaks reads back as a fresh parse of the file does.
  EXPECT_EQ(engine.Find("t", "pad"), "v");
  EXPECT_EQ(engine.Find("t", "end"), "-------");
  // The new key follows the End line itself, before the empty lines, which is where a fresh parse
  // of the file would put it.
  ASSERT_TRUE(engine.Write("t", "after", "2"));
  EXPECT_EQ(ReadText(dir.file("v.ini")), "[t]\r\npad=  v  \r\nEnd=-------\r\nafter=2\r\n\r\n\r\n[u]\r\nx=1\r\n");
  ini::IniEngine other(dir.file("v.ini"));
  other.Reload();
  EXPECT_EQ(other.Find("t", "after"), "2");
  EXPECT_EQ(other.Find("u", "x"), "1");
}

TEST(IniEngine, WritingTheSameLineAgainLeavesTheFileAlone) {
  TempDir dir;
  WriteText(dir.file("s.ini"), "[a]\nk = 1\n");
  ini::IniEngine engine(dir.file("s.ini"));
  // The first write is needed to bring the line into the form the engine writes; only then can the
  // second one produce identical text.
  ASSERT_TRUE(engine.Write("a", "k", "1"));  // the line becomes "k=1"
  EXPECT_EQ(ReadText(dir.file("s.ini")), "[a]\nk=1\n");
  struct stat before;
  ASSERT_EQ(::stat(dir.file("s.ini").c_str(), &before), 0);
  // The file's spelling of the key is kept, so a different case in the call still gives the same
  // line.
  ASSERT_TRUE(engine.Write("a", "K", "1"));
  struct stat after;
  ASSERT_EQ(::stat(dir.file("s.ini").c_str(), &after), 0);
  // A file replaced by a new one would get another inode number.
  EXPECT_EQ(after.st_ino, before.st_ino);  // not replaced
  EXPECT_EQ(ReadText(dir.file("s.ini")), "[a]\nk=1\n");
}

TEST(IniEngine, MissingFileReadsDefaultsAndTheFirstWriteCreatesIt) {
  TempDir dir;
  std::string file = dir.file("new.ini");
  ini::IniEngine engine(file);
  // A missing file is read as an empty one and is no error.
  EXPECT_EQ(engine.Find("a", "b"), std::nullopt);
  EXPECT_EQ(engine.GetString("a", "b", "dflt"), "dflt");
  EXPECT_EQ(engine.GetInt("a", "b", -3), -3);
  ASSERT_TRUE(engine.Write("Processes", "0", "C:\\libs\\one.ini"));
  // In an empty file the header comes first, with no blank line above it.
  EXPECT_EQ(ReadText(file), "[Processes]\r\n0=C:\\libs\\one.ini\r\n");
}

TEST(IniEngine, WriteIntoAMissingFolderFailsAndCreatesNothing) {
  TempDir dir;
  ini::IniEngine engine(dir.file("none/x.ini"));
  EXPECT_FALSE(engine.Write("a", "b", "c"));
  // The write must not create the missing folder either.
  EXPECT_FALSE(tpath::Exists(dir.file("none")));
}

TEST(IniEngine, WritesAreSeenByOtherReadersAndOutsideChangesByThisOne) {
  TempDir dir;
  std::string file = dir.file("shared.ini");
  ini::IniEngine writer(file), reader(file);
  // Makes the reader remember the file as missing, so the next Find passes only if it notices that
  // the file now exists.
  EXPECT_EQ(reader.Find("s", "k"), std::nullopt);  // parsed while missing
  ASSERT_TRUE(writer.Write("s", "k", "1"));
  EXPECT_EQ(reader.Find("s", "k"), "1");
  char buf[16];
  EXPECT_EQ(GetPrivateProfileStringA("s", "k", "", buf, sizeof buf, file.c_str()), 1u);
  EXPECT_STREQ(buf, "1");
  // Another program rewrites the file in place.
  WriteText(file, "[s]\nk=22\n");
  // The text went from 10 bytes to 9, so the change shows in the size even if the time stamp is
  // too coarse to tell.
  EXPECT_EQ(reader.Find("s", "k"), "22");
  ASSERT_TRUE(writer.Write("s", "j", "3"));  // the write starts from the changed file
  // Both the outside value and the new key are there: a write built on the old contents would have
  // brought back k=1.
  EXPECT_EQ(ReadText(file), "[s]\nk=22\nj=3\r\n");
}

TEST(IniEngine, ReloadReadsAFileThatLooksUnchanged) {
  TempDir dir;
  std::string file = dir.file("r.ini");
  WriteText(file, "[s]\nk=1\n");
  struct stat st;
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  ini::IniEngine engine(file);
  EXPECT_EQ(engine.Find("s", "k"), "1");
  WriteText(file, "[s]\nk=2\n");  // same size; put the old time stamp back
  // Access and modification time as they were before the second write. With the size also equal,
  // neither tells the two versions apart.
  struct timespec times[2] = {st.st_atim, st.st_mtim};
  ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
  // No Find is made before this call, since what it would return for a file that looks the same is
  // not settled here.
  engine.Reload();
  EXPECT_EQ(engine.Find("s", "k"), "2");
}

TEST(IniEngine, FileNameWithoutFolderIsInTheCurrentFolder) {
  TempDir dir;
  char old[4096];
  ASSERT_NE(::getcwd(old, sizeof old), nullptr);
  ASSERT_EQ(::chdir(dir.path().c_str()), 0);
  // The results are kept in variables and checked after the old folder is restored. A check that
  // ended the test earlier would leave the whole process in the temporary folder.
  bool wrote = WritePrivateProfileStringA("s", "k", "v", "local.ini") == TRUE;
  char buf[8] = "x";
  DWORD n = GetPrivateProfileStringA("s", "k", "", buf, sizeof buf, "local.ini");
  ASSERT_EQ(::chdir(old), 0);
  EXPECT_TRUE(wrote);
  EXPECT_EQ(n, 1u);
  EXPECT_STREQ(buf, "v");
  EXPECT_EQ(ReadText(dir.file("local.ini")), "[s]\r\nk=v\r\n");
}

TEST(IniEngine, IndexedKeys) {
  TempDir dir;
  std::string file = dir.file("i.ini");
  WriteText(file,
            "[plain]\ncoefs=p\n"
            "[both]\ncoefs=p\ncoefs[0]=zero\n"
            "[second]\ncoefs[1]=one\ncoefs=p\n");
  ini::IniEngine engine(file);
  EXPECT_EQ(ini::IndexedKeyName("coefs", 2), "coefs[2]");
  // Index 0 falls back to the plain key when there is no coefs[0]; other indices have no such
  // fallback.
  EXPECT_EQ(engine.FindIndexed("plain", "coefs", 0), "p");
  EXPECT_EQ(engine.FindIndexed("plain", "coefs", 1), std::nullopt);
  // The indexed key is preferred although the plain one comes first in the section.
  EXPECT_EQ(engine.FindIndexed("both", "COEFS", 0), "zero");
  EXPECT_EQ(engine.FindIndexed("second", "coefs", 1), "one");
  EXPECT_EQ(engine.FindIndexed("second", "coefs", 2), std::nullopt);
  // Adds coefs[0] and leaves the plain key in place; from then on the indexed one answers for
  // index 0.
  ASSERT_TRUE(engine.WriteIndexed("plain", "coefs", 0, "w"));
  // A name made of digits is treated like any other and gives the key 5[3].
  ASSERT_TRUE(engine.WriteIndexed("plain", "5", 3, "x"));
  EXPECT_EQ(ReadText(file),
            "[plain]\ncoefs=p\ncoefs[0]=w\r\n5[3]=x\r\n"
            "[both]\ncoefs=p\ncoefs[0]=zero\n"
            "[second]\ncoefs[1]=one\ncoefs=p\n");
  EXPECT_EQ(engine.FindIndexed("plain", "coefs", 0), "w");
}

TEST(IniEngine, PrivateProfileStringBufferRules) {
  TempDir dir;
  std::string file = dir.file("b.ini");
  WriteText(file, "[s]\nlong=abcdef\n");
  // The size counts the terminating NUL and the result does not: size 4 stores "abc" and returns
  // 3, size 7 just fits the six letters, and size 1 has room for the NUL alone. Blanks at the end
  // of the default are cut off, and a null default acts as an empty one.
  struct Case {
    const char* key;
    const char* def;
    DWORD size;
    const char* expected;
    DWORD count;
  } cases[] = {
      {"long", "", 7, "abcdef", 6},   {"long", "", 4, "abc", 3},     {"long", "", 1, "", 0},
      {"none", "def  \t", 16, "def", 3}, {"none", nullptr, 16, "", 0}, {"none", "default", 3, "de", 2},
  };
  for (const Case& c : cases) {
    char buf[32];
    std::memset(buf, '#', sizeof buf);
    DWORD n = GetPrivateProfileStringA("s", c.key, c.def, buf, c.size, file.c_str());
    EXPECT_EQ(n, c.count) << c.key << " " << c.size;
    EXPECT_STREQ(buf, c.expected) << c.key << " " << c.size;
    // The first byte beyond the stated size must still hold the fill character set above.
    EXPECT_EQ(buf[c.size], '#') << "wrote past the buffer";
  }
  char buf[4] = "##";
  // With size 0 not even a NUL may be stored.
  EXPECT_EQ(GetPrivateProfileStringA("s", "long", "", buf, 0, file.c_str()), 0u);
  EXPECT_EQ(buf[0], '#');
  // A null section gives an empty string, not the default.
  EXPECT_EQ(GetPrivateProfileStringA(nullptr, "long", "x", buf, sizeof buf, file.c_str()), 0u);
  EXPECT_EQ(buf[0], '\0');
}

TEST(IniEngine, PrivateProfileWriteRemovesKeysAndSections) {
  TempDir dir;
  std::string file = dir.file("w.ini");
  WriteText(file, "[a]\nk=1\nj=2\n[b]\nx=1\n[c]\ny=1\n");
  // A null value deletes the key; a null key, as further down, deletes the whole section.
  EXPECT_TRUE(WritePrivateProfileStringA("A", "K", nullptr, file.c_str()));
  EXPECT_EQ(ReadText(file), "[a]\nj=2\n[b]\nx=1\n[c]\ny=1\n");
  // Added just before the section is removed, so the removal has to cover a line that was inserted
  // after the file was first read.
  EXPECT_TRUE(WritePrivateProfileStringA("b", "added", "1", file.c_str()));
  EXPECT_TRUE(WritePrivateProfileStringA("B", nullptr, nullptr, file.c_str()));
  EXPECT_EQ(ReadText(file), "[a]\nj=2\n[c]\ny=1\n");
  // Deleting a key that is not there counts as success, whereas a null section or file name is
  // refused.
  EXPECT_TRUE(WritePrivateProfileStringA("a", "missing", nullptr, file.c_str()));
  EXPECT_FALSE(WritePrivateProfileStringA(nullptr, "k", "v", file.c_str()));
  EXPECT_FALSE(WritePrivateProfileStringA("a", "k", "v", nullptr));
  char buf[8];
  EXPECT_EQ(GetPrivateProfileStringA("c", "y", "", buf, sizeof buf, file.c_str()), 1u);
  EXPECT_EQ(GetPrivateProfileStringA("b", "x", "", buf, sizeof buf, file.c_str()), 0u);
}

TEST(IniEngine, MalformedFilesGiveDefaultsOrTheirValues) {
  TempDir dir;
  std::string file = dir.file("bad.ini");
  std::string text;
  text += "\x01\x02\xFF garbage \x7F\n";
  text += "[unterminated\n";
  text += "=no key\n";
  text += "[nul]\n";
  // The length is passed because the literal contains a NUL, at which the plain constructor would
  // stop.
  text += std::string("v=ab\0cd\n", 8);
  text += std::string("n\0x=1\n", 6);
  text += "[long]\n";
  text += "big=" + std::string(1 << 20, 'x') + "\n";
  // Brackets that are never closed make no header, so the key after them stays in [long].
  text += std::string(300000, '[') + "\n";
  text += "after=ok\n";
  text += "[[nested]]\nin=1\n";
  WriteText(file, text);
  ini::IniEngine engine(file);
  EXPECT_EQ(engine.Find("nul", "v"), "ab");  // a NUL ends the value
  EXPECT_EQ(engine.Find("nul", "n"), std::nullopt);
  EXPECT_EQ(engine.Find("long", "big")->size(), size_t(1) << 20);
  EXPECT_EQ(engine.Find("long", "after"), "ok");
  // The section name runs to the last bracket of the line, so the inner pair belongs to the name.
  EXPECT_EQ(engine.Find("[nested]", "in"), "1");
  EXPECT_EQ(engine.GetInt("unterminated", "x", 5), 5);
  char small[8];
  EXPECT_EQ(GetPrivateProfileStringA("long", "big", "", small, sizeof small, file.c_str()), 7u);
  EXPECT_STREQ(small, "xxxxxxx");
  // A write keeps the bad lines as they were.
  ASSERT_TRUE(engine.Write("nul", "v", "fixed"));
  std::string expected = text;
  std::string old("v=ab\0cd\n", 8);
  expected.replace(expected.find(old), old.size(), "v=fixed\n");
  // Compared inside EXPECT_TRUE so that a mismatch does not print more than a megabyte of text.
  EXPECT_TRUE(ReadText(file) == expected);
}

TEST(IniEngine, EveryPrefixOfAFileReadsWithoutFault) {
  const std::string full =
      "[Terrain Textures]\r\n0=grass.tga,fairway\r\n1=\"sand.tga,sand\"\r\n[grass.tga]\r\ncoefs[0]=1,2,3\r\n;c\r\n";
  TempDir dir;
  std::string file = dir.file("p.ini");
  // Runs from the empty file up to and including the full text, so a cut falls at every byte.
  for (size_t n = 0; n <= full.size(); ++n) {
    WriteText(file, full.substr(0, n));
    ini::IniEngine engine(file);
    engine.Reload();
    std::optional<std::string> v = engine.Find("terrain textures", "0");
    // From this length on the first value is complete. In shorter files it may be cut off or
    // absent, so its content is not checked.
    if (n >= full.find("\r\n1=")) {
      EXPECT_EQ(v, "grass.tga,fairway") << n;
    }
    engine.Find("grass.tga", "coefs[0]");
    EXPECT_EQ(engine.GetInt("x", "y", 9), 9);
  }
}

TEST(IniEngine, RandomBytesNeverBreakReadsOrWrites) {
  // The fixed seed makes each run try the same files, so a failing round can be repeated.
  std::mt19937 rng(1234);
  // Holds the characters that have a meaning in an ini file, plus the letters of the section and
  // key used below, so that real headers and matching keys can turn up by chance.
  const char alphabet[] = "[]=;\"\r\n \tab\0\xFF";
  TempDir dir;
  std::string file = dir.file("f.ini");
  for (int round = 0; round < 200; ++round) {
    std::string text;
    size_t length = rng() % 200;
    // The alphabet contains a NUL, so its length comes from sizeof, less one for the terminator;
    // strlen would stop short of the end.
    for (size_t i = 0; i < length; ++i) text += alphabet[rng() % (sizeof alphabet - 1)];
    WriteText(file, text);
    ini::IniEngine engine(file);
    engine.Reload();
    engine.Find("a", "b");
    // Whatever the bytes are, a write must succeed and be found both by this engine and by one
    // that parses the file again.
    ASSERT_TRUE(engine.Write("a", "b", "value")) << round;
    EXPECT_EQ(engine.Find("a", "b"), "value") << round;
    ini::IniEngine fresh(file);
    fresh.Reload();
    EXPECT_EQ(fresh.Find("A", "B"), "value") << round;
  }
}

TEST(IniEngine, AnIniHeldInMemoryReadsAndWritesAsAFileDoes) {
  const std::string text = "; libs\r\n[Misc]\r\nName = \"Links\"\r\ncoefs[1]=2\r\n[misc]\r\nName=second\r\n";
  ini::IniEngine memory = ini::IniEngine::FromText(text);
  TempDir dir;
  WriteText(dir.file("same.ini"), text);
  ini::IniEngine file(dir.file("same.ini"));
  // The engine without a file gets the same reads and writes as the one with it, so their texts
  // can be compared at the end.
  for (ini::IniEngine* engine : {&memory, &file}) {
    EXPECT_EQ(engine->Find("misc", "name"), std::optional<std::string>("Links"));
    EXPECT_EQ(engine->FindIndexed("Misc", "coefs", 1), std::optional<std::string>("2"));
    EXPECT_EQ(engine->Find("misc", "Temp"), std::nullopt);
    EXPECT_TRUE(engine->Write("Misc", "Temp", "C:\\Temp\\"));
    EXPECT_TRUE(engine->Write("Paths", "Sounds", "/data/sounds"));
  }
  // The same writes give the same text; the one in memory wrote no file.
  EXPECT_EQ(memory.Text(), ReadText(dir.file("same.ini")));
  EXPECT_EQ(memory.Text(), file.Text());
  EXPECT_EQ(FilesIn(dir.path()), std::vector<std::string>{"same.ini"});
  // Copies share the text, as engines of one file share it.
  ini::IniEngine copy = memory;
  // The deletion is made through the copy and must be visible in the original.
  ASSERT_TRUE(copy.DeleteKey("Misc", "Temp"));
  EXPECT_EQ(memory.Find("Misc", "Temp"), std::nullopt);
  // A profile can be built on an engine that has no file.
  ProfileC profile(memory);
  CString value;
  EXPECT_TRUE(profile.GetString("paths", "sounds", value));
  EXPECT_EQ(value, "/data/sounds");
}

TEST(IniEngine, ASnapshotReadsOneStateOfTheFileAndTheNextReadAfterItSeesChanges) {
  TempDir dir;
  const std::string file = dir.file("snap.ini");
  WriteText(file, "[s]\nk=1\n");
  ini::IniEngine engine(file);
  {
    const ini::ReadSnapshot snapshot;
    // The first read within the snapshot fixes the state that later reads see.
    EXPECT_EQ(engine.Find("s", "k"), "1");
    // A different size and a new key make the change easy to notice, so the old answers that
    // follow are due to the snapshot.
    WriteText(file, "[s]\nk=22\nnew=x\n");  // another program, during the command
    EXPECT_EQ(engine.Find("s", "k"), "1");
    EXPECT_EQ(engine.Find("s", "new"), std::nullopt);
    {
      // The end of the inner snapshot must not release the state held by the outer one.
      const ini::ReadSnapshot inner;  // nested: still the same state
      EXPECT_EQ(engine.Find("s", "k"), "1");
    }
    EXPECT_EQ(engine.Find("s", "k"), "1");
  }
  // After the command every read reflects the file again.
  EXPECT_EQ(engine.Find("s", "k"), "22");
  EXPECT_EQ(engine.Find("s", "new"), "x");
  WriteText(file, "[s]\nk=333\n");
  EXPECT_EQ(engine.Find("s", "k"), "333");

  // A new snapshot looks at the file again, and writes through the engine are
  // seen within it and reach the file.
  WriteText(file, "[s]\nk=4\n");
  // Lasts to the end of the test, so the write and the reads below happen inside it.
  const ini::ReadSnapshot snapshot;
  EXPECT_EQ(engine.Find("s", "k"), "4");
  ASSERT_TRUE(engine.Write("s", "k", "5"));
  char buf[8];
  // The profile function sees the write too, though the snapshot is still open.
  EXPECT_EQ(GetPrivateProfileStringA("s", "k", "", buf, sizeof buf, file.c_str()), 1u);
  EXPECT_STREQ(buf, "5");
  EXPECT_EQ(ReadText(file), "[s]\nk=5\n");
}

TEST(IniEngine, ASnapshotKeepsNoStateOfAFileFirstReadOutsideIt) {
  TempDir dir;
  const std::string file = dir.file("late.ini");
  WriteText(file, "[s]\nk=1\n");
  ini::IniEngine engine(file);
  EXPECT_EQ(engine.Find("s", "k"), "1");  // parsed before the snapshot
  // The same length as before, so the size alone does not reveal the change.
  WriteText(file, "[s]\nk=2\n");
  const ini::ReadSnapshot snapshot;
  // The state fixed by a snapshot is that of the first read inside it, not what the engine had
  // parsed earlier.
  EXPECT_EQ(engine.Find("s", "k"), "2");  // looked at once more when it begins
}

/*
 * Tests how CLibBmp::GetOutputFile turns a picture into a DXT1 or DXT3 ".dds" and when it uses an
 * earlier one again. DdsPathFor names the result and a ".src" record beside it names the source;
 * OpenUpToDateDds accepts the file only while the record and the file times fit. The fixture can
 * put a fake tool in place of the real one, and the list of its runs tells a conversion from a
 * reuse. The tests set file times by hand because the outcome depends on them. A failed conversion
 * gives an empty path, while a missing tool abandons the command with an exception.
 */
#include "library/writer/TextureConversion.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "library/ProgramSwitches.h"
#include "library/TallowmereDoc.h"
#include "library/items/LibBmp.h"
#include "library/writer/ConversionPass.h"
#include "platform/mfc/CException.h"
#include "platform/util/Dds.h"
#include "platform/win/LowIo.h"
#include "platform/win/Path.h"
#include "resources/StringTable.h"
#include "shared/CompilerTypes.h"
#include "tests/library/items/ItemTestSupport.h"
#include "tests/support/PromptScript.h"
#include "tests/support/TestSupport.h"

using namespace testing_support;

namespace {

// Gives the access and modification times the same whole second, so that comparisons do not depend
// on how fast a test runs.
void SetTime(const std::string& path, time_t seconds) {
  timespec times[2] = {{seconds, 0}, {seconds, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

// Waits until none of the files can change any more without their times
// changing (their last change two ticks of the file-time clock behind).
void WaitUntilSettled(const std::vector<std::string>& paths) {
  // Gives up after 1000 waits of 5 ms, about five seconds, and records a failure. A file that stat
  // cannot find counts as not settled.
  for (int i = 0; i < 1000; ++i) {
    bool settled = true;
    for (const std::string& path : paths) {
      struct stat st {};
      settled = settled && ::stat(path.c_str(), &st) == 0 && tpath::Settled(st);
    }
    if (settled) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ADD_FAILURE() << "files not settled";
}

// OpenUpToDateDds returns an open handle, or a negative number when the file cannot be used. The
// handle is closed here because only the answer is wanted. The question is asked for DXT1 alone.
bool UpToDate(const CString& source, const CString& dds) {
  const int handle = OpenUpToDateDds(source, dds, kDxt1);
  if (handle >= 0) _close(handle);
  return handle >= 0;
}

DdsFormat FormatOf(const CString& dds) {
  DdsFile file;
  EXPECT_EQ(file.Load(dds.str()), DdsFile::Status::Ok) << dds.c_str();
  return file.Format();
}

// Places the document's Dat file in "dat", where the converted files then go, and writes a 16 by
// 16 source picture. The folder "empty" holds no tool: a test that selects it finds out about any
// attempt to start one, because that attempt shows a message.
class TextureConversionTest : public ::testing::Test {
protected:
  TextureConversionTest() : m_log(m_dir.file("conversion.log")) {
    tpath::MakeDir(m_dir.file("dat"));
    tpath::MakeDir(m_dir.file("empty"));
    m_doc.WritePath("Dat File", m_dir.file("dat/library.dat").c_str());
    m_source = m_dir.file("grass.tga");
    WriteTga(m_source, 16, 16);
  }

  // A texture tool that records its runs and answers as the environment says.
  void UseFakeTool(const char* exitCode, bool writes) {
    tpath::MakeDir(m_dir.file("tool"));
    std::string link = m_dir.file("tool/dxtex");
    ::unlink(link.c_str());
    // The link gives the fake tool the name that is looked for. symlink fails if the name exists,
    // and a test may call this function several times, so the old link is removed first.
    ASSERT_EQ(::symlink((BinDir() + "/child_fake_dxtex").c_str(), link.c_str()), 0);
    SetTextureToolFolder(m_dir.file("tool").c_str());
    // The name is the same on every call, so Runs() goes on counting when a test changes how the
    // tool behaves.
    m_runs = m_dir.file("runs.txt");
    // The scopes before are undone first, so each restores what it found.
    m_writeEnv.reset();
    m_exitEnv.reset();
    m_appendEnv.reset();
    // Without the resets, each assignment would build the new scope first and then destroy the old
    // one, which would put the earlier value back over the new setting.
    m_appendEnv = std::make_unique<ScopedEnv>("TALLOWMERE_TEST_APPEND", m_runs.c_str());
    m_exitEnv = std::make_unique<ScopedEnv>("TALLOWMERE_FAKE_EXIT", exitCode);
    m_writeEnv = std::make_unique<ScopedEnv>("TALLOWMERE_FAKE_WRITE", writes ? "1" : "0");
  }
  // The tool adds one line per run, so a missing file means that it has not run yet.
  size_t Runs() { return tpath::Exists(m_runs) ? Lines(ReadText(m_runs)).size() : 0; }

  // The ".dds" of the picture converted in that format (the test's grass.tga by default).
  CString Dds(const char* format = kDxt1, const std::string& source = "") {
    // The name part stays "grass.tga" whatever the source, so another source passed in here has to
    // carry that file name too.
    return DdsPathFor(CString(m_dir.file("dat/")), "grass.tga", CString(source.empty() ? m_source : source), format);
  }

  // Has to stay ahead of m_log, whose constructor argument is a path in this folder.
  TempDir m_dir;
  ItemSwitchesScope m_switches;
  LogCapture m_log;
  PromptScript m_prompts;
  CTallowmereDoc m_doc;
  std::string m_source;
  std::string m_runs;
  std::unique_ptr<ScopedEnv> m_appendEnv, m_exitEnv, m_writeEnv;
};

}  // namespace

// Expects conversion on and the grass effect off at the start, and ends with the same settings,
// since the switches outlive the test.
TEST(TextureConversionSwitches, ReturnThePreviousValue) {
  EXPECT_TRUE(GetConvertToDDS());
  EXPECT_TRUE(SetConvertToDDS(false));
  EXPECT_FALSE(GetConvertToDDS());
  EXPECT_FALSE(SetConvertToDDS(true));
  EXPECT_FALSE(GetGrassEffectSwitch());
  EXPECT_FALSE(SetGrassEffectSwitch(true));
  EXPECT_TRUE(SetGrassEffectSwitch(false));
}

TEST(TextureConversionNames, TheDdsIsNamedByTheFileNameTheSourceAndTheFormat) {
  TempDir dir;
  // Real files are needed, because differently spelled paths are expected to lead to the same file
  // and so to the same name.
  tpath::MakeDir(dir.file("a"));
  tpath::MakeDir(dir.file("b"));
  WriteText(dir.file("a/Grass.tga"), "a");
  WriteText(dir.file("b/grass.tga"), "b");
  const CString a = CString(dir.file("a/Grass.tga")), b = CString(dir.file("b/grass.tga"));
  const CString dds = DdsPathFor("C:\\Dat\\", "Grass.tga", a, kDxt1);
  // "<folder><file name>.<16 hex digits>.dds"
  ASSERT_EQ(dds.GetLength(), int(std::strlen("C:\\Dat\\Grass.tga.") + 16 + 4)) << dds.c_str();
  EXPECT_EQ(dds.Left(17), "C:\\Dat\\Grass.tga.");
  EXPECT_EQ(dds.Right(4), ".dds");
  // The readable part comes from the file-name argument and not from the source: it says rock.bmp
  // although the source is a/Grass.tga. An empty folder adds nothing in front.
  EXPECT_EQ(DdsPathFor("", "rock.bmp", a, kDxt1).Left(9), "rock.bmp.");
  // One file however it is spelled; another file, or the other format, another ".dds".
  EXPECT_EQ(DdsPathFor("C:\\Dat\\", "Grass.tga", CString(dir.file("A/GRASS.TGA")), kDxt1), dds);
  EXPECT_NE(DdsPathFor("C:\\Dat\\", "Grass.tga", b, kDxt1), dds);
  EXPECT_NE(DdsPathFor("C:\\Dat\\", "Grass.tga", a, kDxt3), dds);
  // A file name too long for the number is cut so that the record's name still fits.
  const std::string longName(300, 'x');
  const CString cut = DdsPathFor("", CString(longName + ".tga"), a, kDxt1);
  // 255 is the usual limit for one file name on Linux, and the record's name is the longer of the
  // two. The cut takes characters from the picture's name and not from the number, so the sources
  // a and b still get different names.
  EXPECT_EQ(cut.GetLength() + int(std::strlen(kDdsRecordExtension)), 255);
  EXPECT_NE(cut, DdsPathFor("", CString(longName + ".tga"), b, kDxt1));
}

TEST_F(TextureConversionTest, WithoutConversionOrForADdsTheSourceItselfIsTheOutput) {
  CLibBmp tga;
  tga.Load(m_source.c_str());
  SetConvertToDDS(false);
  EXPECT_EQ(tga.GetOutputFile(0), tga.GetPath());
  EXPECT_EQ(tga.GetOutputFile(1), tga.GetPath());

  SetConvertToDDS(true);
  SetTextureToolFolder(m_dir.file("empty").c_str());  // starting the tool would show its message
  // The extension decides, whatever its letter case; the text written here is no real DDS image.
  std::string road = m_dir.file("road.DDS");
  WriteText(road, "DDS data");
  CLibBmp dds;
  dds.Load(road.c_str());
  EXPECT_EQ(dds.GetOutputFile(0), dds.GetPath());
  // With nothing loaded there is no path to convert, so the result is empty and the tool is again
  // not looked for.
  CLibBmp nameless;
  EXPECT_EQ(nameless.GetOutputFile(0), "");
}

TEST_F(TextureConversionTest, ConvertsWithDxt1AndDxt3AsTheFlagsAndTheSwitchSay) {
  CLibBmp bmp;
  bmp.Load(m_source.c_str());
  // Bit 0 of the flags or the grass-effect switch selects DXT3, and 0x2 makes no difference. The
  // cases share one picture, so the last one has to return the DXT1 file although a DXT3 file lies
  // beside it.
  struct Case {
    uint32_t flags;
    bool grass;
    DdsFormat format;
  } const kCases[] = {
      {0x2, false, DdsFormat::Dxt1},
      {0x3, false, DdsFormat::Dxt3},  // Alpha
      {0x2, true, DdsFormat::Dxt3},   // the grass-effect section
      {0x0, false, DdsFormat::Dxt1},  // Alpha gone: not the DXT3 file of before
  };
  for (const Case& c : kCases) {
    SetGrassEffectSwitch(c.grass);
    CString out = bmp.GetOutputFile(c.flags);
    EXPECT_EQ(out, Dds(c.format == DdsFormat::Dxt1 ? kDxt1 : kDxt3));
    // The format is read from the file's content, since its name alone would not show what the
    // tool wrote.
    EXPECT_EQ(FormatOf(out), c.format) << c.flags << " " << c.grass;
  }
  EXPECT_EQ(m_log.Text(), "");
}

TEST_F(TextureConversionTest, AnUpToDateDdsIsReusedAndATouchedSourceConvertedAgain) {
  UseFakeTool("0", true);
  const time_t now = std::time(nullptr);
  // A source that is a hundred seconds old is clearly older than the ".dds" about to be made from
  // it.
  SetTime(m_source, now - 100);
  CLibBmp bmp;
  bmp.Load(m_source.c_str());

  EXPECT_EQ(bmp.GetOutputFile(0), Dds());
  EXPECT_EQ(Runs(), 1u);
  std::vector<std::string> run = Lines(ReadText(m_runs));
  // The fake tool records its arguments in brackets: the source, the format, -m and the target.
  EXPECT_EQ(run[0], "[" + bmp.GetPath().str() + "] [DXT1] [-m] [" + Dds().str() + "]");
  EXPECT_EQ(bmp.GetOutputFile(0), Dds());
  EXPECT_EQ(Runs(), 1u);  // reused

  SetTime(m_source, now - 50);
  // With the source at now - 50 this file is ten seconds too old, which costs one more run. That
  // run writes it with the current time, so the call after it is a reuse again.
  SetTime(Dds().str(), now - 60);  // the source is newer now
  EXPECT_EQ(bmp.GetOutputFile(0), Dds());
  EXPECT_EQ(Runs(), 2u);
  EXPECT_EQ(bmp.GetOutputFile(0), Dds());
  EXPECT_EQ(Runs(), 2u);

  // A source without a time (gone) does not make the ".dds" stale.
  ASSERT_TRUE(tpath::Remove(m_source));
  EXPECT_EQ(bmp.GetOutputFile(0), Dds());
  EXPECT_EQ(Runs(), 2u);
}

TEST_F(TextureConversionTest, AReusedDdsNeedsNoTool) {
  CLibBmp bmp;
  bmp.Load(m_source.c_str());
  CString out = bmp.GetOutputFile(0);  // the real tool
  ASSERT_EQ(out, Dds());
  std::vector<uint8_t> made = ReadBytes(out.str());
  SetTextureToolFolder(m_dir.file("empty").c_str());
  EXPECT_EQ(bmp.GetOutputFile(0), Dds());  // no message: the tool was not looked for
  // Equal bytes show that the file was left as the real tool made it.
  EXPECT_EQ(ReadBytes(out.str()), made);
}

TEST_F(TextureConversionTest, AnotherSourceWithTheSameNameHasADdsOfItsOwn) {
  UseFakeTool("0", true);
  CLibBmp first;
  first.Load(m_source.c_str());
  EXPECT_EQ(first.GetOutputFile(0), Dds());
  tpath::MakeDir(m_dir.file("other"));
  std::string other = m_dir.file("other/grass.tga");
  WriteTga(other, 8, 8);
  // Judged by time alone, the first picture's ".dds" would pass as up to date for this one, so the
  // two have to be told apart by their source.
  SetTime(other, std::time(nullptr) - 1000);  // older than the first ".dds"
  CLibBmp second;
  second.Load(other.c_str());
  EXPECT_EQ(second.GetOutputFile(0), Dds(kDxt1, other));
  EXPECT_NE(Dds(kDxt1, other), Dds());
  EXPECT_EQ(Runs(), 2u);
  // Each stays up to date for its own source: neither is converted again.
  EXPECT_EQ(first.GetOutputFile(0), Dds());
  EXPECT_EQ(second.GetOutputFile(0), Dds(kDxt1, other));
  EXPECT_EQ(Runs(), 2u);
}

TEST_F(TextureConversionTest, ARecordThatNamesAnotherSourceMakesTheDdsStale) {
  UseFakeTool("0", true);
  CLibBmp bmp;
  bmp.Load(m_source.c_str());
  ASSERT_EQ(bmp.GetOutputFile(0), Dds());
  // A ".dds" of this name that another source's conversion left (a copied
  // Dat folder, say) is not taken for this picture's.
  std::string record = ReadText(Dds().str() + ".src");
  const size_t at = record.find(tpath::Resolve(m_source));
  // Protects the replace below, which throws when the position is npos. The source and the ".dds"
  // are left as they were, so the path in the record is the only reason to convert again.
  ASSERT_NE(at, std::string::npos);
  record.replace(at, tpath::Resolve(m_source).size(), m_dir.file("elsewhere/grass.tga"));
  WriteText(Dds().str() + ".src", record);
  EXPECT_EQ(bmp.GetOutputFile(0), Dds());
  EXPECT_EQ(Runs(), 2u);
}

TEST_F(TextureConversionTest, AMissingToolIsToldAndAbandonsTheCommand) {
  SetTextureToolFolder(m_dir.file("empty").c_str());
  CLibBmp bmp;
  bmp.Load(m_source.c_str());
  for (int attempt = 0; attempt < 2; ++attempt) {  // looked for again every time
    // The answer has to be queued before the call that shows the message.
    m_prompts->Answer(PromptKind::Message, IDOK, kTextureToolMissing);
    EXPECT_THROW(bmp.GetOutputFile(0), CUserException);
  }
  ASSERT_EQ(m_prompts->History().size(), 2u);
  EXPECT_EQ(m_prompts->History()[0].message.text,
            "Unable to locate dxtex.  It should be in the same folder as this program.  Please copy it and try "
            "again.");
  EXPECT_EQ(m_prompts->History()[0].message.caption, LoadStringId(57344));
  EXPECT_FALSE(tpath::Exists(Dds().str()));
}

// The tool is looked for again in the folder that a scope's end puts back.
TEST_F(TextureConversionTest, TheToolFolderPutBackIsWhereTheToolIsFound) {
  UseFakeTool("0", true);
  CLibBmp bmp;
  bmp.Load(m_source.c_str());
  {
    // Puts the tool folder back at the closing brace. The call after it finds the fake tool, and
    // the count of one shows that the attempt inside started nothing.
    SwitchesScope scope;
    SetTextureToolFolder(m_dir.file("empty").c_str());
    m_prompts->Answer(PromptKind::Message, IDOK, kTextureToolMissing);
    EXPECT_THROW(bmp.GetOutputFile(0), CUserException);
  }
  EXPECT_EQ(bmp.GetOutputFile(0), Dds());
  EXPECT_EQ(Runs(), 1u);
}

TEST_F(TextureConversionTest, AFailedConversionIsLoggedAndNotEmbedded) {
  // Success takes both an exit code of 0 and a written file. The first case has neither, the
  // second lacks the file, and the third has a file but the wrong exit code.
  struct Case {
    const char* exitCode;
    bool writes;
  } const kCases[] = {{"1", false}, {"0", false}, {"3", true}};
  for (const Case& c : kCases) {
    UseFakeTool(c.exitCode, c.writes);
    ::unlink(Dds().c_str());
    CLibBmp bmp;
    bmp.Load(m_source.c_str());
    EXPECT_EQ(bmp.GetOutputFile(0), "") << c.exitCode << " " << c.writes;
    // With no record beside it, a file left by a failed run is not taken for a finished one later.
    EXPECT_FALSE(tpath::Exists(Dds().str() + ".src"));
  }
  std::vector<std::string> lines = Lines(m_log.Text());
  // There is one line per failure in the order of the cases, so lines[0] belongs to exit code 1.
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_NE(lines[0].find("could not convert"), std::string::npos);
  EXPECT_NE(lines[0].find(Dds().str()), std::string::npos);
  EXPECT_NE(lines[0].find("exit code 1"), std::string::npos);
}

TEST_F(TextureConversionTest, AStaleDdsIsNotEmbeddedWhenItsConversionFailsAndIsLeftInPlace) {
  UseFakeTool("0", true);
  CLibBmp bmp;
  bmp.Load(m_source.c_str());
  ASSERT_EQ(bmp.GetOutputFile(0), Dds());
  const std::string record = ReadText(Dds().str() + ".src");
  // A time in the future keeps the source newer than the ".dds" for the rest of the test.
  SetTime(m_source, std::time(nullptr) + 100);  // the source is newer: the ".dds" is stale
  for (const char* exitCode : {"1", "0"}) {  // "0": the tool "succeeded" but left nothing
    UseFakeTool(exitCode, false);
    EXPECT_EQ(bmp.GetOutputFile(0), "") << exitCode;
    // Nothing is removed before a conversion, so a build that is reading the
    // ".dds" still finds it; the record still describes it.
    EXPECT_EQ(ReadText(Dds().str()), "fake dds");
    EXPECT_EQ(ReadText(Dds().str() + ".src"), record);
  }
  // The other format fails on its own ".dds" and leaves this one alone.
  EXPECT_EQ(bmp.GetOutputFile(1), "");
  // One success and two failures for DXT1 plus one failure for DXT3, all recorded in the same
  // file.
  EXPECT_EQ(Runs(), 4u);
  // The complete list shows that failed runs leave no partial output behind; the lock file stays
  // in the folder.
  EXPECT_EQ(FilesIn(m_dir.file("dat")),
            (std::vector<std::string>{".tallowmere.lock", tpath::NameOf(Dds().view()),
                                      tpath::NameOf(Dds().view()) + ".src"}));
}

TEST_F(TextureConversionTest, ThePayloadOfAConvertedBitmapIsTheDds) {
  CLibBmp bmp;
  bmp.Load(m_source.c_str());
  auto write = [&](int32_t& size) {
    // Both file objects end with the lambda, before the test reads the files back.
    TFile index, data;
    EXPECT_TRUE(index.Open(m_dir.file("i.bin").c_str(), _O_RDWR | _O_CREAT | _O_TRUNC, _S_IREAD | _S_IWRITE));
    // Truncating matters for the second call: its four bytes must not be followed by what the
    // first call wrote.
    EXPECT_TRUE(data.Open(m_dir.file("d.bin").c_str(), _O_RDWR | _O_CREAT | _O_TRUNC, _S_IREAD | _S_IWRITE));
    size = bmp.WriteEntry(index, data, 0);
    return 0;
  };
  int32_t size = 0;
  write(size);
  std::vector<uint8_t> dds = ReadBytes(Dds().str());
  std::vector<uint8_t> payload = ReadBytes(m_dir.file("d.bin"));
  // A length word of four bytes stands before the image data and is counted in the size that
  // WriteEntry returns.
  ASSERT_EQ(payload.size(), dds.size() + 4);
  EXPECT_EQ(size, static_cast<int32_t>(payload.size()));
  EXPECT_EQ(std::vector<uint8_t>(payload.begin() + 4, payload.end()), dds);

  // A failed conversion: a length word that claims no bytes.
  UseFakeTool("1", false);
  // Makes the good ".dds" stale. It would otherwise be reused, and the failing tool would never
  // run.
  SetTime(m_source, std::time(nullptr) + 100);
  write(size);
  EXPECT_EQ(size, 4);
  EXPECT_EQ(ReadBytes(m_dir.file("d.bin")), (std::vector<uint8_t>{0, 0, 0, 0}));
}

TEST_F(TextureConversionTest, ACheckRepeatedInOneBuildSeesEveryChangeSinceTheFirst) {
  UseFakeTool("0", true);
  const time_t now = std::time(nullptr);
  const std::string record = Dds().str() + ".src";
  // The expected answers show what counts as a change. Writing the source again with its old time
  // does not, so its contents are not compared. Swapping the ".dds" for a copy with equal contents
  // and an equal time does, so more than those two is looked at.
  struct Case {
    const char* change;
    std::function<void()> apply;
    bool upToDate;
  } const kCases[] = {
      {"nothing", [] {}, true},
      {"the source made newer", [&] { SetTime(m_source, now + 100); }, false},
      {"the source written again with its old time",
       [&] {
         WriteTga(m_source, 16, 16);
         SetTime(m_source, now - 100);
       },
       true},
      {"the record removed", [&] { ::unlink(record.c_str()); }, false},
      {"the record naming another source",
       [&] {
         std::string text = ReadText(record);
         text.replace(text.find(tpath::Resolve(m_source)), tpath::Resolve(m_source).size(),
                      m_dir.file("elsewhere/grass.tga"));
         WriteText(record, text);
       },
       false},
      {"the .dds replaced by a copy with its time",
       [&] {
         const std::string copy = m_dir.file("copy.dds");
         WriteText(copy, ReadText(Dds().str()));
         ASSERT_TRUE(tpath::CopyModificationTime(Dds().str(), copy));
         // The rename puts a different file under the old name, while the contents and the
         // modification time stay the same.
         ASSERT_EQ(::rename(copy.c_str(), Dds().c_str()), 0);
       },
       false},
  };
  for (const Case& c : kCases) {
    ::unlink(Dds().c_str());
    ::unlink(record.c_str());
    // Together with removing the ".dds" and its record, this starts each case from a fresh
    // conversion, whatever the last change left behind.
    WriteTga(m_source, 16, 16);
    SetTime(m_source, now - 100);
    CLibBmp bmp;
    bmp.Load(m_source.c_str());
    ASSERT_EQ(bmp.GetOutputFile(0), Dds()) << c.change;
    // A change made right after a write could fall into the same clock tick and leave the file
    // times equal, and the check would then have nothing to notice.
    WaitUntilSettled({m_source, Dds().str(), record});
    const CString source = bmp.GetPath();
    {
      ConversionPass build;
      // This first question gives the pass an answer it could keep. The questions after the change
      // show that a kept answer does not outlive the state of the files it was based on.
      ASSERT_TRUE(UpToDate(source, Dds())) << c.change;
      c.apply();
      EXPECT_EQ(UpToDate(source, Dds()), c.upToDate) << c.change;
      EXPECT_EQ(UpToDate(source, Dds()), c.upToDate) << c.change << ", asked again";
    }
    // Without a pass the answer has to be the same as within one.
    EXPECT_EQ(UpToDate(source, Dds()), c.upToDate) << c.change << ", after the build";
  }
}

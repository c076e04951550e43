// The conversions run ahead of the library writer, several at once: the
// library, the ".dds" files and the log are those of the build that converts
// each picture as it writes it, whatever the number of slots.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <map>
#include <string>
#include <thread>
#include <vector>

#include "library/ProgramSwitches.h"
#include "library/items/LibTexture.h"
#include "library/writer/ConversionPass.h"
#include "platform/win/Process.h"
#include "shared/TextureFlags.h"
#include "tests/library/writer/LibraryWorld.h"

using namespace testing_support;

namespace {

bool EndsWith(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

class ConversionAheadTest : public LibraryWorld {
protected:
  ConversionAheadTest() { SetConvertToDDS(true); }

  // A texture loaded from a TGA of that size and colour (folders made).
  CLibTexture* AddPicture(const std::string& name, int size, uint8_t shade, int bpp = 24) {
    const std::string path = File(name);
    tpath::MakeDirs(tpath::FolderOf(path));
    const uint8_t bgra[4] = {shade, uint8_t(255 - shade), uint8_t(shade / 2), uint8_t(bpp == 32 ? 100 : 255)};
    WriteTga(path, size, size, bpp, bgra);
    auto* texture = new CLibTexture;
    texture->Load(path.c_str());
    texture->m_nType = TextureTypeFlags::kFairway;
    if (bpp == 32) texture->m_RenderProps.m_flags = TextureRenderFlags::kAlpha;
    m_doc.m_Textures.Add(texture);
    return texture;
  }

  // The texture tool as a script that does `before` and then runs the real
  // tool; the script's folder becomes the tool's.
  void UseTool(const std::string& before) {
    const std::string folder = File("tool");
    tpath::MakeDirs(folder);
    const std::string tool = folder + "/" + kTextureToolName;
    WriteText(tool, "#!/bin/sh\n" + before + "\nexec '" + BinDir() + "/dxtex\' \"$@\"\n");
    ASSERT_EQ(::chmod(tool.c_str(), 0755), 0);
    SetTextureToolFolder(folder.c_str());
  }

  struct Built {
    std::vector<uint8_t> library;
    std::map<std::string, std::vector<uint8_t>> dds;  // by file name
    std::string log;
  };

  // A build from scratch (no ".dds" in the Dat folder), converting ahead in
  // that many slots or, with slots < 0, each picture as it is written.
  Built Build(const std::string& tag, int slots) {
    for (const std::string& name : FilesIn(m_dat))
      if (name != ".tallowmere.lock") tpath::Remove(m_dat + "/" + name);
    Switches().convertAhead = slots >= 0;
    Switches().aheadSlots = slots < 0 ? 0 : slots;
    m_log.Clear();
    Built built;
    EXPECT_TRUE(Write(Out(tag + ".QZB"))) << tag;
    built.library = ReadBytes(Out(tag + ".QZB"));
    built.log = m_log.Text();
    for (const std::string& name : FilesIn(m_dat))
      if (EndsWith(name, ".dds")) built.dds[name] = ReadBytes(m_dat + "/" + name);
    return built;
  }

  // Builds from scratch, converting ahead in each number of slots, equal the
  // sequential build: the library, every ".dds" and the log.
  void ExpectSameBuildsAhead(const Built& sequential, std::initializer_list<int> slotCounts) {
    for (int slots : slotCounts) {
      SCOPED_TRACE(slots);
      const Built ahead = Build("ahead" + std::to_string(slots), slots);
      EXPECT_EQ(ahead.library, sequential.library);
      EXPECT_EQ(ahead.dds, sequential.dds);
      EXPECT_EQ(ahead.log, sequential.log);
    }
  }
};

}  // namespace

TEST_F(ConversionAheadTest, TheFirstBuildWritesTheBytesOfTheSequentialBuildWithOneTwoOrEveryCore) {
  UseTool("");
  AddPicture("fairway.tga", 32, 40);
  AddPicture("leaves.tga", 16, 90, 32);
  // Two pictures of one file name, in two folders.
  AddPicture("north/grass.tga", 16, 140);
  AddPicture("south/grass.tga", 24, 200);
  AddGrassTexture("tuft.tga");

  const Built sequential = Build("sequential", -1);
  ExpectValid(Out("sequential.QZB"));
  EXPECT_EQ(sequential.log, "");
  // Five pictures, the lie picture the textures show and the three built-in
  // lie pictures, each a ".dds" of its own.
  ASSERT_EQ(sequential.dds.size(), 9u);
  std::vector<std::vector<uint8_t>> grass;
  for (const auto& [name, bytes] : sequential.dds)
    if (name.rfind("grass.tga.", 0) == 0) grass.push_back(bytes);
  ASSERT_EQ(grass.size(), 2u);
  EXPECT_NE(grass[0], grass[1]);

  ExpectSameBuildsAhead(sequential, {1, 2, UsableCores()});
}

TEST_F(ConversionAheadTest, SeveralToolsRunAtOnceAndShareTheCores) {
  // Each tool notes its threads and waits until a second tool has started:
  // a pass that ran one tool at a time would see its tools fail.
  const std::string runs = File("runs");
  UseTool("echo \"${" + std::string(kToolThreadsVariable) + "-none} $1\" >> '" + runs +
          "'\n"
          "i=0\n"
          "while [ \"$(wc -l < '" + runs + "')\" -lt 2 ]; do\n"
          "  i=$((i+1)); [ $i -gt 1000 ] && exit 1; sleep 0.01\n"
          "done");
  AddPicture("fairway.tga", 16, 40);
  // One texture, its lie picture and the three built-in lie pictures in ten
  // slots: five tools at once, two threads each.
  const Built ahead = Build("ahead", 10);
  EXPECT_EQ(ahead.log, "");
  EXPECT_EQ(ahead.dds.size(), 5u);
  const std::vector<std::string> lines = Lines(ReadText(runs));
  ASSERT_EQ(lines.size(), 5u);
  for (const std::string& line : lines) EXPECT_EQ(line.substr(0, 2), "2 ") << line;
}

TEST_F(ConversionAheadTest, AFailedConversionIsLoggedWhereTheSequentialBuildLogsIt) {
  // The broken pictures fail at once, while the others take their time: the
  // failures end first, and are still logged where their pictures are written.
  UseTool("case \"$1\" in *broken*) exit 1;; esac\nsleep 0.05");
  AddPicture("fairway.tga", 16, 40);
  AddPicture("broken-rough.tga", 16, 60);
  AddPicture("green.tga", 16, 80);
  AddPicture("broken-sand.tga", 16, 100);
  AddSound("gone.wav", "RIFF");
  tpath::Remove(File("gone.wav"));  // read when it is written: logged in the sounds' place
  AddGrassTexture("broken-tuft.tga");

  const Built sequential = Build("sequential", -1);
  const std::vector<std::string> lines = Lines(sequential.log);
  ASSERT_EQ(lines.size(), 4u) << sequential.log;
  EXPECT_NE(lines[0].find("broken-rough.tga"), std::string::npos) << lines[0];
  EXPECT_NE(lines[1].find("broken-sand.tga"), std::string::npos) << lines[1];
  ExpectSameBuildsAhead(sequential, {2, UsableCores()});
}

TEST_F(ConversionAheadTest, UpToDatePicturesAndTheBuiltInLiePicturesAreNotConvertedAgain) {
  const std::string runs = File("runs");
  UseTool("echo \"$1\" >> '" + runs + "'");
  AddPicture("fairway.tga", 16, 40);
  AddPicture("leaves.tga", 16, 90, 32);
  const Built first = Build("first", UsableCores());
  ASSERT_EQ(first.dds.size(), 6u);  // with the textures' lie picture and the three built-in ones
  ASSERT_EQ(Lines(ReadText(runs)).size(), 6u);
  std::map<std::string, struct stat> before;
  for (const auto& [name, bytes] : first.dds) ASSERT_EQ(::stat((m_dat + "/" + name).c_str(), &before[name]), 0);

  // The next build finds every ".dds" up to date, the built-in pictures'
  // among them although their files are written out again for the build.
  Switches().convertAhead = true;
  ASSERT_TRUE(Write(Out("again.QZB")));
  EXPECT_EQ(Lines(ReadText(runs)).size(), 6u);
  EXPECT_EQ(ReadBytes(Out("again.QZB")), first.library);
  for (const auto& [name, st] : before) {
    struct stat now {};
    ASSERT_EQ(::stat((m_dat + "/" + name).c_str(), &now), 0);
    EXPECT_EQ(now.st_ino, st.st_ino) << name;
    EXPECT_EQ(now.st_mtim.tv_nsec, st.st_mtim.tv_nsec) << name;
  }
}

// What the pass found up to date it holds open for the writer, which copies
// those bytes without checking again, once, whatever is put in its place.
TEST_F(ConversionAheadTest, TheWriterCopiesTheDdsThePassCheckedWhateverReplacesItSince) {
  const std::string runs = File("runs");
  UseTool("echo \"$1\" >> '" + runs + "'");
  CLibTexture* texture = AddPicture("fairway.tga", 16, 40);
  Build("first", UsableCores());
  const std::string ddsPath = DdsOf(m_dat, "fairway.tga");
  ASSERT_FALSE(ddsPath.empty());
  const std::vector<uint8_t> checked = ReadBytes(ddsPath);
  const size_t conversions = Lines(ReadText(runs)).size();

  auto copied = [](const OutputFile& file) {
    std::vector<uint8_t> bytes(1 << 16);
    if (file.Handle() < 0 || ::lseek(file.Handle(), 0, SEEK_SET) != 0) return std::vector<uint8_t>();
    const ssize_t n = ::read(file.Handle(), bytes.data(), bytes.size());
    bytes.resize(n > 0 ? static_cast<size_t>(n) : 0);
    return bytes;
  };
  const uint32_t flags = texture->m_RenderProps.m_flags;
  {
    ConversionPass pass;
    pass.Add(*texture, flags);
    pass.Run();
    // Another build renames other bytes over it, as the tool does.
    WriteText(ddsPath + ".other", "DDS other bytes");
    ASSERT_EQ(::rename((ddsPath + ".other").c_str(), ddsPath.c_str()), 0);
    const OutputFile first = texture->OpenOutputFile(flags);
    EXPECT_EQ(copied(first), checked);
    EXPECT_EQ(Lines(ReadText(runs)).size(), conversions);
    // Handed out once: asked again, the writer checks and converts anew.
    const OutputFile second = texture->OpenOutputFile(flags);
    EXPECT_EQ(Lines(ReadText(runs)).size(), conversions + 1);
    EXPECT_EQ(copied(second), checked);
  }
  EXPECT_EQ(TakeCheckedDds(CString(ddsPath)), -1);  // none without a pass
}

TEST_F(ConversionAheadTest, TheChildWaitHandlerRunsOnTheBuildsThreadWhileTheToolsRun) {
  UseTool("sleep 0.1");
  AddPicture("fairway.tga", 16, 40);
  AddPicture("green.tga", 16, 80);
  const std::thread::id build = std::this_thread::get_id();
  int calls = 0, elsewhere = 0;
  auto previous = SetChildWaitHandler([&] {
    ++calls;
    if (std::this_thread::get_id() != build) ++elsewhere;
  });
  const Built ahead = Build("ahead", 2);
  SetChildWaitHandler(std::move(previous));
  EXPECT_EQ(ahead.dds.size(), 6u);
  EXPECT_GT(calls, 0);
  EXPECT_EQ(elsewhere, 0);
}

/*
 * Checks how a SoundRefC gets its id, name and path, when two of them compare equal, and which
 * bytes Serialize writes and reads. Make builds a reference through the setters, and Store runs a
 * serializing callback against an in-memory archive so that a test can compare or reload the
 * bytes. An id of -1 goes with a sound given by its file path, while ids from 0 up count as
 * built-in sounds. Paths given with capitals read back in lower case.
 */
#include "library/items/SoundRef.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "platform/mfc/CArchive.h"
#include "tests/support/TestSupport.h"

using namespace testing_support;

namespace {
std::vector<uint8_t> Store(const std::function<void(CArchive&)>& write) {
  CMemFile file;
  CArchive ar(&file, CArchive::store);
  write(ar);
  // Close has to come before Bytes: a storing archive buffers its output, and whatever is still in
  // the buffer would be absent from the file.
  ar.Close();
  return file.Bytes();
}

// Setting the fields one by one allows mixtures such as id 3 together with a path, which the
// equality cases need.
SoundRefC Make(int32_t id, const char* name, const char* path) {
  SoundRefC ref;
  ref.SetId(id);
  ref.SetName(name);
  ref.SetPath(path);
  return ref;
}
}  // namespace

TEST(SoundRef, DefaultIsNoSound) {
  SoundRefC ref;
  EXPECT_EQ(ref.GetId(), -1);
  EXPECT_EQ(ref.GetName(), "");
  EXPECT_EQ(ref.GetPath(), "");
}

TEST(SoundRef, BuiltinSoundTakesItsNameFromTheStringTable) {
  SoundRefC ref(800, 61225);
  EXPECT_EQ(ref.GetId(), 800);
  EXPECT_EQ(ref.GetName(), "Thick Evergreen");
  EXPECT_EQ(ref.GetPath(), "");

  // A string id that isn't in the table leaves the name empty but keeps the sound id.
  SoundRefC unknown(5, 1);  // no such string
  EXPECT_EQ(unknown.GetId(), 5);
  EXPECT_EQ(unknown.GetName(), "");
}

TEST(SoundRef, FromPathLowerCasesThePathAndNamesItByFileTitle) {
  SoundRefC ref(CString("C:\\Sounds\\Big Splash.WAV"), false);
  EXPECT_EQ(ref.GetId(), -1);
  EXPECT_EQ(ref.GetPath(), "c:\\sounds\\big splash.wav");
  // The title keeps its capitals although the path loses them, so the name has to be taken from
  // the path as it was given.
  EXPECT_EQ(ref.GetName(), "Big Splash");

  SoundRefC slashes(CString("/data/Thud.wav"), false);
  EXPECT_EQ(slashes.GetName(), "Thud");
}

TEST(SoundRef, SetFromPathWithKeepNameLeavesATypedDescription) {
  SoundRefC ref(908, 61253);
  ref.SetName("my description");
  // The built-in id 908 gives way to -1 even when the name is kept, because the reference now
  // rests on a file.
  ref.SetFromPath("D:/Audio/Crash.wav", true);
  EXPECT_EQ(ref.GetId(), -1);
  EXPECT_EQ(ref.GetName(), "my description");
  EXPECT_EQ(ref.GetPath(), "d:/audio/crash.wav");

  ref.SetFromPath("D:/Audio/Crash.wav", false);
  EXPECT_EQ(ref.GetName(), "Crash");
}

TEST(SoundRef, CopyTakesEveryField) {
  SoundRefC source = Make(-1, "Splash", "x/Splash.wav");
  SoundRefC copy(source);
  EXPECT_EQ(copy.GetId(), -1);
  EXPECT_EQ(copy.GetName(), "Splash");
  EXPECT_EQ(copy.GetPath(), "x/splash.wav");

  SoundRefC assigned(903, 61248);
  assigned = source;
  EXPECT_EQ(assigned.GetId(), -1);
  EXPECT_EQ(assigned.GetName(), "Splash");
  EXPECT_EQ(assigned.GetPath(), "x/splash.wav");

  // Copying a reference onto itself must not lose its fields.
  assigned.Copy(assigned);
  EXPECT_EQ(assigned.GetName(), "Splash");
}

// A left id of 0 or more compares ids alone, and a left id of -1 compares paths alone. The
// operator is therefore not symmetric: with the same path, -1 against 3 is equal, but 3 against -1
// is not.
TEST(SoundRef, EqualityFollowsTheLeftOperandsId) {
  struct Case {
    SoundRefC left;
    SoundRefC right;
    bool equal;
    const char* what;
  };
  const Case cases[] = {
      {Make(-1, "a", "Sounds/Bang.WAV"), Make(-1, "b", "sounds/bang.wav"), true, "file paths differing in case"},
      {Make(-1, "a", "sounds/bang.wav"), Make(-1, "a", "sounds/bong.wav"), false, "different files"},
      {Make(3, "a", "one.wav"), Make(3, "b", "two.wav"), true, "same id, other paths"},
      {Make(3, "a", "one.wav"), Make(4, "a", "one.wav"), false, "other id, same path"},
      {Make(0, "", ""), Make(0, "", "x.wav"), true, "id 0 counts as a built-in sound"},
      {Make(-1, "", "one.wav"), Make(3, "", "two.wav"), false, "file against built-in, other paths"},
      {Make(-1, "", "one.wav"), Make(3, "", "one.wav"), true, "file against built-in, same path"},
      {Make(3, "", "one.wav"), Make(-1, "", "one.wav"), false, "built-in against file, same path"},
      {Make(-1, "", ""), Make(-1, "", ""), true, "two empty references"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.left == c.right, c.equal) << c.what;
    EXPECT_EQ(c.left != c.right, !c.equal) << c.what;
  }
}

TEST(SoundRef, SerializeWritesPathNameThenId) {
  SoundRefC ref = Make(3, "Bang", "a.wav");
  std::vector<uint8_t> bytes = Store([&](CArchive& ar) { ref.Serialize(ar); });
  // Each string is a length byte and its characters (05 for "a.wav", 04 for "Bang"), then the id
  // follows as four bytes, lowest first. An empty string is a lone 00.
  EXPECT_EQ(Hex(bytes), "05 61 2E 77 61 76 04 42 61 6E 67 03 00 00 00");

  SoundRefC none;
  EXPECT_EQ(Hex(Store([&](CArchive& ar) { none.Serialize(ar); })), "00 00 FF FF FF FF");
}

TEST(SoundRef, SerializeReadsWhatItWrote) {
  SoundRefC ref = Make(-1, "Crowd Cheer", "c:/sounds/cheer.wav");
  std::vector<uint8_t> bytes = Store([&](CArchive& ar) { ref.Serialize(ar); });
  CMemFile file(bytes);
  CArchive ar(&file, CArchive::load);
  // The target starts as a different built-in sound, so a field that loading skipped would show.
  SoundRefC back(912, 61257);
  back.Serialize(ar);
  EXPECT_EQ(back.GetId(), -1);
  EXPECT_EQ(back.GetName(), "Crowd Cheer");
  EXPECT_EQ(back.GetPath(), "c:/sounds/cheer.wav");
}

TEST(SoundRef, SerializeStoresAReadPathInLowerCase) {
  std::vector<uint8_t> bytes = FromHex("05 41 2E 57 41 56 01 4E 07 00 00 00");  // "A.WAV", "N", 7
  CMemFile file(bytes);
  CArchive ar(&file, CArchive::load);
  SoundRefC back;
  back.Serialize(ar);
  EXPECT_EQ(back.GetPath(), "a.wav");
  EXPECT_EQ(back.GetName(), "N");
  EXPECT_EQ(back.GetId(), 7);
}

TEST(SoundRef, SerializeOfATruncatedRecordThrows) {
  std::vector<uint8_t> full = FromHex("05 61 2E 77 61 76 04 42 61 6E 67 03 00 00 00");
  // The record has 15 bytes, so lengths 0 to 14 cut it inside a length byte, a string or the id,
  // and each cut has to throw.
  for (size_t n = 0; n < full.size(); ++n) {
    std::vector<uint8_t> prefix(full.begin(), full.begin() + static_cast<long>(n));
    CMemFile file(prefix);
    CArchive ar(&file, CArchive::load);
    SoundRefC back;
    EXPECT_THROW(back.Serialize(ar), CArchiveException) << "prefix of " << n << " bytes";
  }
}

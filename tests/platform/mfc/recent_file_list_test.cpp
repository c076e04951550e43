/*
 * Checks the order, size limit and storage of the list of recently used files. Adding puts a path
 * in front and removes an older entry for the same path, and writing and reading pass the list
 * through a profile as numbered values. Only the last test needs a registry, which it places in a
 * temporary folder.
 */
#include "platform/mfc/RecentFileList.h"

#include <gtest/gtest.h>

#include "platform/mfc/FrameworkProfile.h"
#include "tests/support/TestSupport.h"

namespace {

using testing_support::ScopedEnv;
using testing_support::TempDir;

// Copies the entries in list order as plain strings, so that a whole list is compared in one step.
std::vector<std::string> Names(const CRecentFileList& list) {
  std::vector<std::string> names;
  for (const CString& e : list.Entries()) names.push_back(e.str());
  return names;
}

TEST(RecentFileList, NewestFirstAndTheOldestDropsOffAFullList) {
  CRecentFileList list(4);
  // Five paths go into four places, so "/a.tlb", the first one added, is dropped.
  for (const char* p : {"/a.tlb", "/b.tlb", "/c.log", "/d.tlb", "/e.log"}) list.Add(p);
  EXPECT_EQ(Names(list), (std::vector<std::string>{"/e.log", "/d.tlb", "/c.log", "/b.tlb"}));
}

TEST(RecentFileList, ReopeningMovesTheEntryFirstIgnoringCase) {
  CRecentFileList list(4);
  for (const char* p : {"/x/A.tlb", "/x/b.tlb", "/x/c.tlb"}) list.Add(p);
  // The new spelling replaces the old one, and the list stays at three entries.
  list.Add("/X/a.TLB");
  EXPECT_EQ(Names(list), (std::vector<std::string>{"/X/a.TLB", "/x/c.tlb", "/x/b.tlb"}));
}

TEST(RecentFileList, EmptyPathsAndBadIndexesChangeNothing) {
  CRecentFileList list(4);
  list.Add("");
  EXPECT_TRUE(list.Entries().empty());
  list.Add("/a");
  list.Add("/b");
  // With two entries the valid indexes are 0 and 1, so -1 and 2 lie just outside on either side.
  list.Remove(-1);
  list.Remove(2);
  EXPECT_EQ(Names(list), (std::vector<std::string>{"/b", "/a"}));
  list.Remove(0);
  EXPECT_EQ(Names(list), (std::vector<std::string>{"/a"}));
  // A list of size zero accepts the call but keeps nothing.
  CRecentFileList none(0);
  none.Add("/a");
  EXPECT_TRUE(none.Entries().empty());
}

TEST(RecentFileList, ListGoesThroughTheProfileAndBack) {
  TempDir dir;
  ScopedEnv registry("TALLOWMERE_REGISTRY", dir.path().c_str());
  CFrameworkProfile profile(CFrameworkProfile::kRegistryKey, "Tallowmere");
  CRecentFileList list(4);
  list.Add("/one.tlb");
  list.Add("/two.log");
  ASSERT_TRUE(list.WriteList(profile));
  EXPECT_EQ(profile.GetProfileString("Recent File List", "File1"), "/two.log");
  EXPECT_EQ(profile.GetProfileString("Recent File List", "File2"), "/one.tlb");
  // Two entries write two values; the unused places are left out, so the default is returned.
  EXPECT_EQ(profile.GetProfileString("Recent File List", "File3", "none"), "none");

  // A gap in the stored list is skipped.
  profile.WriteProfileString("Recent File List", "File1", nullptr);
  // The null above deletes File1, which leaves File2 and File4. Reading must try all four places
  // and not stop at the first missing one.
  profile.WriteProfileString("Recent File List", "File4", "/four.tlb");
  CRecentFileList read(4);
  read.ReadList(profile);
  EXPECT_EQ(Names(read), (std::vector<std::string>{"/one.tlb", "/four.tlb"}));
}

}  // namespace

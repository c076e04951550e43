/*
 * Checks the program's string table, which gives a text for a numeric id. A long list holds the
 * ids whose wording is fixed, and each must come back character for character. LoadStringId
 * returns a string object and FindStringText a pointer; the tests use both, because only the
 * pointer tells a missing id from an empty text. Other tests split the document templates into
 * their fields and tie the named constants in ids to the texts they stand for.
 */
#include "resources/StringTable.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {
// An id and the exact text expected for it. Spelling, double spaces, line breaks and format marks
// such as %s all count in the comparison, so a change of wording in the string table needs the
// same change here.
struct Entry {
  UINT id;
  const char* text;
};

// Every string whose text the program's documents fix, exactly.
constexpr Entry kGiven[] = {
    {126, "Tallowmere"},
    {127, "\nLibrary\nLibrary\nTemporary Library Files (*.tlb)\n.tlb\nTallowmere.Document\nLibary Document"},
    {128, "Solid-Flat"},
    {129, "Ini Files (*.ini)|*.ini|All Files (*.*)|*.*||"},
    {130, "Solid-Round-Horizontal"},
    {131, "Solid-Round-Verticle"},
    {132, "Solid-Hemisphere"},
    {133, "Pass Thru-Flat"},
    {134, "Pass Thru-Hemisphere"},
    {135, "Library Files (*.QZB)|*.QZB|All Files (*.*)|*.*||"},
    {136, "Sound Files (*.wav)|*.wav|All Files (*.*)|*.*||"},
    {137, "TGA Files (*.tga)|*.tga|BMP Files (*.bmp)|*.bmp|All Files (*.*)|*.*||"},
    {138, "Course Files (*.QZK)|*.QZK|All Files (*.*)|*.*||"},
    {139, "Course Light 1"},
    {140, "Course Light 2"},
    {141, "Course Light 3"},
    {142, "Course Light 4"},
    {143, "Course Light 5"},
    {144, "Tree Light"},
    {145, "Struct Light"},
    {146, "Tree Light for low LOD trees"},
    {199, "\nUntitled\nLOG Document\nLog Files (*.log)\n.log\nLogFileType\nLOG File Type\nLOG\nLog Files\n"},
    {32771, "Creates a .clb file"},
    {32772, "Shadows"},
    {32774, "Creates an .ini file from the current library"},
    {57344, "Tallowmere"},
    {59137, "CAP"},
    {59138, "NUM"},
    {59139, "SCRL"},
    {61216, "3D-Objects"},
    {61217, "Terrain Textures"},
    {61218, "Panorama"},
    {61224, "None"},
    {61225, "Thick Evergreen"},
    {61226, "Solid Tree Trunk"},
    {61227, "Sparse Evergreen"},
    {61229, "Metal Rod (pin)"},
    {61230, "Small tree Branches"},
    {61231, "Sparse Deciduous Tree"},
    {61232, "Thick Deciduous Tree"},
    {61233, "Wood Board (slab)"},
    {61234, "Wood Pole"},
    {61235, "Plastic"},
    {61237, "Glass Breaking"},
    {61238, "Concrete"},
    {61239, "Aluminum"},
    {61240, "Clubs rattling"},
    {61241, "Rubber"},
    {61247, "Green"},
    {61248, "Water"},
    {61249, "Sand"},
    {61251, "Solid Wood"},
    {61252, "Asphalt"},
    {61253, "Concrete"},
    {61255, "Shrub (deciduous)"},
    {61256, "Rock"},
    {61257, "Aluminum"},
    {61259, "Evergreen Shrubs"},
    {61260, "Glass Breaking"},
    {61261, "Hard Plastic"},
    {61263, "Dirt"},
    {61264, "Pipe"},
    {61265, "Sound"},
    {61266, "Surface Structures"},
    {61290, "Fairway"},
    {61291, "Tee Box"},
    {61292, "Fringe"},
    {61293, "Green"},
    {61294, "Water"},
    {61295, "Bunker Sand - Medium"},
    {61296, "Bunker Sand - Light"},
    {61297, "Bunker Sand -Deep"},
    {61298, "Bunker Sand - Plugged"},
    {61299, "Rough - Medium"},
    {61300, "Rough - Light"},
    {61301, "Rough - Deep"},
    {61302, "Weed Rough - Medium"},
    {61303, "Weed Rough - Light"},
    {61304, "Weed Rough - Deep"},
    {61305, "Wood"},
    {61306, "Cement"},
    {61307, "Flowers"},
    {61308, "Rock"},
    {61309, "Woodchips"},
    {61310, "Metal"},
    {61311, "Glass"},
    {61312, "Stucco"},
    {61313, "Dirt"},
    {61314, "(user defined)"},
    {61330, "Light Rough"},
    {61331, "Medium Rough"},
    {61332, "Deep Rough"},
    {61333, "Light Sand"},
    {61334, "Medium Sand"},
    {61335, "Deep Sand"},
    {61336, "Buried Sand"},
    {61337, "Light Weedrough"},
    {61338, "Medium Weedrough"},
    {61339, "Deep Weedrough"},
    {61340, "Normal"},
    {61341, "Unable to locate the install directory in the registry.  Please Re-Install Tarnholt"},
    {61342, "Error"},
    {61343, "Warning"},
    {61344,
     "The bitmap %s is an invalid format.  All bitmaps must be 8-bit .bmp files, except for panorama bitmaps which "
     "need to be 24-bit."},
    {61345, "Are you sure you want to delete all the objects?"},
    {61346, "Are you sure you want to delete object %s"},
    {61348, "Lie indicators can't be larger than 64x64.  The bitmap %s is %dx%d"},
    {61349, "Unable to launch %s.  The library wasn't created."},
    {61350,
     "Unable to open the file %s.  Make sure it isn't open in another application like the game or plenwright"},
    {61355, "Ball Properties"},
    {61356, "OBJ Files (*.obj)|*.obj|All Files (*.*)|*.*||"},
    {61357, "Unplayable"},
    {61358, "Object Textures"},
    {61359, "X Files (*.x)|*.x|All Files (*.*)|*.*||"},
    {61360, "Grass Effect Textures"},
};

std::vector<std::string> Fields(const std::string& s) {
  // Begins with one empty field, and each line break opens another, so the result has one field
  // more than the text has line breaks. "\nA\n" gives "", "A" and "", and an empty text gives a
  // single empty field.
  std::vector<std::string> out(1);
  for (char c : s) {
    if (c == '\n')
      out.emplace_back();
    else
      out.back() += c;
  }
  return out;
}
}  // namespace

TEST(StringTable, GivenTextsStandExactly) {
  for (const Entry& e : kGiven) {
    // A wrong text is reported and the loop goes on, so one run can show several differences. The
    // pointer check below ends the test at the first id that is not found.
    EXPECT_EQ(LoadStringId(e.id).str(), e.text) << "string " << e.id;
    ASSERT_NE(FindStringText(e.id), nullptr) << "string " << e.id;
  }
}

// Many of these ids sit right beside used ones: 125 and 147 enclose the run from 126 to 146, and
// 61228 lies between 61227 and 61229. A lookup that fell back to a neighbour would return text and
// fail.
TEST(StringTable, MissingIdsGiveEmptyText) {
  // Gaps between given ids, the ends of the range and a dialog-only number.
  for (UINT id : {0u, 1u, 125u, 147u, 198u, 200u, 32773u, 32775u, 61228u, 61236u, 61315u, 61347u, 61351u,
                  61361u, 65535u, 0xFFFFFFFFu}) {
    // The two lookups answer a missing id differently: a null pointer here, an empty string in the
    // next check. A caller of FindStringText therefore has to test the pointer before using it.
    EXPECT_EQ(FindStringText(id), nullptr) << id;
    EXPECT_TRUE(LoadStringId(id).IsEmpty()) << id;
  }
}

// The meaning of a field comes from its position, so the empty ones count as well. The library
// text has six line breaks and must give seven fields, the first empty. The log text has nine and
// must give ten, with the first and the last empty. Losing a leading or trailing line break would
// shift or drop fields.
TEST(StringTable, DocumentTemplatesKeepTheirFields) {
  std::vector<std::string> library = Fields(LoadStringId(ids::kLibraryTemplate).str());
  EXPECT_EQ(library, (std::vector<std::string>{"", "Library", "Library", "Temporary Library Files (*.tlb)", ".tlb",
                                               "Tallowmere.Document", "Libary Document"}));
  std::vector<std::string> log = Fields(LoadStringId(ids::kLogTemplate).str());
  EXPECT_EQ(log, (std::vector<std::string>{"", "Untitled", "LOG Document", "Log Files (*.log)", ".log", "LogFileType",
                                           "LOG File Type", "LOG", "Log Files", ""}));
}

// These ids are not in the list of fixed texts, so only the presence of a text is required.
// Rewording one of them does not break a test, but emptying or removing it does.
TEST(StringTable, FrameworkCommandsHavePrompts) {
  for (UINT id : {57600u, 57601u, 57603u, 57604u, 57616u, 57634u, 57635u, 57637u, 57643u, 57664u, 57665u, 57680u,
                  57681u, 59392u, 59393u})
    EXPECT_FALSE(LoadStringId(id).IsEmpty()) << id;
}

TEST(StringTable, NamedIdsPointAtTheirTexts) {
  // In the list above, the same title stands under both 126 and 57344. These two checks therefore
  // prove the text that each name leads to, not which of the two ids it uses.
  EXPECT_EQ(LoadStringId(ids::kAppTitle), "Tallowmere");
  EXPECT_EQ(LoadStringId(ids::kMainFrame), "Tallowmere");
  EXPECT_EQ(LoadStringId(ids::kErrorCaption), "Error");
  EXPECT_EQ(LoadStringId(ids::kWarningCaption), "Warning");
  const char* kinds[] = {"Solid-Flat", "Solid-Round-Horizontal", "Solid-Round-Verticle", "Solid-Hemisphere",
                         "Pass Thru-Flat", "Pass Thru-Hemisphere"};
  // The array is indexed by kind, so the order of its ids matters as much as the ids. They cannot
  // be counted up from the first one: Solid-Flat is 128 and the next kind is 130, with a file
  // filter at 129 between them.
  for (int k = 0; k < 6; ++k) EXPECT_EQ(LoadStringId(ids::kObjRectKindNames[k]), kinds[k]) << k;
  EXPECT_EQ(LoadStringId(ids::kBallPresetFirst), "Fairway");
  EXPECT_EQ(LoadStringId(ids::kBallPresetLast), "(user defined)");
  // The first and last names mark an unbroken range, here 61290 to 61314 with both ends included,
  // which makes 25 texts. Code that walks from first to last depends on there being no gap, so
  // each id in between must have a text.
  for (UINT id = ids::kBallPresetFirst; id <= ids::kBallPresetLast; ++id) EXPECT_NE(FindStringText(id), nullptr) << id;
  EXPECT_EQ(LoadStringId(ids::kCourseLight5), "Course Light 5");
  EXPECT_EQ(LoadStringId(ids::kLowLodTreeLight), "Tree Light for low LOD trees");
}

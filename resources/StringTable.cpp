/*
 * Keeps the program's texts in one constant array sorted by resource id and serves them through a
 * lookup function. InstallStringTable registers FindInTable with the string module, and lookups
 * then reach the table through that pointer. The binary search depends on the order of the ids,
 * which is checked while compiling. Texts come back exactly as stored: those with %s or %d are
 * patterns that the caller must fill with arguments of matching type and order, as in 61348, which
 * takes a string and then two integers.
 */
#include "resources/StringTable.h"

#include <algorithm>
#include <iterator>

namespace {
// One row of the table. It holds only a number and a pointer, so the whole array can be a
// compile-time constant.
struct StringEntry {
  // For a menu command this is the command id itself: 57600 is both cmd::kFileNew and the id of
  // its prompt. An id changed here must also change where StringTable.h or MainMenu.h names it.
  UINT id;
  // Points to a string literal, valid for the whole run. No row holds null, so a null from
  // FindInTable means that the id is missing.
  const char* text;
};

// Sorted by id. Texts are the program's own and stand exactly as shown,
// double blanks and spelling included.
constexpr StringEntry kStrings[] = {
    {126, "Tallowmere"},
    // Document templates: MFC's "\n"-separated fields (window title, document
    // name, File New name, filter name, extension, type id, type name, ...).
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
    // Status-bar prompts of the program's own commands.
    {32771, "Creates a .clb file"},
    {32772, "Shadows"},
    {32774, "Creates an .ini file from the current library"},
    {57344, "Tallowmere"},
    // Status-bar prompts of the framework's commands on the menu, toolbar and
    // accelerators.
    {57600, "Create a new document"},
    {57601, "Open an existing document"},
    {57603, "Save the active document"},
    {57604, "Save the active document under a new name"},
    {57616, "Open this document"},
    {57634, "Copy the selection to the clipboard"},
    {57635, "Cut the selection to the clipboard"},
    {57637, "Insert the clipboard contents"},
    {57643, "Undo the last action"},
    {57664, "Show the program's version"},
    {57665, "Quit the program"},
    {57680, "Switch to the next window pane"},
    {57681, "Switch to the previous window pane"},
    {59137, "CAP"},
    {59138, "NUM"},
    {59139, "SCRL"},
    {59392, "Show or hide the toolbar"},
    {59393, "Show or hide the status bar"},
    // Editor pages.
    {61216, "3D-Objects"},
    {61217, "Terrain Textures"},
    {61218, "Panorama"},
    // Built-in object sounds (61224 is also the terrain table's "None").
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
    // Built-in terrain sounds.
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
    // Ball presets.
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
    // Lie pages of the ball sheet.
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
    // Messages and captions.
    {61341, "Unable to locate the install directory in the registry.  Please Re-Install Tarnholt"},
    {61342, "Error"},
    {61343, "Warning"},
    {61344, "The bitmap %s is an invalid format.  All bitmaps must be 8-bit .bmp files, except for panorama "
            "bitmaps which need to be 24-bit."},
    {61345, "Are you sure you want to delete all the objects?"},
    {61346, "Are you sure you want to delete object %s"},
    {61348, "Lie indicators can't be larger than 64x64.  The bitmap %s is %dx%d"},
    {61349, "Unable to launch %s.  The library wasn't created."},
    {61350, "Unable to open the file %s.  Make sure it isn't open in another application like the game or "
            "plenwright"},
    {61355, "Ball Properties"},
    {61356, "OBJ Files (*.obj)|*.obj|All Files (*.*)|*.*||"},
    {61357, "Unplayable"},
    {61358, "Object Textures"},
    {61359, "X Files (*.x)|*.x|All Files (*.*)|*.*||"},
    {61360, "Grass Effect Textures"},
};

// Compares each id with the one before it. Gaps are allowed (61235 is followed by 61237), but an
// equal or smaller id fails, so the check finds duplicates as well as rows out of place.
constexpr bool StrictlySorted() {
  // Starts at 1 because each step looks back at row i - 1.
  for (size_t i = 1; i < std::size(kStrings); ++i)
    if (kStrings[i - 1].id >= kStrings[i].id) return false;
  return true;
}
// A new row put in the wrong place stops the build here. Without this check the binary search
// could miss ids that are in the table.
static_assert(StrictlySorted(), "string ids must be unique and in ascending order");

// Returns the text for the id, or null when the table has none. The search halves the range at
// each step, so it reads only a few rows of the table.
const char* FindInTable(UINT id) {
  const StringEntry* end = std::end(kStrings);
  // Finds the first row whose id is not less than the wanted one. That row need not match: 61347
  // is not in the table, and the search for it stops at 61348.
  const StringEntry* it =
      std::lower_bound(std::begin(kStrings), end, id, [](const StringEntry& e, UINT key) { return e.id < key; });
  // The test against end must come first: an id above the last one, 61360, leaves the iterator
  // past the array, where it must not be read. The second test turns a stop at a neighbouring id
  // into null.
  return (it != end && it->id == id) ? it->text : nullptr;
}
}  // namespace

// Passes the address of the lookup function, not the array, so the layout of the table stays
// private to this file. The function needs no set-up and keeps no state, so a repeated call
// registers the same lookup again.
void InstallStringTable() { SetStringTable(&FindInTable); }

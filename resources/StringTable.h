// The program's string table: captions, messages, file-dialog filters, page
// and light captions, preset and sound names, status-bar prompts and the two
// document-template strings, each under its resource id.
#pragma once

#include "platform/mfc/ResourceStrings.h"
#include "platform/win/Types.h"

// Makes this table the one that FindStringText and LoadStringId read; every
// program calls it before anything loads a string.
void InstallStringTable();

// Resource ids that callers name, beside the framework's own in
// platform/mfc/ResourceStrings.h (the title, the "Error" caption and two
// messages). Several resources share one number with a
// string (the main frame's title is string 126); dialog templates have their
// own numbering and are not listed here.
namespace ids {
// Main frame (menu, accelerators, toolbar, icon and title string).
constexpr UINT kMainFrame = 126;
// Document templates: the library document and the log document.
constexpr UINT kLibraryTemplate = 127;
constexpr UINT kLogTemplate = 199;

// Captions (the title and "Error" are the framework's).
constexpr UINT kWarningCaption = 61343;

// File-dialog filters ("description|pattern|...||").
constexpr UINT kIniFilter = 129;
constexpr UINT kLibraryFilter = 135;
constexpr UINT kSoundFilter = 136;
constexpr UINT kBitmapFilter = 137;
constexpr UINT kCourseFilter = 138;
constexpr UINT kObjFilter = 61356;
constexpr UINT kXFilter = 61359;

// Collision kind names, kinds 0 to 5 (129 is the ini filter, not a kind).
constexpr UINT kObjRectKindNames[6] = {128, 130, 131, 132, 133, 134};

// Lights: course lights 1 to 5, then the tree, structure and low-LOD tree light.
constexpr UINT kCourseLight1 = 139;
constexpr UINT kCourseLight5 = 143;
constexpr UINT kTreeLight = 144;
constexpr UINT kStructLight = 145;
constexpr UINT kLowLodTreeLight = 146;

// Status-bar prompts of the program's own commands.
constexpr UINT kCreateLibraryPrompt = 32771;
constexpr UINT kContentsPrompt = 32772;
constexpr UINT kCreateIniPrompt = 32774;

// Status-bar indicators.
constexpr UINT kIndicatorCaps = 59137;
constexpr UINT kIndicatorNum = 59138;
constexpr UINT kIndicatorScroll = 59139;

// Editor page captions.
constexpr UINT kObjectsPage = 61216;
constexpr UINT kTerrainTexturesPage = 61217;
constexpr UINT kPanoramaPage = 61218;
constexpr UINT kSoundPage = 61265;
constexpr UINT kStructuresPage = 61266;
constexpr UINT kObjectTexturesPage = 61358;
constexpr UINT kGrassTexturesPage = 61360;

// Ball behaviour: the sheet's caption, the 25 preset names and the lie pages.
constexpr UINT kBallPropertiesCaption = 61355;
constexpr UINT kBallPresetFirst = 61290;
constexpr UINT kBallPresetLast = 61314;
constexpr UINT kLightRough = 61330;
constexpr UINT kMediumRough = 61331;
constexpr UINT kDeepRough = 61332;
constexpr UINT kLightSand = 61333;
constexpr UINT kMediumSand = 61334;
constexpr UINT kDeepSand = 61335;
constexpr UINT kBuriedSand = 61336;
constexpr UINT kLightWeedrough = 61337;
constexpr UINT kMediumWeedrough = 61338;
constexpr UINT kDeepWeedrough = 61339;
constexpr UINT kNormalLie = 61340;

// Built-in sound names: 61224 is "None" in both tables.
constexpr UINT kNoSound = 61224;

// Messages.
constexpr UINT kInstallDirMissing = 61341;
constexpr UINT kDeleteAllObjects = 61345;
constexpr UINT kDeleteObject = 61346;
constexpr UINT kLieIndicatorTooLarge = 61348;
constexpr UINT kUnableToOpenLibrary = 61350;
constexpr UINT kUnplayable = 61357;
}  // namespace ids

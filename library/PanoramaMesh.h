// The sky-dome mesh of a library ini's panorama: a wall of textured sectors
// around the origin, a floor ("bowl") under it and, when asked for, two tiny
// faces that only carry an extra texture. Written as "pan.obj" into the ini's
// folder, from which the import then loads its sky-dome item.
#pragma once

#include "platform/mfc/CString.h"

namespace panorama {

constexpr const char* kSection = "panorama";
constexpr const char* kNumTexturesKey = "NumTextures";
constexpr const char* kAspectRatioKey = "AspectRatio";
constexpr const char* kBearingKey = "Bearing";
constexpr const char* kHeightKey = "Height";
constexpr const char* kYShiftKey = "YShift";
constexpr const char* kBowlTextureKey = "BowlTexture";
constexpr const char* kDummyTextureKey = "DummyTexture";
constexpr const char* kMeshFileName = "pan.obj";

constexpr const char* kDefaultAspectRatio = "-1.0";
constexpr const char* kDefaultBearing = "0.0";
constexpr const char* kDefaultHeight = "100.0";
constexpr const char* kDefaultYShift = "0.0";

// Float values are read as text of at most this many characters.
constexpr int kFloatTextSize = 128;
// Texture names are read with at most this many characters.
constexpr int kNameSize = 260;

constexpr float kRadius = 28800.0f;
constexpr float kFullTurn = 6.2831855f;
constexpr float kDegreesToRadians = 0.017453292f;
// The texture strip of one texture spans u 0.01 to 0.99 over its sectors,
// v 0.01 (foot) to 0.99 (top).
constexpr float kTextureSpan = 0.98f;
constexpr float kTextureMargin = 0.01f;
constexpr float kTextureTop = 0.99f;
// 1/576: the floor texture repeats 100 times across the diameter.
constexpr float kBowlTextureScale = 0.0017361111f;
// Corners of the two faces that carry the dummy texture: (-10, -10, -10) on.
constexpr float kDummyCorner = -10.0f;

// A count beyond any panorama. It keeps a mistyped NumTextures from
// building billions of faces.
constexpr int kMaxTextures = 65535;

// The number of wall sectors that one texture covers, for n textures.
int SectorsPerTexture(int numTextures);

}  // namespace panorama

// Builds the sky-dome mesh from the "panorama" section of the library ini at
// `iniPath` and writes it as "pan.obj" into the ini's folder. True when the
// mesh was written; `outObjPath` (when given) then receives its path. False,
// writing nothing, when NumTextures is missing or 0; false with a log entry
// when NumTextures is negative or implausibly large, or the mesh cannot be
// written (the old "pan.obj" then stays as it was).
bool WritePanoramaMesh(const char* iniPath, CString* outObjPath);

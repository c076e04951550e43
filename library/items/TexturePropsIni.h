// The keys of one texture's section of the texture render-properties ini
// (the section is the texture's file name) and the rules of its number
// fields, shared by the texture's writer and reader.
#pragma once

#include <cstdint>

#include "shared/TexRenderProps.h"

namespace TexturePropsIni {
constexpr const char* kRenderFlags = "1";  // the render flags, a decimal integer
constexpr const char* kTreeRadius = "2";   // the tree radius's bit pattern, a decimal integer
constexpr const char* kType = "3";         // the type word, a decimal integer
constexpr const char* kDescription = "4";
// Indexed by lie 0 to 3.
constexpr const char* kLieCoefs = "5";  // FormatLieCoefs
constexpr const char* kLieBitmap = "6";
constexpr const char* kLieText = "7";
constexpr const char* kLieSoundId = "8";
constexpr const char* kLieSoundName = "9";
constexpr const char* kLieSoundPath = "10";
constexpr const char* kGrassEffect = "GrassEffect";
constexpr const char* kEnd = "End";
constexpr const char* kEndValue = "-------\r\n\r\n";
// Every lie text is also a key of this section, with the value 1.
constexpr const char* kLieTextsSection = "LieTexts";
// What "1" and "2" read as when missing; that value leaves the field alone.
constexpr int kNoValue = -1;

// The values of "1" and "2" for the record.
int32_t RenderFlagsValue(const TexRenderPropsC& props);
int32_t TreeRadiusValue(const TexRenderPropsC& props);
// Read values of "1" and "2": each, unless it is -1, replaces the render
// flags, respectively the tree radius's bit pattern.
void ApplyRenderValues(TexRenderPropsC& props, int32_t renderFlags, int32_t treeRadiusBits);
}  // namespace TexturePropsIni

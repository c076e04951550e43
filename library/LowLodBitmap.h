// Low-LOD bitmaps: a 3D object rendered off-screen by the display's device
// and written as a 32-bit TGA, which the object then takes as its thumbnail.
// A tree gets one orthographic front view of its model; any other object (a
// sky dome) a strip of eight views around the vertical axis, 1024 by 128.
#pragma once

#include "platform/d3d/Display.h"
#include "platform/win/Types.h"

class CFile;
class CLib3DObject;
class Render3D;
class SkinnedMeshC;
struct tagPolyObject;

// Renders the object and writes its thumbnail file; 0 or more on success, a
// negative code (nothing written) on failure. E_FAIL without a display device.
int GenerateLowLodBitmap(CLib3DObject* object);

// Lights the renderer from "render.ini" beside the current document; the
// tree bitmap size and the global ambient.
void SetupRenderLights(const char* objectName, int& width, int& height, float ambient[4]);
// The render settings file the readers use.
void SetRenderIniPath(const char* path);
// True when the value exists, is not empty and was parsed with "%f,%f,%f,%f"
// (and the three- and two-float forms); unparsed floats keep their values.
bool ReadRenderIniFloat4(const char* section, const char* key, float values[4]);
bool ReadRenderIniFloat3(const char* section, const char* key, float values[3]);
bool ReadRenderIniFloat2(const char* section, const char* key, float values[2]);
void InitWhiteMaterial(CD3DMaterial& material);
HRESULT CreateRenderTexture(CachableTextureC& texture, CDirectDrawSurface8& depth, int width, int height,
                            uint32_t format);
HRESULT RenderBillboardView(CachableTextureC& texture, tagPolyObject* poly, SkinnedMeshC* mesh, int width, int height);
HRESULT RenderViewStrip(CachableTextureC& texture, tagPolyObject* poly, int views);
void DrawMeshGroups(Render3D* renderer, tagPolyObject* poly);
// Transparent texels of a row take the colour of the nearest opaque run to their left
// (the row's first opaque texel before it), alpha bit clear.
HRESULT BleedTransparentTexels(CachableTextureC& texture);
// The texture's level 0 as a 32-bit TGA with its origin at the bottom left.
HRESULT SaveTextureAsTGA(CachableTextureC& texture, CFile& file);

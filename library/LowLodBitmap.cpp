/*
 * Renders a picture of a library object and stores it as a TGA file. GenerateLowLodBitmap leads:
 * it has SetupRenderLights put the lights of the "render.ini" beside the document on the device,
 * then draws a tree as one front view with its lighting baked into the vertex colours, or another
 * object as a strip of eight views, and saves the texture. The ini path is shared by the whole
 * file, and the ReadRenderIni functions find nothing until it is set. The device carries state
 * from step to step, so the lights have to be on it before LightTree reads them back.
 */
#include "library/LowLodBitmap.h"

#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>
#include <vector>

#include "library/IniFileSubstitute.h"
#include "library/TallowmereDoc.h"
#include "library/items/Lib3DTree.h"
#include "library/items/LibTexture.h"
#include "platform/coursecompiler/VertexLighting.h"
#include "platform/d3d/SkinnedMesh.h"
#include "platform/ini/IniEngine.h"
#include "platform/mfc/CFile.h"
#include "platform/ui/WaitCursor.h"
#include "platform/util/FilePath.h"
#include "platform/util/Vector.h"
#include "platform/win/Number.h"
#include "shared/PolyObject.h"
#include "shared/TextureFlags.h"

namespace {

// Empty while there are no render settings to use: reads then fail and writes are dropped.
CString g_renderIniPath;

constexpr int kDefaultBitmapSize = 512;
// The number of device lights handled, and of the sections "Light0" to "Light9" that can fill
// them.
constexpr int kLightCount = 10;
constexpr int kStripWidth = 1024;
constexpr int kStripHeight = 128;
constexpr DWORD kValueBuffer = 100;

CDirect3DDevice8* Device() {
  CDisplay* display = GetDisplay();
  return display ? display->Get3DDevice8() : nullptr;
}

// The texture of the document's list at the index, when it is a CLibTexture.
CLibTexture* ListTexture(CTallowmereDoc* doc, int index) {
  if (!doc || index < 0 || index >= doc->m_Textures.GetSize()) return nullptr;
  return dynamic_cast<CLibTexture*>(doc->m_Textures[index]);
}

// True means that the key holds some text, not that every number was found. Numbers missing from
// the text keep the caller's values: "0.5,0.5" read as three floats leaves the third alone.
bool ReadRenderIni(const char* section, const char* key, const char* format, float* values, int count) {
  if (g_renderIniPath.IsEmpty()) return false;
  char buffer[kValueBuffer] = {};
  if (GetPrivateProfileStringA(section, key, "", buffer, kValueBuffer, g_renderIniPath.c_str()) == 0) return false;
  // The scan is given four addresses whatever the format says, so there are always four places.
  // Only the first count values are read from the caller and written back, as its array may hold
  // just two.
  float parsed[4] = {values[0], values[1], count > 2 ? values[2] : 0.0f, count > 3 ? values[3] : 0.0f};
  SscanfC(buffer, format, &parsed[0], &parsed[1], &parsed[2], &parsed[3]);
  for (int i = 0; i < count; ++i) values[i] = parsed[i];
  return true;
}

// Draws one group of the poly object with a texture of the document's list.
void DrawGroup(CDirect3DDevice8* device, tagPolyObject* poly, int group, CLibTexture* texture, bool current) {
  CachableTextureC loaded;
  CDirect3DTexture8* t = new CDirect3DTexture8();
  *loaded.Slot() = t;
  t->Load(11, texture->GetPath().c_str(), 1);
  if (current)
    device->SetCurrentTexture(&loaded, nullptr);
  else
    device->SetTexture(&loaded, 0);
  const tagPolyGroup* g = poly->Group(group);
  const tagPolyTriangle* triangles = poly->PolysOf(group);
  const TerrainVertex* points = poly->PointsOf(group);
  // The triangles are passed as one run of indices, three to each: 12 triangles make 36. An empty
  // group is skipped.
  if (triangles && points && g->m_numPolys > 0 && g->m_numPoints > 0)
    device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, kTerrainVertexFVF, points, static_cast<unsigned>(g->m_numPoints),
                                 &triangles->v[0], 3u * static_cast<unsigned>(g->m_numPolys), 0);
  // The device must let go of the texture before the local that holds it ends.
  device->SetTexture(nullptr, 0);
}

// While it lives, the renderer's lights (those of "render.ini") are the
// course compiler's light list; the list it found comes back afterwards.
// Without any light in "render.ini" the list stays as it was selected.
class RenderLightsSelected {
public:
  // Copies the enabled lights of the device into lights of the course compiler. The compiler's
  // list gets bare pointers, and m_lights keeps the objects alive behind them.
  explicit RenderLightsSelected(const CDirect3DDevice8& device) {
    for (unsigned long j = 0; j < static_cast<unsigned long>(kLightCount); ++j) {
      CD3DLight light{};
      if (!device.IsLightEnabled(j) || device.GetLight(j, &light) < 0) continue;
      auto sun = std::make_unique<SunLightC>(VectorC(light.Direction.x, light.Direction.y, light.Direction.z));
      sun->SetDiffuse({light.Diffuse.r, light.Diffuse.g, light.Diffuse.b, light.Diffuse.a});
      sun->SetAmbient({light.Ambient.r, light.Ambient.g, light.Ambient.b, light.Ambient.a});
      m_lights.push_back(std::move(sun));
    }
    // Nothing has been saved or removed at this point. The destructor makes the same test, or it
    // would clear a list it never replaced.
    if (m_lights.empty()) return;
    m_previous = ltGetLights();
    ltRemoveLights();
    for (const auto& light : m_lights) ltAddLight(light.get());
  }
  ~RenderLightsSelected() {
    if (m_lights.empty()) return;
    // This runs before the members are destroyed, so the list no longer points at the lights in
    // m_lights when they are freed.
    ltRemoveLights();
    for (BaseLightC* light : m_previous) ltAddLight(light);
  }
  RenderLightsSelected(const RenderLightsSelected&) = delete;
  RenderLightsSelected& operator=(const RenderLightsSelected&) = delete;

private:
  std::vector<std::unique_ptr<SunLightC>> m_lights;
  std::vector<BaseLightC*> m_previous;
};

// Bakes the tree lighting into the tree's vertex colours, which the
// billboard view draws unlit.
void LightTree(tagPolyObject* poly, const CDirect3DDevice8& device) {
  CTallowmereDoc* doc = GetDoc();
  CString section, key;
  GetIniKeyForPathId(kPathCourse, section, key);
  char course[516] = "";
  if (doc) doc->m_Settings.ReadStr(section.c_str(), key.c_str(), course, sizeof course);
  bool leaves[kTreeLeafFlagCount] = {};
  for (int i = 0; i < poly->m_numGroups && i < kTreeLeafFlagCount; ++i) {
    // Only the low 16 bits are the index into the document's textures: 0x00030005 means texture 5.
    const CLibTexture* texture = ListTexture(doc, poly->Group(i)->m_texture & 0xFFFF);
    // The clamp flag marks a leaf texture, by the same test as in RenderBillboardView. Groups
    // without a usable texture count as no leaves.
    leaves[i] = texture && (texture->m_RenderProps.m_flags & TextureRenderFlags::kClamp) != 0;
  }
  // Has to live until the lighting is computed; the former light list comes back when the function
  // ends.
  RenderLightsSelected lights(device);
  GenerateSpecificTreeLightingValues(course, poly, -1, leaves);
}

}  // namespace

void SetRenderIniPath(const char* path) { g_renderIniPath = path ? path : ""; }

bool ReadRenderIniFloat4(const char* section, const char* key, float values[4]) {
  return ReadRenderIni(section, key, "%f,%f,%f,%f", values, 4);
}

bool ReadRenderIniFloat3(const char* section, const char* key, float values[3]) {
  return ReadRenderIni(section, key, "%f,%f,%f", values, 3);
}

bool ReadRenderIniFloat2(const char* section, const char* key, float values[2]) {
  return ReadRenderIni(section, key, "%f,%f", values, 2);
}

// White emissive light alone makes a surface fully bright whatever the lights do. A caller that
// wants shading has to replace it, as GenerateLowLodBitmap does.
void InitWhiteMaterial(CD3DMaterial& material) {
  material.Diffuse = {1, 1, 1, 1};
  material.Ambient = {1, 1, 1, 1};
  material.Specular = {0, 0, 0, 0};
  material.Emissive = {1, 1, 1, 1};
  material.Power = 0.0f;
}

// Writes a default into the render settings; a document never saved has no
// folder to keep them in, and nothing is written to the current folder.
void WriteRenderIni(const char* section, const char* key, const char* value) {
  if (!g_renderIniPath.IsEmpty()) WritePrivateProfileStringA(section, key, value, g_renderIniPath.c_str());
}

// Width, height and ambient are set in every case, also without a document, a device or an ini.
// The path must be set first, because the reads below depend on it.
void SetupRenderLights(const char* objectName, int& width, int& height, float ambient[4]) {
  CTallowmereDoc* doc = GetDoc();
  const CString docPath = doc ? doc->GetPathName() : CString();
  SetRenderIniPath(docPath.IsEmpty() ? "" : CFilePath(docPath).ReplaceNameExt("render", ".ini").c_str());
  width = kDefaultBitmapSize;
  height = kDefaultBitmapSize;
  CD3DLight light{};
  light.Type = 3;
  light.Diffuse = {1, 1, 1, 1};
  light.Specular = {1, 1, 1, 1};
  light.Ambient = {0, 0, 0, 0};
  // About 1.8e19, the largest range whose square still fits a float.
  light.Range = std::sqrt(std::numeric_limits<float>::max());
  light.Falloff = 1.0f;
  light.Attenuation0 = 1.0f;
  float diffuse[4] = {1, 1, 1, 1};
  float lightAmbient[4] = {0, 0, 0, 0};
  float angles[3] = {0.0f, -0.707f, 0.707f};
  CDirect3DDevice8* device = Device();
  // All lights go off first; otherwise those of an earlier object would stay on when this ini has
  // fewer.
  if (device)
    for (int j = 0; j < kLightCount; ++j) device->LightEnable(static_cast<unsigned long>(j), FALSE);
  // Stops at the first section that lacks one of its three values, so with "Light0", "Light1" and
  // "Light3" the last is never used. The variables live outside the loop: a value with too few
  // numbers takes the rest from the light before it.
  for (int j = 0; j < kLightCount; ++j) {
    char section[16];
    SprintfC(section, sizeof section, "Light%d", j);
    if (!ReadRenderIniFloat4(section, "Diffuse", diffuse) || !ReadRenderIniFloat4(section, "Ambient", lightAmbient) ||
        !ReadRenderIniFloat3(section, "Direction", angles))
      break;
    light.Diffuse = {diffuse[0], diffuse[1], diffuse[2], diffuse[3]};
    light.Ambient = {lightAmbient[0], lightAmbient[1], lightAmbient[2], lightAmbient[3]};
    const VectorC direction = MayaAnglesToGameVector(angles[0], angles[1], angles[2]);
    light.Direction = D3DVECTOR{direction.x, direction.y, direction.z};
    if (!device) continue;
    // The first light also serves as the sun.
    if (j == 0) device->SetSunPosition(direction.x, direction.y, direction.z, 0.0f, 0.0f);
    device->SetLight(static_cast<unsigned long>(j), &light);
    device->LightEnable(static_cast<unsigned long>(j), TRUE);
  }
  if (device) device->SetRenderState(d3drs::kLighting, TRUE);
  ambient[0] = ambient[1] = ambient[2] = ambient[3] = 1.0f;
  // Reads three numbers only, so the fourth stays 1.0. If the key is missing, the default is
  // written to the ini, where it can then be edited.
  if (!ReadRenderIniFloat3("GlobalAmbient", "Ambient", ambient)) {
    char value[kValueBuffer];
    SprintfC(value, sizeof value, "%f,%f,%f,%f", ambient[0], ambient[1], ambient[2], ambient[3]);
    WriteRenderIni("GlobalAmbient", "Ambient", value);
  }
  float size[2] = {0.0f, 0.0f};
  const CString key = objectName ? objectName : "";
  // The size is kept under the object's file name. Fractions are cut off, and a missing second
  // number leaves 0: "256" gives 256 by 0, which CreateRenderTexture refuses.
  if (ReadRenderIniFloat2("RenderWidths", key.c_str(), size)) {
    width = static_cast<int>(size[0]);
    height = static_cast<int>(size[1]);
  } else {
    char value[kValueBuffer];
    SprintfC(value, sizeof value, "%d,%d", kDefaultBitmapSize, kDefaultBitmapSize);
    WriteRenderIni("RenderWidths", key.c_str(), value);
  }
}

HRESULT CreateRenderTexture(CachableTextureC& texture, CDirectDrawSurface8& depth, int width, int height,
                            uint32_t format) {
  CDirect3DDevice8* device = Device();
  // The size is checked before the casts, which would turn a negative number into a huge one.
  if (!device || width <= 0 || height <= 0) return E_FAIL;
  HRESULT hr = device->D3DXCreateTexture(static_cast<unsigned>(width), static_cast<unsigned>(height), 1, 1, format, 0,
                                         texture.Slot());
  if (hr < 0) return hr;
  return device->CreateDepthStencilSurface(static_cast<unsigned>(width), static_cast<unsigned>(height), D3DFMT_D16, 0,
                                           depth);
}

// A null object draws nothing, which RenderViewStrip relies on. Groups whose texture isn't in the
// document's list are left out.
void DrawMeshGroups(Render3D* renderer, tagPolyObject* poly) {
  auto* device = dynamic_cast<CDirect3DDevice8*>(renderer);
  if (!poly || !device) return;
  CTallowmereDoc* doc = GetDoc();
  for (int i = 0; i < poly->m_numGroups; ++i)
    if (CLibTexture* texture = ListTexture(doc, poly->Group(i)->m_texture & 0xFFFF))
      DrawGroup(device, poly, i, texture, true);
}

HRESULT RenderBillboardView(CachableTextureC& texture, tagPolyObject* poly, SkinnedMeshC* mesh, int width,
                            int height) {
  CDirectDrawSurface8 depth;
  CDirect3DDevice8* device = Device();
  if (!poly || !device) return E_FAIL;
  if (CreateRenderTexture(texture, depth, width, height, D3DFMT_A1R5G5B5) < 0) return E_FAIL;
  CRenderToTexture* target = nullptr;
  HRESULT hr = device->CreateRenderToSurface(static_cast<unsigned>(width), static_cast<unsigned>(height),
                                             D3DFMT_A1R5G5B5, FALSE, 0, target);
  if (hr < 0) return hr;
  // Frees the render target on every way out from here on.
  std::unique_ptr<CRenderToTexture> owned(target);
  hr = target->BeginScene(texture, nullptr);
  if (hr < 0) return hr;
  // A null target keeps the colour surface that BeginScene has set and only attaches the depth
  // buffer. It therefore has to come after BeginScene and before the clear of both.
  device->SetRenderTarget(nullptr, &depth);
  const float cx = (poly->m_minX + poly->m_maxX) / 2.0f, cy = (poly->m_minY + poly->m_maxY) / 2.0f;
  // The clear colour has alpha 0, so texels that nothing covers stay transparent.
  // BleedTransparentTexels later finds them by that bit.
  device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0x00FF00FFu, 1.0f, 0);
  // The light is already in the vertex colours, put there by LightTree; lighting here would add it
  // twice.
  device->SetRenderState(d3drs::kLighting, FALSE);
  device->SetTextureStageState(0, d3dtss::kMagFilter, 2);
  device->SetTextureStageState(0, d3dtss::kMinFilter, 2);
  device->SetRenderState(d3drs::kAlphaTestEnable, TRUE);
  device->SetRenderState(d3drs::kAlphaRef, 1);
  device->SetRenderState(d3drs::kAlphaFunc, 7);
  device->SetRenderState(d3drs::kZEnable, TRUE);
  device->SetRenderState(d3drs::kDiffuseMaterialSource, 1);
  device->SetWidth(width);
  device->SetHeight(height);
  device->SetViewer(D3DXVECTOR3{0, 0, 1}, D3DXVECTOR3{cx, cy, poly->m_minZ}, 0.0f);
  // The view starts at the front face of the bounding box and is exactly as large as the box,
  // without perspective. The tree fills the picture whatever its shape: one 4 wide and 8 high in
  // 512 by 512 gets 128 texels per unit across and 64 up.
  device->SetProjectionMatrix(D3DXMatrixOrthoLH(poly->Width(), poly->Height(), 0.0f, poly->Depth()));
  CTallowmereDoc* doc = GetDoc();
  auto drawGroup = [&](int group, int textureIndex) {
    CLibTexture* libTexture = ListTexture(doc, textureIndex);
    // There may be more materials than groups, so the index is checked here.
    if (!libTexture || group >= poly->m_numGroups) return;
    const bool leaf = (libTexture->m_RenderProps.m_flags & TextureRenderFlags::kClamp) != 0;
    // Set for each group, because the device would otherwise keep the modes of the group drawn
    // before.
    device->SetTextureStageState(0, d3dtss::kAddressU, leaf ? 3 : 1);
    device->SetTextureStageState(0, d3dtss::kAddressV, leaf ? 3 : 1);
    device->SetRenderState(d3drs::kCullMode, leaf ? 1 : 3);
    DrawGroup(device, poly, group, libTexture, false);
  };
  // The head container's materials name the groups' textures; without a
  // mesh the groups' own texture indices do.
  if (SMeshContainer* head = mesh ? mesh->m_pFirst : nullptr) {
    for (size_t i = 0; i < head->m_materials.size(); ++i)
      drawGroup(static_cast<int>(i), head->m_materials[i].m_textureIndex);
  } else {
    for (int i = 0; i < poly->m_numGroups; ++i) drawGroup(i, poly->Group(i)->m_texture & 0xFFFF);
  }
  // The scene must be ended before the texture's texels are locked and changed.
  target->EndScene();
  BleedTransparentTexels(texture);
  return hr;
}

HRESULT RenderViewStrip(CachableTextureC& texture, tagPolyObject* poly, int views) {
  CDirectDrawSurface8 depth;
  CDirect3DDevice8* device = Device();
  if (!device || views <= 0) return E_FAIL;
  device->RestoreDefaultStates(1);
  if (CreateRenderTexture(texture, depth, kStripWidth, kStripHeight, D3DFMT_A1R5G5B5) < 0) return E_FAIL;
  CRenderToTexture* target = nullptr;
  HRESULT hr = device->CreateRenderToSurface(kStripWidth, kStripHeight, D3DFMT_A1R5G5B5, FALSE, 0, target);
  if (hr < 0) return hr;
  std::unique_ptr<CRenderToTexture> owned(target);
  // The views share a full turn: 8 views are 45 degrees (0.785) apart.
  const float step = 6.2831855f / static_cast<float>(views);
  // With 8 views a cell is 128 wide, as wide as it is high. The division drops the remainder: 3
  // views get 341 each and leave the last column unused.
  const int cell = kStripWidth / views;
  float angle = 0.0f;
  for (int i = 0; i < views; ++i) {
    hr = target->BeginScene(texture, nullptr);
    if (hr < 0) return hr;
    device->SetRenderTarget(nullptr, &depth);
    const _D3DVIEWPORT8 viewport{static_cast<DWORD>(i * cell), 0, static_cast<DWORD>(cell), kStripHeight, 0.0f, 1.0f};
    // Must come before Clear, which works on the viewport only; that keeps the cells drawn
    // earlier. With 8 views the one with i = 3 starts at x = 384.
    device->SetViewport(&viewport);
    const float cx = poly ? (poly->m_minX + poly->m_maxX) / 2.0f : 0.0f;
    const float cz = poly ? (poly->m_minZ + poly->m_maxZ) / 2.0f : 0.0f;
    VectorC direction(0.0f, 0.0f, 1.0f);
    // The viewing direction turns about the vertical axis, while the object and its lights stay
    // where they are.
    direction.RotateY(angle);
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0x00A6A6A6u, 1.0f, 0);
    // Unlike the billboard view, this one uses the device's lights and the material set by
    // GenerateLowLodBitmap.
    device->SetRenderState(d3drs::kLighting, TRUE);
    device->SetTextureStageState(0, d3dtss::kMagFilter, 2);
    device->SetTextureStageState(0, d3dtss::kMinFilter, 2);
    device->SetRenderState(d3drs::kAlphaBlendEnable, TRUE);
    device->SetRenderState(d3drs::kSrcBlend, 5);
    device->SetRenderState(d3drs::kDestBlend, 6);
    device->SetRenderState(d3drs::kAlphaFunc, 7);
    device->SetRenderState(d3drs::kSpecularEnable, TRUE);
    device->SetRenderState(d3drs::kNormalizeNormals, TRUE);
    device->SetRenderState(d3drs::kZEnable, TRUE);
    device->SetRenderState(d3drs::kCullMode, 1);
    device->SetWidth(cell);
    device->SetHeight(kStripHeight);
    device->SetViewer(D3DXVECTOR3{direction.x, direction.y, direction.z}, D3DXVECTOR3{cx, 0.0f, cz}, 0.0f);
    device->SetProjection(0.0f, poly ? poly->m_maxZ : 1.0f, step);
    DrawMeshGroups(device, poly);
    target->EndScene();
    angle += step;
  }
  return hr;
}

// Gives transparent texels the colour of opaque ones in their row, so that filtering at an edge
// doesn't mix in the clear colour. The loop below reads 16 bits a texel with alpha on top, so
// another format is refused, after unlocking.
HRESULT BleedTransparentTexels(CachableTextureC& texture) {
  uint8_t* bits = nullptr;
  int pitch = 0;
  if (!texture || texture->Lock(0, &bits, &pitch) < 0) return E_FAIL;
  if (texture->GetFormat() != D3DFMT_A1R5G5B5) {
    texture->Unlock();
    return E_INVALIDARG;
  }
  int width = 0, height = 0;
  texture->GetSize(width, height);
  for (int y = 0; y < height; ++y) {
    auto* row = reinterpret_cast<uint16_t*>(bits + static_cast<size_t>(y) * static_cast<size_t>(pitch));
    int first = 0;
    while (first < width && !(row[first] & 0x8000)) ++first;
    // A row without any opaque texel has no colour to spread and stays as it is.
    if (first == width) continue;
    uint16_t fill = row[first];
    bool afterTransparent = false;
    for (int x = 0; x < width; ++x) {
      if (row[x] & 0x8000) {
        // The fill changes only where an opaque run begins, so a gap takes the first texel of the
        // run to its left, not the nearest. With "-" for transparent, the row - A B - C - gets the
        // colours A A B A C C.
        if (afterTransparent) fill = row[x];
        afterTransparent = false;
      } else {
        // The mask leaves the alpha bit clear: the texel gets a colour but stays transparent.
        row[x] = static_cast<uint16_t>(fill & 0x7FFF);
        afterTransparent = true;
      }
    }
  }
  texture->Unlock();
  return S_OK;
}

// Writes an uncompressed 32-bit TGA. The texels are taken as A1R5G5B5 without asking the texture,
// so the caller must pass one of that format.
HRESULT SaveTextureAsTGA(CachableTextureC& texture, CFile& file) {
  int width = 0, height = 0;
  if (texture) texture->GetSize(width, height);
  // Width and height are stored low byte first: 512 becomes 0, 2. The final 8 is the number of
  // alpha bits and also leaves the origin at the bottom left.
  const uint8_t header[18] = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                              static_cast<uint8_t>(width), static_cast<uint8_t>(width >> 8),
                              static_cast<uint8_t>(height), static_cast<uint8_t>(height >> 8), 32, 8};
  file.Write(header, sizeof header);
  uint8_t* bits = nullptr;
  int pitch = 0;
  if (!texture || texture->Lock(0, &bits, &pitch) < 0) return S_OK;
  std::vector<uint8_t> line(static_cast<size_t>(width) * 4);
  // The file starts with the bottom row, so the texture is read upwards.
  for (int y = height - 1; y >= 0; --y) {
    const auto* row = reinterpret_cast<const uint16_t*>(bits + static_cast<size_t>(y) * static_cast<size_t>(pitch));
    for (int x = 0; x < width; ++x) {
      const uint16_t t = row[x];
      const size_t at = 4 * static_cast<size_t>(x);
      // The order in the file is blue, green, red, alpha. Five bits times 8 reach at most 248, so
      // 0xFFFF is written as 248, 248, 248, 255.
      line[at + 0] = static_cast<uint8_t>((t & 0x1F) * 8);
      line[at + 1] = static_cast<uint8_t>(((t >> 5) & 0x1F) * 8);
      line[at + 2] = static_cast<uint8_t>(((t >> 10) & 0x1F) * 8);
      line[at + 3] = (t & 0x8000) ? 255 : 0;
    }
    file.Write(line.data(), static_cast<UINT>(line.size()));
  }
  texture->Unlock();
  return S_OK;
}

int GenerateLowLodBitmap(CLib3DObject* object) {
  CWaitCursor wait;
  if (!object || !Device()) return E_FAIL;
  CachableTextureC texture;
  const CString output = object->GetThumbName();
  Device()->RestoreDefaultStates(1);
  int width = 0, height = 0;
  float ambient[4];
  SetupRenderLights(object->GetFileName().c_str(), width, height, ambient);
  CD3DMaterial material;
  InitWhiteMaterial(material);
  // The ambient colour of the render settings acts through the material. Emissive goes to black,
  // so that the shading of the lights shows.
  material.Ambient = {ambient[0], ambient[1], ambient[2], ambient[3]};
  material.Emissive = {0, 0, 0, 1};
  Device()->SetMaterial(&material);
  HRESULT result;
  if (auto* tree = dynamic_cast<CLib3DTree*>(object)) {
    tagPolyObject* poly = tree->GetPolyObject();
    if (!poly) return E_FAIL;
    // Has to run before the view is drawn, and after SetupRenderLights, whose lights it uses.
    LightTree(poly, *Device());
    // The size from the render settings counts for trees only; a strip is always 1024 by 128.
    result = RenderBillboardView(texture, poly, tree->LoadXMesh(), width, height);
  } else {
    result = RenderViewStrip(texture, object->GetPolyObject(), 8);
  }
  // A failed render writes no file and leaves the object's thumbnail as it was.
  if (result >= 0) {
    // Written whole or not at all.
    CFile file(output.c_str(), CFile::modeCreate | CFile::modeReadWrite | CFile::modeAtomic);
    SaveTextureAsTGA(texture, file);
    // Closed first, so that the object is given a finished file.
    file.Close();
    object->SetThumbFile(output.c_str());
  }
  return result;
}

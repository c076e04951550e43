/*
 * Keeps the render and texture stage states and builds the view and projection matrices, which the
 * device reads when it draws. The constructor sets the states through RestoreDefaultStates, so a
 * draw finds usable values before any setter is called. The matrices are left-handed and meant for
 * row vectors.
 */
#include "platform/d3d/Renderer.h"

#include <algorithm>
#include <cmath>

namespace {

D3DXVECTOR3 Normalized(D3DXVECTOR3 v) {
  const float l = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
  // A zero vector comes back unchanged instead of being divided by zero.
  return l > 0.0f ? D3DXVECTOR3{v.x / l, v.y / l, v.z / l} : v;
}

D3DXVECTOR3 CrossV(const D3DXVECTOR3& a, const D3DXVECTOR3& b) {
  return D3DXVECTOR3{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

float DotV(const D3DXVECTOR3& a, const D3DXVECTOR3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

}  // namespace

Render3D::Render3D() { RestoreDefaultStates(1); }

void Render3D::SetRenderState(unsigned state, unsigned long value) {
  // A state number out of range is ignored here and reads as 0 in GetRenderState.
  if (state < d3drs::kCount) m_rs[state] = value;
}

unsigned long Render3D::GetRenderState(unsigned state) const { return state < d3drs::kCount ? m_rs[state] : 0; }

void Render3D::SetTextureStageState(unsigned long stage, unsigned state, unsigned long value) {
  if (stage < 8 && state < d3dtss::kCount) m_tss[stage][state] = value;
}

unsigned long Render3D::GetTextureStageState(unsigned long stage, unsigned state) const {
  return stage < 8 && state < d3dtss::kCount ? m_tss[stage][state] : 0;
}

void Render3D::RestoreDefaultStates(int /*type*/) {
  // Clearing first turns off what is not set below, such as alpha test and blending.
  std::fill(std::begin(m_rs), std::end(m_rs), 0ul);
  m_rs[d3drs::kZEnable] = 1;
  m_rs[d3drs::kZWriteEnable] = 1;
  m_rs[d3drs::kZFunc] = 4;  // less or equal
  m_rs[d3drs::kCullMode] = 3;
  m_rs[d3drs::kSrcBlend] = 2;
  m_rs[d3drs::kDestBlend] = 1;
  m_rs[d3drs::kAlphaFunc] = 8;
  m_rs[d3drs::kLighting] = 1;
  m_rs[d3drs::kColorVertex] = 1;
  m_rs[d3drs::kDiffuseMaterialSource] = 1;
  for (auto& stage : m_tss) {
    std::fill(std::begin(stage), std::end(stage), 0ul);
    stage[d3dtss::kAddressU] = 1;
    stage[d3dtss::kAddressV] = 1;
    stage[d3dtss::kMagFilter] = 1;
    stage[d3dtss::kMinFilter] = 1;
  }
}

void Render3D::SetProjection(float nearPlane, float farPlane, float fieldOfView) {
  m_near = nearPlane;
  // Keeps far beyond near, as the projection divides by their difference: near 5 with far 5 uses
  // 6.
  m_far = farPlane > nearPlane ? farPlane : nearPlane + 1.0f;
  m_fov = fieldOfView;
  const float aspect = m_height > 0 ? static_cast<float>(m_width) / static_cast<float>(m_height) : 1.0f;
  m_proj = D3DXMatrixPerspectiveFovLH(fieldOfView, aspect, m_near, m_far);
}

void Render3D::SetViewer(const D3DXVECTOR3& direction, const D3DXVECTOR3& eye, float /*roll*/) {
  m_eye = eye;
  m_dir = Normalized(direction);
  D3DXVECTOR3 up{0, 1, 0};
  // Within about 2.6 degrees of the vertical the cross product with up nearly vanishes, so another
  // axis is used.
  if (std::fabs(DotV(up, m_dir)) > 0.999f) up = D3DXVECTOR3{0, 0, 1};
  const D3DXVECTOR3 x = Normalized(CrossV(up, m_dir));
  // Needs no normalising, being the product of two perpendicular unit vectors.
  const D3DXVECTOR3 y = CrossV(m_dir, x);
  // The axes fill the columns, and the last row moves the eye to the origin.
  m_view = D3DXMATRIX{{{x.x, y.x, m_dir.x, 0},
                       {x.y, y.y, m_dir.y, 0},
                       {x.z, y.z, m_dir.z, 0},
                       {-DotV(x, eye), -DotV(y, eye), -DotV(m_dir, eye), 1}}};
}

D3DXMATRIX D3DXMatrixOrthoLH(float width, float height, float zNear, float zFar) {
  D3DXMATRIX m{};
  m.m[0][0] = width != 0.0f ? 2.0f / width : 0.0f;
  m.m[1][1] = height != 0.0f ? 2.0f / height : 0.0f;
  // Maps zNear to 0 and zFar to 1. An empty range gives 0 instead of a division by zero.
  m.m[2][2] = zFar != zNear ? 1.0f / (zFar - zNear) : 0.0f;
  m.m[3][2] = zFar != zNear ? zNear / (zNear - zFar) : 0.0f;
  m.m[3][3] = 1.0f;
  return m;
}

D3DXMATRIX D3DXMatrixPerspectiveFovLH(float fovY, float aspect, float zNear, float zFar) {
  D3DXMATRIX m{};
  const float yScale = 1.0f / std::tan(fovY / 2.0f);
  m.m[0][0] = aspect != 0.0f ? yScale / aspect : yScale;
  m.m[1][1] = yScale;
  // With near 1 and far 5 the terms are 1.25 and -1.25: depth 1 gives 0, and depth 5 gives 5,
  // which is 1 after division by w.
  m.m[2][2] = zFar / (zFar - zNear);
  // Copies the view depth into w, the divisor for perspective.
  m.m[2][3] = 1.0f;
  m.m[3][2] = -zNear * zFar / (zFar - zNear);
  return m;
}

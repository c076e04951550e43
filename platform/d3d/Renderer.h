// The renderer: the render and texture-stage states, the matrices and the
// viewer that the render code sets, and the D3DX matrix helpers.
#pragma once

#include "platform/d3d/D3DTypes.h"
#include "platform/d3d/DeviceObjects.h"

namespace d3drs {
constexpr unsigned kZEnable = 7, kZWriteEnable = 14, kAlphaTestEnable = 15, kSrcBlend = 19, kDestBlend = 20,
                   kCullMode = 22, kZFunc = 23, kAlphaRef = 24, kAlphaFunc = 25, kAlphaBlendEnable = 27,
                   kSpecularEnable = 29, kLighting = 137, kAmbient = 139, kColorVertex = 141,
                   kNormalizeNormals = 143, kDiffuseMaterialSource = 145, kAmbientMaterialSource = 147;
constexpr unsigned kCount = 256;
}  // namespace d3drs
namespace d3dtss {
constexpr unsigned kAddressU = 13, kAddressV = 14, kMagFilter = 16, kMinFilter = 17;
constexpr unsigned kCount = 32;
}  // namespace d3dtss
// The renderer: the state, matrices and viewer that the render code sets.
class Render3D : public CDXObject {
public:
  Render3D();
  void SetRenderState(unsigned state, unsigned long value);
  unsigned long GetRenderState(unsigned state) const;
  void SetTextureStageState(unsigned long stage, unsigned state, unsigned long value);
  unsigned long GetTextureStageState(unsigned long stage, unsigned state) const;
  // The default render and texture-stage states, no texture, lights off.
  void RestoreDefaultStates(int type);
  void SetSunPosition(float x, float y, float z, float, float) { m_sun = D3DXVECTOR3{x, y, z}; }
  D3DXVECTOR3 GetSunPosition() const { return m_sun; }
  // Perspective: near, far, vertical field of view in radians; aspect from the size.
  void SetProjection(float nearPlane, float farPlane, float fieldOfView);
  void SetProjectionMatrix(const D3DXMATRIX& m) { m_proj = m; }
  // The view matrix of an eye looking along the direction (y up).
  virtual void SetViewer(const D3DXVECTOR3& direction, const D3DXVECTOR3& eye, float roll);
  int Width() const { return m_width; }
  int Height() const { return m_height; }
  void SetWidth(int w) { m_width = w; }
  void SetHeight(int h) { m_height = h; }
  float GetNearPlane() const { return m_near; }
  float GetFarPlane() const { return m_far; }
  float GetFieldOfView() const { return m_fov; }
  const D3DXMATRIX& GetViewMatrix() const { return m_view; }
  const D3DXMATRIX& GetProjectionMatrix() const { return m_proj; }
  const D3DXMATRIX& GetWorldMatrix() const { return m_world; }
  D3DXVECTOR3 GetPosition() const { return m_eye; }
  D3DXVECTOR3 GetDirection() const { return m_dir; }

protected:
  int m_width = 0, m_height = 0;
  D3DXVECTOR3 m_sun{0, 0, 0};
  D3DXVECTOR3 m_eye{0, 0, 0}, m_dir{0, 0, 1};
  float m_near = 0, m_far = 1, m_fov = 0;
  D3DXMATRIX m_view = kIdentityMatrix, m_proj = kIdentityMatrix, m_world = kIdentityMatrix;
  unsigned long m_rs[d3drs::kCount] = {};
  unsigned long m_tss[8][d3dtss::kCount] = {};
};

// Row-major helpers.
D3DXMATRIX D3DXMatrixOrthoLH(float width, float height, float zNear, float zFar);
D3DXMATRIX D3DXMatrixPerspectiveFovLH(float fovY, float aspect, float zNear, float zFar);

/*
 * Keeps the current display in a global pointer, which a new display takes over and, if still
 * current, hands back when destroyed.
 */
#include "platform/d3d/Display.h"

namespace {
CDisplay* g_display = nullptr;
}  // namespace

CDisplay::CDisplay() : m_pPrevious(g_display) { g_display = this; }

CDisplay::~CDisplay() {
  if (g_display == this) g_display = m_pPrevious;
}

HRESULT CDisplay::CreateREF() {
  if (!m_device) m_device = std::make_unique<CDirect3DDevice8>();
  return S_OK;
}

CDisplay* GetDisplay() { return g_display; }

Render3D* GetGlobalRenderer() { return g_display ? g_display->Get3DDevice8() : nullptr; }

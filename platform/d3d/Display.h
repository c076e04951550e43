// The display: made by the application at start-up, with the reference
// device that the low-LOD bitmaps render on.
#pragma once

#include <memory>

#include "platform/d3d/Device.h"

// The display: made by the application at start-up.
class CDisplay {
public:
  CDisplay();
  ~CDisplay();
  CDisplay(const CDisplay&) = delete;
  CDisplay& operator=(const CDisplay&) = delete;
  // Creates the reference (software) device; S_OK.
  HRESULT CreateREF();
  // The device, null before CreateREF.
  CDirect3DDevice8* Get3DDevice8() const { return m_device.get(); }
  CDirect3DDevice8* GetDXDevice8() const { return m_device.get(); }

private:
  std::unique_ptr<CDirect3DDevice8> m_device;
  CDisplay* m_pPrevious;  // the process's display again once this one goes
};

// The process's display (the one constructed last; the one before it again
// once that is destroyed), or null.
CDisplay* GetDisplay();
// Its device, or null.
Render3D* GetGlobalRenderer();

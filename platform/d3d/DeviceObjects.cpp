/*
 * Hands out pointers into a buffer in memory and counts the locks, so each successful Lock needs
 * its own Unlock.
 */
#include "platform/d3d/DeviceObjects.h"

HRESULT CMemoryBuffer::Lock(unsigned offset, unsigned size, unsigned char** data, unsigned long /*flags*/) {
  if (!data || offset > m_bytes.size()) return E_FAIL;
  if (size == 0) size = static_cast<unsigned>(m_bytes.size() - offset);
  // Subtracting cannot wrap around, as offset was checked first.
  if (size > m_bytes.size() - offset) return E_FAIL;
  *data = m_bytes.data() + offset;
  ++m_locks;
  return S_OK;
}

HRESULT CMemoryBuffer::Unlock() {
  if (m_locks == 0) return E_FAIL;
  --m_locks;
  return S_OK;
}

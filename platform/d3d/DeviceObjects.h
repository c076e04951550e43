// The device-wrapper's vertex and index buffer handles, over buffers kept in
// memory (there is no GPU). A handle shares its buffer with its copies.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/win/Types.h"

// The root of the device objects.
class CDXObject {
public:
  virtual ~CDXObject() = default;
  // The result code, unchanged.
  static long DDERR(long result) { return result; }
};

// A buffer's bytes, locked as a whole or in part.
class CMemoryBuffer {
public:
  explicit CMemoryBuffer(size_t size) : m_bytes(size) {}
  // The bytes from offset (size 0: to the end); E_FAIL when the range is outside the buffer.
  HRESULT Lock(unsigned offset, unsigned size, unsigned char** data, unsigned long flags);
  HRESULT Unlock();
  size_t Size() const { return m_bytes.size(); }
  bool IsLocked() const { return m_locks > 0; }

private:
  std::vector<uint8_t> m_bytes;
  int m_locks = 0;
};

class CVertexBufferBase : public CDXObject {
public:
  virtual HRESULT Release() = 0;
  virtual HRESULT Lock(unsigned offset, unsigned size, unsigned char** data, unsigned long flags) = 0;
  virtual HRESULT Unlock() = 0;
  // 1 when a buffer is held, else 0.
  virtual operator int() = 0;
};
using CIndexBufferBase = CVertexBufferBase;

// A buffer of the software device; Release frees its bytes.
class CVertexBuffer8 : public CVertexBufferBase {
public:
  explicit CVertexBuffer8(size_t size) : m_buffer(std::make_unique<CMemoryBuffer>(size)) {}
  HRESULT Release() override {
    m_buffer.reset();
    return S_OK;
  }
  HRESULT Lock(unsigned offset, unsigned size, unsigned char** data, unsigned long flags) override {
    return m_buffer ? m_buffer->Lock(offset, size, data, flags) : E_FAIL;
  }
  HRESULT Unlock() override { return m_buffer ? m_buffer->Unlock() : E_FAIL; }
  operator int() override { return m_buffer ? 1 : 0; }

private:
  std::unique_ptr<CMemoryBuffer> m_buffer;
};
using CIndexBuffer8 = CVertexBuffer8;

// A value handle of a buffer; copies refer to the same buffer.
class CVertexBuffer : public CDXObject {
public:
  CVertexBuffer() = default;
  explicit CVertexBuffer(std::shared_ptr<CVertexBufferBase> buffer) : m_buffer(std::move(buffer)) {}
  CVertexBufferBase* operator->() const { return m_buffer.get(); }
  operator CVertexBufferBase*() const { return m_buffer.get(); }
  // 0 without a buffer, else the buffer's own answer.
  operator int() const { return m_buffer ? static_cast<int>(*m_buffer) : 0; }

private:
  std::shared_ptr<CVertexBufferBase> m_buffer;
};
using CIndexBuffer = CVertexBuffer;

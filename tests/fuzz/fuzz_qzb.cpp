// LibraryC: a finished library file attached and, when it passes the checks,
// every record, payload, texture entry and lie read.
#include <cstdint>
#include <span>

#include "platform/coursedata/LibraryC.h"
#include "tests/fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_support::Init();
  LibraryC lib;
  if (!lib.Attach(std::span<const uint8_t>(data, size))) return 0;
  volatile uint32_t sink = 0;
  lib.Name();
  for (int s = 0; s < libfile::kSectionCount; ++s) {
    auto section = static_cast<libfile::Section>(s);
    lib.SectionOffset(section);
    for (int i = 0; i < lib.RecordCount(section); ++i) {
      lib.Record(section, i);
      std::span<const uint8_t> payload = lib.Payload(section, i);
      if (!payload.empty()) sink = sink + payload.front() + payload.back();
    }
  }
  for (int i = 0; i < lib.DirectoryRecordCount(); ++i) lib.DirectoryRecord(i);
  for (int e = 0; e < lib.TextureEntryCount(); ++e) {
    lib.TextureRecord(e);
    for (int k = 0; k < 4; ++k) lib.LieRecord(e, k);
  }
  lib.ComputeChecksum();
  return 0;
}

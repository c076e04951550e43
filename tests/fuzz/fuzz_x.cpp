// The ".x" reader: a text, binary or compressed file parsed from memory and
// its tree of data objects walked.
#include <cstdint>
#include <string>

#include "platform/d3d/XFile.h"
#include "tests/fuzz/FuzzSupport.h"

namespace {

size_t Walk(const xfile::Object& object, int depth) {
  if (depth > 256) __builtin_trap();  // the reader limits nesting itself
  size_t count = object.values.size();
  for (const auto& child : object.children) count += Walk(*child, depth + 1);
  return count;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_support::Init();
  xfile::Document doc;
  std::string problem;
  if (!xfile::Parse(data, size, doc, problem)) return 0;
  volatile size_t sink = 0;
  for (const auto& object : doc.objects) sink = sink + Walk(*object, 0);
  return 0;
}

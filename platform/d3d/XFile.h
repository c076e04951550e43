// The DirectX ".x" file format: text, binary and their MSZIP-compressed
// forms, read into a tree of data objects. Templates are skipped; every data
// object keeps its values flattened in order (numbers and strings, the
// separators dropped) and its child objects, among them its references by
// name ("{ Name }", a child with an empty template name), in file order. What the
// objects mean is up to the caller (see SkinnedMesh.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace xfile {

constexpr size_t kHeaderSize = 16;
constexpr char kMagic[] = "xof ";
// Behind the header of a compressed file: the uint32 size of the whole
// decompressed file (header included), then blocks of uint16 decompressed
// size, uint16 compressed size (the "CK" signature included), "CK" and raw
// deflate data that may refer back to the previous block.
constexpr size_t kMszipBlockSize = 32768;
constexpr char kMszipSignature[] = "CK";

// Tokens of the binary form.
enum Token : uint16_t {
  kName = 1,
  kString = 2,
  kInteger = 3,
  kGuid = 5,
  kIntegerList = 6,
  kFloatList = 7,
  kOpenBrace = 0x0A,
  kCloseBrace = 0x0B,
  kOpenParen = 0x0C,
  kCloseParen = 0x0D,
  kOpenBracket = 0x0E,
  kCloseBracket = 0x0F,
  kOpenAngle = 0x10,
  kCloseAngle = 0x11,
  kDot = 0x12,
  kComma = 0x13,
  kSemicolon = 0x14,
  kTemplate = 0x1F,
  kFirstKeyword = 0x28,  // WORD, DWORD, FLOAT, ... ARRAY
  kLastKeyword = 0x34,
};

// One value of a data object.
struct Value {
  bool isString = false;
  double number = 0.0;
  std::string text;
};

struct Object {
  std::string templateName;  // "Frame", "Mesh", ...
  std::string name;          // the instance name; may be empty
  std::vector<Value> values;
  std::vector<std::unique_ptr<Object>> children;  // references included, in file order

  bool IsReference() const { return templateName.empty(); }
};

struct Document {
  std::vector<std::unique_ptr<Object>> objects;  // the top-level data objects
  bool binary = false;
  bool compressed = false;
};

// Parses the bytes of a whole ".x" file. False with a message ("truncated
// ...", "not a .x file", "unsupported ...") when it cannot.
bool Parse(const uint8_t* data, size_t size, Document& doc, std::string& problem);

// Decompresses an MSZIP body (the bytes behind the 16-byte header) into the
// uncompressed file, header included. False with a message when it cannot.
bool DecompressMszip(const uint8_t* header, const uint8_t* body, size_t bodySize, std::vector<uint8_t>& out,
                     std::string& problem);

}  // namespace xfile

/*
 * Supplies one small tree model as DirectX .x files in text and binary form, and packs such a file
 * into its compressed form. BinaryTreeX writes the file from front to back through Bin, whose
 * nested Open and Close calls must balance. Both forms share the frames and the mesh, while the
 * skinning and animation parts appear only in the text. CompressX keeps the 16-byte header apart
 * and deflates the rest block by block.
 */
#include "tests/support/XFileBuilder.h"

#include <zlib.h>

#include <cstring>
#include <stdexcept>

namespace testing_support {

// Leaves is defined at the top and referenced from the mesh, while Bark is defined inside the
// material list, so both ways of naming a material occur. The raw string keeps the backslashes of
// the Bark path single. The face list 1, 0 gives the quad Bark and the triangle Leaves.
const char kTextTreeX[] = R"(xof 0303txt 0032
// a hand-written tree
template Material {
 <3D82AB4D-62DA-11cf-AB39-0020AF71E433>
 ColorRGBA faceColor;
 FLOAT power;
 [TextureFilename]
}

Material Leaves {
 0.2;0.8;0.2;1.0;;
 4.0;
 0.0;0.0;0.0;;
 0.0;0.0;0.0;;
 TextureFilename { "leaves.tga"; }
}

Frame Root {
 FrameTransformMatrix {
  1.0,0.0,0.0,0.0,
  0.0,1.0,0.0,0.0,
  0.0,0.0,1.0,0.0,
  10.0,0.0,0.0,1.0;;
 }
 Frame Trunk {
  FrameTransformMatrix {
   1.0,0.0,0.0,0.0,0.0,1.0,0.0,0.0,0.0,0.0,1.0,0.0,0.0,2.0,0.0,1.0;;
  }
  Mesh Bole {
   5;
   0.0;0.0;0.0;,
   1.0;0.0;0.0;,
   1.0;1.0;0.0;,
   0.0;1.0;0.0;,
   0.5;2.0;-1.5e0;;
   2;
   4;0,1,2,3;,
   3;3,2,4;;
   MeshNormals {
    2;
    0.0;0.0;-1.0;,
    0.0;1.0;0.0;;
    2;
    4;0,0,0,0;,
    3;1,1,1;;
   }
   MeshTextureCoords {
    5;
    0.0;0.0;,
    1.0;0.0;,
    1.0;1.0;,
    0.0;1.0;,
    0.5;0.25;;
   }
   MeshMaterialList {
    2;
    2;
    1,
    0;;
    { Leaves }
    Material Bark {
     0.5;0.3;0.1;1.0;;
     2.0;
     0.0;0.0;0.0;;
     0.0;0.0;0.0;;
     TextureFilename { "C:\art\bark.tga"; }
    }
   }
   XSkinMeshHeader { 1; 2; 1; }
   SkinWeights { "Bone"; 1; 0; 1.0; 1.0,0.0,0.0,0.0,0.0,1.0,0.0,0.0,0.0,0.0,1.0,0.0,0.0,0.0,0.0,1.0;; }
  }
 }
}

AnimationSet Sway {
 Animation { { Trunk } AnimationKey { 0; 1; 0;4;1.0,0.0,0.0,0.0;;; } }
}
)";

namespace {
// Appends values in little-endian order whatever the host's order. Names, strings and number lists
// are each a 16-bit token, a 32-bit count and then the data.
class Bin {
public:
  std::vector<uint8_t> b;
  void Tok(uint16_t t) {
    b.push_back(static_cast<uint8_t>(t));
    b.push_back(static_cast<uint8_t>(t >> 8));
  }
  void U32(uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
  }
  void Name(const std::string& s) {
    Tok(1);
    U32(static_cast<uint32_t>(s.size()));
    b.insert(b.end(), s.begin(), s.end());
  }
  // An empty name writes no name token at all, which leaves the object anonymous.
  void Open(const std::string& templ, const std::string& name = "") {
    Name(templ);
    if (!name.empty()) Name(name);
    Tok(0x0A);
  }
  void Close() { Tok(0x0B); }
  void String(const std::string& s) {
    Tok(2);
    U32(static_cast<uint32_t>(s.size()));
    b.insert(b.end(), s.begin(), s.end());
    Tok(0x14);
  }
  void Ints(const std::vector<uint32_t>& v) {
    Tok(6);
    U32(static_cast<uint32_t>(v.size()));
    for (uint32_t x : v) U32(x);
  }
  void Floats(const std::vector<float>& v) {
    Tok(7);
    U32(static_cast<uint32_t>(v.size()));
    for (float f : v) {
      uint32_t bits;
      // Copies the bit pattern without converting the value: 1.0f is 0x3F800000 and is written as
      // 00 00 80 3F.
      std::memcpy(&bits, &f, 4);
      U32(bits);
    }
  }
  void Material(const std::string& name, const std::string& texture) {
    Open("Material", name);
    // One list covers the neighbouring float members: four of face colour, one of power, then two
    // colours of three.
    Floats({0.5f, 0.5f, 0.5f, 1.0f, 2.0f, 0, 0, 0, 0, 0, 0});
    Open("TextureFilename");
    String(texture);
    Close();
    Close();
  }
};
}  // namespace

std::vector<uint8_t> BinaryTreeX() {
  Bin x;
  const std::string header = "xof 0302bin 0032";
  x.b.assign(header.begin(), header.end());
  x.Open("Frame", "Root");
  x.Open("FrameTransformMatrix");
  x.Floats({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 10, 0, 0, 1});
  x.Close();
  x.Open("Frame", "Trunk");
  x.Open("FrameTransformMatrix");
  x.Floats({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 2, 0, 1});
  x.Close();
  x.Open("Mesh", "Bole");
  x.Ints({5});
  x.Floats({0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0, 0.5f, 2, -1.5f});
  // Two faces, each with its corner count first: 4 corners 0, 1, 2, 3 and 3 corners 3, 2, 4.
  x.Ints({2, 4, 0, 1, 2, 3, 3, 3, 2, 4});
  x.Open("MeshNormals");
  x.Ints({2});
  x.Floats({0, 0, -1, 0, 1, 0});
  x.Ints({2, 4, 0, 0, 0, 0, 3, 1, 1, 1});
  x.Close();
  x.Open("MeshTextureCoords");
  x.Ints({5});
  x.Floats({0, 0, 1, 0, 1, 1, 0, 1, 0.5f, 0.25f});
  x.Close();
  x.Open("MeshMaterialList");
  // Two materials and two faces, then the material of each face: 1 (Bark) for the quad, 0 (Leaves)
  // for the triangle.
  x.Ints({2, 2, 1, 0});
  x.Material("Leaves", "leaves.tga");
  x.Material("Bark", "C:\\art\\bark.tga");
  x.Close();
  // These three close the mesh, Trunk and Root, in that order.
  x.Close();
  x.Close();
  x.Close();
  return x.b;
}

// The file must hold at least its 16-byte header. The block size must be above zero, or the loop
// would not advance, and small enough that both block lengths fit in 16 bits.
std::vector<uint8_t> CompressX(const std::vector<uint8_t>& file, size_t blockSize) {
  std::vector<uint8_t> out(file.begin(), file.begin() + 16);
  const bool text = std::memcmp(file.data() + 8, "txt ", 4) == 0;
  std::memcpy(out.data() + 8, text ? "tzip" : "bzip", 4);
  // The size stored is that of the whole unpacked file, header included.
  const uint32_t total = static_cast<uint32_t>(file.size());
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(total >> (8 * i)));
  // A 100-byte file with a block size of 40 has 84 bytes to pack, in blocks of 40, 40 and 4
  // starting at 16, 56 and 96.
  for (size_t at = 16; at < file.size(); at += blockSize) {
    const size_t n = std::min(blockSize, file.size() - at);
    z_stream z{};
    // Negative window bits give a raw deflate stream without zlib's header and checksum; the CK
    // signature stands in front instead.
    if (deflateInit2(&z, 9, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) throw std::runtime_error("zlib");
    // Each block is a stream of its own but may refer back to the plain bytes of the block before,
    // so a reader must supply those as its dictionary.
    if (at > 16) {
      const size_t previous = std::min(blockSize, at - 16);
      deflateSetDictionary(&z, file.data() + at - previous, static_cast<uInt>(previous));
    }
    // The buffer is sized from zlib's upper bound, so that one deflate call can finish the block.
    std::vector<uint8_t> packed(deflateBound(&z, static_cast<uLong>(n)) + 16);
    z.next_in = const_cast<Bytef*>(file.data() + at);
    z.avail_in = static_cast<uInt>(n);
    z.next_out = packed.data();
    z.avail_out = static_cast<uInt>(packed.size());
    if (deflate(&z, Z_FINISH) != Z_STREAM_END) throw std::runtime_error("zlib");
    const size_t size = packed.size() - z.avail_out;
    deflateEnd(&z);
    // The packed length counts the two signature bytes: 30 deflated bytes are stored as 32.
    const uint16_t plain = static_cast<uint16_t>(n), withSignature = static_cast<uint16_t>(size + 2);
    out.push_back(static_cast<uint8_t>(plain));
    out.push_back(static_cast<uint8_t>(plain >> 8));
    out.push_back(static_cast<uint8_t>(withSignature));
    out.push_back(static_cast<uint8_t>(withSignature >> 8));
    out.push_back('C');
    out.push_back('K');
    out.insert(out.end(), packed.begin(), packed.begin() + static_cast<long>(size));
  }
  return out;
}

}  // namespace testing_support

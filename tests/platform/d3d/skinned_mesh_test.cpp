/*
 * Loads .x models through the mesh manager and checks the resulting frames, mesh containers,
 * vertex data and error messages. Load runs the two steps in their required order,
 * LoadMeshHierarchy and then GenerateMesh, and hands the mesh to the caller. ExpectTree holds the
 * single description of the sample tree, so the text, binary, compressed and on-disk forms are
 * held to the same result. Damaged variants of that sample must yield no mesh and a stated reason.
 * The last tests build buffers, joints and containers by hand to fix their sharing and linking
 * rules.
 */
#include "platform/d3d/SkinnedMesh.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/d3d/XFile.h"
#include "tests/support/TestSupport.h"
#include "tests/support/XFileBuilder.h"

using namespace testing_support;

namespace {

std::vector<uint8_t> TextTree() {
  // The terminating NUL is left out, so the loader has to stop at the given size.
  return std::vector<uint8_t>(kTextTreeX, kTextTreeX + std::strlen(kTextTreeX));
}

// Loads and generates; null with the manager's problem on failure.
std::unique_ptr<SkinnedMeshC> Load(const std::vector<uint8_t>& bytes, std::string* problem = nullptr) {
  SkinnedMeshManagerC manager(0);
  SkinnedMeshC* mesh = nullptr;
  HRESULT rc = manager.LoadMeshHierarchy(bytes.data(), mesh, static_cast<unsigned long>(bytes.size()));
  // Skipped after a failed load, so the reported problem is still the one from loading.
  if (rc == S_OK) rc = manager.GenerateMesh(1, mesh, kMeshVertexFVF);
  // Copied out here because the manager dies with this function, while the mesh lives on.
  if (problem) *problem = manager.GetLastProblem();
  // Owned before the result is judged, so a mesh that loaded but could not be generated is deleted
  // too. After a failed load the pointer may be null, which is harmless here.
  std::unique_ptr<SkinnedMeshC> owned(mesh);
  return rc == S_OK ? std::move(owned) : nullptr;
}

// Copies the whole buffer while it is locked, so the caller keeps no pointer into it. The lock is
// checked with EXPECT because ASSERT cannot be used in a function that returns a value.
std::vector<D3DVERTEX> Vertices(CSkinMesh& skin) {
  unsigned char* bytes = nullptr;
  EXPECT_EQ(skin.LockVertexBuffer(0, 0, &bytes, 0), S_OK);
  std::vector<D3DVERTEX> v(skin.GetNumVertices());
  std::memcpy(v.data(), bytes, v.size() * sizeof(D3DVERTEX));
  skin.UnlockVertexBuffer();
  return v;
}

std::vector<uint16_t> Indices(CSkinMesh& skin) {
  unsigned char* bytes = nullptr;
  EXPECT_EQ(skin.LockIndexBuffer(0, 0, &bytes, 0), S_OK);
  // Three 16-bit indices per face.
  std::vector<uint16_t> v(3 * skin.GetNumFaces());
  std::memcpy(v.data(), bytes, v.size() * sizeof(uint16_t));
  skin.UnlockIndexBuffer();
  return v;
}

// What every form of the test tree must load as.
void ExpectTree(SkinnedMeshC& mesh) {
  // The ASSERT checks guard the pointers and sizes used after them; a failure leaves this function
  // but not the test that called it.
  ASSERT_EQ(mesh.m_numContainers, 1);
  BoneJointC* root = mesh.m_pRootFrame;
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(root->m_name, "Root");
  // The translation sits in the fourth row of the matrix.
  EXPECT_FLOAT_EQ(root->m_matrix.m[3][0], 10.0f);
  ASSERT_NE(root->m_pChild, nullptr);
  EXPECT_EQ(root->m_pChild->m_name, "Trunk");
  EXPECT_FLOAT_EQ(root->m_pChild->m_matrix.m[3][1], 2.0f);
  EXPECT_EQ(root->FindFrame("Trunk"), root->m_pChild);

  // The count checked above means there is a first container to refer to.
  SMeshContainer& c = *mesh.m_pFirst;
  EXPECT_EQ(c.m_name, "Bole");
  // The container's matrix combines its parent frames: 10 in x comes from Root and 2 in y from
  // Trunk.
  EXPECT_FLOAT_EQ(c.m_frameMatrix.m[3][0], 10.0f);
  EXPECT_FLOAT_EQ(c.m_frameMatrix.m[3][1], 2.0f);
  ASSERT_EQ(c.GetNumMaterials(), 2u);
  EXPECT_EQ(c.m_materials[0].m_textureFile, "leaves.tga");
  EXPECT_EQ(c.m_materials[1].m_textureFile, "C:\\art\\bark.tga");
  ASSERT_EQ(c.m_attributeTable.size(), 2u);
  // Material 0: the triangle; material 1: the quad as two triangles.
  const D3DXATTRIBUTERANGE& leaves = c.m_attributeTable[0];
  // Faces are grouped by material, not kept in file order: the file lists the quad first, yet its
  // two triangles follow the single triangle of material 0. Its vertices likewise start at 3,
  // after the triangle's three.
  const D3DXATTRIBUTERANGE& bark = c.m_attributeTable[1];
  EXPECT_EQ(leaves.AttribId, 0u);
  EXPECT_EQ(leaves.FaceStart, 0u);
  EXPECT_EQ(leaves.FaceCount, 1u);
  EXPECT_EQ(leaves.VertexCount, 3u);
  EXPECT_EQ(bark.AttribId, 1u);
  EXPECT_EQ(bark.FaceStart, 1u);
  EXPECT_EQ(bark.FaceCount, 2u);
  EXPECT_EQ(bark.VertexStart, 3u);
  EXPECT_EQ(bark.VertexCount, 4u);

  ASSERT_NE(c.m_pSkinMesh, nullptr);
  std::vector<D3DVERTEX> v = Vertices(*c.m_pSkinMesh);
  // The file has 5 positions, but the triangle and the quad use different normals and share no
  // vertex: 3 + 4 = 7.
  ASSERT_EQ(v.size(), 7u);
  std::vector<uint16_t> idx = Indices(*c.m_pSkinMesh);
  // The quad is split as a fan from its first corner, into 3, 4, 5 and 3, 5, 6. Indices count from
  // the start of the whole buffer, not from the range's first vertex.
  EXPECT_EQ(idx, (std::vector<uint16_t>{0, 1, 2, 3, 4, 5, 3, 5, 6}));
  // The triangle's corners: file vertices 3, 2, 4, with the second normal.
  EXPECT_FLOAT_EQ(v[0].x, 0.0f);
  EXPECT_FLOAT_EQ(v[0].y, 1.0f);
  EXPECT_FLOAT_EQ(v[2].z, -1.5f);
  EXPECT_FLOAT_EQ(v[2].tu, 0.5f);
  EXPECT_FLOAT_EQ(v[2].tv, 0.25f);
  EXPECT_FLOAT_EQ(v[1].ny, 1.0f);
  // The quad: file vertices 0 to 3, normal -z.
  EXPECT_FLOAT_EQ(v[5].x, 1.0f);
  EXPECT_FLOAT_EQ(v[5].y, 1.0f);
  EXPECT_FLOAT_EQ(v[5].tu, 1.0f);
  EXPECT_FLOAT_EQ(v[5].tv, 1.0f);
  EXPECT_FLOAT_EQ(v[5].nz, -1.0f);

  D3DXVECTOR3 min, max;
  // The extents include the frame translation: x from 0 to 1 becomes 10 to 11, the top at y = 2
  // becomes 4, and z keeps its -1.5.
  mesh.GetModelExtents(min, max);
  EXPECT_FLOAT_EQ(min.x, 10.0f);
  EXPECT_FLOAT_EQ(max.x, 11.0f);
  EXPECT_FLOAT_EQ(max.y, 4.0f);
  EXPECT_FLOAT_EQ(min.z, -1.5f);
}

}  // namespace

TEST(SkinnedMesh, TextFileLoadsFramesMeshAndMaterialsInFileOrder) {
  std::unique_ptr<SkinnedMeshC> mesh = Load(TextTree());
  ASSERT_TRUE(mesh);
  ExpectTree(*mesh);
}

TEST(SkinnedMesh, BinaryFileLoadsTheSameTree) {
  std::unique_ptr<SkinnedMeshC> mesh = Load(BinaryTreeX());
  ASSERT_TRUE(mesh);
  ExpectTree(*mesh);
}

TEST(SkinnedMesh, CompressedFilesLoadAcrossBlocks) {
  for (const std::vector<uint8_t>& file : {TextTree(), BinaryTreeX()})
    for (size_t block : {size_t{100}, size_t{32768}}) {
      // Adds the block size to any failure reported inside ExpectTree.
      SCOPED_TRACE(block);
      std::string problem;
      std::unique_ptr<SkinnedMeshC> mesh = Load(CompressX(file, block), &problem);
      ASSERT_TRUE(mesh) << problem;
      ExpectTree(*mesh);
    }
}

TEST(SkinnedMesh, LoadsFromAPathWithSizeZero) {
  TempDir dir;
  const std::string path = dir.file("oak.x");
  WriteBytes(path, TextTree());
  SkinnedMeshManagerC manager(0);
  SkinnedMeshC* mesh = nullptr;
  // A size of zero makes the loader take the first argument as a path instead of an image.
  ASSERT_EQ(manager.LoadMeshHierarchy(reinterpret_cast<const unsigned char*>(path.c_str()), mesh, 0), S_OK);
  ASSERT_EQ(manager.GenerateMesh(1, mesh, kMeshVertexFVF), S_OK);
  std::unique_ptr<SkinnedMeshC> owned(mesh);
  ExpectTree(*mesh);

  SkinnedMeshC* none = nullptr;
  const std::string missing = dir.file("elm.x");
  EXPECT_EQ(manager.LoadMeshHierarchy(reinterpret_cast<const unsigned char*>(missing.c_str()), none, 0), E_FAIL);
  EXPECT_EQ(none, nullptr);
  // The message names the path, where a problem in a memory image starts with "the .x image: ".
  EXPECT_EQ(manager.GetLastProblem(), missing + ": cannot be opened");
}

TEST(SkinnedMesh, EveryTruncationFailsCleanly) {
  const std::string text = kTextTreeX;
  // The text is already a complete model once this brace is read, since just the AnimationSet
  // follows. Longer prefixes may therefore load and are not tried.
  const size_t lastBrace = text.rfind("}\n\nAnimationSet");
  for (const std::vector<uint8_t>& file : {TextTree(), BinaryTreeX(), CompressX(BinaryTreeX(), 64)}) {
    // The comparison is by content and picks out the text form. With n below end, its longest
    // prefix lacks exactly the closing brace; for the other two every proper prefix must fail,
    // starting with the empty one.
    const size_t end = file == TextTree() ? lastBrace + 1 : file.size();
    for (size_t n = 0; n < end; ++n) {
      std::vector<uint8_t> prefix(file.begin(), file.begin() + static_cast<long>(n));
      std::string problem;
      EXPECT_FALSE(Load(prefix, &problem)) << n;
      EXPECT_FALSE(problem.empty()) << n;
    }
  }
}

TEST(SkinnedMesh, MalformedFilesGiveTheirReason) {
  // Each case swaps one piece of the valid text for a damaged one and names a part of the message
  // it must cause. With 5 vertices the valid indices are 0 to 4, so changing 3,2,4 to 3,2,9 must
  // report index 9 of 5.
  struct Case {
    const char* from;
    const char* to;
    const char* problem;
  } cases[] = {
      {"xof 0303txt", "xyz 0303txt", "not a .x file"},
      {"0303txt 0032", "0303abc 0032", "unsupported .x format \"abc \""},
      {"3;3,2,4;;", "3;3,2,9;;", "Mesh Bole uses index 9 of 5"},
      {"    1,\n    0;;", "    1,\n    7;;", "MeshMaterialList uses material 7 of 2"},
      {"    2;\n    2;\n    1,", "    3;\n    2;\n    1,", "MeshMaterialList declares 3 materials and holds 2"},
      {"{ Leaves }", "{ Needles }", "MeshMaterialList refers to the unknown material Needles"},
      {"    5;\n    0.0;0.0;,", "    4;\n    0.0;0.0;,", "MeshTextureCoords has 4 coordinates for 5 vertices"},
      {"    3;1,1,1;;", "    3;1,1,5;;", "MeshNormals uses index 5 of 2"},
      {"   5;\n   0.0;0.0;0.0;,", "   \"five\";\n   0.0;0.0;0.0;,", "Mesh Bole has a string where its vertex count belongs"},
      {"   5;\n   0.0;0.0;0.0;,", "   900;\n   0.0;0.0;0.0;,", "Mesh Bole has a bad vertex count 900"},
      {"0.5;2.0;-1.5e0;;", "0.5;2.0;-1.5q0;;", "bad number at byte"},
  };
  for (const Case& c : cases) {
    std::string text = kTextTreeX;
    const size_t at = text.find(c.from);
    // Without this a changed sample text would leave the case without its damage.
    ASSERT_NE(at, std::string::npos) << c.from;
    text.replace(at, std::strlen(c.from), c.to);
    std::string problem;
    EXPECT_FALSE(Load(std::vector<uint8_t>(text.begin(), text.end()), &problem)) << c.to;
    EXPECT_NE(problem.find(c.problem), std::string::npos) << problem;
    // rfind from position 0 matches only at the very start, so this demands the prefix.
    EXPECT_EQ(problem.rfind("the .x image: ", 0), 0u) << problem;
  }
}

TEST(SkinnedMesh, BadBinaryTokenAndCompressedBlockAreRefused) {
  std::vector<uint8_t> binary = BinaryTreeX();
  // The first byte after the 16-byte header, the low byte of the first token. 0x99 is 153, and the
  // reported position counts from the end of the header, hence byte 0.
  binary[16] = 0x99;
  std::string problem;
  EXPECT_FALSE(Load(binary, &problem));
  EXPECT_NE(problem.find("unsupported binary token 153 at byte 0"), std::string::npos) << problem;

  std::vector<uint8_t> packed = CompressX(BinaryTreeX(), 64);
  packed[24] = 'X';  // the first block's signature
  EXPECT_FALSE(Load(packed, &problem));
  EXPECT_NE(problem.find("no CK signature"), std::string::npos) << problem;
}

TEST(SkinnedMesh, DeeplyNestedFramesAreRefused) {
  std::string text = "xof 0303txt 0032\n";
  // The frames are also never closed, so the expected message shows that the depth limit stops the
  // parser before it reaches the end of the text.
  for (int i = 0; i < 5000; ++i) text += "Frame {";
  std::string problem;
  EXPECT_FALSE(Load(std::vector<uint8_t>(text.begin(), text.end()), &problem));
  EXPECT_NE(problem.find("nested too deeply"), std::string::npos) << problem;
}

TEST(SkinnedMesh, GenerateMeshWantsTheKnownVertexFormat) {
  std::vector<uint8_t> file = TextTree();
  SkinnedMeshManagerC manager;
  SkinnedMeshC* mesh = nullptr;
  ASSERT_EQ(manager.LoadMeshHierarchy(file.data(), mesh, static_cast<unsigned long>(file.size())), S_OK);
  std::unique_ptr<SkinnedMeshC> owned(mesh);
  EXPECT_EQ(manager.GenerateMesh(1, mesh, 0x242), E_FAIL);
  // Loading alone creates no skin mesh, and the refused format must not leave one behind.
  EXPECT_EQ(mesh->m_pFirst->m_pSkinMesh, nullptr);
  EXPECT_EQ(manager.GenerateMesh(1, nullptr, kMeshVertexFVF), E_FAIL);
}

TEST(SkinnedMesh, FrameNamesMayStartWithADigit) {
  std::string text = kTextTreeX;
  // 11 is the length of "Frame Trunk". The new name begins like a number but has to be read as one
  // name.
  text.replace(text.find("Frame Trunk"), 11, "Frame 01_Trunk");
  std::unique_ptr<SkinnedMeshC> mesh = Load(std::vector<uint8_t>(text.begin(), text.end()));
  ASSERT_TRUE(mesh);
  ASSERT_NE(mesh->m_pRootFrame->FindFrame("01_Trunk"), nullptr);
}

TEST(SkinnedMesh, MeshWithoutMaterialsGetsOneDefaultMaterial) {
  const std::string text = "xof 0303txt 0032\nMesh { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3;0,1,2;; }\n";
  std::unique_ptr<SkinnedMeshC> mesh = Load(std::vector<uint8_t>(text.begin(), text.end()));
  ASSERT_TRUE(mesh);
  ASSERT_EQ(mesh->m_pFirst->GetNumMaterials(), 1u);
  EXPECT_TRUE(mesh->m_pFirst->m_materials[0].m_textureFile.IsEmpty());
  EXPECT_EQ(mesh->m_pFirst->m_attributeTable[0].FaceCount, 1u);
  // The mesh stands outside any frame, so there is no root; it is reached through the container
  // list.
  EXPECT_EQ(mesh->m_pRootFrame, nullptr);
}

TEST(SkinnedMesh, SkinMeshWithoutBuffersFailsToLock) {
  CSkinMesh skin;
  unsigned char* data = nullptr;
  EXPECT_EQ(skin.LockVertexBuffer(0, 0, &data, 0), E_FAIL);
  EXPECT_EQ(skin.UnlockVertexBuffer(), E_FAIL);
  EXPECT_EQ(skin.LockIndexBuffer(0, 0, &data, 0), E_FAIL);
  EXPECT_EQ(skin.UnlockIndexBuffer(), E_FAIL);
  EXPECT_EQ(data, nullptr);
}

TEST(SkinnedMesh, BufferHandlesShareTheirBuffer) {
  CVertexBuffer empty;
  EXPECT_EQ(static_cast<int>(empty), 0);
  CIndexBuffer a(std::make_shared<CIndexBuffer8>(6));
  CIndexBuffer b = a;
  EXPECT_EQ(static_cast<CIndexBufferBase*>(a), static_cast<CIndexBufferBase*>(b));
  EXPECT_EQ(static_cast<int>(b), 1);
  // Releasing through one handle empties the buffer for both. The object itself stays alive
  // through b, so Lock can still be called and reports failure.
  a->Release();
  EXPECT_EQ(static_cast<int>(b), 0);
  unsigned char* data = nullptr;
  EXPECT_EQ(b->Lock(0, 0, &data, 0), E_FAIL);
  CVertexBuffer8 buffer(8);
  // 4 + 8 = 12 runs past the 8 bytes, while the next request, 4 + 4, ends exactly at the end.
  EXPECT_EQ(buffer.Lock(4, 8, &data, 0), E_FAIL);
  EXPECT_EQ(buffer.Lock(4, 4, &data, 0), S_OK);
  EXPECT_EQ(buffer.Unlock(), S_OK);
}

TEST(BoneJoint, AddJointInsertsBehindTheFirstChild) {
  BoneJointC parent;
  auto* a = new BoneJointC;
  auto* b = new BoneJointC;
  auto* c = new BoneJointC;
  parent.AddJoint(a);
  parent.AddJoint(b);
  parent.AddJoint(c);
  // The first joint stays at the head and later ones go right behind it, so adding a, b, c gives
  // a, c, b.
  EXPECT_EQ(parent.m_pChild, a);
  EXPECT_EQ(a->m_pNext, c);
  EXPECT_EQ(c->m_pNext, b);
  EXPECT_EQ(b->m_pNext, nullptr);
}

TEST(BoneJoint, FindFrameTakesChildrenBeforeSiblings) {
  BoneJointC root;
  root.m_name = "root";
  auto* first = new BoneJointC;
  auto* deep = new BoneJointC;
  auto* sibling = new BoneJointC;
  first->m_name = "branch";
  deep->m_name = "leaf";
  sibling->m_name = "leaf";
  root.AddJoint(first);
  first->AddJoint(deep);
  // Puts a second "leaf" beside the branch that already holds one below it. The search goes down
  // before it goes on, so the deeper one is found. Names are compared with case.
  first->m_pNext = sibling;
  EXPECT_EQ(root.FindFrame("leaf"), deep);
  EXPECT_EQ(root.FindFrame("Leaf"), nullptr);
  EXPECT_EQ(root.FindFrame("root"), &root);
}

TEST(BoneJoint, ResetMatrixResetsThisFrameAndTheFollowingSiblings) {
  BoneJointC parent;
  auto* a = new BoneJointC;
  auto* b = new BoneJointC;
  parent.m_pChild = a;
  a->m_pNext = b;
  for (BoneJointC* j : {&parent, a, b}) {
    j->m_matrix.m[3][0] = 5.0f;
    j->m_matrix2.m[3][0] = 7.0f;
  }
  // Starts at b, so a, which comes before it in the chain, keeps its 5. The later call on a leaves
  // the parent alone.
  b->ResetMatrix();
  EXPECT_FLOAT_EQ(a->m_matrix.m[3][0], 5.0f);
  EXPECT_FLOAT_EQ(b->m_matrix.m[3][0], 0.0f);
  EXPECT_FLOAT_EQ(b->m_matrix2.m[3][0], 0.0f);
  a->ResetMatrix();
  EXPECT_FLOAT_EQ(a->m_matrix2.m[3][0], 0.0f);
  EXPECT_FLOAT_EQ(parent.m_matrix.m[3][0], 5.0f);
}

TEST(SkinnedMesh, AddMeshPutsTheNewContainerFirst) {
  SkinnedMeshC mesh;
  auto* first = new SMeshContainer;
  auto* second = new SMeshContainer;
  mesh.AddMesh(first);
  mesh.AddMesh(second);
  // Unlike AddJoint, this replaces the head of the list, so containers end up in reverse order of
  // adding.
  EXPECT_EQ(mesh.m_pFirst, second);
  EXPECT_EQ(second->m_pNext, first);
  EXPECT_EQ(mesh.m_numContainers, 2);
}

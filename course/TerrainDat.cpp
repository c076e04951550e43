// The course builder's terrain road: the terrain OBJ converted into the
// terrain intermediate file, checked, and handed to the compiler.
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "course/CourseBuilder.h"
#include "shared/CourseFiles.h"
#include "course/TerrainDatFormat.h"
#include "course/TextureMeshWriter.h"
#include "library/DrawableBmpArray.h"
#include "library/IniFileSubstitute.h"
#include "library/Lights.h"
#include "library/TallowmereDoc.h"
#include "platform/assettools/Log.h"
#include "platform/assettools/ObjFile.h"
#include "platform/coursecompiler/CourseCompiler.h"
#include "platform/util/ByteReader.h"
#include "platform/util/Crc.h"
#include "platform/win/AtomicFile.h"
#include "platform/win/Number.h"
#include "platform/win/Path.h"

namespace {

constexpr const char* kDgnFileKey = "DGN File";
constexpr const char* kCourseNameKey = "Course Name";
// The course light whose "add to diffuse" keeps the OBJ's vertex colours.
constexpr int kTerrainColorLight = 140;
// Beside the terrain file: what it was made from.
constexpr const char* kRecordSuffix = ".src";
constexpr uint32_t kOpaque = 0xFF000000u;

void Log(const std::string& text) { Error(text.c_str(), false); }

// Whether the file may be replaced or deleted as a terrain file: a file (not
// a folder) that is empty or starts with the format word.
bool LooksLikeTerrainFile(const char* path) {
  if (tpath::IsDirectory(path)) return false;
  FILE* f = tpath::Open(path, "rb");
  if (!f) return false;
  uint8_t head[4];
  const size_t n = std::fread(head, 1, sizeof head, f);
  std::fclose(f);
  // A file of one to three bytes fails both tests and so counts as foreign. The length test also
  // keeps head from being read when it was not completely filled.
  return n == 0 || (n == 4 && bytes::LoadU32(head) == terraindat::kFormatWord);
}

// What was written into the file so far, read back through its descriptor.
bool ReadBack(const AtomicFile& file, std::vector<uint8_t>& bytes) {
  // Seeking to the end both finds the size and moves the file offset; the pread calls below use
  // positions of their own and leave that offset alone.
  const off_t size = ::lseek(file.Descriptor(), 0, SEEK_END);
  if (size < 0) return false;
  bytes.resize(static_cast<size_t>(size));
  for (size_t at = 0; at < bytes.size();) {
    const ssize_t n = ::pread(file.Descriptor(), bytes.data() + at, bytes.size() - at, static_cast<off_t>(at));
    if (n < 0 && errno == EINTR) continue;
    // Reaching the end before the expected size is a failure too, so the caller never gets a
    // partly filled buffer reported as good.
    if (n <= 0) return false;
    at += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

bool CCourseBuilder::IsVertexColorOnly() const {
  const CLightPage* light = m_pDoc->GetLightPage(kTerrainColorLight);
  // Without a light page the answer is false, and the conversion then discards the OBJ's vertex
  // colours.
  return light && light->m_bVertexColorOnly;
}

// Lists as text what a conversion depends on besides the OBJ's content. Textures are listed with
// their index because faces are stored by texture index, so reordering the list makes an existing
// terrain file stale just as a renamed texture does.
std::string CCourseBuilder::CacheRecord(const char* objPath) const {
  std::string record = "terrain OBJ: " + tpath::Resolve(objPath) + "\n";
  record += FormatC("add to diffuse: %d\n", IsVertexColorOnly() ? 1 : 0);
  for (int i = 0; i < m_pTerrainTextures->GetSize(); ++i) {
    CDrawableBmp* item = m_pTerrainTextures->GetAt(i);
    record += FormatC("texture %d: %s | %s\n", i, item ? item->GetFileName().c_str() : "",
                      item ? item->GetOriginalName().c_str() : "");
  }
  return record;
}

// Adds the size and checksum of the bytes to the inputs, tying the record to one particular
// terrain file. Both the check and the conversion build it here, so a change of format makes older
// records mismatch and forces a conversion.
std::string CCourseBuilder::DatRecord(const char* objPath, std::span<const uint8_t> dat) const {
  return CacheRecord(objPath) +
         FormatC("terrain file: %zu bytes, CRC-32 %08X\n", dat.size(),
                 static_cast<unsigned>(CrcC::MakeCRC(dat.data(), static_cast<unsigned long>(dat.size()))));
}

void CCourseBuilder::KeepDat(const char* datPath, std::vector<uint8_t> bytes) {
  m_datBytesPath = tpath::Resolve(datPath);
  m_datBytes = std::move(bytes);
}

// Hands the kept bytes over once and forgets them, so a second request for the same path goes to
// the file unless KeepDat ran in between. On a path mismatch nothing is changed.
bool CCourseBuilder::TakeDat(const char* datPath, std::vector<uint8_t>& bytes) {
  if (m_datBytesPath.empty() || m_datBytesPath != tpath::Resolve(datPath)) return false;
  bytes = std::move(m_datBytes);
  m_datBytes.clear();
  m_datBytesPath.clear();
  return true;
}

// With dateCheck false the existing file is not considered at all and the OBJ is converted;
// LoadTerrainDat relies on this to replace a file it could not parse.
bool CCourseBuilder::UpdateDatFromDgn(const char* datPath, bool dateCheck) {
  const CString obj = GetIntermediateFile(kDgnFileKey);
  // A terrain file made from another OBJ, other textures or another colour
  // setting is stale whatever its date. Its record names its bytes too, so a
  // file another build put there in the meantime is never taken for this
  // one; the bytes checked are the bytes read into the course.
  if (dateCheck && IsFileNewer(datPath, obj.c_str())) {
    std::vector<uint8_t> bytes;
    std::string record;
    // An unreadable terrain file, a missing record or a differing record all fall through to the
    // conversion instead of failing.
    if (tpath::ReadWholeFile(datPath, bytes) == tpath::ReadStatus::Ok &&
        tpath::ReadWholeFile(std::string(datPath) + kRecordSuffix, record) == tpath::ReadStatus::Ok &&
        record == DatRecord(obj.c_str(), bytes)) {
      KeepDat(datPath, std::move(bytes));
      return true;
    }
  }
  return ConvertDgnToDat(obj.c_str(), datPath);
}

bool CCourseBuilder::ConvertDgnToDat(const char* objPath, const char* datPath) {
  if (!objPath || !*objPath) {
    Log("No terrain OBJ is set ([intermediate files] \"DGN File\"); no terrain file was made.");
    return false;
  }
  // Committing the result would otherwise overwrite the source model.
  if (tpath::SameFile(objPath, datPath)) {
    Log(FormatC("The terrain file %s is the terrain OBJ itself; the OBJ is left as it is and no terrain file was made.",
                datPath));
    return false;
  }
  const std::string target = tpath::Resolve(datPath);
  // A path already made by this build skips the look at its content; other existing files must
  // pass it before being replaced.
  if (tpath::Exists(datPath) && !MadeThisBuild(target) && !LooksLikeTerrainFile(datPath)) {
    Log(FormatC("%s is not a terrain intermediate file; it is left as it is and no terrain file was made.", datPath));
    return false;
  }

  OBJFile reader(objPath, OBJFile::kReadVertexColours, 1.0f);
  float minX, maxZ, maxX, minZ;
  int pointCount;
  // The extents and point count are needed before the first triangle, as the writer takes them in
  // its constructor.
  reader.ComputeExtents(minX, maxZ, maxX, minZ, pointCount);
  TextureMeshWriter writer(m_pTerrainTextures->GetSize(), minX, maxZ, maxX, minZ, pointCount);
  const bool keepColours = IsVertexColorOnly();
  std::set<std::string> unknown;

  CObjFileEntity* entity = nullptr;
  bool more;
  // NextEntity reports whether more follow, and the entity it delivers with a false result still
  // has to be processed, hence the test at the end.
  do {
    more = reader.NextEntity(entity, 0);
    for (int g = 0; g < entity->m_polyGroups.GetSize(); ++g) {
      const OBJPolyGroup& group = entity->m_polyGroups[g];
      int type = m_pTerrainTextures->FindItemByFileName(group.m_name.c_str(), false);
      if (type < 0) {
        type = 0;
        // The set keeps the log to one message per texture name, however many groups use it.
        if (unknown.insert(group.m_name.str()).second)
          Log(FormatC("%s: the texture %s is not in the library; its faces take texture 0.", objPath,
                      group.m_name.c_str()));
      }
      for (int f = 0; f < group.m_faces.GetSize(); ++f) {
        D3DVERTEX v[3];
        OBJColor c[3];
        if (!reader.FaceToD3DVert(entity, group.m_faces[f], v[0], v[1], v[2], &c[0], &c[1], &c[2])) continue;
        // Each corner then carries the same {0, 0, 0, 1}, whatever the OBJ says.
        if (!keepColours)
          for (OBJColor& colour : c) colour = OBJColor{0, 0, 0, 1};
        writer.AddTriangle(group.m_name.c_str(), type, v[0], v[1], v[2], c[0], c[1], c[2]);
      }
    }
  } while (more);

  // Left out faces are only reported; the conversion goes on with the rest.
  if (writer.DroppedTriangles() > 0)
    Log(FormatC("%s: %d faces of textures after the first %d were left out.", objPath, writer.DroppedTriangles(),
                TextureMeshWriter::kMaxTypes));

  AtomicFile file;
  if (!file.Open(datPath)) {
    Log(FormatC("Unable to write the terrain file %s: %s", datPath, std::strerror(errno)));
    return false;
  }
  if (!writer.Write(file)) {
    Log(FormatC("Unable to write the terrain file %s: %s", datPath, std::strerror(errno)));
    return false;
  }
  const float* b = writer.Bounds();
  // The header is put together again from the writer's figures and checked before Commit, so an
  // OBJ without usable terrain never gets as far as replacing the terrain file.
  TerrainDatHeader written{terraindat::kFormatWord, writer.WrittenTriangles(), writer.WrittenVertices(),
                           b[0], b[1], b[2], b[3], b[4], b[5], static_cast<uint32_t>(writer.TypeCount())};
  const std::string problem = TerrainDatHeaderProblem(written);
  if (!problem.empty()) {
    Log(FormatC("%s gives no usable terrain (%s); no terrain file was written.", objPath, problem.c_str()));
    return false;
  }
  std::vector<uint8_t> bytes;
  // Read back before Commit, through the descriptor still held, so the kept bytes are those
  // written here even if the path is replaced afterwards.
  if (!ReadBack(file, bytes) || !file.Commit()) {
    Log(FormatC("Unable to write the terrain file %s: %s", datPath, std::strerror(errno)));
    return false;
  }
  m_made.push_back(target);
  // Tells LoadTerrainDat that converting this path again would be pointless.
  m_converted = target;
  // Must be built before KeepDat, which moves the bytes away.
  const std::string record = DatRecord(objPath, bytes);
  KeepDat(datPath, std::move(bytes));
  // The temporary terrain file gets no record beside it.
  if (target != m_temporaryDat) {
    // Without its record the terrain file is only converted again next time.
    if (!WriteFileAtomically(std::string(datPath) + kRecordSuffix, record.data(), record.size()))
      Log(FormatC("Unable to write %s%s", datPath, kRecordSuffix));
  }
  return true;
}

bool CCourseBuilder::LoadTerrainDat(const char* datPath) {
  if (!std::isfinite(m_pDoc->m_fScale) || !(m_pDoc->m_fScale > 0.0f)) {
    Log(FormatC("The course scale %g is not above 0; the terrain was not read.", double(m_pDoc->m_fScale)));
    return false;
  }
  std::vector<uint8_t> bytes;
  TerrainDat dat;
  // At most two rounds. If the first finds an invalid file, the OBJ is converted and the second
  // round parses the bytes that conversion kept; a failure there ends the load.
  for (int attempt = 0;; ++attempt) {
    std::string problem;
    // The bytes this build converted or checked, else the file as it is.
    if (!TakeDat(datPath, bytes) && tpath::ReadWholeFile(datPath, bytes) != tpath::ReadStatus::Ok)
      problem = "it cannot be read";
    else if (ParseTerrainDat(bytes, dat, problem)) break;
    Log(FormatC("The terrain file %s is not valid: %s.", datPath, problem.c_str()));
    const std::string target = tpath::Resolve(datPath);
    // A file this build converted is what the OBJ gives: converting again
    // would give it again.
    if (attempt > 0 || target == m_converted) return false;
    // A foreign file is not removed. The conversion that follows refuses to replace it, so the
    // load ends with that file untouched.
    if (tpath::Exists(datPath) && (MadeThisBuild(target) || LooksLikeTerrainFile(datPath))) tpath::Remove(datPath);
    if (!UpdateDatFromDgn(datPath, false)) return false;
  }

  for (float& e : m_pDoc->m_fCourseExtents) e = 0.0f;
  float lo[3] = {dat.header.m_minX, dat.header.m_minY, dat.header.m_minZ};
  float hi[3] = {dat.header.m_maxX, dat.header.m_maxY, dat.header.m_maxZ};
  m_pDoc->ToCourseSpace(lo[0], lo[1], lo[2]);
  m_pDoc->ToCourseSpace(hi[0], hi[1], hi[2]);
  for (int i = 0; i < 3; ++i) {
    // Minimum x, y, z go to entries 0 to 2 and maximum x, y, z to entries 3 to 5, in course space.
    m_pDoc->m_fCourseExtents[i] = lo[i];
    m_pDoc->m_fCourseExtents[3 + i] = hi[i];
  }

  const CString name = m_pSettings->ReadString(settings::kMisc, kCourseNameKey, kCourseNameLength);
  // A repeated load replaces the compiler, so pointers to the earlier one must not be kept across
  // this call.
  delete m_pCompiler;
  m_pCompiler = new GameCompiler(&m_courseId, lo[0], lo[2], hi[0], hi[2], name.c_str(), m_patchWidth);
  m_pCompiler->SetScale(m_pDoc->m_fScale);
  // ReadTerrainChunk passes uint32_t indices, so the compiler has to be set to four bytes before
  // the first chunk.
  m_pCompiler->SetPolyIndexSize(4);
  for (const TerrainDatChunk& chunk : dat.chunks)
    if (!ReadTerrainChunk(chunk, m_pCompiler)) return false;
  return true;
}

// Works on copies, leaving the chunk as parsed. Positions go through the same conversion as the
// extents, and the top colour byte is forced on: 0x00123456 becomes 0xFF123456.
std::vector<TerrainVertex> CCourseBuilder::CourseVertices(const TerrainDatChunk& chunk) const {
  std::vector<TerrainVertex> vertices(chunk.vertexCount);
  for (uint32_t i = 0; i < chunk.vertexCount; ++i) {
    TerrainVertex& v = vertices[i];
    v = chunk.Vertex(i);
    m_pDoc->ToCourseSpace(v.x, v.y, v.z);
    v.color |= kOpaque;
  }
  return vertices;
}

bool CCourseBuilder::ReadTerrainChunk(const TerrainDatChunk& chunk, GameCompiler* compiler) {
  // A chunk without vertices keeps texture 0 and causes no texture lookup.
  int texture = 0;
  if (chunk.vertexCount > 0) texture = m_pTerrainTextures->FindItemByFileName(std::string(chunk.name).c_str(), true);

  const std::vector<TerrainVertex> vertices = CourseVertices(chunk);
  // Widened before multiplying, because 1431655766 triangles times 3 would wrap to 2 in 32 bits.
  std::vector<uint32_t> indices(size_t(chunk.triangleCount) * 3);
  // Copying gives the compiler an aligned index array wherever the chunk's data lies; an empty
  // chunk skips it, as its pointers may be null.
  if (!indices.empty()) std::memcpy(indices.data(), chunk.triangles.data(), indices.size() * sizeof(uint32_t));

  if (!compiler->AddTerrainPolys(texture, &m_libraryId, static_cast<int>(chunk.vertexCount), vertices.data(),
                                 static_cast<int>(chunk.triangleCount), indices.data())) {
    Log(FormatC("The course compiler refused the terrain of the texture %.*s.", int(chunk.name.size()),
                chunk.name.data()));
    return false;
  }
  return true;
}

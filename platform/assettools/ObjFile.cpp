/*
 * Reads OBJ text into entities that hold their own points, texture coordinates, normals and
 * triangles sorted by material, and writes such entities back as text. A reader does all its
 * parsing during construction: Parser drives the token functions, which share one input position,
 * a one-character pushback slot and the line counter. Callers then step through the results, with
 * NextEntity and GetEntityGroup advancing the same cursor. A writer needs AddTexture before
 * AddFace, since a face names its material by the index AddTexture returned. Write checks the
 * entities first and then turns their local 0-based indices into file-wide 1-based ones.
 */
#include "platform/assettools/ObjFile.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <string>

#include "platform/assettools/Log.h"
#include "platform/win/AtomicFile.h"
#include "platform/win/Number.h"
#include "platform/win/Path.h"

namespace {

// Keywords of the format, as the reader matches them and the writer writes them.
namespace kw {
constexpr const char* kPosition = "v";
constexpr const char* kTexCoord = "vt";
constexpr const char* kNormal = "vn";
constexpr const char* kFace = "f";
constexpr const char* kObject = "o";
constexpr const char* kGroup = "g";
constexpr const char* kMaterial = "usemtl";
}  // namespace kw

// Differs from EOF and from all byte values, so an empty pushback slot is not taken for a
// character.
constexpr int kNoChar = -2;
constexpr int kDosEndOfFile = 0x1A;
constexpr unsigned char kUtf8Bom[3] = {0xEF, 0xBB, 0xBF};
// The file is read whole before it is parsed; a larger one is refused.
constexpr long long kMaxFileBytes = 1ll << 30;

// A carriage return counts as blank, so lines ending in CR LF parse like those ending in LF. The
// line feed is left out because it ends a record.
bool IsBlank(int c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

// Control characters other than blanks and line breaks do not occur in text.
bool IsBinaryByte(int c) { return c >= 0 && c < 0x20 && c != '\n' && !IsBlank(c); }

// from_chars takes no leading plus sign, so it is skipped here. The whole text must be a finite
// number: "1.5x" and "inf" fail, and a failure leaves out as it was, which lets callers preset
// their defaults.
bool ParseFloat(const char* text, float& out) {
  if (*text == '+') ++text;
  const char* end = text + std::strlen(text);
  float value = 0;
  auto [ptr, ec] = std::from_chars(text, end, value);
  if (ec != std::errc() || ptr != end || !std::isfinite(value)) return false;
  out = value;
  return true;
}

// A false result may still have changed out: "12x" stores 12 before the leftover letter makes the
// check fail.
bool ParseInt(const char* begin, const char* end, long long& out) {
  if (begin < end && *begin == '+') ++begin;
  auto [ptr, ec] = std::from_chars(begin, end, out);
  return ec == std::errc() && ptr == end && begin != end;
}

void Log(const std::string& text) { Error(text.c_str(), false); }

}  // namespace

int CObjFileEntity::FaceCount() const {
  int n = 0;
  for (int i = 0; i < m_polyGroups.GetSize(); ++i) n += m_polyGroups[i].m_faces.GetSize();
  return n;
}

// The state of one read: the records of the whole file and the entity being
// filled, whose local copies of those records are found through stamps.
struct OBJFile::Parser {
  explicit Parser(OBJFile& file) : f(file) {}

  OBJFile& f;
  // Positions are stored already scaled. These three lists keep the file's order, because face
  // indices count through the whole file and not through one entity.
  std::vector<OBJPoint> points;
  std::vector<OBJuv> uvs;
  std::vector<OBJNormal> normals;
  // For each record of the file: its index in the current entity, valid when
  // its stamp is the current entity's serial number.
  std::vector<int32_t> pointLocal, pointStamp, uvLocal, uvStamp, normalLocal, normalStamp;
  // Null until the first object line, group line or usable face.
  std::unique_ptr<CObjFileEntity> entity;
  // Goes up with each new entity, so the first one has serial 1. Fresh stamps are -1 and therefore
  // match no entity.
  int serial = 0;
  int group = 0;
  // Set by the first object line and not reset; from then on group lines stay in the current
  // object's group.
  bool inObject = false;
  // Carries over from one entity to the next, as a material stays in force until another is named.
  CString material;
  int polyGroup = -1;  // index in the current entity of the current material's polygroup
  std::vector<OBJFaceCorner> corners;

  std::string Where() const { return FormatC("%s, line %d", f.m_strPath.c_str(), f.m_nTokenLine); }

  // Reads the numbers on the rest of the line into values (up to max); the
  // count of numbers found, and whether any of the first max was not a number.
  int ReadNumbers(float* values, int max, bool& bad) {
    // Numbers past max are counted but not stored, so a caller can get a count larger than its
    // array. A token that is not a number leaves its slot at the preset value.
    int n = 0;
    bad = false;
    while (f.ReadToken(true)) {
      if (n < max && !ParseFloat(f.m_szToken, values[n])) bad = true;
      ++n;
    }
    return n;
  }

  void Position() {
    float v[7] = {0, 0, 0, 1, 1, 1, 1};
    bool bad;
    int n = ReadNumbers(v, 7, bad);
    if (n < 3 || bad) Log(Where() + ": a position needs three numbers; the missing or bad ones read as 0");
    for (int i = 0; i < 3; ++i)
      if (i >= n) v[i] = 0;
    OBJPoint p{v[0] * f.m_fScale, v[1] * f.m_fScale, v[2] * f.m_fScale, 1, 1, 1, 1};
    // Colours need at least six numbers, and a seventh is the alpha; a fourth or fifth number
    // alone is ignored. With scale 2 and the flag set, "v 1 2 3 0.5 0.5 0.5" gives the point 2, 4,
    // 6 in half grey with alpha 1.
    if (n >= 6 && f.IsFlagSet(kReadVertexColours)) {
      p.r = v[3];
      p.g = v[4];
      p.b = v[5];
      if (n >= 7) p.a = v[6];
    }
    // A bad position is stored too, since leaving it out would shift the index of all later
    // points. The local and stamp lists must grow with the points, because one file index is used
    // for all three.
    points.push_back(p);
    pointLocal.push_back(0);
    pointStamp.push_back(-1);
  }

  void TexCoord() {
    float v[2] = {0, 0};
    bool bad;
    int n = ReadNumbers(v, 2, bad);
    if (n < 1 || bad) Log(Where() + ": texture coordinates need numbers; the missing or bad ones read as 0");
    uvs.push_back({v[0], n >= 2 ? v[1] : 0.0f});
    uvLocal.push_back(0);
    uvStamp.push_back(-1);
  }

  void Normal() {
    float v[3] = {0, 0, 0};
    bool bad;
    int n = ReadNumbers(v, 3, bad);
    if (n < 3 || bad) Log(Where() + ": a normal needs three numbers; the missing or bad ones read as 0");
    for (int i = n; i < 3; ++i) v[i] = 0;
    normals.push_back({v[0], v[1], v[2]});
    normalLocal.push_back(0);
    normalStamp.push_back(-1);
  }

  // One index of a corner: 1-based, or negative counting back from the last
  // record; -1 for an empty part. False, with the reason, when it is bad.
  bool ResolveIndex(const char* begin, const char* end, size_t count, bool optional, const char* what,
                    int32_t& out, std::string& why) {
    if (begin == end && optional) {
      out = -1;
      return true;
    }
    long long value = 0;
    if (!ParseInt(begin, end, value) || value == 0) {
      why = FormatC("bad %s index \"%.*s\"", what, int(end - begin), begin);
      return false;
    }
    // Negative indices count back from the records read so far, not from the end of the file. With
    // 8 records, 1 becomes 0, -1 becomes 7, and -9 becomes -1, which the range check below
    // refuses.
    long long index = value > 0 ? value - 1 : static_cast<long long>(count) + value;
    if (index < 0 || index >= static_cast<long long>(count)) {
      why = FormatC("face uses %s %lld of %zu", what, value, count);
      return false;
    }
    out = static_cast<int32_t>(index);
    return true;
  }

  // Splits "point/uv/normal" at its slashes and resolves each part found. "7//3" has an empty
  // middle part, so it gives point 6, uv -1 and normal 2; a plain "7" leaves both uv and normal at
  // -1.
  bool Corner(const char* token, OBJFaceCorner& c, std::string& why) {
    const char* parts[3] = {token, nullptr, nullptr};
    const char* ends[3] = {nullptr, nullptr, nullptr};
    int n = 0;
    const char* p = token;
    for (;; ++p) {
      if (*p == '/' || *p == '\0') {
        ends[n++] = p;
        if (*p == '\0') break;
        // Another slash after the third part would begin a fourth, past the end of both arrays.
        if (n == 3) {
          why = FormatC("bad face corner \"%s\"", token);
          return false;
        }
        parts[n] = p + 1;
      }
    }
    c.uv = c.normal = -1;
    if (!ResolveIndex(parts[0], ends[0], points.size(), false, "vertex", c.point, why)) return false;
    if (n >= 2 && !ResolveIndex(parts[1], ends[1], uvs.size(), true, "texture coordinate", c.uv, why)) return false;
    if (n >= 3 && !ResolveIndex(parts[2], ends[2], normals.size(), true, "normal", c.normal, why)) return false;
    return true;
  }

  // Gives a file record its index in the current entity, copying it there at its first use. The
  // stamp tells whether the stored local index belongs to this entity, so nothing has to be
  // cleared when a new one starts. If the second entity first uses point 40, stamp 40 becomes 2
  // and the point gets local index 0; later uses return that 0.
  template <class T>
  static int32_t Local(int32_t global, int serialNow, std::vector<int32_t>& local, std::vector<int32_t>& stamp,
                       const std::vector<T>& records, OBJArray<T>& target) {
    if (global < 0) return -1;
    if (stamp[size_t(global)] != serialNow) {
      stamp[size_t(global)] = serialNow;
      local[size_t(global)] = target.Add(records[size_t(global)]);
    }
    return local[size_t(global)];
  }

  void Face() {
    corners.clear();
    std::string why;
    bool ok = true;
    while (f.ReadToken(true)) {
      OBJFaceCorner c{};
      // After the first bad corner the rest of the line is read but not resolved, so the reason
      // logged is that of the first failure.
      if (ok && !Corner(f.m_szToken, c, why)) ok = false;
      corners.push_back(c);
    }
    if (ok && corners.size() < 3) {
      why = FormatC("a face with %zu corners", corners.size());
      ok = false;
    }
    if (!ok) {
      Log(Where() + ": " + why + "; face skipped");
      return;
    }
    // Faces ahead of any object or group line go into an unnamed entity.
    if (!entity) StartEntity(CString(), false);
    if (polyGroup < 0) polyGroup = FindOrAddPolyGroup();
    // Records are copied only once the whole face has passed its checks, so a skipped face leaves
    // no unused points in the entity.
    for (OBJFaceCorner& c : corners) {
      c.point = Local(c.point, serial, pointLocal, pointStamp, points, entity->m_points);
      c.uv = Local(c.uv, serial, uvLocal, uvStamp, uvs, entity->m_uvs);
      c.normal = Local(c.normal, serial, normalLocal, normalStamp, normals, entity->m_normals);
    }
    OBJArray<OBJFace>& faces = entity->m_polyGroups[polyGroup].m_faces;
    // Cuts the polygon into a fan around its first corner. Five corners 0 to 4 give the triangles
    // 0 1 2, 0 2 3 and 0 3 4, all in the polygon's own winding.
    for (size_t i = 1; i + 1 < corners.size(); ++i) faces.Add(OBJFace{{corners[0], corners[i], corners[i + 1]}});
  }

  // A material that comes back later in the same entity gets its earlier polygroup again, so a
  // name occurs once per entity.
  int FindOrAddPolyGroup() {
    OBJArray<OBJPolyGroup>& groups = entity->m_polyGroups;
    for (int i = 0; i < groups.GetSize(); ++i)
      if (groups[i].m_name == material) return i;
    groups.AddNew().m_name = material;
    return groups.GetSize() - 1;
  }

  void StartEntity(const CString& name, bool object) {
    // The old entity must be finished first, because it is stored under the group number that the
    // lines below may raise.
    FinishEntity();
    entity = std::make_unique<CObjFileEntity>();
    entity->m_name = name;
    ++serial;
    // An object line opens a new group, and a group line does so only while no object line has
    // been seen. The lines "o a", "g x", "g y", "o b" get groups 1, 1, 1 and 2; without the object
    // lines, x and y would get 1 and 2.
    if (object) {
      ++group;
      inObject = true;
    } else if (!inObject) {
      ++group;
    }
    polyGroup = -1;
  }

  void FinishEntity() {
    // Entities without faces are dropped. Their group numbers may leave gaps, which does no harm
    // because the numbers are only compared for equality. The two lists must grow together, as an
    // entity's position also finds its group.
    if (entity && entity->FaceCount() > 0) {
      f.m_entities.push_back(std::move(entity));
      f.m_groupOf.push_back(group);
    }
    entity.reset();
  }

  void UseMaterial(const CString& name) {
    material = name;
    // The polygroup is looked up at the next face, so a material that no face uses leaves no empty
    // polygroup, though its name still enters the texture list.
    polyGroup = -1;
    for (const CString& t : f.m_textures)
      if (t == name) return;
    f.m_textures.push_back(name);
  }

  void Run() {
    while (f.ReadToken(false)) {
      if (f.IsTag(kw::kPosition)) Position();
      else if (f.IsTag(kw::kTexCoord)) TexCoord();
      else if (f.IsTag(kw::kNormal)) Normal();
      else if (f.IsTag(kw::kFace)) Face();
      else if (f.IsTag(kw::kObject)) StartEntity(f.RestOfLine(), true);
      else if (f.IsTag(kw::kGroup)) StartEntity(f.RestOfLine(), false);
      else if (f.IsTag(kw::kMaterial)) UseMaterial(f.RestOfLine());
      // Drops whatever the handler left and the line break itself. Lines with an unknown keyword
      // are passed over here as well.
      f.SkipLine();
      // Getc has already stepped past the binary byte, so without this return the loop would go on
      // parsing the bytes behind it.
      if (f.m_bBinary) return;
    }
    FinishEntity();
    f.m_nPointCount = static_cast<int>(points.size());
    if (points.empty()) return;
    // The extents cover all points of the file, including those that no face uses, in scaled
    // units. They start from a real point, as starting from 0 would wrongly take in the origin.
    f.m_fMinX = f.m_fMaxX = points[0].x;
    f.m_fMinZ = f.m_fMaxZ = points[0].z;
    for (const OBJPoint& p : points) {
      f.m_fMinX = std::min(f.m_fMinX, p.x);
      f.m_fMaxX = std::max(f.m_fMaxX, p.x);
      f.m_fMinZ = std::min(f.m_fMinZ, p.z);
      f.m_fMaxZ = std::max(f.m_fMaxZ, p.z);
    }
  }
};

// A scale that is zero, negative or not a number becomes 1, and a null path is reported like a
// file that cannot be opened. Failures are only logged: the object then holds no entities, and the
// Next functions answer false at once.
OBJFile::OBJFile(const char* path, unsigned long flags, float scale)
    : m_nFlags(static_cast<uint32_t>(flags)), m_strPath(path ? path : ""), m_fScale(scale > 0 ? scale : 1.0f) {
  std::vector<uint8_t> bytes;
  const tpath::ReadStatus read = path ? tpath::ReadWholeFile(path, bytes, kMaxFileBytes) : tpath::ReadStatus::CannotOpen;
  if (read == tpath::ReadStatus::TooLarge) {
    Log(FormatC("The OBJ file %s is larger than 1 GiB; nothing read", m_strPath.c_str()));
    return;
  }
  if (read != tpath::ReadStatus::Ok) {
    Log(FormatC("Unable to open the OBJ file %s", m_strPath.c_str()));
    return;
  }
  Parse(bytes);
}

// Parses bytes already in memory; here the name just takes the place of the path in log lines.
OBJFile::OBJFile(std::span<const uint8_t> bytes, unsigned long flags, float scale, const char* name)
    : m_nFlags(static_cast<uint32_t>(flags)), m_strPath(name ? name : ""), m_fScale(scale > 0 ? scale : 1.0f) {
  Parse(bytes);
}

OBJFile::~OBJFile() = default;

// Resets the position and the pushback slot, but not the line counter or the binary flag.
void OBJFile::ReadFrom(std::span<const uint8_t> bytes) {
  m_input = bytes;
  m_nInput = 0;
  m_nPending = kNoChar;
}

void OBJFile::Parse(std::span<const uint8_t> bytes) {
  ReadFrom(bytes);
  // Left in, the byte order mark would stick to the first token and its keyword would not be
  // recognised.
  if (bytes.size() >= 3 && std::memcmp(bytes.data(), kUtf8Bom, 3) == 0) m_nInput = 3;
  try {
    Parser parser(*this);
    parser.Run();
  } catch (const std::bad_alloc&) {
    Log(FormatC("%s, line %d: out of memory; nothing read", m_strPath.c_str(), m_nLine));
    Clear();
  }
  if (m_bBinary) {
    Log(FormatC("%s, line %d: binary data, not an OBJ file; nothing read", m_strPath.c_str(), m_nLine));
    Clear();
  }
  // Everything is in memory now; the bytes may go.
  ReadFrom({});
}

void OBJFile::Clear() {
  m_entities.clear();
  m_groupOf.clear();
  m_textures.clear();
  m_nPointCount = 0;
  m_fMinX = m_fMaxX = m_fMinZ = m_fMaxZ = 0;
}

int OBJFile::Getc() {
  int c;
  // The line is counted when a character is handed out, and Ungetc takes it back, so a line break
  // that is read twice counts once.
  if (m_nPending != kNoChar) {
    c = m_nPending;
    m_nPending = kNoChar;
  } else {
    // Bytes arrive unsigned, so 0xFF reads as 255 and is not confused with EOF.
    c = m_nInput < m_input.size() ? m_input[m_nInput++] : EOF;
    if (c == kDosEndOfFile) {
      c = EOF;
    } else if (IsBinaryByte(c)) {
      m_bBinary = true;
      c = EOF;
    }
    if (c == EOF) return EOF;
  }
  if (c == '\n') ++m_nLine;
  return c;
}

// There is one slot: a second call without a Getc between would lose the first character.
void OBJFile::Ungetc(int c) {
  if (c == EOF) return;
  if (c == '\n') --m_nLine;
  m_nPending = c;
}

bool OBJFile::ReadToken(bool stayOnLine) {
  for (;;) {
    int c = Getc();
    if (c == EOF) return false;
    if (c == '\n') {
      if (stayOnLine) {
        // The line break goes back so that repeated calls keep answering false and SkipLine still
        // finds it; otherwise SkipLine would swallow the following line.
        Ungetc(c);
        return false;
      }
      continue;
    }
    if (IsBlank(c)) continue;
    // A hash begins a comment only at the start of a token; inside one, as in "a#b", it is an
    // ordinary character. The line break stays unread, so a comment behind a record's numbers ends
    // that record normally.
    if (c == '#') {
      SkipToLineEnd();
      continue;
    }
    m_nTokenLine = m_nLine;
    size_t length = 0, total = 0;
    while (c != EOF && c != '\n' && !IsBlank(c)) {
      // Characters that do not fit are dropped but still counted, so the rest of a long token is
      // not read as a new one and the log can give its full length.
      if (length < kTokenSize - 1) m_szToken[length++] = static_cast<char>(c);
      ++total;
      c = Getc();
    }
    // The character that ended the token may be a line break, which the next read on this line
    // must still see.
    Ungetc(c);
    m_szToken[length] = '\0';
    if (total > length)
      Log(FormatC("%s, line %d: a token of %zu characters was cut to %d", m_strPath.c_str(), m_nTokenLine, total,
                  kTokenSize - 1));
    return true;
  }
}

int OBJFile::NextTag() { return ReadToken(false) ? 1 : EOF; }

// Case is ignored, so "V" and "v" are the same keyword.
bool OBJFile::IsTag(const char* text) const { return CString(m_szToken).CompareNoCase(text) == 0; }

// Unlike SkipLine, this leaves the line break unread.
void OBJFile::SkipToLineEnd() {
  int c;
  while ((c = Getc()) != EOF && c != '\n') {
  }
  Ungetc(c);
}

void OBJFile::SkipLine() {
  int c;
  while ((c = Getc()) != EOF && c != '\n') {
  }
}

// Takes the raw text instead of tokens, so a name may hold spaces and a hash and has no length
// limit of its own. Blanks at both ends are cut, including the carriage return of a CR LF line.
CString OBJFile::RestOfLine() {
  std::string text;
  int c;
  while ((c = Getc()) != EOF && c != '\n') text.push_back(static_cast<char>(c));
  Ungetc(c);
  size_t first = 0, last = text.size();
  while (first < last && IsBlank(static_cast<unsigned char>(text[first]))) ++first;
  while (last > first && IsBlank(static_cast<unsigned char>(text[last - 1]))) --last;
  return CString(text.substr(first, last - first));
}

bool OBJFile::NextTexture(CString& name) {
  if (m_nNextTexture >= m_textures.size()) return false;
  name = m_textures[m_nNextTexture++];
  return true;
}

// The entity stays owned by the reader. At the end the caller gets an empty one in place of null,
// emptied anew on each such call because the caller can write to it.
bool OBJFile::NextEntity(CObjFileEntity*& entity, int) {
  if (m_nNextEntity >= m_entities.size()) {
    m_empty.Flush();
    m_empty.m_name.Empty();
    entity = &m_empty;
    return false;
  }
  entity = m_entities[m_nNextEntity++].get();
  return true;
}

// The array needs room for kMaxGroupEntities pointers. A larger group is handed out over several
// calls, and more tells that entities are left, not whether they belong to the same group.
void OBJFile::GetEntityGroup(CObjFileEntity** entities, int& count, bool& more) {
  count = 0;
  if (m_nNextEntity < m_entities.size()) {
    const int group = m_groupOf[m_nNextEntity];
    while (m_nNextEntity < m_entities.size() && m_groupOf[m_nNextEntity] == group && count < kMaxGroupEntities)
      entities[count++] = m_entities[m_nNextEntity++].get();
  }
  more = m_nNextEntity < m_entities.size();
}

bool OBJFile::FaceToD3DVert(CObjFileEntity* entity, const OBJFace& face, D3DVERTEX& v0, D3DVERTEX& v1,
                            D3DVERTEX& v2, OBJColor* c0, OBJColor* c1, OBJColor* c2) {
  D3DVERTEX* out[3] = {&v0, &v1, &v2};
  OBJColor* colours[3] = {c0, c1, c2};
  // Outputs are reset first and all corners are checked before any is converted, so a false answer
  // leaves default vertices and white colours, not a half-filled triangle.
  for (D3DVERTEX* v : out) *v = D3DVERTEX{};
  for (OBJColor* c : colours)
    if (c) *c = OBJColor{1, 1, 1, 1};
  if (!entity) return false;
  for (const OBJFaceCorner& c : face.corner) {
    if (c.point < 0 || c.point >= entity->m_points.GetSize() || c.uv < -1 || c.uv >= entity->m_uvs.GetSize() ||
        c.normal < -1 || c.normal >= entity->m_normals.GetSize())
      return false;
  }
  // Swapping the last two corners reverses the winding: A, B, C comes out as A, C, B. The normals
  // are copied unchanged.
  static constexpr int kFront[3] = {0, 1, 2};
  static constexpr int kBack[3] = {0, 2, 1};
  const int* order = m_bForceBackfacing ? kBack : kFront;
  for (int k = 0; k < 3; ++k) {
    const OBJFaceCorner& c = face.corner[order[k]];
    const OBJPoint& p = entity->m_points[c.point];
    D3DVERTEX& v = *out[k];
    v.x = p.x;
    v.y = p.y;
    v.z = p.z;
    if (c.normal >= 0) {
      const OBJNormal& n = entity->m_normals[c.normal];
      v.nx = n.x;
      v.ny = n.y;
      v.nz = n.z;
    }
    if (c.uv >= 0) {
      v.tu = entity->m_uvs[c.uv].u;
      v.tv = entity->m_uvs[c.uv].v;
    }
    if (colours[k]) *colours[k] = OBJColor{p.r, p.g, p.b, p.a};
  }
  return true;
}

// Mind the order of the arguments: minX, maxZ, maxX, minZ.
void OBJFile::ComputeExtents(float& minX, float& maxZ, float& maxX, float& minZ, int& count) {
  minX = m_fMinX;
  maxZ = m_fMaxZ;
  maxX = m_fMaxX;
  minZ = m_fMinZ;
  count = m_nPointCount;
}

// ---------------------------------------------------------------------------

OBJFileWrite::~OBJFileWrite() {
  if (m_nOwnership == kOwnsEntities)
    for (CObjFileEntity* e : m_entities) delete e;
  m_entities.clear();
  m_entities.shrink_to_fit();
}

OBJFileWrite::OBJFileWrite(const OBJFileWrite& other) { CopyFrom(other); }

OBJFileWrite& OBJFileWrite::operator=(const OBJFileWrite& other) {
  if (this != &other) {
    // The copy is made in full before anything is swapped, so a failed allocation leaves this
    // writer unchanged. The old entities leave with the temporary, whose destructor deletes them
    // if the old ownership says so; the ownership must therefore be swapped along with the list.
    OBJFileWrite copy(other);
    std::swap(m_nReserved, copy.m_nReserved);
    std::swap(m_entities, copy.m_entities);
    std::swap(m_nOwnership, copy.m_nOwnership);
    std::swap(m_pOwn, copy.m_pOwn);
    std::swap(m_points, copy.m_points);
    std::swap(m_uvs, copy.m_uvs);
    std::swap(m_normals, copy.m_normals);
  }
  return *this;
}

void OBJFileWrite::CopyFrom(const OBJFileWrite& other) {
  m_nReserved = other.m_nReserved;
  m_nOwnership = other.m_nOwnership;
  m_points = other.m_points;
  m_uvs = other.m_uvs;
  m_normals = other.m_normals;
  if (m_nOwnership != kOwnsEntities) {
    m_entities = other.m_entities;
    m_pOwn = other.m_pOwn;
    return;
  }
  // Two writers that both delete one entity would delete it twice: an owning
  // writer's copy owns copies of its own.
  m_entities.reserve(other.m_entities.size());
  for (CObjFileEntity* e : other.m_entities) {
    CObjFileEntity* copy = e ? new CObjFileEntity(*e) : nullptr;
    m_entities.push_back(copy);
    // The copy must add its faces to its own entity and not to the source's. The record maps
    // copied above stay right, since the new entity keeps the same indices.
    if (e == other.m_pOwn) m_pOwn = copy;
  }
}

// Creates the entity that receives added faces at its first use, so a writer that is only given
// finished entities gets no extra one.
CObjFileEntity* OBJFileWrite::Own() {
  if (!m_pOwn) {
    m_pOwn = new CObjFileEntity;
    m_entities.push_back(m_pOwn);
  }
  return m_pOwn;
}

// Returns the index that AddFace expects; adding the same name again gives the same index.
int OBJFileWrite::AddTexture(const CString& name) {
  OBJArray<OBJPolyGroup>& groups = Own()->m_polyGroups;
  for (int i = 0; i < groups.GetSize(); ++i)
    if (groups[i].m_name == name) return i;
  groups.AddNew().m_name = name;
  return groups.GetSize() - 1;
}

namespace {
// Without sharing, the record is neither looked up nor remembered, so later shared faces do not
// reuse it.
template <class T, class Map, class Key>
int32_t AddRecord(OBJArray<T>& array, Map& map, const Key& key, const T& value, bool share) {
  if (share) {
    auto it = map.find(key);
    if (it != map.end()) return it->second;
  }
  int32_t index = array.Add(value);
  if (share) map.emplace(key, index);
  return index;
}

// Keys compare bit patterns, so 0.0 and -0.0 stay separate records, while a value that is not a
// number still equals itself and can be found again.
uint32_t Bits(float f) { return std::bit_cast<uint32_t>(f); }
}  // namespace

bool OBJFileWrite::AddFace(int texture, const D3DVERTEX& v0, const D3DVERTEX& v1, const D3DVERTEX& v2,
                           bool shareVertices) {
  CObjFileEntity* e = Own();
  if (texture < 0 || texture >= e->m_polyGroups.GetSize()) {
    Log(FormatC("OBJ writer: a face with texture %d of %d was not added", texture, e->m_polyGroups.GetSize()));
    return false;
  }
  OBJFace face;
  const D3DVERTEX* vs[3] = {&v0, &v1, &v2};
  for (int k = 0; k < 3; ++k) {
    const D3DVERTEX& v = *vs[k];
    face.corner[k].point = AddRecord(e->m_points, m_points, Key{{Bits(v.x), Bits(v.y), Bits(v.z)}},
                                     OBJPoint{v.x, v.y, v.z, 1, 1, 1, 1}, shareVertices);
    // The key has three parts, so the third is filled with 0 for the two coordinates.
    face.corner[k].uv =
        AddRecord(e->m_uvs, m_uvs, Key{{Bits(v.tu), Bits(v.tv), 0}}, OBJuv{v.tu, v.tv}, shareVertices);
    face.corner[k].normal = AddRecord(e->m_normals, m_normals, Key{{Bits(v.nx), Bits(v.ny), Bits(v.nz)}},
                                      OBJNormal{v.nx, v.ny, v.nz}, shareVertices);
  }
  e->m_polyGroups[texture].m_faces.Add(face);
  return true;
}

namespace {

// Numbers are written in their shortest form that reads back to the same
// float, whatever the process locale.
void AppendFloat(std::string& out, float value) {
  char buffer[32];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
  out.push_back(' ');
  out.append(buffer, ec == std::errc() ? end : buffer);
}

// Adds no leading space, unlike AppendFloat, because an index may follow a slash directly.
void AppendIndex(std::string& out, long long index) {
  char buffer[24];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, index);
  out.append(buffer, ec == std::errc() ? end : buffer);
}

// A line break inside a name would end its line early, and the rest would be read as a new
// statement.
bool HasLineBreak(const CString& s) { return s.Find('\n') >= 0 || s.Find('\r') >= 0; }

// Why the entity cannot be written, or "" when it can.
std::string CheckEntity(const CObjFileEntity& e) {
  if (HasLineBreak(e.m_name)) return "an entity name holds a line break";
  for (int i = 0; i < e.m_points.GetSize(); ++i) {
    const OBJPoint& p = e.m_points[i];
    // Colours are checked too, as they are written for points that are not white. The reader
    // refuses numbers that are not finite, so such a file would not read back the same.
    for (float x : {p.x, p.y, p.z, p.r, p.g, p.b, p.a})
      if (!std::isfinite(x)) return "a position is not a finite number";
  }
  for (int i = 0; i < e.m_uvs.GetSize(); ++i)
    if (!std::isfinite(e.m_uvs[i].u) || !std::isfinite(e.m_uvs[i].v))
      return "a texture coordinate is not a finite number";
  for (int i = 0; i < e.m_normals.GetSize(); ++i) {
    const OBJNormal& n = e.m_normals[i];
    if (!std::isfinite(n.x) || !std::isfinite(n.y) || !std::isfinite(n.z)) return "a normal is not a finite number";
  }
  for (int g = 0; g < e.m_polyGroups.GetSize(); ++g) {
    const OBJPolyGroup& group = e.m_polyGroups[g];
    if (HasLineBreak(group.m_name)) return "a texture name holds a line break";
    for (int i = 0; i < group.m_faces.GetSize(); ++i)
      for (const OBJFaceCorner& c : group.m_faces[i].corner)
        if (c.point < 0 || c.point >= e.m_points.GetSize() || c.uv < -1 || c.uv >= e.m_uvs.GetSize() ||
            c.normal < -1 || c.normal >= e.m_normals.GetSize())
          return "a face refers outside its entity";
  }
  return std::string();
}

// White points are written without a colour; the reader gives points without one the same four
// ones.
bool IsWhite(const OBJPoint& p) { return p.r == 1.0f && p.g == 1.0f && p.b == 1.0f && p.a == 1.0f; }

// The text gathered in memory goes to the file once it exceeds 1 MiB, so a large model is not
// built up whole.
constexpr size_t kFlushBytes = 1 << 20;

}  // namespace

bool OBJFileWrite::Write(const CString& path) {
  // All entities are checked before the file is opened, so a bad one found late cannot leave a
  // partly written output.
  for (const CObjFileEntity* e : m_entities) {
    if (!e) continue;
    std::string why = CheckEntity(*e);
    if (!why.empty()) {
      Log(FormatC("Unable to write the OBJ file %s: %s", path.c_str(), why.c_str()));
      return false;
    }
  }
  AtomicFile file;
  if (!file.Open(path.view())) {
    Log(FormatC("Unable to write the OBJ file %s", path.c_str()));
    return false;
  }
  std::string out;
  bool ok = true;
  // Indices in the file run on across entities. If the first entity has 4 points, local point 0 of
  // the second is written as 4 + 0 + 1 = 5.
  long long pointBase = 0, uvBase = 0, normalBase = 0;
  auto flush = [&] {
    // Once a write has failed, later ones are skipped, but the text is still cleared so memory
    // does not grow.
    ok = ok && file.Write(out.data(), out.size());
    out.clear();
  };
  for (const CObjFileEntity* e : m_entities) {
    if (!e) continue;
    out += kw::kObject;
    if (!e->m_name.IsEmpty()) out += ' ' + e->m_name.str();
    out += '\n';
    for (int i = 0; i < e->m_points.GetSize(); ++i) {
      const OBJPoint& p = e->m_points[i];
      out += kw::kPosition;
      AppendFloat(out, p.x);
      AppendFloat(out, p.y);
      AppendFloat(out, p.z);
      if (!IsWhite(p)) {
        AppendFloat(out, p.r);
        AppendFloat(out, p.g);
        AppendFloat(out, p.b);
        AppendFloat(out, p.a);
      }
      out += '\n';
      if (out.size() > kFlushBytes) flush();
    }
    for (int i = 0; i < e->m_uvs.GetSize(); ++i) {
      out += kw::kTexCoord;
      AppendFloat(out, e->m_uvs[i].u);
      AppendFloat(out, e->m_uvs[i].v);
      out += '\n';
      if (out.size() > kFlushBytes) flush();
    }
    for (int i = 0; i < e->m_normals.GetSize(); ++i) {
      out += kw::kNormal;
      AppendFloat(out, e->m_normals[i].x);
      AppendFloat(out, e->m_normals[i].y);
      AppendFloat(out, e->m_normals[i].z);
      out += '\n';
      if (out.size() > kFlushBytes) flush();
    }
    for (int g = 0; g < e->m_polyGroups.GetSize(); ++g) {
      const OBJPolyGroup& group = e->m_polyGroups[g];
      out += kw::kMaterial;
      if (!group.m_name.IsEmpty()) out += ' ' + group.m_name.str();
      out += '\n';
      for (int i = 0; i < group.m_faces.GetSize(); ++i) {
        out += kw::kFace;
        for (const OBJFaceCorner& c : group.m_faces[i].corner) {
          out += ' ';
          AppendIndex(out, pointBase + c.point + 1);
          // The slashes mark which parts are there: point 5 with uv 2 and normal 3 gives "5/2/3",
          // without the uv "5//3", without the normal "5/2", and alone "5".
          if (c.uv >= 0 || c.normal >= 0) out += '/';
          if (c.uv >= 0) AppendIndex(out, uvBase + c.uv + 1);
          if (c.normal >= 0) {
            out += '/';
            AppendIndex(out, normalBase + c.normal + 1);
          }
        }
        out += '\n';
        if (out.size() > kFlushBytes) flush();
      }
    }
    // Raised by the full record counts, whether or not faces use the records, because each one
    // took a line in the file.
    pointBase += e->m_points.GetSize();
    uvBase += e->m_uvs.GetSize();
    normalBase += e->m_normals.GetSize();
  }
  // Writes what is left below the threshold; it must come before the test of ok, which also covers
  // this last write.
  flush();
  if (!ok || !file.Commit()) {
    Log(FormatC("Unable to write the OBJ file %s", path.c_str()));
    return false;
  }
  return true;
}

#include "platform/coursecompiler/FastPointTbl.h"

#include <algorithm>
#include <bit>
#include <cassert>
#include <cfloat>
#include <deque>
#include <limits>
#include <new>
#include <stdexcept>
#include <vector>

namespace {

constexpr uint32_t kFirstBuckets = 64;
constexpr uint32_t kEmpty = 0;  // a bucket holds the point's index + 1

// The key of a point: its position and texture point, with -0 read as 0 so
// that the two zeros, which compare equal, are one point.
struct Key {
  uint32_t w[5];
  bool operator==(const Key&) const = default;
};

uint32_t Bits(float value) { return value == 0.0f ? 0u : std::bit_cast<uint32_t>(value); }

Key KeyOf(const Point3DClass& p) {
  float x, y, z, u, v;
  p.FloatXYZ(x, y, z);
  p.GetTexturePt(u, v);
  return Key{{Bits(x), Bits(y), Bits(z), Bits(u), Bits(v)}};
}

// A fixed mixer (no seed), so that the same points probe the same buckets on
// every run; the numbering never depends on it anyway.
uint32_t Hash(const Key& k) {
  uint64_t h = 0x9E3779B97F4A7C15ull;
  for (uint32_t w : k.w) {
    h ^= w;
    h *= 0xBF58476D1CE4E5B9ull;
    h ^= h >> 29;
  }
  h *= 0x94D049BB133111EBull;
  h ^= h >> 32;
  return static_cast<uint32_t>(h);
}

}  // namespace

struct FastPointTbl::Store {
  // A deque keeps every point in place as more are added.
  std::deque<Point3DClass> points;
  std::vector<Key> keys;
  std::vector<uint32_t> buckets;
};

FastPointTbl::FastPointTbl(double minX, double maxZ, double maxX, double minZ, int pointCount)
    : m_fMinX(static_cast<float>(minX)),
      m_fMaxZ(static_cast<float>(maxZ)),
      m_fMaxX(static_cast<float>(maxX)),
      m_fMinZ(static_cast<float>(minZ)),
      m_nPointCount(pointCount),
      m_nItems(0),
      m_nBucketMask(kFirstBuckets - 1),
      m_nGrowAt(kFirstBuckets / 2),
      m_lib{0, 0},
      m_pStore(std::make_shared<Store>()) {
  m_pStore->buckets.assign(kFirstBuckets, kEmpty);
}

FastPointTbl::~FastPointTbl() = default;

Point3DClass* FastPointTbl::Add(const Point3DClass& point, int, bool) {
  assert(m_pStore && !point.isRef());
  Store& store = *m_pStore;
  const Key key = KeyOf(point);
  uint32_t slot = Hash(key) & m_nBucketMask;
  for (;;) {
    const uint32_t held = store.buckets[slot];
    if (held == kEmpty) break;
    if (store.keys[held - 1] == key) return &store.points[held - 1];
    slot = (slot + 1) & m_nBucketMask;
  }
  // UID1 splits the index into two 16-bit halves, so it stays below 2^31.
  if (m_nItems == std::numeric_limits<int32_t>::max()) throw std::length_error("FastPointTbl: too many points");

  const uint32_t index = static_cast<uint32_t>(m_nItems);
  Point3DClass& added = store.points.emplace_back(point);
  added.SetUID(static_cast<int>(index));
  store.keys.push_back(key);
  store.buckets[slot] = index + 1;
  ++m_nItems;

  if (static_cast<uint32_t>(m_nItems) >= m_nGrowAt) {
    // Twice the buckets, at most half of them full.
    const uint32_t count = (m_nBucketMask + 1) * 2;
    std::vector<uint32_t> buckets(count, kEmpty);
    const uint32_t mask = count - 1;
    for (uint32_t i = 0; i < static_cast<uint32_t>(m_nItems); ++i) {
      uint32_t s = Hash(store.keys[i]) & mask;
      while (buckets[s] != kEmpty) s = (s + 1) & mask;
      buckets[s] = i + 1;
    }
    store.buckets.swap(buckets);
    m_nBucketMask = mask;
    m_nGrowAt = count / 2;
  }
  return &added;
}

PointTable* FastPointTbl::CreatePointTbl() const {
  auto* table = new PointTable(m_nItems);
  if (!m_pStore) return table;
  table->m_points.reserve(m_pStore->points.size());
  for (Point3DClass& p : m_pStore->points) {
    table->m_points.push_back(&p);
    float x, y, z;
    p.FloatXYZ(x, y, z);
    table->m_minX = std::min(table->m_minX, x);
    table->m_minY = std::min(table->m_minY, y);
    table->m_minZ = std::min(table->m_minZ, z);
    table->m_maxX = std::max(table->m_maxX, x);
    table->m_maxY = std::max(table->m_maxY, y);
    table->m_maxZ = std::max(table->m_maxZ, z);
  }
  if (!table->m_points.empty()) {
    table->m_rangeX = TruncToInt32(table->m_maxX - table->m_minX);
    table->m_rangeY = TruncToInt32(table->m_maxY - table->m_minY);
    table->m_rangeZ = TruncToInt32(table->m_maxZ - table->m_minZ);
  }
  return table;
}

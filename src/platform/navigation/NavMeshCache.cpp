/*
 * Packs one Detour tile into a byte string and takes it back out only once it has been checked.
 * Encode writes a fixed header and then the payload; Decode reads the same fields in the same
 * order and compares version, input hash, length and checksum before it hands the bytes to
 * CheckTile. CheckTile bounds the counts first, then the total length, then each index, so every
 * step can lean on the ones before it. A failure is a false return with a short reason.
 */
#include "platform/navigation/NavMeshCache.h"

#include <cmath>
#include <cstring>

#include <DetourNavMesh.h>

namespace outpost::NavMeshCache {

namespace {

constexpr char kMagic[4] = {'O', 'N', 'A', 'V'};
// The fields are packed one after another with no padding: 4 + 4 + 8 + 4 + 8 = 28 bytes. The sum
// has to follow any change to what Encode puts and Decode takes.
constexpr size_t kHeaderSize = 4 + sizeof(uint32_t) + sizeof(uint64_t) + sizeof(uint32_t) + sizeof(uint64_t);
// Bounds well above any mesh of one map; they keep every size below from overflowing.
constexpr int kMaxCount = 1 << 20;

// The product wraps modulo 2^64, as unsigned arithmetic may. A match shows only that the bytes are
// those the header was written for, not that they form a sound tile, so Decode still runs
// CheckTile after it.
uint64_t Checksum(const uint8_t* data, size_t size) {
    uint64_t h = 14695981039346656037ull;  // FNV-1a
    for (size_t i = 0; i < size; ++i) h = (h ^ data[i]) * 1099511628211ull;
    return h;
}

// Writes the value's own bytes in the machine's byte order, so T must be trivially copyable and
// the file suits only machines of the same order.
template <class T>
void Put(std::string& out, const T& v) {
    out.append(reinterpret_cast<const char*>(&v), sizeof v);
}

// Checks no bounds: the caller must know that sizeof(T) bytes remain. The copy is needed because a
// field can be unaligned, as the checksum is at offset 20.
template <class T>
T Take(const std::string& in, size_t& at) {
    T v;
    std::memcpy(&v, in.data() + at, sizeof v);
    at += sizeof v;
    return v;
}

// Rounds up to a multiple of four: 5 gives 8, and 8 stays 8.
size_t Align4(size_t n) { return (n + 3) & ~size_t(3); }

// `n` counts floats, not vertices; zero floats count as finite.
bool Finite(const float* v, size_t n) {
    for (size_t i = 0; i < n; ++i)
        if (!std::isfinite(v[i])) return false;
    return true;
}

}  // namespace

std::string Encode(uint64_t inputsHash, const std::vector<uint8_t>& payload) {
    std::string out;
    out.reserve(kHeaderSize + payload.size());
    out.append(kMagic, 4);
    Put(out, kVersion);
    Put(out, inputsHash);
    Put(out, uint32_t(payload.size()));
    Put(out, Checksum(payload.data(), payload.size()));
    out.append(reinterpret_cast<const char*>(payload.data()), payload.size());
    return out;
}

// The payload is emptied first and filled only after the last check, so it holds bytes only when
// the result is true. NavigationWorld::Rebuild uses this to tell a refused file from a tile that
// Detour would not load.
bool Decode(const std::string& file, uint64_t inputsHash, std::vector<uint8_t>& payload, std::string& problem) {
    payload.clear();
    // The length is tested before the magic is compared, and it also keeps the four reads below
    // inside the string.
    if (file.size() < kHeaderSize || std::memcmp(file.data(), kMagic, 4) != 0) {
        problem = "not a navigation mesh cache";
        return false;
    }
    size_t at = 4;
    const auto version = Take<uint32_t>(file, at);
    const auto hash = Take<uint64_t>(file, at);
    const auto size = Take<uint32_t>(file, at);
    const auto checksum = Take<uint64_t>(file, at);
    if (version != kVersion) {
        problem = "written by another version of the game";
        return false;
    }
    if (hash != inputsHash) {
        problem = "made for other inputs";
        return false;
    }
    // The subtraction cannot wrap, since the file is at least a header long. Equality refuses both
    // a cut file and extra bytes at the end: a size of 100 needs a file of exactly 128.
    if (size == 0 || size > kMaxPayload || file.size() - kHeaderSize != size) {
        problem = "its length does not match its header";
        return false;
    }
    const auto* data = reinterpret_cast<const uint8_t*>(file.data()) + kHeaderSize;
    if (Checksum(data, size) != checksum) {
        problem = "its checksum does not match";
        return false;
    }
    if (!CheckTile(data, size, problem)) return false;
    payload.assign(data, data + size);
    return true;
}

bool CheckTile(const uint8_t* data, size_t size, std::string& problem) {
    auto fail = [&](const char* what) {
        problem = std::string("the mesh is damaged: ") + what;
        return false;
    };
    if (size < sizeof(dtMeshHeader)) return fail("shorter than its header");
    dtMeshHeader h;
    std::memcpy(&h, data, sizeof h);
    if (h.magic != DT_NAVMESH_MAGIC || h.version != DT_NAVMESH_VERSION) return fail("not a Detour tile");
    // The lower bound turns away negative counts before they are cast to size_t below. Polygons
    // and vertices are held to 0xffff as well, because polygons name both by unsigned short.
    auto inRange = [](int n, int lo) { return n >= lo && n <= kMaxCount; };
    // The game builds one tile with a detail mesh and without off-mesh connections.
    if (!inRange(h.polyCount, 1) || h.polyCount > 0xffff || !inRange(h.vertCount, 3) || h.vertCount > 0xffff ||
        !inRange(h.maxLinkCount, 1) || h.detailMeshCount != h.polyCount || !inRange(h.detailVertCount, 0) ||
        !inRange(h.detailTriCount, 1) || !inRange(h.bvNodeCount, 0) || h.offMeshConCount != 0 ||
        h.offMeshBase != h.polyCount)
        return fail("a count is out of range");
    if (!Finite(h.bmin, 3) || !Finite(h.bmax, 3) || h.bmin[0] > h.bmax[0] || h.bmin[1] > h.bmax[1] ||
        h.bmin[2] > h.bmax[2] || !std::isfinite(h.bvQuantFactor) || h.bvQuantFactor <= 0 ||
        !std::isfinite(h.walkableHeight) || !std::isfinite(h.walkableRadius) || !std::isfinite(h.walkableClimb))
        return fail("its bounds are not finite");

    // The layout Detour's addTile reads: each block 4-byte aligned, in this order.
    const size_t headerSize = Align4(sizeof(dtMeshHeader));
    const size_t vertsSize = Align4(sizeof(float) * 3 * size_t(h.vertCount));
    const size_t polysSize = Align4(sizeof(dtPoly) * size_t(h.polyCount));
    const size_t linksSize = Align4(sizeof(dtLink) * size_t(h.maxLinkCount));
    const size_t detailMeshesSize = Align4(sizeof(dtPolyDetail) * size_t(h.detailMeshCount));
    const size_t detailVertsSize = Align4(sizeof(float) * 3 * size_t(h.detailVertCount));
    const size_t detailTrisSize = Align4(4 * size_t(h.detailTriCount));
    const size_t bvTreeSize = Align4(sizeof(dtBVNode) * size_t(h.bvNodeCount));
    if (headerSize + vertsSize + polysSize + linksSize + detailMeshesSize + detailVertsSize + detailTrisSize +
            bvTreeSize !=
        size)
        return fail("its length does not match its counts");

    // Read through copies: the payload's bytes need not be aligned.
    const uint8_t* at = data + headerSize;
    std::vector<float> verts(size_t(h.vertCount) * 3);
    std::memcpy(verts.data(), at, verts.size() * sizeof(float));
    at += vertsSize;
    std::vector<dtPoly> polys(size_t(h.polyCount));
    std::memcpy(polys.data(), at, polys.size() * sizeof(dtPoly));
    at += polysSize + linksSize;  // links are made anew when the tile is added
    std::vector<dtPolyDetail> details(size_t(h.detailMeshCount));
    std::memcpy(details.data(), at, details.size() * sizeof(dtPolyDetail));
    at += detailMeshesSize;
    std::vector<float> detailVerts(size_t(h.detailVertCount) * 3);
    // An empty vector may give a null pointer, which memcpy must not get even for zero bytes.
    if (!detailVerts.empty()) std::memcpy(detailVerts.data(), at, detailVerts.size() * sizeof(float));
    at += detailVertsSize;
    // Read in place, unlike the other blocks, because single bytes have no alignment to keep.
    const uint8_t* detailTris = at;
    at += detailTrisSize;
    std::vector<dtBVNode> nodes(size_t(h.bvNodeCount));
    if (!nodes.empty()) std::memcpy(nodes.data(), at, nodes.size() * sizeof(dtBVNode));

    if (!Finite(verts.data(), verts.size()) || !Finite(detailVerts.data(), detailVerts.size()))
        return fail("a vertex is not finite");
    for (size_t p = 0; p < polys.size(); ++p) {
        const dtPoly& poly = polys[p];
        if (poly.getType() != DT_POLYTYPE_GROUND) return fail("a polygon is not ground");
        if (poly.vertCount < 3 || poly.vertCount > DT_VERTS_PER_POLYGON) return fail("a polygon has a bad corner count");
        for (int k = 0; k < poly.vertCount; ++k) {
            if (poly.verts[k] >= h.vertCount) return fail("a polygon names a vertex it does not have");
            // With four polygons, n = 4 names the last one and n = 5 is refused.
            const unsigned short n = poly.neis[k];
            // 0: no neighbour; with the external flag: a tile border; else neighbour n - 1.
            if (n != 0 && !(n & DT_EXT_LINK) && n - 1 >= h.polyCount) return fail("a polygon names a missing neighbour");
        }
        const dtPolyDetail& d = details[p];
        if (size_t(d.vertBase) + d.vertCount > size_t(h.detailVertCount) ||
            size_t(d.triBase) + d.triCount > size_t(h.detailTriCount) || d.triCount == 0)
            return fail("a detail mesh reaches past its vertices or triangles");
        // An index below the polygon's corner count names a corner, and a higher one a detail
        // vertex counted from vertBase. With 4 corners and 2 detail vertices, 0 to 5 are allowed.
        for (size_t t = d.triBase; t < size_t(d.triBase) + d.triCount; ++t)
            for (int k = 0; k < 3; ++k)
                if (detailTris[t * 4 + size_t(k)] >= poly.vertCount + d.vertCount)
                    return fail("a detail triangle names a vertex it does not have");
    }
    // A leaf holds a polygon index; a negative value says how many nodes to skip when the box is
    // missed. Of 10 nodes, number 7 may skip 3, which lands just past the end, but not 4.
    // INT32_MIN is refused before the negation, which would overflow.
    for (size_t i = 0; i < nodes.size(); ++i) {
        const int n = nodes[i].i;
        if (n >= 0 ? n >= h.polyCount : (n == INT32_MIN || size_t(-n) > nodes.size() - i))
            return fail("the bounding volume tree points outside itself");
    }
    return true;
}

}  // namespace outpost::NavMeshCache

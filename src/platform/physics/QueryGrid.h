#pragma once

#include <cstdint>
#include <vector>

#include "platform/core/MathTypes.h"

namespace outpost::physics_detail {

// A flat grid over boxes laid out on the ground plane (x, z), for the overlap queries the game
// asks many times a frame. Bullet's tree answers them too, but walking it node by node costs
// several times more than reading a few packed cells; the boxes are rebuilt only after
// something moved. Boxes spanning many cells are kept aside and tested by every query.
class QueryGrid {
public:
    struct Box {
        Vec3 min{0};
        Vec3 max{0};
    };

    // Indexes boxes 0..n-1 (copied).
    void Build(const std::vector<Box>& boxes);

    // Calls `visit(index)` once for every box meeting [lo, hi], in no particular order.
    template <class F>
    void Visit(const Vec3& lo, const Vec3& hi, F&& visit) {
        if (++epoch_ == 0) {  // the stamps wrapped: forget them all
            std::fill(stamp_.begin(), stamp_.end(), 0u);
            epoch_ = 1;
        }
        for (uint32_t i : large_)
            if (Meets(boxes_[i], lo, hi)) visit(i);
        if (items_.empty()) return;
        const int x0 = CellX(lo.x), x1 = CellX(hi.x), z0 = CellZ(lo.z), z1 = CellZ(hi.z);
        for (int z = z0; z <= z1; ++z)
            for (int x = x0; x <= x1; ++x) {
                const size_t cell = size_t(z) * size_t(nx_) + size_t(x);
                for (uint32_t k = start_[cell]; k < start_[cell + 1]; ++k) {
                    const uint32_t i = items_[k];
                    if (stamp_[i] == epoch_) continue;
                    stamp_[i] = epoch_;
                    if (Meets(boxes_[i], lo, hi)) visit(i);
                }
            }
    }

    size_t Size() const { return boxes_.size(); }

private:
    static bool Meets(const Box& b, const Vec3& lo, const Vec3& hi) {
        return b.min.x <= hi.x && b.max.x >= lo.x && b.min.y <= hi.y && b.max.y >= lo.y && b.min.z <= hi.z &&
               b.max.z >= lo.z;
    }
    int CellX(float x) const;
    int CellZ(float z) const;

    std::vector<Box> boxes_;
    std::vector<uint32_t> large_;  // boxes tested by every query
    std::vector<uint32_t> start_;  // per cell, where its items begin (one more entry at the end)
    std::vector<uint32_t> items_;
    std::vector<uint32_t> stamp_;  // the query that last saw each box, so a box in many cells counts once
    uint32_t epoch_ = 0;
    float originX_ = 0, originZ_ = 0, invCell_ = 1;
    int nx_ = 0, nz_ = 0;
};

}  // namespace outpost::physics_detail

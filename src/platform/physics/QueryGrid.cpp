/*
 * Sorts boxes into a flat x, z grid so that a query reads just the cells it covers. Build sizes
 * the cells from the spread of the box centres, counts the boxes in each cell, then places their
 * indices in one packed array. Boxes that span too many cells or have non-finite sides go to a
 * separate list. Build and queries both find cells through CellX and CellZ, so they agree at the
 * borders.
 */
#include "platform/physics/QueryGrid.h"

#include <algorithm>
#include <cmath>

namespace outpost::physics_detail {

namespace {

constexpr int kMaxCellsPerSide = 128;
constexpr int kMaxCellsPerBox = 16;  // beyond this a box is kept aside (ground, walls of the map)

bool Finite(const QueryGrid::Box& b) {
    return std::isfinite(b.min.x) && std::isfinite(b.min.z) && std::isfinite(b.max.x) && std::isfinite(b.max.z);
}

}  // namespace

int QueryGrid::CellX(float x) const {
    // The origin is the smallest box centre, so box edges can lie outside the grid; clamping puts
    // them in the border cells, where queries out there land too. It is done in float because
    // casting a value beyond int's range is undefined.
    const float c = std::floor((x - originX_) * invCell_);
    return int(std::clamp(c, 0.0f, float(nx_ - 1)));
}

int QueryGrid::CellZ(float z) const {
    const float c = std::floor((z - originZ_) * invCell_);
    return int(std::clamp(c, 0.0f, float(nz_ - 1)));
}

void QueryGrid::Build(const std::vector<Box>& boxes) {
    boxes_ = boxes;
    large_.clear();
    items_.clear();
    start_.clear();
    stamp_.assign(boxes_.size(), 0u);
    epoch_ = 0;
    nx_ = nz_ = 0;
    // The cell edge follows the density of the boxes' centres: about two boxes per cell.
    float minX = INFINITY, minZ = INFINITY, maxX = -INFINITY, maxZ = -INFINITY;
    size_t counted = 0;
    for (const Box& b : boxes_) {
        if (!Finite(b)) continue;
        const float cx = 0.5f * (b.min.x + b.max.x), cz = 0.5f * (b.min.z + b.max.z);
        minX = std::min(minX, cx);
        maxX = std::max(maxX, cx);
        minZ = std::min(minZ, cz);
        maxZ = std::max(maxZ, cz);
        ++counted;
    }
    if (counted == 0) {
        for (uint32_t i = 0; i < boxes_.size(); ++i) large_.push_back(i);
        return;
    }
    const float w = std::max(maxX - minX, 1e-3f), d = std::max(maxZ - minZ, 1e-3f);
    // For example, 200 centres spread over 40 by 10 units give sqrt(2 * 400 / 200) = 2, hence 21
    // by 6 cells.
    float cell = std::max(std::sqrt(2.0f * w * d / float(counted)), 0.5f);
    cell = std::max({cell, w / kMaxCellsPerSide, d / kMaxCellsPerSide});
    originX_ = minX;
    originZ_ = minZ;
    invCell_ = 1.0f / cell;
    nx_ = std::min(kMaxCellsPerSide, int(w * invCell_) + 1);
    nz_ = std::min(kMaxCellsPerSide, int(d * invCell_) + 1);
    // Two passes (count, then place) keep every cell's items packed together in index order.
    start_.assign(size_t(nx_) * size_t(nz_) + 1, 0u);
    std::vector<int> span(boxes_.size() * 4, 0);
    for (uint32_t i = 0; i < boxes_.size(); ++i) {
        const Box& b = boxes_[i];
        int* s = &span[size_t(i) * 4];
        if (!Finite(b)) {
            large_.push_back(i);
            // First above last makes an empty span, so the placing pass skips this box just as the
            // count did.
            s[0] = 1;
            s[1] = 0;
            continue;
        }
        s[0] = CellX(b.min.x);
        s[1] = CellX(b.max.x);
        s[2] = CellZ(b.min.z);
        s[3] = CellZ(b.max.z);
        if ((s[1] - s[0] + 1) * (s[3] - s[2] + 1) > kMaxCellsPerBox) {
            large_.push_back(i);
            s[0] = 1;
            s[1] = 0;
            continue;
        }
        for (int z = s[2]; z <= s[3]; ++z)
            for (int x = s[0]; x <= s[1]; ++x) ++start_[size_t(z) * size_t(nx_) + size_t(x) + 1];
    }
    // Counts were stored one slot late, so the running sum yields each cell's start: counts 2, 0,
    // 3 become 0, 2, 2, 5.
    for (size_t c = 1; c < start_.size(); ++c) start_[c] += start_[c - 1];
    items_.resize(start_.back());
    std::vector<uint32_t> fill(start_.begin(), start_.end() - 1);
    for (uint32_t i = 0; i < boxes_.size(); ++i) {
        const int* s = &span[size_t(i) * 4];
        for (int z = s[2]; z <= s[3] && s[0] <= s[1]; ++z)
            for (int x = s[0]; x <= s[1]; ++x) items_[fill[size_t(z) * size_t(nx_) + size_t(x)]++] = i;
    }
}

}  // namespace outpost::physics_detail

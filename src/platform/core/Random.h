#pragma once

#include <cstdint>

namespace outpost {

// The world's one source of chance. Its own generator and distributions (rather than the
// standard library's, whose distributions differ between implementations) keep a seeded
// run identical on every platform.
class Random {
public:
    explicit Random(uint64_t seed = 1) { Seed(seed); }

    void Seed(uint64_t seed) {
        state_ = seed ? seed : 0x9E3779B97F4A7C15ull;
        for (int i = 0; i < 4; ++i) Next();
    }

    uint64_t Next() {
        // splitmix64: small, fast, good enough for gameplay chance
        uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }

    // Whole number in [min, max); max <= min gives min.
    int Range(int min, int max) {
        if (max <= min) return min;
        const uint64_t span = static_cast<uint64_t>(static_cast<int64_t>(max) - min);
        return static_cast<int>(min + static_cast<int64_t>(Next() % span));
    }

    // Float in [min, max], both ends reachable.
    float Range(float min, float max) {
        const float unit = static_cast<float>(Next() >> 40) / static_cast<float>((1u << 24) - 1);
        return min + (max - min) * unit;
    }

    float Value() { return Range(0.0f, 1.0f); }

private:
    uint64_t state_ = 0;
};

}  // namespace outpost

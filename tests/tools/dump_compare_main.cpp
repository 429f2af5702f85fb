// Compares what two runs of the same script left behind, made on two processors: their dumps
// (and, if given, their analytics files).
//
//   outpost_dump_compare [--tolerance METRES] A.json B.json [A.jsonl B.jsonl]
//
// The outcome must be identical: the same objects in the same order, the same names, flags,
// texts, whole numbers and saved progress ("prefs"), and the same analytics records (event and
// parameters; "time" is the wall clock and is left out). Fractional numbers outside "prefs"
// (positions, rotations, velocities, component state) may differ by the tolerance (default
// 0.001). Prints the largest position difference and the largest difference of any other
// fractional number, with where they are; exit 0 when the runs agree, 1 when they do not
// (each difference named, at most 20), 2 when a file cannot be read.

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace {

using nlohmann::json;

struct Largest {
    double difference = 0;
    std::string where;
    void Offer(double d, const std::string& at) {
        if (d > difference) {
            difference = d;
            where = at;
        }
    }
};

struct Comparison {
    double tolerance = 1e-3;
    Largest position, other;
    std::vector<std::string> differences;
    size_t count = 0;

    void Differ(const std::string& what) {
        if (++count <= 20) differences.push_back(what);
    }

    // `exact`: inside the saved progress, where every number must be the same.
    void Compare(const json& a, const json& b, const std::string& at, bool exact, bool inPosition) {
        if (a.is_number_float() || b.is_number_float()) {
            if (!a.is_number() || !b.is_number()) return Differ(at + ": " + a.dump() + " and " + b.dump());
            const double d = std::fabs(a.get<double>() - b.get<double>());
            if (exact && d != 0) return Differ(at + ": " + a.dump() + " and " + b.dump() + " (saved progress)");
            (inPosition ? position : other).Offer(d, at);
            if (!(d <= tolerance)) Differ(at + ": " + a.dump() + " and " + b.dump() + " differ by more than the tolerance");
            return;
        }
        if (a.type() != b.type()) return Differ(at + ": " + a.dump() + " and " + b.dump());
        if (a.is_object()) {
            for (const auto& [key, value] : a.items()) {
                if (!b.contains(key)) {
                    Differ(at + "." + key + ": only in the first");
                    continue;
                }
                Compare(value, b[key], at + "." + key, exact || (at.empty() && key == "prefs"),
                        inPosition || key == "position");
            }
            for (const auto& [key, value] : b.items())
                if (!a.contains(key)) Differ(at + "." + key + ": only in the second");
            return;
        }
        if (a.is_array()) {
            if (a.size() != b.size())
                Differ(at + ": " + std::to_string(a.size()) + " and " + std::to_string(b.size()) + " entries");
            for (size_t i = 0; i < std::min(a.size(), b.size()); ++i) {
                // Objects of the dump are named by their path.
                const std::string name = a[i].is_object() && a[i].contains("path") && a[i]["path"].is_string()
                                             ? "[" + a[i]["path"].get<std::string>() + "]"
                                             : "[" + std::to_string(i) + "]";
                Compare(a[i], b[i], at + name, exact, inPosition);
            }
            return;
        }
        if (a != b) Differ(at + ": " + a.dump() + " and " + b.dump());
    }
};

bool ReadJson(const std::string& file, json& out) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return false;
    try {
        out = json::parse(in);
    } catch (const std::exception& e) {
        std::cerr << "outpost_dump_compare: " << file << ": " << e.what() << "\n";
        return false;
    }
    return true;
}

// The analytics records without their wall-clock time, one JSON value a line.
bool ReadRecords(const std::string& file, json& out) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return false;
    out = json::array();
    for (std::string line; std::getline(in, line);) {
        if (line.empty()) continue;
        json record = json::parse(line, nullptr, false);
        if (record.is_discarded() || !record.is_object()) {
            std::cerr << "outpost_dump_compare: " << file << ": a line that is not a record\n";
            return false;
        }
        record.erase("time");
        out.push_back(std::move(record));
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    Comparison c;
    std::vector<std::string> files;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--tolerance" && i + 1 < argc) {
            char* end = nullptr;
            c.tolerance = std::strtod(argv[++i], &end);
            if (*end != '\0' || !(c.tolerance >= 0)) {
                std::cerr << "outpost_dump_compare: --tolerance needs a number of 0 or more\n";
                return 2;
            }
        } else {
            files.push_back(arg);
        }
    }
    if (files.size() != 2 && files.size() != 4) {
        std::cerr << "usage: outpost_dump_compare [--tolerance METRES] A.json B.json [A.jsonl B.jsonl]\n";
        return 2;
    }
    json a, b;
    if (!ReadJson(files[0], a) || !ReadJson(files[1], b)) {
        std::cerr << "outpost_dump_compare: cannot read " << files[0] << " or " << files[1] << "\n";
        return 2;
    }
    c.Compare(a, b, "", false, false);
    if (files.size() == 4) {
        json ra, rb;
        if (!ReadRecords(files[2], ra) || !ReadRecords(files[3], rb)) {
            std::cerr << "outpost_dump_compare: cannot read " << files[2] << " or " << files[3] << "\n";
            return 2;
        }
        c.Compare(ra, rb, "analytics", true, false);
    }
    std::ostringstream figures;
    figures << "largest position difference " << c.position.difference << " m"
            << (c.position.where.empty() ? "" : " (" + c.position.where + ")") << "; largest other difference "
            << c.other.difference << (c.other.where.empty() ? "" : " (" + c.other.where + ")");
    std::cout << figures.str() << "\n";
    for (const auto& d : c.differences) std::cout << "  differs: " << d << "\n";
    if (c.count > c.differences.size()) std::cout << "  ... " << c.count - c.differences.size() << " more\n";
    return c.count == 0 ? 0 : 1;
}

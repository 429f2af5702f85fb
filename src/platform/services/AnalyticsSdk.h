#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace outpost {

// One parameter value of an analytics event: text or a 32-bit integer.
using AnalyticsValue = std::variant<std::string, int32_t>;

// The parameters of one event, in the order they were written. Dashboards read the keys by
// name, but the order is part of what we send, so it is kept rather than sorted.
class AnalyticsParams {
public:
    using Entry = std::pair<std::string, AnalyticsValue>;

    // Writes a key: in place when it is already there, else at the end.
    void Set(const std::string& key, AnalyticsValue value) {
        for (auto& e : entries_)
            if (e.first == key) {
                e.second = std::move(value);
                return;
            }
        entries_.emplace_back(key, std::move(value));
    }
    void Clear() { entries_.clear(); }
    const AnalyticsValue* Find(const std::string& key) const {
        for (auto& e : entries_)
            if (e.first == key) return &e.second;
        return nullptr;
    }
    const std::vector<Entry>& Entries() const { return entries_; }
    size_t Size() const { return entries_.size(); }
    bool operator==(const AnalyticsParams&) const = default;

private:
    std::vector<Entry> entries_;
};

// The analytics SDK as the game sees it: report a named event with its parameters, and ask
// for the buffered events to go out now.
class AnalyticsSdk {
public:
    virtual ~AnalyticsSdk() = default;
    virtual void ReportEvent(const std::string& name, const AnalyticsParams& params) = 0;
    virtual void SendEventsBuffer() = 0;
    // The platform tells the SDK that the app goes to the background (true) or comes back.
    virtual void OnAppBackground(bool /*paused*/) {}
};

}  // namespace outpost

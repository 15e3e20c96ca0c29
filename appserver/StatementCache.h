#pragma once
// Least-recently-used cache of prepared statements, keyed by command text.
// Client command texts are built on the fly, so the cache is bounded.
#include <functional>
#include <list>
#include <string>
#include <unordered_map>

namespace appserver {

template <typename T>
class StatementCache {
public:
    StatementCache(size_t capacity, std::function<void(T&)> release)
        : capacity_(capacity ? capacity : 1), release_(std::move(release)) {}
    ~StatementCache() { Clear(); }
    StatementCache(const StatementCache&) = delete;
    StatementCache& operator=(const StatementCache&) = delete;

    T* Find(const std::string& key) {
        auto it = map_.find(key);
        if (it == map_.end()) return nullptr;
        order_.splice(order_.begin(), order_, it->second.second);
        return &it->second.first;
    }
    T& Insert(const std::string& key, T value) {
        while (map_.size() >= capacity_) {
            auto victim = map_.find(order_.back());
            release_(victim->second.first);
            map_.erase(victim);
            order_.pop_back();
        }
        order_.push_front(key);
        auto [it, ok] = map_.emplace(key, std::make_pair(std::move(value), order_.begin()));
        (void)ok;
        return it->second.first;
    }
    void Remove(const std::string& key) {
        auto it = map_.find(key);
        if (it == map_.end()) return;
        release_(it->second.first);
        order_.erase(it->second.second);
        map_.erase(it);
    }
    void Clear() {
        for (auto& [k, v] : map_) release_(v.first);
        map_.clear();
        order_.clear();
    }
    size_t Size() const { return map_.size(); }

private:
    size_t capacity_;
    std::function<void(T&)> release_;
    std::list<std::string> order_;
    std::unordered_map<std::string, std::pair<T, std::list<std::string>::iterator>> map_;
};

}  // namespace appserver

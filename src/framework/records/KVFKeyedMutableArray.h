/*
 * Keeps two structures side by side: a vector for order and index access, and a map from key to
 * the same shared objects. The keyed calls write both and the list-only calls just the vector, so
 * the list can hold objects that no key leads to. Removal, by key or by index, uses the object's
 * identity to find its counterpart in the other structure. No lock is taken, so callers that share
 * a list between threads must order their calls themselves.
 */
#pragma once
// An ordered list with lookup by key, in which the route manager keeps its route lists.
// Elements compare by identity (the same object), as the list's objects do.
#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <vector>

template <class T>
class KVFKeyedMutableArray {
public:
    using Object = std::shared_ptr<T>;

    KVFKeyedMutableArray() = default;
    explicit KVFKeyedMutableArray(std::size_t capacity) { list_.reserve(capacity); }
    static std::shared_ptr<KVFKeyedMutableArray> array() { return std::make_shared<KVFKeyedMutableArray>(); }
    static std::shared_ptr<KVFKeyedMutableArray> arrayWithCapacity(std::size_t n) {
        return std::make_shared<KVFKeyedMutableArray>(n);
    }

    Object objectForKey(const std::string& key) const {
        auto it = byKey_.find(key);
        return it == byKey_.end() ? nullptr : it->second;
    }
    Object objectForKeyedSubscript(const std::string& key) const { return objectForKey(key); }

    // A key already in use loses its old object from the list, and the new one goes to the end,
    // not into the old place: with A, B, C under a, b, c, setting D for b leaves A, C, D.
    void setObjectForKey(Object object, const std::string& key) {
        auto it = byKey_.find(key);
        if (it != byKey_.end()) eraseAll(it->second);
        list_.push_back(object);
        byKey_[key] = std::move(object);
    }
    // The index may run from 0 to count(), where count() appends; it is not checked, unlike in the
    // calls that go through at().
    void insertObjectAtIndexForKey(Object object, std::size_t index, const std::string& key) {
        list_.insert(list_.begin() + static_cast<std::ptrdiff_t>(index), object);
        byKey_[key] = std::move(object);
    }
    void replaceObjectAtIndexWithObjectForKey(std::size_t index, Object object, const std::string& key) {
        list_.at(index) = object;
        byKey_[key] = std::move(object);
    }
    void removeObjectForKey(const std::string& key) {
        auto it = byKey_.find(key);
        if (it == byKey_.end()) return;
        // A copy, because erasing the map entry ends the life of it->second, which eraseAll still
        // has to compare with.
        Object o = it->second;
        byKey_.erase(it);
        eraseAll(o);
    }
    // Keys come in the map's sorted order, not in list order.
    std::vector<std::string> allKeys() const {
        std::vector<std::string> keys;
        keys.reserve(byKey_.size());
        for (const auto& [k, v] : byKey_) keys.push_back(k);
        return keys;
    }

    std::size_t count() const { return list_.size(); }
    const Object& objectAtIndex(std::size_t index) const { return list_.at(index); }
    const Object& objectAtIndexedSubscript(std::size_t index) const { return list_.at(index); }
    const Object& operator[](std::size_t index) const { return list_.at(index); }

    // Only this one slot goes, even when the object stands in the list twice, and at most one key,
    // the first in sorted order that leads to the object. An index past the end throws from at()
    // before anything changes.
    void removeObjectAtIndex(std::size_t index) {
        Object o = list_.at(index);
        for (auto it = byKey_.begin(); it != byKey_.end(); ++it)
            if (it->second == o) {
                byKey_.erase(it);
                break;
            }
        list_.erase(list_.begin() + static_cast<std::ptrdiff_t>(index));
    }
    // On an empty list size() - 1 wraps to the largest size_t, so at() throws std::out_of_range.
    void removeLastObject() { removeObjectAtIndex(list_.size() - 1); }
    void removeAllObjects() {
        list_.clear();
        byKey_.clear();
    }

    // List-only operations: no key is touched.
    void addObject(Object object) { list_.push_back(std::move(object)); }
    void insertObjectAtIndex(Object object, std::size_t index) {
        list_.insert(list_.begin() + static_cast<std::ptrdiff_t>(index), std::move(object));
    }
    void replaceObjectAtIndexWithObject(std::size_t index, Object object) { list_.at(index) = std::move(object); }

    typename std::vector<Object>::const_iterator begin() const { return list_.begin(); }
    typename std::vector<Object>::const_iterator end() const { return list_.end(); }

private:
    void eraseAll(const Object& o) { std::erase(list_, o); }

    std::vector<Object> list_;
    std::map<std::string, Object> byKey_;
};

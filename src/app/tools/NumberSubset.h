#pragma once
// Dividing a series of values into a fixed number of sub-ranges for drawing.
#include <cmath>
#include <cstddef>
#include <vector>

// The smaller of the series' count and the maximum.
template <class T> std::size_t countForSubsetWithMaxValues(const std::vector<T>& values, std::size_t max) {
    return values.size() < max ? values.size() : max;
}

namespace number_subset_detail {
// Start and end of sub-range i of n over c values: nearest whole numbers of i c / n and
// (i + 1) c / n, computed in single precision, halves away from zero.
inline void bounds(std::size_t c, std::size_t i, std::size_t n, std::size_t* start, std::size_t* end) {
    *start = std::size_t(std::lround(float(i) * float(c) / float(n)));
    *end = std::size_t(std::lround(float(i + 1) * float(c) / float(n)));
}
}  // namespace number_subset_detail

// Sub-range number i of n. Callers keep i below n (and below the count when n is not below it).
template <class T>
std::vector<T> subsetForIndexWithMaxSubsets(const std::vector<T>& values, std::size_t i, std::size_t n) {
    std::size_t c = values.size();
    if (n >= c) return i < c ? std::vector<T>{values[i]} : std::vector<T>{};
    std::size_t start, end;
    number_subset_detail::bounds(c, i, n, &start, &end);
    if (start >= c || end <= start) return {};
    return std::vector<T>(values.begin() + std::ptrdiff_t(start), values.begin() + std::ptrdiff_t(std::min(end, c)));
}

// The value in the middle of sub-range number i of n (the last value when that lies beyond).
template <class T>
const T* centerObjectInSubsetForIndexWithMaxSubsets(const std::vector<T>& values, std::size_t i, std::size_t n) {
    std::size_t c = values.size();
    if (c == 0) return nullptr;
    if (n >= c) return i < c ? &values[i] : nullptr;
    std::size_t start, end;
    number_subset_detail::bounds(c, i, n, &start, &end);
    std::size_t mid = std::size_t(std::floor(double(start) + double(end - start) * 0.5));
    return mid < c ? &values[mid] : &values[c - 1];
}

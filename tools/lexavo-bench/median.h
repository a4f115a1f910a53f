// The middle of a benchmark's measurements: one slow run, on a busy machine, does not move it.
#pragma once

#include <algorithm>
#include <vector>

inline double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// percentile.h -- the percentiles the load generators report.
#pragma once

#include <cstddef>
#include <vector>

namespace load {

// The value at FRACTION (0 to 1) of SORTED (ascending, nearest rank below);
// 0 for none.
inline double percentile(const std::vector<double>& sorted, double fraction) {
  if (sorted.empty()) return 0;
  return sorted[static_cast<size_t>(fraction * static_cast<double>(sorted.size() - 1))];
}

}  // namespace load

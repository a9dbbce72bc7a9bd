#include "bench/order0.h"

#include <cmath>
#include <functional>
#include <queue>
#include <vector>

namespace bench {

Counts Histogram(std::span<const std::uint8_t> data) {
  Counts counts{};
  for (std::uint8_t byte : data) ++counts[byte];
  return counts;
}

double EntropyBits(const Counts& counts) {
  std::uint64_t total = 0;
  for (std::uint64_t c : counts) total += c;
  double bits = 0;
  for (std::uint64_t c : counts) {
    if (c != 0) bits -= static_cast<double>(c) * std::log2(static_cast<double>(c) / total);
  }
  return bits;
}

std::uint64_t HuffmanPayloadBits(const Counts& counts) {
  // Every merge of the two lightest subtrees puts one more bit in front of each symbol under
  // them, so the payload is the sum of the merged weights.
  std::priority_queue<std::uint64_t, std::vector<std::uint64_t>, std::greater<>> heap;
  for (std::uint64_t c : counts) {
    if (c != 0) heap.push(c);
  }
  if (heap.size() == 1) return heap.top();
  std::uint64_t bits = 0;
  while (heap.size() > 1) {
    std::uint64_t a = heap.top();
    heap.pop();
    std::uint64_t b = heap.top();
    heap.pop();
    bits += a + b;
    heap.push(a + b);
  }
  return bits;
}

}  // namespace bench

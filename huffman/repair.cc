#include "huffman/repair.h"

#include <algorithm>
#include <queue>
#include <utility>

namespace huffman {
namespace {

constexpr std::uint32_t kDeleted = 0xFFFFFFFE;
constexpr std::int32_t kNone = -1;

struct Record {
  std::uint32_t left;
  std::uint32_t right;
  std::uint32_t count = 0;
  std::int32_t head = kNone;  // first position of the pair's occurrence list
  bool blocked = false;       // too deep to become a rule
};

// Pair -> record, open addressing with linear probing; records are never removed.
class PairIndex {
 public:
  explicit PairIndex(std::size_t expected) {
    std::size_t capacity = 16;
    while (capacity < 2 * expected) capacity <<= 1;
    slots_.assign(capacity, Slot{0, kNone});
  }
  // The slot's record for `key`, kNone when absent; `slot` is where to insert it.
  std::int32_t Find(std::uint64_t key, std::size_t* slot) const {
    std::size_t mask = slots_.size() - 1;
    std::size_t i = Hash(key) & mask;
    while (slots_[i].record != kNone && slots_[i].key != key) i = (i + 1) & mask;
    *slot = i;
    return slots_[i].record;
  }
  void Insert(std::size_t slot, std::uint64_t key, std::int32_t record) {
    slots_[slot] = {key, record};
    if (2 * ++size_ > slots_.size()) Grow();
  }

 private:
  struct Slot {
    std::uint64_t key;
    std::int32_t record;
  };
  static std::size_t Hash(std::uint64_t key) {
    return static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ull) >> 20);
  }
  void Grow() {
    std::vector<Slot> old = std::move(slots_);
    slots_.assign(old.size() * 2, Slot{0, kNone});
    size_ = 0;
    for (const Slot& s : old) {
      if (s.record == kNone) continue;
      std::size_t slot;
      Find(s.key, &slot);
      slots_[slot] = s;
      ++size_;
    }
  }
  std::vector<Slot> slots_;
  std::size_t size_ = 0;
};

class Pairer {
 public:
  Pairer(std::span<const std::uint32_t> input, const RePairOptions& options)
      : options_(options), index_(input.size()) {
    const std::size_t n = input.size();
    sym_.assign(input.begin(), input.end());
    next_.resize(n);
    prev_.resize(n);
    onext_.assign(n, kNone);
    oprev_.assign(n, kNone);
    orec_.assign(n, kNone);
    for (std::size_t i = 0; i < n; ++i) {
      next_[i] = i + 1 < n ? static_cast<std::int32_t>(i + 1) : kNone;
      prev_[i] = static_cast<std::int32_t>(i) - 1;
    }
    depth_.assign(options.depth.begin(), options.depth.end());
    if (depth_.size() < options.first_id) depth_.resize(options.first_id, 0);
    for (std::size_t i = 0; i + 1 < n; ++i) Link(static_cast<std::int32_t>(i));
    for (std::size_t r = 0; r < records_.size(); ++r) Offer(static_cast<std::int32_t>(r));
  }

  RePairResult Run() {
    RePairResult result;
    std::size_t cut = 0;
    while (result.rules.size() < options_.max_rules && !queue_.empty()) {
      auto [count, r] = queue_.top();
      queue_.pop();
      Record& rec = records_[static_cast<std::size_t>(r)];
      if (rec.count != count) {
        Offer(r);  // stale: queued again with its present count, if it still qualifies
        continue;
      }
      while (cut < options_.cuts.size() && count < options_.cuts[cut]) {
        result.cuts.push_back({result.rules.size(), Sequence()});
        ++cut;
      }
      std::uint32_t id = options_.first_id + static_cast<std::uint32_t>(result.rules.size());
      result.rules.push_back({rec.left, rec.right});
      depth_.push_back(static_cast<std::uint8_t>(StackDepth(depth_[rec.left], depth_[rec.right])));
      Replace(r, id);
    }
    result.cuts.push_back({result.rules.size(), Sequence()});
    return result;
  }

 private:
  static std::uint64_t Key(std::uint32_t a, std::uint32_t b) {
    return (std::uint64_t{a} << 32) | b;
  }

  void Offer(std::int32_t r) {
    const Record& rec = records_[static_cast<std::size_t>(r)];
    if (!rec.blocked && rec.count >= options_.min_count) queue_.push({rec.count, r});
  }

  // Adds the occurrence of the pair that starts at position i.
  void Link(std::int32_t i) {
    std::int32_t j = next_[static_cast<std::size_t>(i)];
    if (j == kNone) return;
    std::uint32_t a = sym_[static_cast<std::size_t>(i)];
    std::uint32_t b = sym_[static_cast<std::size_t>(j)];
    if (a == kBarrier || b == kBarrier) return;
    std::uint64_t key = Key(a, b);
    std::size_t slot;
    std::int32_t r = index_.Find(key, &slot);
    if (r == kNone) {
      r = static_cast<std::int32_t>(records_.size());
      Record rec{a, b};
      rec.blocked = StackDepth(depth_[a], depth_[b]) > options_.max_depth;
      records_.push_back(rec);
      index_.Insert(slot, key, r);
    }
    Record& rec = records_[static_cast<std::size_t>(r)];
    auto ui = static_cast<std::size_t>(i);
    orec_[ui] = r;
    oprev_[ui] = kNone;
    onext_[ui] = rec.head;
    if (rec.head != kNone) oprev_[static_cast<std::size_t>(rec.head)] = i;
    rec.head = i;
    ++rec.count;
    touched_.push_back(r);
  }

  // Removes the occurrence that starts at position i, if any.
  void Unlink(std::int32_t i) {
    auto ui = static_cast<std::size_t>(i);
    std::int32_t r = orec_[ui];
    if (r == kNone) return;
    Record& rec = records_[static_cast<std::size_t>(r)];
    if (oprev_[ui] != kNone) {
      onext_[static_cast<std::size_t>(oprev_[ui])] = onext_[ui];
    } else {
      rec.head = onext_[ui];
    }
    if (onext_[ui] != kNone) oprev_[static_cast<std::size_t>(onext_[ui])] = oprev_[ui];
    orec_[ui] = kNone;
    --rec.count;
  }

  void Replace(std::int32_t r, std::uint32_t id) {
    positions_.clear();
    for (std::int32_t i = records_[static_cast<std::size_t>(r)].head; i != kNone;
         i = onext_[static_cast<std::size_t>(i)]) {
      positions_.push_back(i);
    }
    // In text order, so that a run "aaaa" becomes two new symbols and not one; occurrences of a
    // pair of two different symbols cannot overlap, and their order does not matter.
    const Record& rec = records_[static_cast<std::size_t>(r)];
    if (rec.left == rec.right) std::sort(positions_.begin(), positions_.end());
    touched_.clear();
    for (std::int32_t i : positions_) {
      auto ui = static_cast<std::size_t>(i);
      if (orec_[ui] != r) continue;  // taken by the previous replacement of an "aa"
      std::int32_t j = next_[ui];
      std::int32_t p = prev_[ui];
      std::int32_t q = next_[static_cast<std::size_t>(j)];
      if (p != kNone) Unlink(p);
      Unlink(i);
      Unlink(j);
      sym_[ui] = id;
      sym_[static_cast<std::size_t>(j)] = kDeleted;
      next_[ui] = q;
      if (q != kNone) prev_[static_cast<std::size_t>(q)] = i;
      if (p != kNone) Link(p);
      Link(i);
    }
    std::sort(touched_.begin(), touched_.end());
    touched_.erase(std::unique(touched_.begin(), touched_.end()), touched_.end());
    for (std::int32_t t : touched_) Offer(t);
  }

  std::vector<std::uint32_t> Sequence() const {
    std::vector<std::uint32_t> out;
    for (std::int32_t i = sym_.empty() ? kNone : 0; i != kNone;
         i = next_[static_cast<std::size_t>(i)]) {
      out.push_back(sym_[static_cast<std::size_t>(i)]);
    }
    return out;
  }

  const RePairOptions& options_;
  std::vector<std::uint32_t> sym_;
  std::vector<std::int32_t> next_, prev_;    // the sequence, as a list
  std::vector<std::int32_t> onext_, oprev_;  // each pair's occurrences, as lists
  std::vector<std::int32_t> orec_;           // the record of the pair that starts here
  std::vector<std::uint8_t> depth_;          // stack depth of every symbol so far
  std::vector<Record> records_;
  PairIndex index_;
  std::priority_queue<std::pair<std::uint32_t, std::int32_t>> queue_;
  std::vector<std::int32_t> positions_, touched_;
};

}  // namespace

RePairResult RePair(std::span<const std::uint32_t> sequence, const RePairOptions& options) {
  return Pairer(sequence, options).Run();
}

}  // namespace huffman

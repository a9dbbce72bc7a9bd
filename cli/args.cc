#include "cli/args.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

#include "platform/command_line.h"
#include "platform/console.h"
#include "platform/dir_search.h"

namespace cli {

// Stores the entries of a split list into the one block that the counting pass sized. It is
// the second pass's sink: the first pass runs the same scan into a CountingSink.
class SplitListBuilder {
 public:
  SplitListBuilder(std::size_t entries, std::size_t entry_bytes) : entries_(entries) {
    std::size_t vector_bytes = (entries + 1) * sizeof(const char*);
    list_.block_size_ = vector_bytes + entry_bytes;
    list_.block_ = std::make_unique_for_overwrite<unsigned char[]>(list_.block_size_);
    vector_ = reinterpret_cast<const char**>(list_.block_.get());
    cursor_ = reinterpret_cast<char*>(list_.block_.get() + vector_bytes);
    end_ = reinterpret_cast<char*>(list_.block_.get() + list_.block_size_);
  }

  void Begin(char first) {
    if (list_.count_ == entries_ || cursor_ == end_) std::abort();
    vector_[list_.count_++] = cursor_;
    mark_ = cursor_;
    *cursor_++ = first;
  }
  void Put(char c, std::size_t n) {
    if (static_cast<std::size_t>(end_ - cursor_) < n) std::abort();
    std::memset(cursor_, c, n);
    cursor_ += n;
  }
  void MarkQuoted() { *mark_ = kQuotedMark; }
  void End() {
    if (cursor_ == end_) std::abort();
    *cursor_++ = '\0';
  }

  SplitList Finish() {
    // The two passes apply one scan, so they must agree to the byte; anything else is a fault
    // of this file, and the list would point at bytes nobody wrote.
    if (list_.count_ != entries_ || cursor_ != end_) std::abort();
    vector_[list_.count_] = nullptr;
    return std::move(list_);
  }

 private:
  SplitList list_;
  std::size_t entries_;
  const char** vector_ = nullptr;
  char* cursor_ = nullptr;
  char* end_ = nullptr;
  char* mark_ = nullptr;
};

namespace {

struct CountingSink {
  std::size_t entries = 0;
  std::size_t bytes = 0;  // each entry's mark, text and NUL

  void Begin(char) {
    ++entries;
    ++bytes;
  }
  void Put(char, std::size_t n) { bytes += n; }
  void MarkQuoted() {}
  void End() { ++bytes; }
};

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// The tail as DOS leaves it to the program: up to the first carriage return or NUL, and never
// beyond the end of the program segment prefix.
std::string_view TailProper(std::string_view tail, std::size_t max_bytes) {
  tail = tail.substr(0, std::min(tail.size(), max_bytes));
  return tail.substr(0, tail.find_first_of(std::string_view("\r\0", 2)));
}

std::string_view UpToNul(std::string_view s) { return s.substr(0, s.find('\0')); }

template <typename Sink>
void PutEntry(std::string_view text, char mark, Sink& sink) {
  sink.Begin(mark);
  for (char c : text) sink.Put(c, 1);
  sink.End();
}

// One scan of the tail for both passes, so that what the first counts is what the second
// stores.
template <typename Sink>
void ScanTail(std::string_view tail, Sink& sink) {
  const std::size_t end = tail.size();
  std::size_t i = 0;
  for (;;) {
    while (i < end && IsBlank(tail[i])) ++i;
    if (i == end) return;
    sink.Begin(tail[i]);
    bool quoted = false;
    // A double quote that acts as a delimiter opens or closes a quoted stretch; opening one
    // marks the argument.
    auto delimit = [&] {
      if (!quoted) sink.MarkQuoted();
      quoted = !quoted;
    };
    for (;;) {
      if (i == end) {
        sink.End();
        return;
      }
      char c = tail[i];
      if (c == '"') {
        ++i;
        delimit();
      } else if (IsBlank(c) && !quoted) {
        ++i;
        sink.End();
        break;
      } else if (c == '\\') {
        std::size_t run = 0;
        while (i < end && tail[i] == '\\') {
          ++run;
          ++i;
        }
        if (i < end && tail[i] == '"') {
          ++i;
          sink.Put('\\', run / 2);
          if (run % 2 == 1) {
            sink.Put('"', 1);
          } else {
            delimit();
          }
        } else {
          sink.Put('\\', run);
        }
      } else {
        ++i;
        sink.Put(c, 1);
      }
    }
  }
}

// One node of the result list: the address of an argument string and of the next node.
struct ResultNode {
  const char* text;
  ResultNode* next;
};

}  // namespace

SplitList SplitCommandTail(std::string_view tail, std::string_view program_path,
                           std::size_t max_bytes) {
  tail = TailProper(tail, max_bytes);
  program_path = UpToNul(program_path);
  char path_mark = program_path.empty() ? '\0' : program_path.front();

  CountingSink count;
  PutEntry(program_path, path_mark, count);
  ScanTail(tail, count);

  SplitListBuilder builder(count.entries, count.bytes);
  PutEntry(program_path, path_mark, builder);
  ScanTail(tail, builder);
  return builder.Finish();
}

SplitList SplitArgv(int argc, const char* const* argv) {
  auto entry = [&](int i) -> std::string_view {
    return (i < argc && argv[i] != nullptr) ? argv[i] : "";
  };
  auto mark = [&](int i) -> char {
    std::string_view text = entry(i);
    if (text.empty()) return '\0';
    return (i > 0 && text.front() == kQuotedMark) ? '\0' : text.front();
  };
  int entries = std::max(argc, 1);

  CountingSink count;
  for (int i = 0; i < entries; ++i) PutEntry(entry(i), mark(i), count);
  SplitListBuilder builder(count.entries, count.bytes);
  for (int i = 0; i < entries; ++i) PutEntry(entry(i), mark(i), builder);
  return builder.Finish();
}

bool ArgBudget::Take(std::size_t bytes) {
  if (bytes > left_) return false;
  left_ -= bytes;
  used_ += bytes;
  peak_ = std::max(peak_, used_);
  return true;
}

void ArgBudget::Give(std::size_t bytes) {
  left_ += bytes;
  used_ -= bytes;
}

// The second stage of argument expansion: walks the split list, builds the result list and
// turns it into the argument list. Every allocation is charged to the budget first.
class Expander {
 public:
  Expander(platform::DirectorySearch& search, ArgBudget& budget, ArgumentList* list)
      : search_(search), budget_(budget), list_(*list) {}
  Expander(const Expander&) = delete;
  Expander& operator=(const Expander&) = delete;
  ~Expander() { ReleaseNodes(); }

  bool Run(SplitList split_list) {
    list_.split_ = std::move(split_list);
    const SplitList& split = list_.split_;
    for (std::size_t i = 0; i < split.size(); ++i) {
      const char* text = split.text(i);
      const char* wildcard = std::strpbrk(text, "*?");
      bool ok = (split.mark(i) == kQuotedMark || wildcard == nullptr)
                    ? Append(text)
                    : ExpandPattern(text, static_cast<std::size_t>(wildcard - text));
      if (!ok) return false;
    }
    std::size_t count = 0;
    for (ResultNode* node = head_; node != nullptr; node = node->next) ++count;
    std::size_t vector_bytes = (count + 1) * sizeof(const char*);
    if (!budget_.Take(vector_bytes)) return false;
    list_.vector_.reset(new (std::nothrow) const char*[count + 1]);
    if (list_.vector_ == nullptr) return false;
    std::size_t i = 0;
    for (ResultNode* node = head_; node != nullptr; node = node->next) {
      list_.vector_[i++] = node->text;
    }
    list_.vector_[count] = nullptr;
    list_.count_ = count;
    ReleaseNodes();
    return true;
  }

 private:
  bool Append(const char* text) {
    if (!budget_.Take(sizeof(ResultNode))) return false;
    ResultNode* node = new (std::nothrow) ResultNode{text, nullptr};
    if (node == nullptr) return false;
    (tail_ == nullptr ? head_ : tail_->next) = node;
    tail_ = node;
    return true;
  }

  // `text` holds its first wildcard at position `wildcard`.
  bool ExpandPattern(const char* text, std::size_t wildcard) {
    std::size_t prefix = 0;
    for (std::size_t p = wildcard; p-- > 0;) {
      char c = text[p];
      if (c == ':' && !search_.HasDriveLetters()) continue;  // an ordinary character
      if (c == '\\' || c == '/' || c == ':') {
        // A colon anywhere but after a drive letter makes a name DOS cannot search for.
        if (c == ':' && p != 1) return Append(text);
        prefix = p + 1;
        break;
      }
    }
    ResultNode* before = tail_;
    if (!search_.FindFirst(text, &found_)) return Append(text);
    std::size_t names = 0;
    do {
      if (found_ == "." || found_ == "..") continue;
      std::size_t bytes = prefix + found_.size() + 1;
      char* name = NewName(bytes);
      if (name == nullptr) return false;
      std::memcpy(name, text, prefix);
      std::memcpy(name + prefix, found_.data(), found_.size());
      name[bytes - 1] = '\0';
      if (!Append(name)) return false;
      ++names;
    } while (search_.FindNext(&found_));
    if (names == 0) return Append(text);
    SortStretch(before);
    return true;
  }

  char* NewName(std::size_t bytes) {
    if (!budget_.Take(bytes)) return nullptr;
    std::unique_ptr<char[]> name(new (std::nothrow) char[bytes]);
    if (name == nullptr) return nullptr;
    list_.names_.push_back(std::move(name));
    return list_.names_.back().get();
  }

  // Sorts the stretch after `before` (the whole list when null) into ascending byte order,
  // strcmp's order: unsigned bytes, a leading part first. A merge sort of the nodes gives the
  // order of an exchange sort (equal names are the same bytes) in n log n steps rather than
  // n squared, which a folder of many thousand texts needs, and takes no memory of its own.
  void SortStretch(ResultNode* before) {
    ResultNode*& first = before == nullptr ? head_ : before->next;
    first = MergeSort(first);
    for (tail_ = first; tail_->next != nullptr;) tail_ = tail_->next;
  }

  static ResultNode* MergeSort(ResultNode* list) {
    if (list == nullptr || list->next == nullptr) return list;
    ResultNode* middle = list;
    for (ResultNode* fast = list->next; fast != nullptr && fast->next != nullptr;) {
      middle = middle->next;
      fast = fast->next->next;
    }
    ResultNode* second = middle->next;
    middle->next = nullptr;
    ResultNode* a = MergeSort(list);
    ResultNode* b = MergeSort(second);
    ResultNode merged{nullptr, nullptr};
    ResultNode* last = &merged;
    while (a != nullptr && b != nullptr) {
      ResultNode*& smaller = std::strcmp(b->text, a->text) < 0 ? b : a;
      last->next = smaller;
      last = smaller;
      smaller = smaller->next;
    }
    last->next = a != nullptr ? a : b;
    return merged.next;
  }

  void ReleaseNodes() {
    while (head_ != nullptr) {
      ResultNode* next = head_->next;
      delete head_;
      budget_.Give(sizeof(ResultNode));
      head_ = next;
    }
    tail_ = nullptr;
  }

  platform::DirectorySearch& search_;
  ArgBudget& budget_;
  ArgumentList& list_;
  ResultNode* head_ = nullptr;
  ResultNode* tail_ = nullptr;
  std::string found_;  // the search's name field, reused from entry to entry
};

ExpandStatus ExpandWildcards(SplitList split, platform::DirectorySearch& search, ArgBudget& budget,
                             ArgumentList* out) {
  ArgumentList list;
  bool ok = false;
  try {
    Expander expander(search, budget, &list);
    ok = expander.Run(std::move(split));
  } catch (const std::bad_alloc&) {
    ok = false;  // the machine ran out before the budget did: the same failure
  }
  *out = ok ? std::move(list) : ArgumentList();
  return ok ? ExpandStatus::kOk : ExpandStatus::kOutOfMemory;
}

void ReportArgumentSpaceFailure(platform::Console& console) {
  console.Err("\r\n");
  console.Err("run-time error ");
  console.Err("R6008\r\n- not enough space for arguments\r\n");
}

bool ExpandProgramArguments(int argc, const char* const* argv, platform::DirectorySearch& search,
                            platform::Console& console, ArgBudget& budget, ArgumentList* list) {
  platform::RawCommandLine line = platform::ProgramCommandLine();
  SplitList split = line.available
                        ? SplitCommandTail(line.tail, line.program_path, line.tail.size())
                        : SplitArgv(argc, argv);
  if (ExpandWildcards(std::move(split), search, budget, list) != ExpandStatus::kOk) {
    ReportArgumentSpaceFailure(console);
    return false;
  }
  return true;
}

}  // namespace cli

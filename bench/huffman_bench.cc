// Measures our compressor against its floors and against the general compressors (zlib, zstd
// with and without a dictionary, brotli, xz) on a corpus of calculator texts, and on a held-out
// set of texts in languages its built-in grammar was not trained on, side by side in one run:
// output sizes per text and by size class, then throughput, then the targets with PASS or MISS. A
// benchmark, not a test: a missed target still exits 0; only a text that does not come back exactly
// (or cannot be read) makes it exit 1.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "bench/order0.h"
#include "bench/peers.h"
#include "bench/zlib_codec.h"
#include "huffman/format.h"
#include "huffman/grammar.h"
#include "huffman/huffman.h"
#include "platform/console.h"
#include "platform/files.h"

namespace bench {
namespace {

// The limit passed for every file read, corpus text and zstd dictionary alike: 67,108,864 bytes.
constexpr std::size_t kMaxInput = 64 * 1024 * 1024;
// Used for our own Huffman-only zlib streams and for the z9 peer. The legend and table headings
// spell out "level 9" as plain text, so they have to change together with this value.
constexpr int kZlibLevel = 9;
// A group's measurement runs longer than one text's: its figures are the ones judged.
constexpr double kGroupTimeFactor = 10;
// Longest list of text names printed after a target.
constexpr int kListWidth = 200;
// The targets, as fractions of the order-0 floor (the optimal Huffman payload, no table).
constexpr double kTotalTarget = 0.55;
// Looser than the corpus target: for a floor of 1,000 bytes the held-out texts may take 600 bytes
// where the corpus may take 550.
constexpr double kHeldOutTarget = 0.60;
// The size classes: under kSmall, under kLarge, and the rest.
constexpr std::size_t kSmall = 1024;
// Both bounds are exclusive at the top: 1,023 bytes is small, 1,024 and 10,239 are medium, 10,240
// is large. MakeGroups and kClasses both build on these two constants, so timings and size tables
// split the texts alike.
constexpr std::size_t kLarge = 10 * 1024;
// Judged on the corpus group "corpus:large" alone; per-text speeds and the held-out set play no
// part.
constexpr double kCompressionTarget = 2;  // MB/s on texts of kLarge and over
// Compared with the worst case the format allows, not with what the texts of this run happened to
// need.
constexpr std::size_t kRamBound = 6144;
constexpr std::size_t kConstantsBound = 8192;

// The peers, in the order of the tables' columns; the index of each is fixed.
enum PeerId { kDeflate9, kZstd19, kZstd19Dict, kBrotli11, kXz9e, kPeerCount };
// Indexed by PeerId. The labels also become part of the measurement names, so two equal labels
// would pool the timings of two peers under one key.
const char* const kPeerColumns[kPeerCount] = {"z9", "zstd", "zstdD", "br11", "xz9e"};
// The peers that no size class of ours may be larger than.
constexpr PeerId kClassPeers[] = {kDeflate9, kZstd19, kXz9e};

// Filled by ParseOptions; the defaults hold for whatever the command line leaves out.
struct Options {
  bool quick = false;      // one iteration per measurement: proves the run, times nothing
  double min_time = 0.01;  // seconds per repetition of a per-text measurement
  int repetitions = 5;
  std::string dictionary = QUORVEL_ZSTD_DICTIONARY;  // zstd's, made from our grammar's texts
  std::vector<std::string> files;
  // Filled by the arguments after --held-out. It may stay empty, and then the held-out tables and
  // targets are left out.
  std::vector<std::string> held_out;
};

/// One corpus text and what each coder makes of it.
struct Text {
  // Also the key under which a corpus text's timings are stored and looked up, so the texts need
  // distinct names.
  std::string name;
  std::vector<std::uint8_t> data;
  double entropy_bytes = 0;
  // The floor that every printed ratio divides by: payload bits of the order-0 Huffman code,
  // turned into bytes.
  std::uint64_t huffman_bytes = 0;
  // The whole stream is kept, not just its size, because the decompression runs read it later.
  std::vector<std::uint8_t> ours;
  std::size_t order0_size = 0;  // our compressor with its order-0 methods alone
  // A Huffman-only deflate stream; it is the input of both inflate measurements as well as a
  // column of the tables.
  std::vector<std::uint8_t> zlib_huffman;
  std::array<std::vector<std::uint8_t>, kPeerCount> peers;  // each peer's stream, by PeerId
  int method = 0;                                           // the low four bits of our format byte
  std::size_t viewer_ram = 0;  // for a grammar stream: what the viewer's decoder needs
};

/// Seconds per iteration of each measurement, by name, one entry per repetition.
using Timings = std::map<std::string, std::vector<double>>;

// Declared apart from the definition so that it can carry the attribute, which lets the compiler
// check the arguments against the format string.
std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Formats twice: a first pass with no buffer only measures the length, and a second writes into a
// string of just that size, so no output is cut off.
std::string Format(const char* format, ...) {
  va_list args;
  va_start(args, format);
  va_list again;
  // The first vsnprintf uses up args, so the second pass needs a copy taken beforehand.
  va_copy(again, args);
  int length = std::vsnprintf(nullptr, 0, format, args);
  va_end(args);
  // One byte more than the text, for the terminator vsnprintf writes. A negative length, its sign
  // of an error, counts as 0 and gives an empty string.
  std::string text(static_cast<std::size_t>(std::max(length, 0)) + 1, '\0');
  std::vsnprintf(text.data(), text.size(), format, again);
  va_end(again);
  // Drops the terminator: "ab" measures 2, gets a buffer of 3 and comes back with size 2.
  text.pop_back();
  return text;
}

void Out(const std::string& text) { platform::SystemConsole().Out(text); }
void Err(const std::string& text) { platform::SystemConsole().Err(text); }

// Cuts the directory and a ".bin" ending: "bench/corpus/a.bin" becomes "a". A file called just
// ".bin" keeps its name, since the length has to exceed 4, so that ending alone never yields an
// empty name.
std::string DisplayName(std::string_view path) {
  std::size_t slash = path.find_last_of('/');
  if (slash != std::string_view::npos) path.remove_prefix(slash + 1);
  if (path.size() > 4 && path.substr(path.size() - 4) == ".bin") path.remove_suffix(4);
  return std::string(path);
}

const char* kUsage =
    "usage: huffman_bench [--quick] [--min-time SECONDS] [--repetitions N]\n"
    "                     [--zstd-dictionary FILE] FILE... [--held-out FILE...]\n"
    "  FILE...     corpus texts (bench/corpus/*.bin: the bytes the converter hands the "
    "compressor)\n"
    "  --held-out  the files after it are texts of languages the built-in grammar was not "
    "trained on\n"
    "  --quick     one iteration per measurement, to check that the benchmark runs\n"
    "  --zstd-dictionary  zstd's dictionary (default: bench/zstd_dictionary.bin)\n"
    "  Google Benchmark's own --benchmark_* flags are accepted too.\n";

// Expects argv after benchmark::Initialize has taken its own flags out; whatever still starts with
// a dash must be one of ours. An option that needs a value but comes last fails the i + 1 test and
// ends up reported as unknown.
bool ParseOptions(int argc, char** argv, Options* options) {
  bool held_out = false;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (arg == "--held-out") {
      // Stays on for the rest of the line: every later file name goes to the held-out set, while
      // options are still recognized.
      held_out = true;
    } else if (arg == "--quick") {
      options->quick = true;
    } else if (arg == "--zstd-dictionary" && i + 1 < argc) {
      options->dictionary = argv[++i];
    } else if ((arg == "--min-time" || arg == "--repetitions") && i + 1 < argc) {
      char* end = nullptr;
      // Moves i on to the value, so the message below finds the option's name at argv[i - 1].
      double value = std::strtod(argv[++i], &end);
      bool whole = arg == "--repetitions";
      // A leftover character rejects "3x", and the sign test rejects "0" as well as an empty
      // value, which strtod turns into 0. For --repetitions, 2.5 fails because its floor is 2.
      if (*end != '\0' || value <= 0 || (whole && value != std::floor(value))) {
        Err(Format("huffman_bench: %s needs a positive %s, not \"%s\"\n", argv[i - 1],
                   whole ? "whole number" : "number", argv[i]));
        return false;
      }
      if (arg == "--min-time") {
        options->min_time = value;
      } else {
        // The floor test above has left no fraction for the cast to drop.
        options->repetitions = static_cast<int>(value);
      }
    } else if (arg.starts_with("-")) {
      Err(Format("huffman_bench: unknown option \"%s\"\n", argv[i]));
      return false;
    } else {
      (held_out ? options->held_out : options->files).emplace_back(arg);
    }
  }
  // Held-out files alone are not enough: the reports after this need at least one corpus text.
  if (options->files.empty()) {
    Err("huffman_bench: no corpus file given\n");
    return false;
  }
  return true;
}

// Resolves the name first and reads the resolved path only if that worked. Both steps write to the
// same err, so the message carries the reason of the step that failed; `what` only words the
// message.
bool ReadFile(const char* what, const std::string& file, std::vector<std::uint8_t>* data) {
  platform::FileSystem& fs = platform::SystemFileSystem();
  std::string path;
  std::string err;
  if (fs.Resolve(file, &path, &err) != platform::Status::kOk ||
      platform::ReadWholeFile(fs, path, kMaxInput, data, &err) != platform::Status::kOk) {
    Err(Format("ERROR: cannot read %s \"%s\": %s\n", what, file.c_str(), err.c_str()));
    return false;
  }
  return true;
}

// Goes on after a file that cannot be read, so one run reports all the bad ones. The readable
// texts are still added, and the false result makes the run skip its timings and exit 1.
bool LoadTexts(const std::vector<std::string>& files, std::vector<Text>* texts) {
  bool ok = true;
  for (const std::string& file : files) {
    Text text;
    text.name = DisplayName(file);
    if (!ReadFile("corpus file", file, &text.data)) {
      ok = false;
      continue;
    }
    texts->push_back(std::move(text));
  }
  // Smallest first, equal sizes in command-line order. Run relies on this when it takes front()
  // and back() as the smallest and largest text.
  std::stable_sort(texts->begin(), texts->end(),
                   [](const Text& a, const Text& b) { return a.data.size() < b.data.size(); });
  return ok;
}

/// What the viewer's decoder needs for a grammar stream; 0 for the other methods.
std::size_t ViewerRamOf(const std::vector<std::uint8_t>& stream) {
  // The reader keeps its place between the two calls: the grammar header follows the general one,
  // and its layout depends on the method found there. The order of the conditions below therefore
  // matters.
  huffman::BitReader reader(stream);
  huffman::Header header;
  huffman::GrammarHeader grammar;
  if (huffman::ReadHeader(stream, reader, &header) != huffman::Error::kOk ||
      !huffman::IsGrammar(header.method) ||
      huffman::ReadGrammarHeader(reader, header.method, &grammar) != huffman::Error::kOk) {
    // Also the answer for a stream whose headers cannot be read; the tables show it as "-".
    return 0;
  }
  return huffman::ViewerRam(grammar);
}

using Peers = std::vector<std::unique_ptr<Peer>>;

/// The peers, by PeerId.
Peers MakePeers(std::span<const std::uint8_t> dictionary) {
  // The order of the push_back calls must be that of PeerId, because everything else picks a peer
  // by that index.
  Peers peers;
  peers.push_back(MakeDeflate(kZlibLevel));
  // The empty span means no dictionary; the next line makes the same coder with one.
  peers.push_back(MakeZstd(19, {}));
  peers.push_back(MakeZstd(19, dictionary));
  peers.push_back(MakeBrotli(11));
  peers.push_back(MakeXz(9, true));
  return peers;
}

/// Compresses every text with each coder and checks that each gives it back.
bool MeasureSizes(std::vector<Text>* texts, const Peers& peers) {
  // Cleared by a failure but never a reason to stop: the remaining coders and texts are still
  // measured, so all errors show up in one run.
  bool ok = true;
  std::vector<std::uint8_t> back;
  std::string err;
  // One stream object serves all the texts here, as in the reset variant of the timings.
  Deflater huffman_only(kZlibLevel, Z_HUFFMAN_ONLY);
  Inflater inflater;
  for (Text& t : *texts) {
    // The floor needs only the byte counts, not the order of the bytes.
    Counts counts = Histogram(t.data);
    t.entropy_bytes = EntropyBits(counts) / 8;
    t.huffman_bytes = BitsToBytes(HuffmanPayloadBits(counts));

    t.ours = huffman::Compress(t.data);
    t.order0_size = huffman::Compress(t.data, huffman::Methods::kOrder0).size();
    // The low four bits of the first byte pick the method: 0x28 gives 8, "grammar table". An empty
    // stream has no first byte and counts as method 0.
    t.method = t.ours.empty() ? 0 : t.ours[0] & 0xF;
    t.viewer_ram = ViewerRamOf(t.ours);
    // A refused stream and a wrong result are told apart: `back` is compared only once the decoder
    // has reported success.
    huffman::Error status = huffman::Decompress(t.ours, &back);
    if (status != huffman::Error::kOk) {
      Err(Format("ERROR: %s: our decompressor refused our own output: %s\n", t.name.c_str(),
                 huffman::ErrorName(status)));
      ok = false;
    } else if (back != t.data) {
      Err(Format("ERROR: %s: our round trip gave %zu bytes that differ from the %zu of the text\n",
                 t.name.c_str(), back.size(), t.data.size()));
      ok = false;
    }

    // The order matters: the stream is inflated only if it was made, and `back` is compared only
    // if inflating worked.
    if (!huffman_only.Compress(t.data, &t.zlib_huffman, &err) ||
        !inflater.Decompress(t.zlib_huffman, t.data.size(), &back, &err) || back != t.data) {
      Err(Format("ERROR: %s: zlib round trip failed: %s\n", t.name.c_str(), err.c_str()));
      ok = false;
    }
    for (int p = 0; p < kPeerCount; ++p) {
      // Set again for each peer, so that a mismatch without a failing call prints this reason and
      // not a message left by an earlier peer.
      err = "its output differs from the text";
      if (!peers[p]->Compress(t.data, &t.peers[p], &err) ||
          !peers[p]->Decompress(t.peers[p], t.data.size(), &back, &err) || back != t.data) {
        Err(Format("ERROR: %s: %s round trip failed: %s\n", t.name.c_str(), peers[p]->Name(),
                   err.c_str()));
        ok = false;
      }
    }
  }
  return ok;
}

// ---------------------------------------------------------------------------------------------
// Throughput. Each measurement is a Google Benchmark run (it picks the iteration count); the
// reporter below only collects the times, and the tables print them side by side.

class CollectingReporter : public benchmark::BenchmarkReporter {
 public:
  // Only borrows the map, which has to outlive the reporter.
  explicit CollectingReporter(Timings* timings) : timings_(timings) {}

  // Google Benchmark runs nothing if this returns false, so frequency scaling only earns a note.
  bool ReportContext(const Context& context) override {
    if (context.cpu_info.scaling == benchmark::CPUInfo::ENABLED) {
      Err("note: CPU frequency scaling is on; throughput figures may vary between runs\n");
    }
    return true;
  }

  // Adds one entry per repetition under the name given at registration, without the suffixes the
  // library adds for its settings. The accumulated time covers all iterations of a run: 0.02 s
  // over 400 iterations is stored as 0.00005 s.
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      // With repetitions the library also reports aggregates such as mean and deviation; letting
      // them in would distort the median taken later.
      if (run.run_type != Run::RT_Iteration) continue;
      // A failed run leaves no entry, and a measurement without entries is later shown as 0.0
      // MB/s.
      if (run.error_occurred) {
        Err(Format("ERROR: %s: %s\n", run.run_name.function_name.c_str(),
                   run.error_message.c_str()));
        continue;
      }
      (*timings_)[run.run_name.function_name].push_back(run.real_accumulated_time /
                                                        static_cast<double>(run.iterations));
    }
  }

 private:
  Timings* timings_;
};

// The values index kOpNames in MeasureName, so a new operation needs its name at the same position
// there.
enum class Op {
  kOursCompress,
  kZlibDeflate,      // Z_HUFFMAN_ONLY, stream reset between texts
  kZlibDeflateOnce,  // Z_HUFFMAN_ONLY, stream set up and torn down per text
  kOursDecompress,
  kZlibInflate,
  kZlibInflateOnce,
  kPeerDecompress,  // a peer's own stream, by the peer's decoder (kept across texts)
};

// Both registration and lookup build their key here, which is what lets the tables find a timing.
// For kPeerDecompress with kXz9e and "group:corpus:all" it gives
// "decompress/peer_xz9e/group:corpus:all"; for other operations `peer` is ignored.
std::string MeasureName(Op op, const std::string& what, int peer = 0) {
  static const char* const kOpNames[] = {
      "compress/ours",   "compress/zlib_huffman",   "compress/zlib_huffman_once",
      "decompress/ours", "decompress/zlib_inflate", "decompress/zlib_inflate_once",
      "decompress/peer"};
  std::string name = kOpNames[static_cast<int>(op)];
  if (op == Op::kPeerDecompress) name += std::string("_") + kPeerColumns[peer];
  return name + "/" + what;
}

/// Runs `op` over every text of `group` once per iteration (`peer`: the peer of
/// kPeerDecompress, by PeerId, and its decoder).
void RunOp(benchmark::State& state, Op op, const std::vector<const Text*>& group, int peer,
           Peer* decoder) {
  // Created before the timed loop, so the reset variants do not pay for setting up a stream; the
  // "once" variants do that inside their own calls.
  Deflater deflater(kZlibLevel, Z_HUFFMAN_ONLY);
  Inflater inflater;
  std::vector<std::uint8_t> out;
  std::string err;
  std::int64_t bytes = 0;
  // The size of the original texts, also when decompressing, so speeds in both directions count
  // the same bytes.
  for (const Text* t : group) bytes += static_cast<std::int64_t>(t->data.size());
  for (auto _ : state) {
    for (const Text* t : group) {
      bool ok = true;
      switch (op) {
        case Op::kOursCompress: {
          // The result is a new vector each time, so its allocation is part of our time, while the
          // other operations reuse `out`. DoNotOptimize keeps the compiler from dropping the
          // unused result.
          std::vector<std::uint8_t> packed = huffman::Compress(t->data);
          benchmark::DoNotOptimize(packed.data());
          break;
        }
        case Op::kZlibDeflate:
          ok = deflater.Compress(t->data, &out, &err);
          break;
        case Op::kZlibDeflateOnce:
          ok = DeflateOnce(kZlibLevel, Z_HUFFMAN_ONLY, t->data, &out, &err);
          break;
        case Op::kOursDecompress:
          // Only the status is checked here; MeasureSizes has already compared the bytes, and
          // comparing again would add to the time.
          ok = huffman::Decompress(t->ours, &out) == huffman::Error::kOk;
          break;
        case Op::kZlibInflate:
          ok = inflater.Decompress(t->zlib_huffman, t->data.size(), &out, &err);
          break;
        case Op::kZlibInflateOnce:
          ok = InflateOnce(t->zlib_huffman, t->data.size(), &out, &err);
          break;
        case Op::kPeerDecompress:
          // The one operation that uses `decoder`; it must not be null here, though Register
          // defaults it to null for the others.
          ok = decoder->Decompress(t->peers[peer], t->data.size(), &out, &err);
          break;
      }
      // The error marks the run as failed for the reporter, and the return is still needed, since
      // SkipWithError does not leave the loop by itself.
      if (!ok) {
        state.SkipWithError(("failed on " + t->name).c_str());
        return;
      }
      // Together these two make the compiler treat the output as read, so the writes to it cannot
      // be optimized away.
      benchmark::DoNotOptimize(out.data());
      benchmark::ClobberMemory();
    }
  }
  // Feeds only the library's own rate counter. The tables work out their speeds from the collected
  // times.
  state.SetBytesProcessed(state.iterations() * bytes);
}

/// A set of texts timed together: a size class, or the whole corpus.
struct Group {
  std::string label;
  // Such as "corpus:small". It goes into the measurement names, and PrintTargets finds the large
  // class by it.
  std::string key;
  // Pointers into the caller's vector of texts, which must not grow, be sorted or go away while
  // groups or registered runs exist.
  std::vector<const Text*> texts;
  std::uint64_t bytes = 0;
};

/// The size classes of `texts`, then all of them (`key` and `label` name the set); empty
/// classes left out.
std::vector<Group> MakeGroups(const std::vector<Text>& texts, const std::string& key,
                              const std::string& label) {
  // The whole set stays last, and PrintTargets takes it with back().
  std::vector<Group> groups = {{"under 1 KB", key + ":small", {}, 0},
                               {"1 KB to 10 KB", key + ":medium", {}, 0},
                               {"10 KB and over", key + ":large", {}, 0},
                               {label, key + ":all", {}, 0}};
  for (const Text& t : texts) {
    std::size_t n = t.data.size();
    // Taken as a reference, which holds because `groups` does not change size until the loop is
    // done.
    Group& size_class = n < kSmall ? groups[0] : n < kLarge ? groups[1] : groups[2];
    // Each text counts twice, in its own class and in the whole set.
    for (Group* g : {&size_class, &groups[3]}) {
      g->texts.push_back(&t);
      g->bytes += n;
    }
  }
  // Removing a class shifts the later ones, so from here on a class has to be found by its key,
  // not its index. The whole set survives whenever there is a text; an empty set gives no groups
  // at all.
  std::erase_if(groups, [](const Group& g) { return g.texts.empty(); });
  return groups;
}

// Only queues the measurement; it runs later, in RunSpecifiedBenchmarks. That is why the lambda
// holds its own copy of the group list, while the texts and the decoder it points to have to live
// until then.
void Register(const std::string& name, Op op, std::vector<const Text*> group,
              const Options& options, double min_time, int peer = 0, Peer* decoder = nullptr) {
  benchmark::internal::Benchmark* b = benchmark::RegisterBenchmark(
      name.c_str(), [op, group, peer, decoder](benchmark::State& state) {
        RunOp(state, op, group, peer, decoder);
      });
  // Judges the minimum time by the wall clock, the same clock whose time the reporter collects.
  b->UseRealTime()->Unit(benchmark::kMicrosecond);
  if (options.quick) {
    // A fixed iteration count replaces the search for one; min_time and the repetitions are not
    // applied.
    b->Iterations(1);
  } else {
    b->MinTime(min_time)->Repetitions(options.repetitions);
  }
}

/// Every text of the corpus alone, and every group of the corpus (`groups`) and of the
/// held-out set (`held_out`: decoding only, ours beside the peers').
void RegisterAll(const std::vector<Text>& texts, const std::vector<Group>& groups,
                 const std::vector<Group>& held_out, const Peers& peers, const Options& options) {
  // Only corpus texts are timed one by one, and without the peers, which are measured on groups.
  for (const Text& t : texts) {
    for (Op op : {Op::kOursCompress, Op::kZlibDeflate, Op::kOursDecompress, Op::kZlibInflate}) {
      Register(MeasureName(op, t.name), op, {&t}, options, options.min_time);
    }
  }
  // With the defaults, 0.01 s per text becomes 0.1 s per group.
  const double group_time = kGroupTimeFactor * options.min_time;
  for (const Group& g : groups) {
    for (Op op : {Op::kOursCompress, Op::kZlibDeflate, Op::kZlibDeflateOnce, Op::kOursDecompress,
                  Op::kZlibInflate, Op::kZlibInflateOnce}) {
      Register(MeasureName(op, "group:" + g.key), op, g.texts, options, group_time);
    }
  }
  for (const std::vector<Group>* set : {&groups, &held_out}) {
    for (const Group& g : *set) {
      // The corpus groups already have these two from the loop above. Registering them twice would
      // put two sets of repetitions under one name.
      if (set == &held_out) {
        for (Op op : {Op::kOursDecompress, Op::kZlibInflate}) {
          Register(MeasureName(op, "group:" + g.key), op, g.texts, options, group_time);
        }
      }
      for (int p = 0; p < kPeerCount; ++p) {
        Register(MeasureName(Op::kPeerDecompress, "group:" + g.key, p), Op::kPeerDecompress,
                 g.texts, options, group_time, p, peers[p].get());
      }
    }
  }
}

/// MB/s (10^6 bytes of text a second) from the median repetition; 0 when not measured.
double MegabytesPerSecond(const Timings& timings, const std::string& name, std::uint64_t bytes) {
  auto it = timings.find(name);
  if (it == timings.end() || it->second.empty()) return 0;
  // A copy, because sorting would otherwise disturb the const timings.
  std::vector<double> seconds = it->second;
  std::sort(seconds.begin(), seconds.end());
  // With five repetitions this is index 2, the middle one. With four it is the upper of the two
  // middle values, and the next line averages it with index 1.
  double median = seconds[seconds.size() / 2];
  if (seconds.size() % 2 == 0) median = (median + seconds[seconds.size() / 2 - 1]) / 2;
  // 10,000 bytes in 0.0005 s come to 20 MB/s. A median of 0 gives 0 instead of a division by zero.
  return median > 0 ? static_cast<double>(bytes) / median / 1e6 : 0;
}

// ---------------------------------------------------------------------------------------------
// Reports.

/// Sums of a set of texts, in bytes.
struct Totals {
  int texts = 0;
  std::uint64_t size = 0, floor = 0, order0 = 0, ours = 0, zhuf = 0;
  std::array<std::uint64_t, kPeerCount> peers{};
  // A maximum, unlike the sums above: the texts are viewed one at a time here, so their needs do
  // not add up.
  std::size_t ram = 0;  // the most any text's viewer needs
  void Add(const Text& t) {
    ++texts;
    size += t.data.size();
    floor += t.huffman_bytes;
    order0 += t.order0_size;
    ours += t.ours.size();
    zhuf += t.zlib_huffman.size();
    for (int p = 0; p < kPeerCount; ++p) peers[p] += t.peers[p].size();
    ram = std::max(ram, t.viewer_ram);
  }
  // 550 bytes over a floor of 1,000 give 0.55. A floor of 0 gives 0 instead of dividing by it.
  double Ratio(std::uint64_t bytes) const {
    return floor > 0 ? static_cast<double>(bytes) / static_cast<double>(floor) : 0;
  }
};

// Takes texts with at_least <= size < below, so adjoining classes share no text; SIZE_MAX stands
// for no upper limit.
Totals Sum(const std::vector<Text>& texts, std::size_t at_least, std::size_t below) {
  Totals totals;
  for (const Text& t : texts) {
    if (t.data.size() >= at_least && t.data.size() < below) totals.Add(t);
  }
  return totals;
}

/// A size class of the tables and targets, or every text (the last).
struct SizeClass {
  const char* label;
  std::size_t at_least, below;
};
// The first three rows must cut the sizes as MakeGroups does. Losses recognizes the total by its
// two bounds, not by its label or place.
constexpr SizeClass kClasses[] = {{"under 1 KB", 0, kSmall},
                                  {"1 KB to 10 KB", kSmall, kLarge},
                                  {"10 KB and over", kLarge, SIZE_MAX},
                                  {"total", 0, SIZE_MAX}};

// Takes the four bits stored by MeasureSizes. Methods 4 and 6 share a name, as do 5 and 7; numbers
// without a case, such as 1, show as "?".
const char* MethodName(int method) {
  switch (method) {
    case 0:
      return "stored";
    case 2:
      return "grammar table+refs";
    case 3:
      return "grammar built-in+refs";
    case 4:
    case 6:
      return "o0 table";
    case 5:
    case 7:
      return "o0 built-in";
    case 8:
      return "grammar table";
    case 9:
      return "grammar built-in";
  }
  return "?";
}

std::string RamText(std::size_t ram) { return ram == 0 ? "-" : std::to_string(ram); }

void PrintSizes(const char* title, const std::vector<Text>& texts) {
  Out(Format("\n%s: sizes in bytes, and ours as a fraction of the floor\n", title));
  Out(Format("%-24s %6s %6s %6s %6s %6s", "text", "size", "floor", "o0", "ours", "zHuf"));
  for (const char* column : kPeerColumns) Out(Format(" %6s", column));
  Out(Format("  %5s  %-21s %5s\n", "our/f", "our method", "RAM"));
  for (const Text& t : texts) {
    // At least 1, so that a text with a floor of 0 does not divide by zero; its ratio column then
    // shows our size in bytes.
    double floor = static_cast<double>(std::max<std::uint64_t>(t.huffman_bytes, 1));
    Out(Format("%-24s %6zu %6llu %6zu %6zu %6zu", t.name.c_str(), t.data.size(),
               static_cast<unsigned long long>(t.huffman_bytes), t.order0_size, t.ours.size(),
               t.zlib_huffman.size()));
    for (const std::vector<std::uint8_t>& peer : t.peers) Out(Format(" %6zu", peer.size()));
    Out(Format("  %5.3f  %-21s %5s\n", static_cast<double>(t.ours.size()) / floor,
               MethodName(t.method), RamText(t.viewer_ram).c_str()));
  }
}

/// Each size class of `texts` and their total, every coder in bytes and as a fraction of the
/// floor.
void PrintClasses(const char* title, const std::vector<Text>& texts) {
  Out(Format("\n%s by size class: bytes (fraction of the floor)\n", title));
  Out(Format("%-20s %7s %14s %14s %14s", "class (texts)", "floor", "ours", "o0", "zHuf"));
  for (const char* column : kPeerColumns) Out(Format(" %14s", column));
  Out("\n");
  for (const SizeClass& c : kClasses) {
    Totals t = Sum(texts, c.at_least, c.below);
    // A class without texts gets no row, as MakeGroups drops it from the timings.
    if (t.texts == 0) continue;
    // Captures the totals of the current row, so each cell divides by the floor of its own class.
    auto cell = [&](std::uint64_t bytes) {
      return Format(" %7llu (%4.3f)", static_cast<unsigned long long>(bytes), t.Ratio(bytes));
    };
    // The inner Format joins label and count first, so that the pair is padded to the column as
    // one piece.
    std::string line = Format("%-20s %7llu", Format("%s (%d)", c.label, t.texts).c_str(),
                              static_cast<unsigned long long>(t.floor));
    line += cell(t.ours) + cell(t.order0) + cell(t.zhuf);
    for (std::uint64_t bytes : t.peers) line += cell(bytes);
    Out(line + "\n");
  }
}

void PrintLegend(const Peers& peers, std::size_t dictionary_size) {
  auto peer = [&](PeerId p) {
    return Format("%s (%s)", peers[p]->Name(), peers[p]->Library().c_str());
  };
  // The arguments follow the order of the placeholders; the dictionary size belongs to the zstdD
  // entry and so stands before brotli.
  Out(Format(
      "\nSizes in bytes, all headers, tables and rules counted\n"
      "  floor  payload of an optimal order-0 Huffman code, no table (rounded up)\n"
      "  o0     our compressor with its order-0 methods alone (before grammars)\n"
      "  ours   our compressor's whole output (every method, the smallest)\n"
      "  zHuf   zlib raw deflate, level 9, Z_HUFFMAN_ONLY\n"
      "  z9     %s: raw deflate, string matching in a 32 KB window\n"
      "  zstd   %s\n"
      "  zstdD  %s, with a dictionary of %zu bytes that ZDICT_trainFromBuffer\n"
      "         made from the built-in grammar's training texts (bench/make_zstd_dictionary.py)\n"
      "  br11   %s, its default 4 MB window, with its built-in dictionary\n"
      "  xz9e   %s: xz's preset 9e as raw LZMA2, its window cut to the text\n"
      "  Each peer's stream is its leanest, as zlib's raw deflate: no container, magic number,\n"
      "  sizes, dictionary id or check (zstd's frame magicless; LZMA2 without xz's file)\n"
      "  RAM    bytes the calculator's decoder needs for our grammar stream (docs/format.md)\n",
      peer(kDeflate9).c_str(), peer(kZstd19).c_str(), peer(kZstd19Dict).c_str(), dictionary_size,
      peer(kBrotli11).c_str(), peer(kXz9e).c_str()));
}

void PrintThroughput(const std::vector<Text>& texts, const std::vector<Group>& groups,
                     const std::vector<Group>& held_out, const Timings& timings,
                     const Options& options) {
  // A single iteration is too little to judge by, so only the number of distinct measurement names
  // that produced a time is shown.
  if (options.quick) {
    Out(Format("\nThroughput: quick run, %zu measurements ran one iteration each; no figures.\n",
               timings.size()));
    return;
  }
  Out(
      Format("\nThroughput in MB/s of text (10^6 bytes a second), the median of %d runs of at "
             "least %.2f s each (per text; %.2f s for groups)\n"
             "  zHuf: zlib raw deflate level 9 Z_HUFFMAN_ONLY with its stream reset between "
             "texts; inflate likewise\n",
             options.repetitions, options.min_time, kGroupTimeFactor * options.min_time));
  Out(Format("\n%-24s %7s %10s %10s %10s %10s\n", "text", "size", "comp ours", "comp zHuf",
             "dec ours", "dec zHuf"));
  for (const Text& t : texts) {
    std::uint64_t n = t.data.size();
    Out(Format("%-24s %7llu %10.1f %10.1f %10.1f %10.1f\n", t.name.c_str(),
               static_cast<unsigned long long>(n),
               MegabytesPerSecond(timings, MeasureName(Op::kOursCompress, t.name), n),
               MegabytesPerSecond(timings, MeasureName(Op::kZlibDeflate, t.name), n),
               MegabytesPerSecond(timings, MeasureName(Op::kOursDecompress, t.name), n),
               MegabytesPerSecond(timings, MeasureName(Op::kZlibInflate, t.name), n)));
  }
  Out("\nAll texts of a group, one after the other (\"once\": zlib's stream set up and torn "
      "down for every text)\n");
  Out(Format("%-24s %8s %9s %9s %9s %9s %9s %9s\n", "group", "bytes", "comp ours", "comp zHuf",
             "once", "dec ours", "dec zHuf", "once"));
  for (const Group& g : groups) {
    std::string label = Format("%s (%zu)", g.label.c_str(), g.texts.size());
    // The "group:" prefix has to match the one in RegisterAll, or the lookup finds nothing and the
    // cell shows 0.0.
    auto speed = [&](Op op) {
      return MegabytesPerSecond(timings, MeasureName(op, "group:" + g.key), g.bytes);
    };
    Out(Format("%-24s %8llu %9.1f %9.1f %9.1f %9.1f %9.1f %9.1f\n", label.c_str(),
               static_cast<unsigned long long>(g.bytes), speed(Op::kOursCompress),
               speed(Op::kZlibDeflate), speed(Op::kZlibDeflateOnce), speed(Op::kOursDecompress),
               speed(Op::kZlibInflate), speed(Op::kZlibInflateOnce)));
  }
  Out("\nDecoding beside the peers, all texts of a group (each decoder kept across texts; "
      "\"dec zHuf\": inflate of the Huffman-only streams, \"z9\": of the level 9 streams)\n");
  Out(Format("%-30s %8s %9s %9s", "group", "bytes", "dec ours", "dec zHuf"));
  for (const char* column : kPeerColumns) Out(Format(" %9s", column));
  Out("\n");
  // Compares pointers to tell the sets apart, as RegisterAll does; held-out rows get a prefix
  // because both sets use the same class labels.
  for (const std::vector<Group>* set : {&groups, &held_out}) {
    for (const Group& g : *set) {
      std::string label = Format("%s%s (%zu)", set == &held_out ? "held-out, " : "",
                                 g.label.c_str(), g.texts.size());
      std::string what = "group:" + g.key;
      std::string line =
          Format("%-30s %8llu %9.1f %9.1f", label.c_str(), static_cast<unsigned long long>(g.bytes),
                 MegabytesPerSecond(timings, MeasureName(Op::kOursDecompress, what), g.bytes),
                 MegabytesPerSecond(timings, MeasureName(Op::kZlibInflate, what), g.bytes));
      for (int p = 0; p < kPeerCount; ++p) {
        line += Format(" %9.1f", MegabytesPerSecond(
                                     timings, MeasureName(Op::kPeerDecompress, what, p), g.bytes));
      }
      Out(line + "\n");
    }
  }
}

const char* Verdict(bool pass) { return pass ? "PASS" : "MISS"; }

// Puts a space before each name, so the result can follow a sentence directly and is empty for no
// names. It stops before a name that would reach the limit: with 190 characters so far, a name of
// 10 is replaced by " ...".
std::string Names(const std::vector<std::string>& names) {
  std::string out;
  for (const std::string& name : names) {
    if (static_cast<int>(out.size() + name.size()) >= kListWidth) return out + " ...";
    out += " " + name;
  }
  return out;
}

/// Where ours is not below (`strictly`) or not above the peers in `against` in the classes of
/// `texts` (`total_only`: in total only): "class: ours vs peer" for each, as fractions of
/// the floor.
std::vector<std::string> Losses(const std::vector<Text>& texts, std::span<const PeerId> against,
                                bool strictly, bool total_only, const Peers& peers) {
  std::vector<std::string> losses;
  for (const SizeClass& c : kClasses) {
    // Both bounds are needed: the class of large texts also ends at SIZE_MAX, but starts at
    // kLarge.
    bool total = c.below == SIZE_MAX && c.at_least == 0;
    // Looks either at the three classes or at the total, never at both in one call.
    if (total_only != total) continue;
    Totals t = Sum(texts, c.at_least, c.below);
    if (t.texts == 0) continue;
    for (PeerId p : against) {
      // A tie passes when not above is enough and is a loss when ours must be below. The sizes are
      // compared in bytes, so two ratios that print alike can still be a loss.
      if (strictly ? t.ours < t.peers[p] : t.ours <= t.peers[p]) continue;
      losses.push_back(Format("%s %.3f vs %s %.3f", c.label, t.Ratio(t.ours), peers[p]->Name(),
                              t.Ratio(t.peers[p])));
    }
  }
  return losses;
}

std::string Joined(const std::vector<std::string>& parts) {
  std::string out;
  for (const std::string& part : parts) out += (out.empty() ? "" : "; ") + part;
  return out;
}

void PrintTargets(const std::vector<Text>& texts, const std::vector<Text>& held_out,
                  const std::vector<Group>& groups, const std::vector<Group>& held_out_groups,
                  const Timings& timings, const Peers& peers, const Options& options) {
  // The totals give the ratio over the whole set, so large texts weigh more than small ones; it is
  // not an average of the texts' ratios.
  Totals all = Sum(texts, 0, SIZE_MAX);
  Totals other = Sum(held_out, 0, SIZE_MAX);
  Out("\nTargets\n");
  Out(Format("  %s  corpus in total at most %.2f of the floor: %.3f (%llu of %llu B)\n",
             Verdict(all.Ratio(all.ours) <= kTotalTarget), kTotalTarget, all.Ratio(all.ours),
             static_cast<unsigned long long>(all.ours),
             static_cast<unsigned long long>(all.floor)));
  if (other.texts > 0) {
    Out(Format(
        "  %s  held-out languages in total at most %.2f of the floor: %.3f (%llu of %llu "
        "B)\n",
        Verdict(other.Ratio(other.ours) <= kHeldOutTarget), kHeldOutTarget, other.Ratio(other.ours),
        static_cast<unsigned long long>(other.ours), static_cast<unsigned long long>(other.floor)));
  }
  struct Set {
    const char* name;
    const std::vector<Text>* texts;
  };
  const Set sets[] = {{"corpus", &texts}, {"held-out", &held_out}};
  for (const Set& set : sets) {
    if (set.texts->empty()) continue;
    // Ties allowed, and each size class judged by itself: a good total cannot make up for one
    // class above a peer.
    std::vector<std::string> losses = Losses(*set.texts, kClassPeers, false, false, peers);
    // The joined string is a temporary; its c_str() stays valid because Format copies the text
    // before the full expression ends.
    Out(Format("  %s  %s: no size class above %s, %s or %s: %s\n", Verdict(losses.empty()),
               set.name, peers[kDeflate9]->Name(), peers[kZstd19]->Name(), peers[kXz9e]->Name(),
               losses.empty() ? "none above" : ("above in " + Joined(losses)).c_str()));
  }
  for (const Set& set : sets) {
    if (set.texts->empty()) continue;
    const PeerId dictionary[] = {kZstd19Dict};
    const PeerId brotli[] = {kBrotli11};
    // One verdict from two strict comparisons: every size class against zstd with its dictionary,
    // then the total alone against brotli. A loss in either is enough for a miss.
    std::vector<std::string> losses = Losses(*set.texts, dictionary, true, false, peers);
    for (const std::string& loss : Losses(*set.texts, brotli, true, true, peers)) {
      losses.push_back(loss);
    }
    Out(Format("  %s  moonshot, %s: below %s in every size class and below %s in total: %s\n",
               Verdict(losses.empty()), set.name, peers[kZstd19Dict]->Name(),
               peers[kBrotli11]->Name(),
               losses.empty() ? "below in all" : ("not below in " + Joined(losses)).c_str()));
  }
  std::vector<std::string> larger;
  for (const Set& set : sets) {
    for (const Text& t : *set.texts) {
      // Being larger than just one of the two puts a text on the list; equal size does not.
      // Held-out texts are checked as well.
      if (t.ours.size() > t.order0_size || t.ours.size() > t.zlib_huffman.size()) {
        larger.push_back(t.name);
      }
    }
  }
  Out(
      Format("  %s  no text larger than our order-0 output nor zlib Huffman-only's: %zu of %zu "
             "texts larger%s\n",
             Verdict(larger.empty()), larger.size(), texts.size() + held_out.size(),
             Names(larger).c_str()));
  // Shown for information only; the verdict below rests on the bound of the format.
  std::size_t ram = std::max(all.ram, other.ram);
  std::size_t bound = huffman::ViewerRamBound();
  std::size_t constants = huffman::BuiltInConstantBytes();
  Out(
      Format("  %s  viewer RAM at most %zu B in the worst case the format allows: %zu B (the "
             "texts here: at most %zu B)\n",
             Verdict(bound <= kRamBound), kRamBound, bound, ram));
  Out(Format("  %s  built-in constants at most %zu B: %zu B for the grammar methods\n",
             Verdict(constants <= kConstantsBound), kConstantsBound, constants));
  // Has to come before the speed targets, because the times of single iterations would give them
  // meaningless verdicts.
  if (options.quick) {
    Out("  ----  compression and decompression speed: not judged in a quick run\n");
    return;
  }
  auto speed = [&](Op op, const Group& g) {
    return MegabytesPerSecond(timings, MeasureName(op, "group:" + g.key), g.bytes);
  };
  // Judged on each size class, so that fast large texts cannot hide slow small ones (the
  // common case on the calculator).
  std::string slower;
  for (const std::vector<Group>* set : {&groups, &held_out_groups}) {
    for (const Group& g : *set) {
      // Equal speed counts as slower. Without timings both sides are 0, so after a failed round
      // trip every group is listed and the verdict is a miss.
      if (speed(Op::kOursDecompress, g) <= speed(Op::kZlibInflate, g)) {
        slower +=
            (slower.empty() ? "" : ", ") + std::string(set == &groups ? "" : "held-out ") + g.label;
      }
    }
  }
  // The whole corpus; back() is valid because Run returns early when there is no corpus text.
  const Group& whole = groups.back();
  Out(Format(
      "  %s  decompression faster than zlib inflate in every size class of both sets: whole "
      "corpus ours %.1f MB/s, zlib %.1f MB/s; %s\n",
      Verdict(slower.empty()), speed(Op::kOursDecompress, whole), speed(Op::kZlibInflate, whole),
      slower.empty() ? "no class slower" : ("slower on: " + slower).c_str()));
  // Searched by key, since the index of the class depends on which classes had texts. A corpus
  // without large texts prints no line for this target.
  for (const Group& g : groups) {
    if (g.key != "corpus:large") continue;
    double mbs = speed(Op::kOursCompress, g);
    Out(Format("  %s  compression at least %.0f MB/s on texts of 10 KB and over: %.1f MB/s\n",
               Verdict(mbs >= kCompressionTarget), kCompressionTarget, mbs));
  }
}

int Run(int argc, char** argv) {
  // Must come before ParseOptions: it removes the --benchmark_* flags from argv, which would
  // otherwise be refused as unknown.
  benchmark::Initialize(&argc, argv);
  Options options;
  if (!ParseOptions(argc, argv, &options)) {
    Err(kUsage);
    // A code of its own for wrong usage, apart from the 1 of a failed run.
    return 2;
  }
  // Declared before the peers, so it is destroyed after them and the span handed to MakePeers
  // stays valid as long as they exist.
  std::vector<std::uint8_t> dictionary;
  if (!ReadFile("zstd dictionary", options.dictionary, &dictionary)) return 1;
  Peers peers = MakePeers(dictionary);
  std::vector<Text> texts;
  std::vector<Text> held_out;
  bool ok = LoadTexts(options.files, &texts);
  // The call stands before `&& ok` so that it still runs after an earlier failure; the two
  // MeasureSizes lines do the same.
  ok = LoadTexts(options.held_out, &held_out) && ok;
  // Everything below takes front() and back() of the texts and their groups, which need at least
  // one entry.
  if (texts.empty()) return 1;
  ok = MeasureSizes(&texts, peers) && ok;
  ok = MeasureSizes(&held_out, peers) && ok;

  std::uint64_t total = 0;
  for (const Text& t : texts) total += t.data.size();
  Out(Format("huffman_bench: %zu texts, %llu bytes, %zu to %zu bytes each; zlib %s\n", texts.size(),
             static_cast<unsigned long long>(total), texts.front().data.size(),
             texts.back().data.size(), zlibVersion()));
  PrintLegend(peers, dictionary.size());
  PrintSizes("Corpus", texts);
  if (!held_out.empty()) PrintSizes("Held-out languages (kept apart: bench/heldout)", held_out);
  PrintClasses("Corpus", texts);
  if (!held_out.empty()) PrintClasses("Held-out languages", held_out);

  // The groups point into `texts` and `held_out`, so neither vector may change from here on; the
  // streams are already filled in.
  std::vector<Group> groups = MakeGroups(texts, "corpus", "whole corpus");
  std::vector<Group> held_out_groups = MakeGroups(held_out, "heldout", "all held-out");
  Timings timings;
  // Timing a coder that failed its check would mean nothing. `timings` then stays empty, and the
  // size targets below are still printed.
  if (ok) {
    RegisterAll(texts, groups, held_out_groups, peers, options);
    CollectingReporter reporter(&timings);
    if (!options.quick) Err("measuring throughput...\n");
    // Runs everything RegisterAll queued; `timings` is filled only when this returns, so the
    // tables have to come after it.
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    PrintThroughput(texts, groups, held_out_groups, timings, options);
  } else {
    Out("\nThroughput not measured: a round trip failed (see the errors above).\n");
  }
  PrintTargets(texts, held_out, groups, held_out_groups, timings, peers, options);
  return ok ? 0 : 1;
}

}  // namespace
}  // namespace bench

int main(int argc, char** argv) { return bench::Run(argc, argv); }

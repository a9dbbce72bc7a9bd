// quorvel on folders of 100, 1,000 and 10,000 texts of about 8 KB, each against the floor its
// design sets: the same runs of the compressor alone, started one after another by a minimal
// program. Prints both wall times side by side, their ratio, the cost a text, and quorvel's
// peak memory, one row a folder size.
//   load_bench BIN_DIR CORPUS_DIR [texts[,texts...]] [rounds]
#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/false_positive.h"
#include "tests/scratch.h"
#include "textfile/frame.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

void WriteFile(const std::string& path, const Bytes& data) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
}

// A text variable's data (size field, cursor, the text's bytes, 00, E0) from calculator text.
Bytes VariableData(const Bytes& text) {
  const textfile::TextFrame frame{static_cast<std::uint16_t>(text.size() + textfile::kMinSizeField),
                                  1};
  Bytes data(frame.DataSize());
  std::copy(text.begin(), text.end(), data.begin() + textfile::kFrameHead);
  textfile::WriteFrame(frame, data.data());
  return data;
}

std::string MakeDir() {
  char pattern[] = "/tmp/quorvel-load-XXXXXX";
  if (mkdtemp(pattern) == nullptr) std::exit(1);
  return pattern;
}

void RemoveDir(const std::string& dir) {
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d)) {
      std::string n = e->d_name;
      if (n != "." && n != "..") unlink((dir + "/" + n).c_str());
    }
    closedir(d);
  }
  rmdir(dir.c_str());
}

struct Run {
  double seconds = 0;
  long max_rss_kb = 0;  // the program's own peak resident memory
  int status = 0;
};

// Runs argv in `dir` with standard output to /dev/null and waits; with `watch_memory`, reads
// the program's peak memory while it runs (which delays noticing its end by up to 2 ms).
Run Spawn(const std::string& dir, std::vector<std::string> argv, bool watch_memory = false) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
  std::vector<char*> args;
  for (std::string& a : argv) args.push_back(a.data());
  args.push_back(nullptr);
  auto start = std::chrono::steady_clock::now();
  pid_t pid = 0;
  Run run;
  if (posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ) != 0) {
    run.status = -1;
    return run;
  }
  // The peak memory of the program itself, read while it runs: the kernel's own figure for a
  // child started this way is the starting process's, not the program's.
  const std::string status_path = "/proc/" + std::to_string(pid) + "/status";
  while (watch_memory && waitpid(pid, &run.status, WNOHANG) == 0) {
    std::ifstream status(status_path);
    for (std::string line; std::getline(status, line);) {
      if (line.rfind("VmHWM:", 0) == 0) {
        run.max_rss_kb = std::max(run.max_rss_kb, std::atol(line.c_str() + 6));
      }
    }
    usleep(2000);
  }
  if (!watch_memory) waitpid(pid, &run.status, 0);
  run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  posix_spawn_file_actions_destroy(&actions);
  return run;
}

struct Result {
  double floor = 1e9;
  double quorvel = 1e9;
  long rss_kb = 0;
  bool failed = false;
};

// The best of `rounds` runs of the floor and of quorvel on the first `texts` of `data`.
Result Measure(const std::string& bin, const std::vector<Bytes>& data, int texts, int rounds) {
  const std::string huffman = bin + "/huffman";
  const std::string quorvel = bin + "/quorvel";
  Result result;
  for (int round = 0; round < rounds; ++round) {
    // The floor: the compressor alone, once per text, one run after another.
    std::string dir = MakeDir();
    for (int i = 0; i < texts; ++i) WriteFile(dir + "/e" + std::to_string(i) + ".cpz", data[i]);
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < texts; ++i) {
      QUORVEL_GCC_FALSE_POSITIVE("-Wrestrict")
      Run r =
          Spawn(dir, {huffman, "e" + std::to_string(i) + ".cpz", "o" + std::to_string(i) + ".huf"});
      QUORVEL_GCC_FALSE_POSITIVE_END
      if (r.status != 0) {
        std::fprintf(stderr, "load_bench: huffman failed (status %d)\n", r.status);
        result.failed = true;
        return result;
      }
    }
    result.floor =
        std::min(result.floor,
                 std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    RemoveDir(dir);

    // quorvel on the same texts, in a folder of their own.
    dir = MakeDir();
    for (int i = 0; i < texts; ++i) {
      char name[32];
      std::snprintf(name, sizeof name, "/t%04d.92t", i);
      WriteFile(dir + name, testing_support::WrapVariableData("t", data[i]));
    }
    WriteFile(dir + "/HUFFMAN.EXE", ReadFile(huffman));
    chmod((dir + "/HUFFMAN.EXE").c_str(), 0755);
    Run r = Spawn(dir, {quorvel, "*.92t", "/b"}, round == 0);
    if (r.status != 0) {
      std::fprintf(stderr, "load_bench: quorvel failed\n");
      result.failed = true;
      return result;
    }
    if (round > 0 || rounds == 1) result.quorvel = std::min(result.quorvel, r.seconds);
    result.rss_kb = std::max(result.rss_kb, r.max_rss_kb);
    RemoveDir(dir);
  }

  return result;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: load_bench BIN_DIR CORPUS_DIR [texts[,texts...]] [rounds]\n");
    return 2;
  }
  // The programs run in folders of their own: their path must not depend on this one's.
  char* bin_path = realpath(argv[1], nullptr);
  if (bin_path == nullptr) {
    std::fprintf(stderr, "load_bench: no folder %s\n", argv[1]);
    return 1;
  }
  const std::string bin = bin_path;
  std::free(bin_path);
  const std::string corpus = argv[2];
  std::vector<int> sizes;
  for (const char* p = argc > 3 ? argv[3] : "100,1000,10000"; *p != '\0';) {
    char* end = nullptr;
    sizes.push_back(static_cast<int>(std::strtol(p, &end, 10)));
    p = *end == ',' ? end + 1 : end;
    if (sizes.back() <= 0) return 2;
  }
  const int rounds = argc > 4 ? std::atoi(argv[4]) : 3;
  const int texts = *std::max_element(sizes.begin(), sizes.end());

  // Texts of about 8 KB, cut from the corpus in turn.
  Bytes pool;
  if (DIR* d = opendir(corpus.c_str())) {
    std::vector<std::string> names;
    while (dirent* e = readdir(d)) {
      std::string n = e->d_name;
      if (n.size() > 4 && n.substr(n.size() - 4) == ".bin") names.push_back(n);
    }
    closedir(d);
    std::sort(names.begin(), names.end());
    for (const std::string& n : names) {
      Bytes data = ReadFile(corpus + "/" + n);
      if (data.size() > 6) pool.insert(pool.end(), data.begin() + 4, data.end() - 2);
    }
  }
  if (pool.size() < 9000) {
    std::fprintf(stderr, "load_bench: no corpus in %s\n", corpus.c_str());
    return 1;
  }
  std::vector<Bytes> data;
  for (int i = 0; i < texts; ++i) {
    std::size_t length = 7800 + static_cast<std::size_t>(i % 7) * 100;
    std::size_t at = (static_cast<std::size_t>(i) * 7919) % (pool.size() - length);
    Bytes text(pool.begin() + static_cast<std::ptrdiff_t>(at),
               pool.begin() + static_cast<std::ptrdiff_t>(at + length));
    std::replace(text.begin(), text.end(), std::uint8_t{0x00}, std::uint8_t{' '});
    data.push_back(VariableData(text));
  }

  std::printf(
      "load: texts of about 8 KB, best of up to %d rounds (fewer for the largest folder; "
      "quorvel's first round, which watches its memory, is not timed)\n",
      rounds);
  std::printf("  %7s %12s %10s %12s %10s %14s %7s %9s\n", "texts", "floor s", "ms a text",
              "quorvel s", "ms a text", "ms above floor", "ratio", "peak KB");
  double cost_at_1000 = 0;
  double cost_at_largest = 0;
  for (int count : sizes) {
    const int size_rounds = std::max(1, std::min(rounds, 10000 / count));
    Result result = Measure(bin, data, count, size_rounds);
    if (result.failed) return 1;
    const double cost = 1000 * result.quorvel / count;
    if (count == 1000) cost_at_1000 = cost;
    if (count == texts) cost_at_largest = cost;
    std::fflush(stdout);
    std::printf("  %7d %12.3f %10.2f %12.3f %10.2f %14.2f %7.3f %9ld\n", count, result.floor,
                1000 * result.floor / count, result.quorvel, cost,
                1000 * (result.quorvel - result.floor) / count, result.quorvel / result.floor,
                result.rss_kb);
    if (count == 1000) {
      std::printf("  ratio at 1,000 texts: %.3f (target at most 1.25): %s\n",
                  result.quorvel / result.floor,
                  result.quorvel / result.floor <= 1.25 ? "PASS" : "MISS");
    }
    if (result.rss_kb > 8192) std::printf("  peak memory above the target of 8192 KB: MISS\n");
  }
  if (cost_at_1000 > 0 && texts > 1000) {
    const double growth = cost_at_largest / cost_at_1000;
    std::printf("  cost a text at %d texts / at 1,000: %.3f (target at most 1.10): %s\n", texts,
                growth, growth <= 1.10 ? "PASS" : "MISS");
  }
  return 0;
}

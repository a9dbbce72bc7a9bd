/*
 * Gives the tests throwaway folders to run programs in, and text files to feed to them and to
 * check afterwards. A Scratch makes its folder under TMPDIR, or /tmp, and removes the whole tree
 * when it is destroyed. Run is Start followed by Wait: Start forks, prepares the child and
 * executes the program with its output going to two files beside the folder, and Wait reaps it,
 * reads those files and deletes them, so a Started is to be waited for once. The text helpers
 * build variable data, wrap it in a file and take it out again for comparison.
 */
#include "tests/scratch.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "convert/compressed.h"
#include "mktext/maker.h"
#include "mktext/name.h"
#include "tests/false_positive.h"
#include "tests/tools/ti92_check.h"
#include "textfile/layout.h"
#include "textfile/text_file.h"

namespace testing_support {
namespace {

// A file that is missing or cannot be opened reads as empty, without an error, so Read and
// ReadWhole cannot tell it from an empty file.
std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void RemoveTree(const std::string& path) {
  struct stat st;
  // lstat looks at the entry itself, so a symbolic link is unlinked below and the tree it points
  // to is left alone.
  if (lstat(path.c_str(), &st) != 0) return;
  if (S_ISDIR(st.st_mode)) {
    // A test may have taken away its own access to a folder, which could then be neither listed
    // nor emptied.
    chmod(path.c_str(), 0700);
    if (DIR* d = opendir(path.c_str())) {
      while (dirent* e = readdir(d)) {
        std::string n = e->d_name;
        if (n != "." && n != "..") RemoveTree(path + "/" + n);
      }
      closedir(d);
    }
    rmdir(path.c_str());
  } else {
    unlink(path.c_str());
  }
}

}  // namespace

Scratch::Scratch() {
  const char* base = std::getenv("TMPDIR");
  std::string pattern = std::string(base ? base : "/tmp") + "/quorvel-test-XXXXXX";
  // mkdtemp writes the chosen name over the X's, so it needs a writable buffer that ends in a zero
  // byte.
  std::vector<char> buf(pattern.begin(), pattern.end());
  buf.push_back('\0');
  if (mkdtemp(buf.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  dir_ = buf.data();
}

Scratch::~Scratch() { RemoveTree(dir_); }

void Scratch::Write(const std::string& name, const Bytes& data, int mode) const {
  std::string path = Path(name);
  // Removing the name first makes a new file: a link of that name is replaced and not written
  // through, and another hard link to the old file keeps its bytes.
  unlink(path.c_str());
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, mode);
  if (fd < 0) throw std::runtime_error("cannot create " + path);
  if (!data.empty() && write(fd, data.data(), data.size()) != static_cast<ssize_t>(data.size())) {
    throw std::runtime_error("cannot write " + path);
  }
  close(fd);
  // The mode given to open is reduced by the umask, so 0664 could come out as 0644; this sets it
  // exactly.
  chmod(path.c_str(), mode);
}

void Scratch::WriteText(const std::string& name, const std::string& text, int mode) const {
  Write(name, Bytes(text.begin(), text.end()), mode);
}

void Scratch::WriteScript(const std::string& name, const std::string& body) const {
  WriteText(name, "#!/bin/sh\n" + body + "\n", 0755);
}

Bytes Scratch::Read(const std::string& name) const { return ReadWhole(Path(name)); }

bool Scratch::Exists(const std::string& name) const {
  struct stat st;
  // A symbolic link counts as existing even when its target does not.
  return lstat(Path(name).c_str(), &st) == 0;
}

std::vector<std::string> Scratch::List(const std::string& sub) const {
  std::vector<std::string> names;
  if (DIR* d = opendir(sub.empty() ? dir_.c_str() : Path(sub).c_str())) {
    while (dirent* e = readdir(d)) {
      std::string n = e->d_name;
      if (n != "." && n != "..") names.push_back(n);
    }
    closedir(d);
  }
  // readdir gives no fixed order, and tests compare with fixed lists. The sort is by byte value,
  // so digits come before upper case and upper case before lower. A folder that cannot be opened
  // gives an empty list.
  std::sort(names.begin(), names.end());
  return names;
}

RunOutput Scratch::Run(const std::string& program, const std::vector<std::string>& args,
                       const RunOptions& options) const {
  return Wait(Start(program, args, options));
}

// Returns while the program is still running, so that a test can act on it meanwhile. The caller
// must pass the result to Wait, or the child is not reaped and its output files stay behind.
Started Scratch::Start(const std::string& program, const std::vector<std::string>& args,
                       const RunOptions& options) const {
  // Output goes to files beside (not inside) the folder, so it never shows in List().
  static int runs = 0;
  // The counter is shared by all Scratch objects in the process, so each run has output files of
  // its own.
  const std::string stem = dir_ + "." + std::to_string(++runs);
  std::string out_path = stem + ".out";
  std::string err_path = stem + ".err";
  const std::string cwd = options.cwd.empty() ? dir_ : Path(options.cwd);
  // Standard input: an open file whose name is gone already.
  int in = -1;
  if (options.input) {
    const std::string in_path = stem + ".in";
    std::ofstream(in_path, std::ios::binary) << *options.input;
    in = open(in_path.c_str(), O_RDONLY);
    unlink(in_path.c_str());
  } else {
    in = open("/dev/null", O_RDONLY);
  }
  if (in < 0) throw std::runtime_error("cannot open the standard input");
  pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    // The child leaves by _exit so that it neither runs the test process's exit handlers nor
    // flushes its copied buffers. Status 126 means that the setup failed, 127 that the program
    // could not be executed.
    if (chdir(cwd.c_str()) != 0) _exit(126);
    int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    // With the reading end closed, a write to standard output fails with EPIPE or raises SIGPIPE.
    // The output file stays empty then.
    if (int ends[2]; options.output_to_closed_pipe && pipe(ends) == 0) {
      close(ends[0]);
      dup2(ends[1], 1);
    }
    for (const auto& [k, v] : options.env) setenv(k.c_str(), v.c_str(), 1);
    // The signals as a user's shell hands them over, whatever this test process set.
    for (int number : {SIGXFSZ, SIGPIPE, SIGINT, SIGTERM, SIGHUP, SIGCHLD}) signal(number, SIG_DFL);
    // A blocked signal stays blocked across execv, so the mask is emptied too.
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    // Programs started by the child inherit this limit, so it holds for the compressor as well.
    if (options.file_size_limit) {
      struct rlimit limit = {*options.file_size_limit, *options.file_size_limit};
      setrlimit(RLIMIT_FSIZE, &limit);
    }
    if (options.unprivileged && geteuid() == 0) {
      const unsigned kNobody = 65534;
      // The group goes first: after setuid the process no longer has the right to change it. This
      // comes after the output files are opened, since the new user may not be allowed to create
      // them.
      if (setgid(kNobody) != 0 || setuid(kNobody) != 0) _exit(126);
    }
    std::vector<char*> argv;
    std::string prog = program;
    argv.push_back(prog.data());
    // execv takes pointers to writable characters. The copies are complete before their addresses
    // are taken, so no later growth can move them.
    std::vector<std::string> copies = args;
    for (std::string& a : copies) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(prog.c_str(), argv.data());
    _exit(127);
  }
  close(in);
  return {pid, out_path, err_path};
}

RunOutput Scratch::Wait(const Started& started) {
  int status = 0;
  // A signal that arrives in this process can interrupt the wait, which then has to be taken up
  // again.
  while (waitpid(started.pid, &status, 0) < 0 && errno == EINTR) {
  }
  RunOutput result;
  result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  result.out = Slurp(started.out_path);
  result.err = Slurp(started.err_path);
  unlink(started.out_path.c_str());
  unlink(started.err_path.c_str());
  return result;
}

// A line end becomes 0D and a space, the command character of the next line. The size has its high
// byte first and does not count itself: "hello" gives 5 + 5 + 2 = 12 bytes of data and a size of
// 10, stored as 00 0A. It has 16 bits, so longer texts do not fit.
Bytes MakeTextFile(const std::string& var_name, const Bytes& text) {
  Bytes data = {0x00, 0x00, 0x00, 0x01, ' '};  // size field (set below), cursor, first command
  for (std::uint8_t c : text) {
    if (c == '\n') {
      data.push_back(0x0D);
      data.push_back(' ');
    } else {
      data.push_back(c);
    }
  }
  data.push_back(0x00);
  data.push_back(0xE0);
  std::size_t size = data.size() - 2;
  data[0] = static_cast<std::uint8_t>(size >> 8);
  data[1] = static_cast<std::uint8_t>(size);
  return WrapVariableData(var_name, data);
}

const std::vector<std::pair<std::string, Bytes>>& ThreeTexts() {
  static const auto* texts = new std::vector<std::pair<std::string, Bytes>>{
      {"a.92t", MakeTextFile("a", "alpha\nbeta")},
      // 4,000 bytes: a size field whose high byte (0x0F) is no format byte, so that a stub
      // compressor's copy of its input is not taken for a damaged stream of ours.
      {"b.92t", MakeTextFile("b", std::string(4000, 'b'))},
      {"c.92t", MakeTextFile("c", "gamma")}};
  // Built on the first call and not freed, so the reference stays valid until the process ends.
  return *texts;
}

Bytes WrapVariableData(const std::string& var_name, const Bytes& data, textfile::Model model) {
  return textfile::BuildTextFile(model, mktext::kDefaultFolder, var_name, mktext::kComment, data);
}

Bytes ReadWhole(const std::string& path) {
  std::string s = Slurp(path);
  return Bytes(s.begin(), s.end());
}

Bytes SourceFile(const std::string& relative) {
  return ReadWhole(std::string(QUORVEL_SOURCE_DIR "/") + relative);
}

Bytes MakeTextFile(const std::string& var_name, const std::string& text) {
  return MakeTextFile(var_name, Bytes(text.begin(), text.end()));
}

// Keeps the size field and drops the two checksum bytes. The file must hold at least kSizeFieldAt
// + 2 bytes; this is not checked.
Bytes VariableData(const Bytes& text_file) {
  return Bytes(text_file.begin() + kSizeFieldAt, text_file.end() - 2);
}

// True when the stream decodes to the original's variable data and the headers agree. Equal header
// ends are required first, so that the ranges compared below lie inside both files.
bool IsCompressedFormOf(const Bytes& file, const Bytes& original) {
  textfile::TextLayout layout;
  textfile::TextLayout original_layout;
  if (textfile::FindTextLayout(file, &layout) != textfile::LayoutError::kNone ||
      textfile::FindTextLayout(original, &original_layout) != textfile::LayoutError::kNone ||
      layout.header_end != original_layout.header_end) {
    return false;
  }
  std::vector<std::uint8_t> data;
  std::string why;
  if (!convert::DecodeCompressedText(file, layout, &data, &why)) return false;
  // The four bytes of this field are left out of the comparison, as the two files differ in
  // length.
  const std::size_t field = textfile::FileSizeFieldAt(layout.header_end);
  return data == Bytes(original.begin() + static_cast<std::ptrdiff_t>(original_layout.data_begin),
                       original.begin() + static_cast<std::ptrdiff_t>(original_layout.data_end)) &&
         std::equal(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(field),
                    original.begin()) &&
         std::equal(file.begin() + static_cast<std::ptrdiff_t>(field + 4),
                    file.begin() + static_cast<std::ptrdiff_t>(layout.header_end),
                    original.begin() + static_cast<std::ptrdiff_t>(field + 4));
}

void UseRealCompressor(const Scratch& dir, const std::string& delay, const std::string& name,
                       const std::string& after) {
  QUORVEL_GCC_FALSE_POSITIVE("-Wrestrict")
  std::string run = "'" + ProgramPath("huffman") + "' \"$1\" \"$2\"";
  // With exec the compressor takes over the shell's process, so a signal sent to that process
  // reaches it directly. With a command to run afterwards the shell has to stay, and it runs that
  // command only if the compressor succeeded.
  run = after.empty() ? "exec " + run : run + " && " + after;
  dir.WriteScript(name, delay.empty() ? run : "sleep " + delay + "; " + run);
  QUORVEL_GCC_FALSE_POSITIVE_END
}

void ExpectAcceptedByLibrary(const std::string& path) {
  if (!tools::TifilesAvailable()) return;
  std::string why;
  EXPECT_TRUE(tools::CheckWithTifiles(path, &why)) << path << ": " << why;
}

std::string ProgramPath(const std::string& name) { return std::string(QUORVEL_BIN_DIR "/") + name; }

std::string CopyForEveryone(const Scratch& bin, const std::string& path) {
  // mkdtemp makes the folder with mode 0700, so another user could not reach the copy inside
  // without this.
  chmod(bin.dir().c_str(), 0755);
  const std::string name = path.substr(path.find_last_of('/') + 1);
  bin.Write(name, ReadWhole(path), 0755);
  return bin.Path(name);
}

}  // namespace testing_support

// The huffman program as the converter runs it: a real child process in a scratch folder.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "huffman/format.h"
#include "huffman/huffman.h"
#include "huffman/number_codes.h"
#include "huffman/test_streams.h"
#include "platform/version.h"
#include "tests/scratch.h"

namespace {

using testing_support::Bytes;
using testing_support::ProgramPath;
using testing_support::RunOutput;
using testing_support::Sanitized;
using testing_support::Scratch;

// Resolved once and passed to each run. The tests that need a shell hand it over as $0, so the
// script text never has to quote the path itself.
const std::string kHuffman = ProgramPath("huffman");

// The same count always gives the same bytes, so a test can compare what the child process wrote
// with what huffman::Compress makes of the text in this process.
Bytes SomeText(std::size_t lines) {
  std::string body;
  for (std::size_t i = 0; i < lines; ++i) {
    // Each line differs from the others only in its number and ends in a carriage return, with no
    // line feed. The accented letters are single bytes. A hex escape runs on as long as hex digits
    // follow, so \xE9 may stand before "monstration" because m is not one.
    body += " Ligne " + std::to_string(i) + " : voil\xE0 un texte de d\xE9monstration.\r";
  }
  Bytes data = testing_support::VariableData(testing_support::MakeTextFile("texte", body));
  return data;
}

// A file system without unnamed files for the program, through an interposed open.
testing_support::RunOptions WithoutUnnamedFiles() {
  testing_support::RunOptions options;
  // The dynamic loader searches a preloaded library before the C library, so the program's calls
  // of open reach this one first. That order does not hold in a sanitized build, which is why
  // callers leave this mode out there.
  options.env = {{"LD_PRELOAD", QUORVEL_NO_UNNAMED_FILES}};
  return options;
}

// Both directions through files. The packed file must equal the library's own output byte for
// byte, and the report on standard output must match exactly, its leading empty line included.
TEST(HuffmanProgram, CompressesAndRestores) {
  Scratch s;
  Bytes text = SomeText(40);
  s.Write("IQFEZUSK.CPZ", text);
  RunOutput run = s.Run(kHuffman, {"IQFEZUSK.CPZ", "NJKQIAOR.huf"});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  Bytes packed = s.Read("NJKQIAOR.huf");
  EXPECT_EQ(packed, huffman::Compress(text));
  // The share is packed size over original size with one decimal: 500 bytes made from 2000 would
  // print as 25.0.
  char percent[16];
  std::snprintf(percent, sizeof percent, "%.1f", 100.0 * packed.size() / text.size());
  EXPECT_EQ(run.out, "\nIQFEZUSK.CPZ: " + std::to_string(text.size()) + " bytes compressed to " +
                         std::to_string(packed.size()) + " bytes (" + percent + "%)\n");
  EXPECT_EQ(run.err, "");

  // The second run reads what the first one wrote, so the exit code of the first is asserted
  // before: with no packed file, nothing here would mean anything.
  run = s.Run(kHuffman, {"-d", "NJKQIAOR.huf", "back"});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(s.Read("back"), text);
  EXPECT_EQ(run.out, "\nNJKQIAOR.huf: " + std::to_string(packed.size()) + " bytes restored to " +
                         std::to_string(text.size()) + " bytes\n");
  // The exact listing also shows that neither run left a work file behind. Names are expected in
  // byte order, capitals before small letters.
  EXPECT_EQ(s.List(), (std::vector<std::string>{"IQFEZUSK.CPZ", "NJKQIAOR.huf", "back"}));
}

// 96 MiB from a few bytes, with an address space of 48 MiB: the output is written as it is
// decoded, never held.
TEST(HuffmanProgram, RestoresInBoundedMemory) {
#if defined(__SANITIZE_ADDRESS__)
  // GCC defines the macro and Clang answers __has_feature. The second question is nested in its
  // own #if because a compiler without __has_feature could not parse it in the same condition.
  // GTEST_SKIP returns from the test, so the limited run is never started.
  GTEST_SKIP() << "AddressSanitizer reserves more address space than the limit allows";
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
  GTEST_SKIP() << "AddressSanitizer reserves more address space than the limit allows";
#endif
#endif
  Scratch s;
  // 96 shifted by 20 is 100,663,296 bytes, twice the address space allowed below, so a program
  // that held the whole output could not finish.
  const std::uint64_t n = std::uint64_t{96} << 20;
  Bytes stream = huffman::LengthOnlyStream(n, 1);
  // A tiny input makes sure that the memory at stake is the output's and not that of reading the
  // stream.
  ASSERT_LT(stream.size(), 100u);
  s.Write("big", stream);
  // ulimit -v counts in KiB: 49152 / 1024 is 48 MiB. The limit is set in the child shell, so the
  // test itself may still read the whole result. exec puts the program in the shell's place under
  // the same limit, and its exit code comes back unchanged.
  RunOutput run = s.Run("/bin/sh", {"-c", "ulimit -v 49152 && exec \"$0\" -d big out", kHuffman});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  Bytes out = s.Read("out");
  EXPECT_EQ(out.size(), n);
  // The size alone would also fit a file of zeros or holes, so each byte is counted. The cast
  // matches the signed type that std::count returns.
  EXPECT_EQ(std::count(out.begin(), out.end(), 'z'), static_cast<std::ptrdiff_t>(n));
}

TEST(HuffmanProgram, FindsInAsDosDoesAndWritesOutAsTyped) {
  // IN (and OUT's folder) in any letter case; OUT's own name as typed, so that making it never
  // lists a folder that may hold thousands of texts. quorvel removes every other spelling of its
  // work files before it runs the compressor.
  Scratch s;
  Bytes text = SomeText(3);
  s.Write("IQFEZUSK.CPZ", text);
  // Made as Sub and asked for as SUB below, so the run succeeds only if the folder part of OUT is
  // matched without regard to case.
  ASSERT_EQ(mkdir(s.Path("Sub").c_str(), 0755), 0);
  // A file whose name differs from OUT only in case. If the program matched OUT's own name
  // loosely, it would find this one and refuse to write without -f, or replace it.
  s.Write("Sub/njkqiaor.huf", {'o', 'l', 'd'});
  RunOutput run = s.Run(kHuffman, {"iqfezusk.cpz", "SUB/NJKQIAOR.huf"});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  // Both spellings side by side, which needs a scratch folder on a case-sensitive file system.
  EXPECT_EQ(s.List("Sub"), (std::vector<std::string>{"NJKQIAOR.huf", "njkqiaor.huf"}));
  EXPECT_EQ(s.Read("Sub/NJKQIAOR.huf"), huffman::Compress(text));
  EXPECT_EQ(s.Read("Sub/njkqiaor.huf"), (Bytes{'o', 'l', 'd'}));
}

// Compared byte for byte in two places: on standard error after the reason for a refused command
// line, and alone on standard output for --help. A change of wording in the program has to be made
// here too.
constexpr char kUsage[] =
    "usage: huffman [-f] IN OUT       compress IN into OUT\n"
    "       huffman -d [-f] IN OUT    restore the original of IN into OUT\n"
    "       huffman [-d] -c IN        the same to standard output\n"
    "  IN - reads standard input; OUT - is standard output\n"
    "  -c, --stdout      write to standard output\n"
    "  -d, --decompress  restore\n"
    "  -f, --force       replace an existing OUT (a regular file: never a link, folder or\n"
    "                    device), and write compressed data to a terminal\n"
    "  -h, --help        show this text\n"
    "      --version     show the version\n";

// A command line that cannot be understood exits with 2, while the tests of runs that fail at
// their work expect 1, so a caller can tell the two apart.
TEST(HuffmanProgram, UsageOnAnyOtherCommandLine) {
  // The field why is both the label of a failure and the exact reason expected after "huffman: ".
  // In -dx the letters are read one by one: d is accepted, and x alone is named as unknown.
  const struct {
    std::vector<std::string> args;
    const char* why;
  } cases[] = {
      {{}, "no IN given"},
      {{"in"}, "no OUT given (-c writes to standard output)"},
      {{"-d", "in"}, "no OUT given (-c writes to standard output)"},
      {{"in", "out", "more"}, "more names than IN and OUT"},
      {{"-x", "in", "out"}, "unknown option -x"},
      {{"-dx", "in", "out"}, "unknown option -x"},
      {{"--fast", "in", "out"}, "unknown option --fast"},
      {{"-d", "a", "b", "c"}, "more names than IN and OUT"},
      {{"-c", "in", "out"}, "OUT given with -c"},
  };
  // One folder serves all the cases because none may write to it. The input exists, so a refusal
  // cannot come from a missing file.
  Scratch s;
  s.Write("in", SomeText(1));
  for (const auto& c : cases) {
    RunOutput run = s.Run(kHuffman, c.args);
    EXPECT_EQ(run.exit_code, 2) << c.why;
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "huffman: " + std::string(c.why) + "\n" + kUsage);
  }
  // Several cases name out, and one listing after the loop shows that none of them made it.
  EXPECT_EQ(s.List(), (std::vector<std::string>{"in"}));
  // Help that was asked for is a success: it goes to standard output and the exit code is 0,
  // unlike the same text after a mistake.
  for (const char* help : {"--help", "-h"}) {
    RunOutput run = s.Run(kHuffman, {help});
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(run.out, kUsage);
    EXPECT_EQ(run.err, "");
  }
  RunOutput run = s.Run(kHuffman, {"--version"});
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.out, "huffman " + std::string(platform::kVersion) + "\n");
  EXPECT_EQ(run.err, "");
}

// What OUT names is made new: never written over without -f, and never a link, a folder, a pipe
// or IN itself, even with -f.
TEST(HuffmanProgram, OutIsMadeNewAndNeverThroughALink) {
  // The two contents differ, so reading the old file back tells a replaced one from one left
  // alone.
  const Bytes text = SomeText(4);
  const Bytes old = {'o', 'l', 'd'};
  const std::string link_refused =
      ": a symbolic link, which huffman never replaces nor writes through, even with -f (-c "
      "writes to standard output)\n";
  const std::string device_refused =
      ": a device, pipe or socket, which huffman never replaces, even with -f (-c writes to "
      "standard output)\n";
  // The cases around IN show that it is recognized as a file and not by its spelling: a path
  // through folder/.. and a second hard link are refused like the plain name. The link named link
  // leads to old, so writing through it would show as changed contents there.
  const struct {
    std::vector<std::string> args;
    std::string err;  // "" for a run that replaces `old` with the compressed text
  } cases[] = {
      {{"in", "old"}, "huffman: cannot write old: it exists (-f replaces it)\n"},
      {{"-d", "in", "old"}, "huffman: cannot write old: it exists (-f replaces it)\n"},
      {{"-f", "in", "old"}, ""},
      {{"in", "old", "--force"}, ""},
      {{"-f", "in", "link"}, "huffman: cannot write link" + link_refused},
      {{"-f", "in", "dangling"}, "huffman: cannot write dangling" + link_refused},
      {{"-f", "in", "fifo"}, "huffman: cannot write fifo" + device_refused},
      {{"-f", "in", "folder"}, "huffman: cannot write folder: a folder is never replaced\n"},
      {{"-f", "in", "in"}, "huffman: cannot write in: it is in itself\n"},
      {{"-f", "in", "folder/../in"}, "huffman: cannot write folder/../in: it is in itself\n"},
      {{"-f", "in", "hard"}, "huffman: cannot write hard: it is in itself\n"},
      {{"-fd", "in", "in"}, "huffman: cannot write in: it is in itself\n"},
      {{"link", "new"},
       "huffman: cannot read link: a symbolic link, which huffman does not follow (- reads "
       "standard input)\n"},
      {{"fifo", "new"},
       "huffman: cannot read fifo: not a regular file (a device, pipe or socket; - reads standard "
       "input)\n"},
  };
  // The whole table runs twice, once with each way of making OUT, since the refusals and the kept
  // permissions must not depend on whether the file system has unnamed files.
  for (const bool unnamed : {true, false}) {
    if (!unnamed && Sanitized()) continue;  // the sanitizer's own open comes before ours
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(unnamed ? "" : "no unnamed files: ") +
                   testing::PrintToString(c.args));
      // A new folder for each case, because a successful case replaces old and the next one must
      // find it as it was.
      Scratch s;
      s.Write("in", text);
      // An unusual mode, so that a replacement made with ordinary default permissions would be
      // noticed below.
      s.Write("old", old, 0640);
      // Link targets are taken relative to the folder of the link. symlink does not look at its
      // target, so the next call can make a link that leads nowhere.
      ASSERT_EQ(symlink("old", s.Path("link").c_str()), 0);
      ASSERT_EQ(symlink("nowhere", s.Path("dangling").c_str()), 0);
      ASSERT_EQ(mkfifo(s.Path("fifo").c_str(), 0644), 0);
      ASSERT_EQ(mkdir(s.Path("folder").c_str(), 0755), 0);
      // A second name for the same file, which only a comparison of the files themselves can find
      // out.
      ASSERT_EQ(link(s.Path("in").c_str(), s.Path("hard").c_str()), 0);
      // Good for both outcomes: a success replaces old under its own name, and a refusal adds
      // nothing, so the listing must not change. A forgotten work file would show here.
      const std::vector<std::string> before = s.List();
      RunOutput run =
          s.Run(kHuffman, c.args, unnamed ? testing_support::RunOptions{} : WithoutUnnamedFiles());
      EXPECT_EQ(s.List(), before);
      EXPECT_EQ(s.Read("in"), text);
      struct stat st;
      // lstat looks at the link itself; stat would follow it and report on old, hiding a link that
      // had been replaced by a regular file.
      ASSERT_EQ(lstat(s.Path("link").c_str(), &st), 0);
      EXPECT_TRUE(S_ISLNK(st.st_mode));
      ASSERT_EQ(lstat(s.Path("fifo").c_str(), &st), 0);
      EXPECT_TRUE(S_ISFIFO(st.st_mode));
      ASSERT_EQ(stat(s.Path("old").c_str(), &st), 0);
      EXPECT_EQ(st.st_mode & 0777, 0640u) << "a replaced file keeps its permissions";
      // An empty expected message marks a run that must succeed. In the other cases old must still
      // hold its three bytes.
      if (c.err.empty()) {
        EXPECT_EQ(run.exit_code, 0) << run.err;
        EXPECT_EQ(s.Read("old"), huffman::Compress(text));
        EXPECT_EQ(run.err, "");
      } else {
        EXPECT_EQ(run.exit_code, 1);
        EXPECT_EQ(run.err, c.err);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(s.Read("old"), old);
      }
    }
  }
}

// "-" for standard input and output, so that the two directions make a pipeline.
TEST(HuffmanProgram, StandardInputAndOutput) {
  Scratch s;
  const Bytes text = SomeText(30);
  const Bytes packed = huffman::Compress(text);
  s.Write("notes.bin", text);
  // Three steps joined by &&: a pipe through both directions, compression to standard output named
  // as -, and restoring from a pipe to a named file. A pipeline returns the status of its last
  // command, so the first compressor is judged by the contents of back.bin. Only the last step
  // names an OUT, so its report is the only one to appear.
  RunOutput run = s.Run("/bin/sh", {"-c",
                                    "\"$0\" -c notes.bin | \"$0\" -dc - > back.bin && "
                                    "\"$0\" notes.bin - > packed && "
                                    "cat packed | \"$0\" -d - again.bin",
                                    kHuffman});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(s.Read("back.bin"), text);
  EXPECT_EQ(s.Read("packed"), packed);
  EXPECT_EQ(s.Read("again.bin"), text);
  // Standard output carries the data alone; a file made from standard input is commented as
  // made from "-".
  EXPECT_EQ(run.out, "\n-: " + std::to_string(packed.size()) + " bytes restored to " +
                         std::to_string(text.size()) + " bytes\n");
  EXPECT_EQ(run.err, "");

  // Compressed data goes to a terminal only with -f; what -d restores goes there as asked.
  if (access("/usr/bin/script", X_OK) != 0) GTEST_SKIP() << "no script(1) to give a terminal";
  // script runs the command on a terminal of its own: q silences its messages, e passes on the
  // command's exit code, and the record goes to /dev/null. A terminal does not keep standard error
  // apart, so the refusal arrives in run.out, its newline turned into a carriage return and line
  // feed.
  run = s.Run("/usr/bin/script", {"-qec", kHuffman + " -c notes.bin", "/dev/null"});
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.out,
            "huffman: compressed data is not written to a terminal (-f writes it all the "
            "same)\r\n");
  run = s.Run("/usr/bin/script", {"-qec", kHuffman + " -dc packed", "/dev/null"});
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_NE(run.out.find("Ligne 29 : voil"), std::string::npos) << run.out;
}

// Both directions must notice that their data did not arrive; otherwise a full disk behind a
// redirection would pass for success.
TEST(HuffmanProgram, AFailedWriteToStandardOutputIsAnError) {
  Scratch s;
  s.Write("in", SomeText(20));
  s.Write("in.huf", huffman::Compress(SomeText(20)));
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"-c", "in"}, std::vector<std::string>{"-dc", "in.huf"}}) {
    SCOPED_TRACE(args[0]);
    // On Linux, each write to /dev/full fails for lack of space. The shell makes the redirection
    // and exec hands it to the program, whose standard error is still captured.
    RunOutput full = s.Run(
        "/bin/sh", {"-c", "exec \"$0\" \"$1\" \"$2\" > /dev/full", kHuffman, args[0], args[1]});
    EXPECT_EQ(full.exit_code, 1);
    EXPECT_EQ(full.err,
              "huffman: cannot write to standard output: write: No space left on device\n");
    // With nobody reading the pipe, the program must report the error and exit with 1. Death by
    // SIGPIPE would give neither the message nor that code.
    testing_support::RunOptions closed;
    closed.output_to_closed_pipe = true;
    RunOutput broken = s.Run(kHuffman, args, closed);
    EXPECT_EQ(broken.exit_code, 1);
    EXPECT_EQ(broken.err, "huffman: cannot write to standard output: write: Broken pipe\n");
  }
}

// The run of huffman on `args`, killed by SIGKILL at its first call of one of `calls`.
RunOutput KilledAt(const Scratch& s, const std::string& calls, const std::vector<std::string>& args,
                   const testing_support::RunOptions& options) {
  // The trace goes to /dev/null and qq silences strace's own messages, so standard error holds the
  // program's words alone. The calls are named twice, once to trace them and once to inject the
  // signal. strace ends by the same signal as the program it runs, so the caller sees a killed
  // process.
  std::vector<std::string> line = {"-qq",
                                   "-o",
                                   "/dev/null",
                                   "-e",
                                   "trace=" + calls,
                                   "-e",
                                   "inject=" + calls + ":signal=SIGKILL:when=1",
                                   kHuffman};
  line.insert(line.end(), args.begin(), args.end());
  return s.Run("/usr/bin/strace", line, options);
}

// A run killed while it writes OUT, or as it names it, leaves nothing that outlives the next
// run: with unnamed files nothing at all, without them a work file that the next run deletes.
TEST(HuffmanProgram, AKilledRunLeavesNothingForLong) {
  if (access("/usr/bin/strace", X_OK) != 0) GTEST_SKIP() << "no strace to kill the run at a call";
  const Bytes text = SomeText(20);
  for (const bool unnamed : {true, false}) {
    if (!unnamed && Sanitized()) continue;  // the sanitizer's own open comes before ours
    // Two moments: while data is being written, and when the file gets its name. The second list
    // holds the calls for linking and for renaming, so it fits both ways of making OUT.
    for (const char* calls : {"write", "linkat,rename,renameat,renameat2"}) {
      SCOPED_TRACE(std::string(unnamed ? "unnamed files" : "no unnamed files") + ", killed at " +
                   calls);
      Scratch s;
      s.Write("in", text);
      const testing_support::RunOptions options =
          unnamed ? testing_support::RunOptions{} : WithoutUnnamedFiles();
      RunOutput killed = KilledAt(s, calls, {"in", "out"}, options);
      // Without this, a run that never made one of these calls would finish normally and the test
      // would prove nothing about killed ones.
      ASSERT_EQ(killed.exit_code, -1) << "not killed: " << killed.err;
      const std::vector<std::string> left = s.List();
      if (unnamed) {
        EXPECT_EQ(left, (std::vector<std::string>{"in"}));
      } else {
        // The listing is in byte order, and ~ sorts after the small letters, so the work file
        // follows in.
        ASSERT_EQ(left.size(), 2u) << "the killed run's work file";
        EXPECT_EQ(left[1].rfind("~QV", 0), 0u) << left[1];
      }
      // No -f here: the killed run never got as far as naming out, so nothing is in the way.
      RunOutput next = s.Run(kHuffman, {"in", "out"}, options);
      ASSERT_EQ(next.exit_code, 0) << next.err;
      EXPECT_EQ(s.List(), (std::vector<std::string>{"in", "out"}));
      EXPECT_EQ(s.Read("out"), huffman::Compress(text));
    }
  }
  // Replacing a file under -f, a run killed between the name it gives its file and the rename
  // over OUT leaves that work file, which the next run that replaces a file there deletes.
  Scratch s;
  s.Write("in", text);
  s.Write("out", {'o', 'l', 'd'});
  // linkat is not in this list, so the run gets past naming its work file and dies at the rename.
  // Until that rename the old contents stand untouched under OUT's name, as the check of out
  // shows.
  RunOutput killed = KilledAt(s, "rename,renameat,renameat2", {"-f", "in", "out"}, {});
  ASSERT_EQ(killed.exit_code, -1) << "not killed: " << killed.err;
  const std::vector<std::string> left = s.List();
  ASSERT_EQ(left.size(), 3u);
  EXPECT_EQ(left[2].rfind("~QV", 0), 0u) << left[2];
  EXPECT_EQ(s.Read("out"), (Bytes{'o', 'l', 'd'}));
  RunOutput next = s.Run(kHuffman, {"-f", "in", "out"});
  ASSERT_EQ(next.exit_code, 0) << next.err;
  EXPECT_EQ(s.List(), (std::vector<std::string>{"in", "out"}));
  EXPECT_EQ(s.Read("out"), huffman::Compress(text));
}

// Without unnamed files, a run deletes the work files of ended runs, and only those.
TEST(HuffmanProgram, DeletesTheWorkFilesOfEndedRunsOnly) {
  if (Sanitized()) GTEST_SKIP() << "the sanitizer's own open comes before the interposed one";
  // A process that has ended and been waited for gives a number that was real and now belongs to
  // nobody. The child leaves by _exit so that it does not run the test program's exit handlers or
  // flush its buffers a second time.
  const pid_t ended = fork();
  if (ended == 0) _exit(0);
  ASSERT_EQ(waitpid(ended, nullptr, 0), ended);
  const std::string dead = std::to_string(ended);
  // The test's own process, certain to be running for as long as the program under test.
  const std::string alive = std::to_string(getpid());
  Scratch s;
  s.Write("in", SomeText(2));
  const Bytes mine = {'m', 'i', 'n', 'e'};
  // The names that count are ~QV, a process number, a hyphen, a number and .TMP. Each entry here
  // misses one condition for deletion: the prefix, an ended process, a free lock or the exact
  // form.
  const std::vector<std::string> staying = {
      "~HUF0.TMP",                   // someone else's
      "~QV" + alive + "-0.TMP",      // a running process's
      "~QV" + dead + "-1.TMP",       // locked: a process of another PID namespace holds it
      "~QV" + dead + "-x.TMP",       // not of the form
      "~QV" + dead + "-3.TMP.keep",  // not of the form
  };
  for (const std::string& name : staying) s.Write(name, mine);
  // The one file that meets all the conditions, and so the only one missing from the expected
  // listing.
  s.Write("~QV" + dead + "-0.TMP", mine);  // a killed run's
  // A folder with a fitting name must stay as well. It is kept out of the list above because its
  // contents cannot be read back like a file's.
  ASSERT_EQ(mkdir(s.Path("~QV" + dead + "-2.TMP").c_str(), 0755), 0);
  // An flock lock lasts as long as its open file, so the descriptor stays open until the run is
  // over; closed earlier, the file would look abandoned and be deleted. Opening for reading is
  // enough to lock.
  const int held = open(s.Path("~QV" + dead + "-1.TMP").c_str(), O_RDONLY);
  ASSERT_GE(held, 0);
  ASSERT_EQ(flock(held, LOCK_EX), 0);
  RunOutput run = s.Run(kHuffman, {"in", "out"}, WithoutUnnamedFiles());
  close(held);
  ASSERT_EQ(run.exit_code, 0) << run.err;
  std::vector<std::string> expected = staying;
  expected.insert(expected.end(), {"in", "out", "~QV" + dead + "-2.TMP"});
  // The added names have to be put in the byte order of the listing before the two are compared.
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(s.List(), expected);
  for (const std::string& name : staying) EXPECT_EQ(s.Read(name), mine) << name;
}

// Each way of failing must exit with 1, print one line, and leave the folder as it was, including
// damage that only shows once all the data has been decoded.
TEST(HuffmanProgram, FailsWithoutLeavingOut) {
  struct Case {
    std::vector<std::string> args;
    std::string message;  // the start of standard error
    const char* why;
  };
  // Where the message ends in a colon and a space, the words after it are left unchecked; the
  // refused streams are given with their full line.
  const Case cases[] = {
      {{"missing", "out"}, "huffman: cannot read missing: ", "no input"},
      {{"folder", "out"}, "huffman: cannot read folder: ", "a directory as input"},
      {{"-d", "in", "out"},
       "huffman: in: not a file that huffman wrote: the compressed data is of an unknown format "
       "version (bad version)\n",
       "a text is not a compressed stream"},
      {{"-d", "cut", "out"},
       "huffman: cut: not a file that huffman wrote: the compressed data is cut short "
       "(truncated)\n",
       "a truncated stream"},
      {{"in", "nowhere/out"}, "huffman: cannot write nowhere/out: ", "no folder for the output"},
      {{"-d", "huge", "out"},
       "huffman: huge: not a file that huffman wrote: the decompressed data would be too large "
       "(too large)\n",
       "a stated length above the largest input"},
      {{"-d", "liar", "out"},
       "huffman: liar: not a file that huffman wrote: the compressed data is cut short "
       "(truncated)\n",
       "a stated length that the stream cannot hold"},
      {{"-d", "damaged", "out"},
       "huffman: damaged: not a file that huffman wrote: the compressed data is damaged: it "
       "decodes to something else than it was made from (bad check)\n",
       "a damaged stream, found out once decoded"},
      {{"-d", "damaged0", "out"},
       "huffman: damaged0: not a file that huffman wrote: the compressed data is damaged: it "
       "decodes to something else than it was made from (bad check)\n",
       "a damaged order-0 stream of a short text, found out once decoded"},
      {{"-d", "seek", "out"},
       "huffman: seek: not a file that huffman wrote: the compressed data is damaged: it "
       "decodes to something else than it was made from (bad check)\n",
       "a seek point's check value damaged, the text's own bits intact"},
  };
  for (const Case& c : cases) {
    Scratch s;
    Bytes text = SomeText(5);
    s.Write("in", text);
    Bytes packed = huffman::Compress(text);
    // A grammar stream with a bit of its check value flipped: it decodes to the right length.
    Bytes damaged = packed;
    // The low four bits of the first byte hold the method. The position worked out below holds
    // only for a grammar stream without seek points, so both are asserted first.
    ASSERT_TRUE(huffman::IsGrammar(static_cast<huffman::Method>(damaged[0] & 0xF)));
    ASSERT_EQ(damaged[0] & huffman::kSeekFlag, 0);
    huffman::TextFrame frame;
    ASSERT_TRUE(huffman::FindTextFrame(text, &frame));
    // Counted from the start of the stream: 8 bits for the first byte, the two numbers of the text
    // frame at their coded lengths, then 3 bits into the check value.
    std::uint64_t bit =
        8 + huffman::NumberBits(frame.size_field, 5) + huffman::NumberBits(frame.cursor, 5) + 3;
    // Bits are numbered from the top of each byte. Bit 35, for example, is in byte 4, and 35 % 8
    // is 3, so the mask is 0x80 >> 3, or 0x10.
    damaged[bit / 8] ^= static_cast<std::uint8_t>(0x80 >> (bit % 8));
    s.Write("damaged", damaged);
    // The same for a text short enough for order-0 with the built-in code.
    const Bytes short_text = {0x00, 0x07, 0x00, 0x01, ' ', 'O', 'k', 0x00, 0xE0};
    Bytes damaged0 = huffman::Compress(short_text);
    ASSERT_EQ(damaged0[0] & 0xF, 0xF);
    // Byte 3 holds bits 24 to 31, and 0x10 is bit 27 among them.
    damaged0[3] ^= 0x10;  // inside the check value, its bits 20 to 35
    s.Write("damaged0", damaged0);
    // Needs a text long enough to be given seek points. Only the lowest bit of the last point's
    // check value changes.
    s.Write("seek", huffman::WithSeekPoints(huffman::Compress(huffman::LongText(400)),
                                            [](huffman::SeekPoints& p) { p.back().check ^= 1; }));
    // Done after damaged was copied from it, so that stream keeps its full length and fails for
    // its check value alone.
    packed.pop_back();
    s.Write("cut", packed);
    // Both streams state a length of 2 to the power 40 and differ in the second argument alone,
    // yet one is refused as too large and the other as cut short.
    s.Write("huge", huffman::LengthOnlyStream(std::uint64_t{1} << 40, 1));
    s.Write("liar", huffman::LengthOnlyStream(std::uint64_t{1} << 40, 2));
    ASSERT_EQ(mkdir(s.Path("folder").c_str(), 0755), 0);
    // Taken once all the inputs are in place, so any out or work file left by the run makes a
    // difference.
    std::vector<std::string> before = s.List();
    RunOutput run = s.Run(kHuffman, c.args);
    EXPECT_EQ(run.exit_code, 1) << c.why;
    EXPECT_EQ(run.err.substr(0, c.message.size()), c.message) << c.why << ": " << run.err;
    // The first newline must also be the last character, which makes the message exactly one
    // complete line.
    EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << c.why << ": one line";
    EXPECT_EQ(run.out, "") << c.why;
    EXPECT_EQ(s.List(), before) << c.why << ": nothing written";
  }
}

// The write fails partway, after OUT's data has been started, and the unfinished file must be gone
// afterwards.
TEST(HuffmanProgram, AFailedWriteLeavesNoFile) {
  Scratch s;
  Bytes text = SomeText(400);
  s.Write("in", text);
  testing_support::RunOptions options;
  // The text has to pack to more than these 100 bytes for the limit to be met. It applies to the
  // child's run, after the test has written its larger input.
  options.file_size_limit = 100;
  RunOutput run = s.Run(kHuffman, {"in", "out"}, options);
  EXPECT_EQ(run.exit_code, 1);
  const std::string message = "huffman: cannot write out: ";
  EXPECT_EQ(run.err.substr(0, message.size()), message) << run.err;
  EXPECT_EQ(s.List(), (std::vector<std::string>{"in"}));
}

}  // namespace

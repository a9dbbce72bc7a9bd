// ti92tool: makes, checks and dumps TI-92 text files (.92t) with the calculator file library,
// for the bundled samples, the demo and the tests.
#include <cstdio>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/tools/ti92_check.h"

namespace {

constexpr char kUsage[] =
    "usage: ti92tool make OUT.92t VARNAME [FOLDER] < text.txt\n"
    "         writes the UTF-8 text read from standard input as the TI-92 text variable\n"
    "         FOLDER\\VARNAME (FOLDER defaults to main), with the library's writer\n"
    "       ti92tool check FILE...\n"
    "         reads each file with the library and checks its layout and checksum\n"
    "       ti92tool data FILE\n"
    "         writes the variable data that the library reads from FILE to standard output\n";

// Status 2 sets a malformed command line apart from status 1, which the commands return when their
// work fails.
int Usage() {
  std::fputs(kUsage, stderr);
  return 2;
}

// Changes A to Z only, whatever the locale; bytes of multi-byte characters pass through and are
// left for the name check to refuse.
std::string Lower(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

// Shows the checksum stored in the file, not the one the library computed.
void PrintVariable(const std::string& path, const tools::Variable& var) {
  std::printf("%s: %s\\%s, type %s (0x%02X), %zu bytes of data, checksum 0x%04X\n", path.c_str(),
              var.folder.c_str(), var.name.c_str(), var.type_name.c_str(), var.type,
              var.data.size(), var.stored_checksum);
}

// Converts every line before anything is written, so text the calculator lacks leaves no output
// file. The file is then read back and compared with the data that went in.
int Make(const std::string& out, const std::string& name, const std::string& folder) {
  // The parentheses around the first iterator keep this from being parsed as a function
  // declaration.
  const std::string text((std::istreambuf_iterator<char>(std::cin)),
                         std::istreambuf_iterator<char>());
  std::vector<std::string> lines;
  std::string why;
  // A final newline adds no empty line, while one in the middle counts: "a\n\nb\n" gives "a", ""
  // and "b". Empty input gives no lines at all.
  for (std::size_t start = 0; start < text.size();) {
    std::size_t stop = text.find('\n', start);
    if (stop == std::string::npos) stop = text.size();
    std::string line = text.substr(start, stop - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::string calc;
    if (!tools::Utf8ToTi92(line, &calc, &why)) {
      // lines holds those already converted, so its size plus one is the number of the failing
      // line, counted from 1.
      std::fprintf(stderr, "ti92tool: standard input, line %zu: %s\n", lines.size() + 1,
                   why.c_str());
      return 1;
    }
    lines.push_back(std::move(calc));
    start = stop + 1;
  }
  std::vector<std::uint8_t> data;
  tools::Variable var;
  if (!tools::BuildTextData(lines, &data, &why) ||
      !tools::WriteTextWithTifiles(out, Lower(folder), Lower(name), data, &why)) {
    std::fprintf(stderr, "ti92tool: %s\n", why.c_str());
    return 1;
  }
  if (!tools::CheckWithTifiles(out, &why, &var)) {
    std::fprintf(stderr, "ti92tool: the file written is not right: %s: %s\n", out.c_str(),
                 why.c_str());
    return 1;
  }
  // Passing the check says nothing about whether this is the text that was asked for; comparing
  // with data does.
  if (var.data != data) {
    std::fprintf(stderr, "ti92tool: %s: the library reads back other data than it was given\n",
                 out.c_str());
    return 1;
  }
  PrintVariable(out, var);
  return 0;
}

// A rejected file does not end the loop: the rest are still reported, and the status is 1 if at
// least one failed. Rejections go to standard output too, among the other results.
int Check(const std::vector<std::string>& paths) {
  int status = 0;
  for (const std::string& path : paths) {
    tools::Variable var;
    std::string why;
    if (tools::CheckWithTifiles(path, &why, &var)) {
      PrintVariable(path, var);
    } else {
      std::printf("%s: rejected: %s\n", path.c_str(), why.c_str());
      status = 1;
    }
  }
  return status;
}

// Messages go to standard error, so standard output carries nothing but the variable's bytes and
// can be piped or redirected.
int Data(const std::string& path) {
  tools::Variable var;
  std::string why;
  if (!tools::ReadWithTifiles(path, &var, &why)) {
    std::fprintf(stderr, "ti92tool: %s: %s\n", path.c_str(), why.c_str());
    return 1;
  }
  // Output is buffered, so a full disk may show only at the flush; without it the command could
  // return 0 for lost data.
  if (std::fwrite(var.data.data(), 1, var.data.size(), stdout) != var.data.size() ||
      std::fflush(stdout) != 0) {
    std::perror("ti92tool: standard output");
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // Leaves out the program name, so args[0] is the command.
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty()) return Usage();
  if (!tools::TifilesAvailable()) {
    std::fputs("ti92tool: built without the calculator file library\n", stderr);
    return 1;
  }
  if (args[0] == "make" && (args.size() == 3 || args.size() == 4)) {
    return Make(args[1], args[2], args.size() == 4 ? args[3] : "main");
  }
  if (args[0] == "check" && args.size() >= 2) {
    return Check(std::vector<std::string>(args.begin() + 1, args.end()));
  }
  if (args[0] == "data" && args.size() == 2) return Data(args[1]);
  // Reached by an unknown command and by a known one with the wrong number of arguments.
  return Usage();
}

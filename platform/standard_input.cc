/*
 * Gathers standard input in blocks of 64 KiB and empties the result on either failure, so that
 * part of an input is never returned.
 */
#include "platform/standard_input.h"

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

namespace platform {

Status ReadStandardInput(std::size_t limit, std::vector<std::uint8_t>* data, std::string* err) {
  data->clear();
#ifdef _WIN32
  // Text mode would turn CR LF into LF and take Ctrl-Z for the end.
  _setmode(_fileno(stdin), _O_BINARY);
#endif
  std::array<std::uint8_t, 64 * 1024> buffer;
  for (;;) {
    const std::size_t got = std::fread(buffer.data(), 1, buffer.size(), stdin);
    // Tested before the block is appended; exactly `limit` bytes still pass.
    if (data->size() + got > limit) {
      *err = "read(standard input): longer than " + std::to_string(limit) + " bytes";
      data->clear();
      return Status::kTooLarge;
    }
    data->insert(data->end(), buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(got));
    // A short count means the end or an error; ferror tells which.
    if (got < buffer.size()) break;
  }
  if (std::ferror(stdin)) {
    *err = std::string("read(standard input): ") + std::strerror(errno);
    data->clear();
    return Status::kError;
  }
  return Status::kOk;
}

}  // namespace platform

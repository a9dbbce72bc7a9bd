// Whole-file helpers built on the FileSystem interface, so that every step they take goes
// through the interface (and through any wrapper put around it).
#include <array>

#include "platform/files.h"

namespace platform {

Status ReadWholeFile(FileSystem& fs, const std::string& path, std::size_t limit,
                     std::vector<std::uint8_t>* data, std::string* err) {
  data->clear();
  File file;
  Status status = fs.OpenRead(path, &file, err);
  if (status != Status::kOk) return status;
  std::array<std::uint8_t, 64 * 1024> buffer;
  for (;;) {
    std::size_t got = 0;
    status = fs.Read(file, buffer, &got, err);
    if (status != Status::kOk) break;
    if (got == 0) break;
    if (data->size() + got > limit) {
      *err = "read(" + path + "): longer than " + std::to_string(limit) + " bytes";
      status = Status::kTooLarge;
      break;
    }
    data->insert(data->end(), buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(got));
  }
  std::string close_err;
  Status closed = fs.Close(file, &close_err);
  if (status == Status::kOk && closed != Status::kOk) {
    *err = close_err;
    status = closed;
  }
  if (status != Status::kOk) data->clear();
  return status;
}

Status WriteNewFile(FileSystem& fs, const std::string& path, std::span<const std::uint8_t> data,
                    std::string* err) {
  File file;
  Status status = fs.CreateNew(path, &file, err);
  if (status != Status::kOk) return status;
  status = fs.Write(file, data, err);
  if (status == Status::kOk) status = fs.Flush(file, err);
  std::string close_err;
  Status closed = fs.Close(file, &close_err);
  if (status == Status::kOk && closed != Status::kOk) {
    *err = close_err;
    status = closed;
  }
  if (status != Status::kOk) {
    std::string ignored;
    fs.Remove(path, &ignored);
  }
  return status;
}

Status RemoveEverySpelling(FileSystem& fs, std::string_view name, std::string* err) {
  std::vector<std::string> paths;
  Status status = fs.ListSpellings(name, &paths, err);
  if (status != Status::kOk) return status;
  for (const std::string& path : paths) {
    status = fs.Remove(path, err);
    if (status != Status::kOk && status != Status::kNotFound) return status;
  }
  return Status::kOk;
}

bool NameTaken(FileSystem& fs, std::string_view name) {
  std::string path;
  std::string err;
  return fs.Resolve(name, &path, &err) != Status::kNotFound;
}

}  // namespace platform

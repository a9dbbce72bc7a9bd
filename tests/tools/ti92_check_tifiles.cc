// The library-backed half of ti92_check, built when the calculator file library is found.
#include <glib.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <utility>

#include "tests/tools/ti92_check.h"
#include "tests/tools/tifiles_api.h"

namespace tools {
namespace {

void InitLibrary() {
  // A static local runs the lambda on the first call only, so each function that needs the library
  // set up can simply call InitLibrary.
  static const bool done = [] {
    tifiles_library_init();
    return true;
  }();
  (void)done;
}

bool Fail(std::string* why, std::string text) {
  *why = std::move(text);
  return false;
}

// Falls back to "error N" when the library has no message for the code. Line breaks become spaces
// and trailing ones go, so that the reason fits on one line of test output.
std::string LibraryError(int code) {
  char* message = nullptr;
  std::string text = "error " + std::to_string(code);
  if (tifiles_error_get(code, &message) == 0 && message != nullptr) {
    text = message;
    tifiles_error_free(message);
    std::replace(text.begin(), text.end(), '\n', ' ');
    while (!text.empty() && text.back() == ' ') text.pop_back();
  }
  return text;
}

// Lets the early returns in the read and write functions free the content without a call of their
// own.
struct ContentDeleter {
  void operator()(FileContent* content) const { tifiles_content_delete_regular(content); }
};
using Content = std::unique_ptr<FileContent, ContentDeleter>;

constexpr std::string_view kTextExtensions[] = {".92t", ".89t", ".9xt", ".v2t"};

// The library takes the kind of file from the extension: other names are read through a copy
// named `read_as`.
class ReadableName {
 public:
  // A path with a known extension, in any letter case, is used as it stands; TEXTE.TXT with ".92t"
  // becomes a temporary ti92check-XXXXXX.92t, the X's replaced. On failure *why is set and name_
  // stays empty, which the caller must test.
  ReadableName(const std::string& path, std::string_view read_as, std::string* why) {
    std::string ext = std::filesystem::path(path).extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (std::find(std::begin(kTextExtensions), std::end(kTextExtensions), ext) !=
        std::end(kTextExtensions)) {
      name_ = path;
      return;
    }
    std::string temp =
        (std::filesystem::temp_directory_path() / ("ti92check-XXXXXX" + std::string(read_as)))
            .string();
    // mkstemps needs the six X's right before a suffix of the given length and overwrites them in
    // place, so `temp` holds the real name afterwards.
    const int fd = mkstemps(temp.data(), static_cast<int>(read_as.size()));
    if (fd < 0) {
      *why = "cannot create a temporary copy of " + path + ": " + std::strerror(errno);
      return;
    }
    close(fd);
    // Recorded before the copy is tried, so that the destructor removes the temporary file even
    // when copying fails.
    copy_ = temp;
    std::error_code error;
    // mkstemps has already created the target, so without overwrite_existing the copy would fail.
    std::filesystem::copy_file(path, temp, std::filesystem::copy_options::overwrite_existing,
                               error);
    if (error) {
      *why = "cannot copy " + path + " to " + temp + ": " + error.message();
      return;
    }
    name_ = temp;
  }
  // Removes only the temporary copy; the caller's own file is never in copy_.
  ~ReadableName() {
    if (!copy_.empty()) std::remove(copy_.c_str());
  }
  // Two objects sharing one copy_ would let the first destructor delete the file under the other.
  ReadableName(const ReadableName&) = delete;
  ReadableName& operator=(const ReadableName&) = delete;

  /// Empty when no readable name could be made.
  const std::string& name() const { return name_; }

 private:
  std::string name_;
  std::string copy_;
};

// Also bounds the strcpy calls in WriteTextWithTifiles to 8 characters and a NUL. "text_1" passes;
// "1text" and "Voila" do not.
bool ValidName(const std::string& name) {
  if (name.empty() || name.size() > 8 || name[0] < 'a' || name[0] > 'z') return false;
  return std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
  });
}

// Counts 16-bit units, not characters: a surrogate pair counts as two.
std::size_t Utf16Length(const unsigned short* text) {
  std::size_t n = 0;
  while (text[n] != 0) ++n;
  return n;
}

}  // namespace

bool TifilesAvailable() { return true; }

// Works on a local Variable and assigns *var last, so a failed read leaves the caller's value
// alone.
bool ReadWithTifiles(const std::string& path, Variable* var, std::string* why,
                     std::string_view read_as) {
  InitLibrary();
  std::error_code error;
  if (!std::filesystem::is_regular_file(path, error)) {
    return Fail(why, path + " is not a regular file");
  }
  // Must outlive the library's read, because its destructor deletes the temporary copy.
  ReadableName readable(path, read_as, why);
  if (readable.name().empty()) return false;
  const CalcModel expected = tifiles_file_get_model(readable.name().c_str());
  Content content(tifiles_content_create_regular(expected));
  if (!content) return Fail(why, "the library cannot allocate a file content");
  const int code = tifiles_file_read_regular(readable.name().c_str(), content.get());
  if (code != 0) {
    // Without the release, the deleter would free the content a second time.
    content.release();  // the library frees the content itself when a read fails
    return Fail(why, "the library refuses the file: " + LibraryError(code));
  }
  // The model is the signature's: the V200's is the TI-92 Plus's.
  if (std::strcmp(tifiles_calctype2signature(content->model),
                  tifiles_calctype2signature(expected)) != 0) {
    return Fail(why, std::string("the library reads a ") + tifiles_model_to_string(content->model) +
                         " file, not a " + tifiles_model_to_string(expected) + " one");
  }
  // The null tests guard the dereference just below.
  if (content->num_entries != 1 || content->entries == nullptr || content->entries[0] == nullptr) {
    return Fail(why,
                "the file holds " + std::to_string(content->num_entries) + " variables, not one");
  }
  const VarEntry& ve = *content->entries[0];
  Variable out;
  out.folder = ve.folder;
  char* name = ticonv_varname_to_utf8(content->model, ve.name, ve.type);
  // The raw name stands in when the conversion gives none. The text is copied here, before the
  // converted string is freed.
  out.name = name != nullptr ? name : ve.name;
  ticonv_utf8_free(name);
  out.model = tifiles_model_to_string(content->model);
  out.type = ve.type;
  out.type_name = tifiles_vartype2string(content->model, ve.type);
  // `ve` points into `content`, which is deleted on return, so the bytes have to be copied out.
  if (ve.size > 0) out.data.assign(ve.data, ve.data + ve.size);
  out.checksum = content->checksum;
  out.stored_checksum = content->stored_checksum;
  *var = std::move(out);
  return true;
}

// Converts UTF-8 to UTF-16, then to the calculator's set and back to UTF-16; the first unit that
// does not survive the round trip names the character to report.
bool Utf8ToTi92(std::string_view utf8, std::string* ti, std::string* why) {
  const gchar* end = nullptr;
  // With an explicit length, a NUL inside the text fails too; otherwise c_str() below would
  // silently cut the text there. Positions count from 1: a bad byte after "ab" is reported as byte
  // 3.
  if (!g_utf8_validate(utf8.data(), static_cast<gssize>(utf8.size()), &end)) {
    return Fail(why, "not UTF-8 text (a NUL or an invalid sequence at byte " +
                         std::to_string(end - utf8.data() + 1) + ")");
  }
  // A string_view need not end in a NUL, which the converter's C string does.
  const std::string input(utf8);
  std::unique_ptr<unsigned short, void (*)(unsigned short*)> wide(
      ticonv_utf8_to_utf16(input.c_str()), ticonv_utf16_free);
  if (!wide) return Fail(why, "the library cannot convert the text to UTF-16");
  std::unique_ptr<char, void (*)(char*)> calc(ticonv_charset_utf16_to_ti(CALC_TI92, wide.get()),
                                              ticonv_ti_free);
  if (!calc) return Fail(why, "the library cannot convert the text to the TI-92 characters");
  // The converter puts '?' for what the calculator lacks; converting back shows where.
  std::unique_ptr<unsigned short, void (*)(unsigned short*)> back(
      ticonv_charset_ti_to_utf16(CALC_TI92, calc.get()), ticonv_utf16_free);
  const std::size_t n = Utf16Length(wide.get());
  for (std::size_t i = 0; i < n; ++i) {
    // If `back` is shorter, its terminating 0 differs from the nonzero unit in `wide`, so the loop
    // returns before reading beyond it.
    if (!back || back.get()[i] != wide.get()[i]) {
      unsigned long code = wide.get()[i];
      // Joins a surrogate pair for the message: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 =
      // U+1F600.
      if (code >= 0xD800 && code < 0xDC00 && i + 1 < n) {
        code = 0x10000 + ((code - 0xD800) << 10) + (wide.get()[i + 1] - 0xDC00);
      }
      char text[16];
      std::snprintf(text, sizeof text, "U+%04lX", code);
      return Fail(why, std::string("the character ") + text + " (character " +
                           std::to_string(i + 1) + ") has no TI-92 equivalent");
    }
  }
  *ti = calc.get();
  return true;
}

// Expects `data` as BuildTextData makes it, size field through end tag, and stores it unchanged.
bool WriteTextWithTifiles(const std::string& path, const std::string& folder,
                          const std::string& name, std::span<const std::uint8_t> data,
                          std::string* why) {
  InitLibrary();
  // Both names are checked before anything is allocated or copied into the library's fixed fields.
  for (const std::string* n : {&folder, &name}) {
    if (!ValidName(*n)) {
      return Fail(why, "\"" + *n +
                           "\" is not a calculator name: 1 to 8 lower-case letters, digits or _, "
                           "starting with a letter");
    }
  }
  Content content(tifiles_content_create_regular(CALC_TI92));
  if (!content) return Fail(why, "the library cannot allocate a file content");
  // The default comment holds the date; a fixed one makes the file depend on its input only.
  std::memset(content->comment, 0, sizeof content->comment);
  std::strcpy(content->comment, "Text made by ti92tool");
  std::strcpy(content->default_folder, folder.c_str());
  // The entry belongs to nobody until tifiles_content_add_entry hands it to `content`; a return
  // added between the two would leak it.
  VarEntry* ve = tifiles_ve_create_alloc_data(static_cast<std::uint32_t>(data.size()));
  if (ve == nullptr) return Fail(why, "the library cannot allocate the variable");
  std::copy(data.begin(), data.end(), ve->data);
  ve->size = static_cast<std::uint32_t>(data.size());  // not set by the allocation
  std::strcpy(ve->folder, folder.c_str());
  std::strcpy(ve->name, name.c_str());
  ve->type = TI92_TEXT;
  ve->attr = ATTRB_NONE;
  tifiles_content_add_entry(content.get(), ve);
  const int code = tifiles_file_write_regular(path.c_str(), content.get(), nullptr);
  if (code != 0) return Fail(why, "the library cannot write " + path + ": " + LibraryError(code));
  return true;
}

}  // namespace tools

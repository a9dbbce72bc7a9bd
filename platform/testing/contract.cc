/*
 * Checks a file system against tables of cases, each giving a folder's contents before, one
 * operation, the wanted answer and the contents after. CheckFileSystemContract hands each table to
 * Runner::Run with a function that performs the operation and writes its outcome as text. For a
 * case that the ground supports, Run fills a folder of its own, calls the function and lists the
 * folder again, so an operation is judged by what it reports and by what it leaves behind.
 * Failures are collected as text and do not stop the run.
 */
#include "platform/testing/contract.h"

#include <algorithm>
#include <span>
#include <string_view>

#include "platform/names.h"

namespace platform {
namespace {

// Where a system may legitimately answer otherwise than the case says.
enum class Trait { kNone, kIgnoresCase, kNoExchange, kDotDotBySpelling };

// What a case needs of the ground, and is left out without: symbolic links; names that differ
// in letter case alone being two names (several spellings of one name side by side, or a rename
// that changes only the case, which a system that ignores case may take for no change).
enum class Needs { kNothing, kLinks, kCaseSensitiveNames };

// The answer that takes the place of a case's own on a ground with the trait `when`. The default,
// kNone, never holds, so a case without this part keeps its own answer on every ground.
struct Differs {
  Trait when = Trait::kNone;
  const char* want = nullptr;
  // As before the operation, that is: a null here does not fall back on the case's own `after`.
  const char* after = nullptr;  // nullptr: as before
};

// One case of an operation. Names are those of the case's own folder: "a" by a relative name,
// "./a" from the current folder ("./" and the case's folder), "/a" by an absolute name. A
// folder's entries are written "name=bytes" for a file, "name/" for a folder, "name@target" for
// a symbolic link, in the order they are made.
struct Case {
  // Goes into the heading of a failure, after the operation's name.
  const char* shows;
  const char* before;
  const char* a;
  // Not a name in every table: kListSpellings has a comma-separated list of leaves here and
  // kGiveName the word "replace", while operations on a single name ignore it.
  const char* b;
  // The operation's status ("ok", "not-found", ...; "fails" for any but "ok") and then what the
  // operation gives, as its table's operation writes it.
  const char* want;
  const char* after;  // nullptr: as before
  Differs differs = {};
  Needs needs = Needs::kNothing;
};

// These words are what the tables' `want` begins with, so changing one here means changing it in
// the tables too. The switch has no default, which lets a compiler with that warning on point out
// an enumerator without a case.
std::string NameOf(Status status) {
  switch (status) {
    case Status::kOk:
      return "ok";
    case Status::kNotFound:
      return "not-found";
    case Status::kExists:
      return "exists";
    case Status::kAmbiguous:
      return "ambiguous";
    case Status::kNotRegular:
      return "not-regular";
    case Status::kTooLarge:
      return "too-large";
    case Status::kBusy:
      return "busy";
    case Status::kUnsupported:
      return "unsupported";
    case Status::kError:
      return "error";
  }
  return "unknown";
}

// Sorting takes the order of making or listing out of the comparison: "b=2 a=1" and "a=1 b=2" both
// give "a=1 b=2".
std::string Joined(std::vector<std::string> words) {
  std::sort(words.begin(), words.end());
  std::string text;
  for (const std::string& word : words) text += (text.empty() ? "" : " ") + word;
  return text;
}

// A folder's entries as State shows them: sorted, a link without its target (which the
// interface cannot read).
std::string Normal(const char* entries) {
  std::vector<std::string> words = SplitAtBlanks(entries);
  for (std::string& word : words) {
    // "l@a" becomes "l@", the form in which Collect writes a link.
    if (const std::size_t at = word.find('@'); at != std::string::npos) word.resize(at + 1);
  }
  return Joined(std::move(words));
}

bool Matches(std::string_view want, std::string_view got) {
  // Only the first word counts here, so "ok hello" is judged by its "ok". Without a blank, find
  // gives npos and substr takes the whole text.
  if (want == "fails") return got.substr(0, got.find(' ')) != "ok";
  return want == got;
}

// Declared ahead because the two types need each other: an Operation is given the Runner, and
// Runner::Run is given an Operation.
class Runner;
using Operation = std::function<std::string(Runner& run, const std::string& a, const std::string& b,
                                            std::string* err)>;

// Runs tables of cases on one ground and adds up the result over all of them. It keeps a reference
// to the ground, which must outlive it. `folder_` names the folder of the case at hand and is set
// by Run; placing names, setting up and reading the state all build on it, so operations may use
// them only while Run is calling them.
class Runner {
 public:
  explicit Runner(const ContractGround& ground) : ground_(ground), fs_(*ground.fs) {}

  FileSystem& fs() { return fs_; }
  ContractResult& result() { return result_; }

  // The name of the table as the file system is given it.
  std::string Place(std::string_view name) const {
    // In the folder "c7", "" gives "c7", "a" gives "c7/a", "./a" gives "./c7/a", and "/a" gives
    // the ground's absolute prefix followed by "c7/a". The empty name is dealt with first because
    // front() needs a character.
    if (name.empty()) return folder_;
    if (name.front() == '/') return ground_.absolute + folder_ + std::string(name);
    if (name.substr(0, 2) == "./") return "./" + folder_ + std::string(name.substr(1));
    return folder_ + "/" + std::string(name);
  }

  // A folder of the table as CreateUnnamed takes it, ending in "/".
  std::string PlaceFolder(std::string_view name) const {
    // "" gives "c7", which gains its "/"; "/" already ends in one after Place and stays as it is.
    std::string folder = Place(name);
    return folder.back() == '/' ? folder : folder + "/";
  }

  // A path the file system gave back, as the table writes it.
  std::string Unplace(std::string_view path) const {
    // Undoes Place, trying the absolute form, then the dotted one, then the plain one. In the
    // folder "c7", "c7/Dir/f" gives "Dir/f", "./c7/Dir/f" gives "./Dir/f" and the absolute form
    // gives "/Dir/f". Where names ignore case, the absolute prefix may come back in another letter
    // case than it was given in, so it is compared that way.
    const std::string absolute = ground_.absolute + folder_;
    if (path.size() >= absolute.size() &&
        (ground_.names_ignore_case ? EqualIgnoringCase(path.substr(0, absolute.size()), absolute)
                                   : path.substr(0, absolute.size()) == absolute)) {
      return std::string(path.substr(absolute.size()));
    }
    const std::string dotted = "./" + folder_;
    std::string table;
    if (path.substr(0, dotted.size()) == dotted) {
      table.push_back('.');
      table.append(path.substr(dotted.size()));
    } else if (path.substr(0, folder_.size() + 1) == folder_ + "/") {
      // The "/" is part of the prefix compared, so that the folder "c1" does not claim "c10/a".
      table.append(path.substr(folder_.size() + 1));
    } else {
      // No path in the tables begins with "?", so a path from elsewhere makes its case fail and
      // shows up in the message. An empty path ends here too.
      table.push_back('?');  // not in the case's folder at all
      table.append(path);
    }
    return table;
  }

  // Takes the cases one by one. A case that cannot be set up is reported and its operation not
  // tried; otherwise the answer and the state are checked separately, so that one case can add two
  // failures.
  void Run(const char* operation, std::span<const Case> cases, const Operation& op) {
    for (const Case& c : cases) {
      // Sorted out before anything is made, since SetUp calls make_link without asking whether the
      // ground has one.
      if ((c.needs == Needs::kLinks && !ground_.make_link) ||
          (c.needs == Needs::kCaseSensitiveNames && ground_.names_ignore_case)) {
        ++result_.skipped;
        continue;
      }
      // Counted before the set-up, so a case whose set-up fails counts as run as well. The count
      // also names the folder: the first case gets "c1", and as the count goes on from table to
      // table, no two cases of a Runner share a folder. The ground must not bring entries in
      // folders of these names, because State would list them.
      ++result_.run;
      folder_ = std::to_string(result_.run);
      folder_.insert(folder_.begin(), 'c');
      const std::string heading = std::string(operation) + ": " + c.shows + ": ";
      std::string why;
      if (!ground_.make_folder(folder_) || !SetUp(c.before, &why)) {
        result_.failures.push_back(heading + "cannot set up " + c.before + " " + why);
        continue;
      }
      const char* want = c.want;
      const char* after = c.after;
      // Both values change together. For "another spelling is the caller's" of CreateNew, a ground
      // that ignores case turns "ok" into "exists" and the contents after from "A=1 a=new" into
      // null, which stands for the "A=1" of before.
      if (Holds(c.differs.when)) {
        want = c.differs.want;
        after = c.differs.after;
      }
      std::string err;
      const std::string got = op(*this, c.a, c.b, &err);
      if (!Matches(want, got)) {
        result_.failures.push_back(heading + "wanted \"" + want + "\", got \"" + got + "\"" +
                                   (err.empty() ? "" : " (" + err + ")"));
      }
      // Checked whatever the operation answered: one that refuses must also leave the folder as it
      // found it. Normal sorts the table's entries, so a case may write them in any order.
      const std::string expected = Normal(after != nullptr ? after : c.before);
      const std::string state = State();
      if (state != expected) {
        result_.failures.push_back(heading + "left \"" + state + "\", wanted \"" + expected + "\"");
      }
    }
  }

 private:
  bool Holds(Trait trait) const {
    switch (trait) {
      case Trait::kNone:
        return false;
      case Trait::kIgnoresCase:
        return ground_.names_ignore_case;
      case Trait::kNoExchange:
        // The trait names a lack and the ground states an ability, hence the negation.
        return !ground_.exchanges;
      case Trait::kDotDotBySpelling:
        return ground_.dot_dot_by_spelling;
    }
    return false;
  }

  // Makes the entries from left to right and stops at the first that fails, so a folder has to
  // stand before what it holds, as in "Dir/ Dir/f=1". A last "/" marks a folder, an "@" a link,
  // and the rest are files. Since entries are split at blanks, neither names nor bytes can contain
  // one.
  bool SetUp(const char* before, std::string* why) {
    for (const std::string& entry : SplitAtBlanks(before)) {
      if (entry.back() == '/') {
        if (!ground_.make_folder(Place(entry.substr(0, entry.size() - 1)))) {
          *why = "(folder " + entry + ")";
          return false;
        }
      } else if (const std::size_t at = entry.find('@'); at != std::string::npos) {
        // The target is passed on as written and not through Place, because a relative target is
        // read from the link's own folder: "l@a" in "c7" points to the "a" beside it.
        if (!ground_.make_link(entry.substr(at + 1), Place(entry.substr(0, at)))) {
          *why = "(link " + entry + ")";
          return false;
        }
      } else {
        // Files are made through the file system under test, whereas folders and links come from
        // the ground's own functions. In "a=" nothing follows the "=", which makes an empty file.
        const std::size_t is = entry.find('=');
        const std::string bytes = entry.substr(is + 1);
        const Status status =
            WriteNewFile(fs_, Place(entry.substr(0, is)),
                         {reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()},
                         Durability::kDurable, why);
        if (status != Status::kOk) return false;
      }
    }
    return true;
  }

  // The entries of the case's folder, through the interface.
  std::string State() {
    std::vector<std::string> entries;
    Collect(folder_, "", &entries);
    return Joined(std::move(entries));
  }

  // Adds the entries of `dir` and of the folders below it. Names grow from `prefix` and not from
  // the path, so that "c7/d/x" appears as "d/x" just as the tables write it. Links are noted but
  // not entered, so a link back to a folder above cannot make this run forever.
  void Collect(const std::string& dir, const std::string& prefix,
               std::vector<std::string>* entries) {
    std::vector<std::string> paths;
    std::string err;
    if (fs_.ListSpellings(dir, {}, &paths, &err) != Status::kOk) {
      // Reported as an entry: it matches nothing in the tables, so the failed listing surfaces as
      // a wrong state with its message.
      entries->push_back(prefix + "(cannot list: " + err + ")");
      return;
    }
    for (const std::string& path : paths) {
      const std::string name = prefix + std::string(LastComponent(path));
      switch (fs_.Kind(path, nullptr)) {
        case EntryKind::kRegular: {
          std::vector<std::uint8_t> bytes;
          // A file that cannot be read is shown with nothing after its "=", so a case that expects
          // bytes there fails.
          if (ReadWholeFile(fs_, path, 1 << 16, &bytes, &err) != Status::kOk) bytes.clear();
          entries->push_back(name + "=" + std::string(bytes.begin(), bytes.end()));
          break;
        }
        case EntryKind::kDirectory:
          entries->push_back(name + "/");
          Collect(path, name + "/", entries);
          break;
        case EntryKind::kLink:
          entries->push_back(name + "@");
          break;
        // Neither this mark nor the "!" below occurs in a table, so an entry of either kind makes
        // the case fail.
        case EntryKind::kOther:
          entries->push_back(name + "?");
          break;
        // The listing gave this path, yet asking for its kind finds nothing there.
        case EntryKind::kMissing:
          entries->push_back(name + "!");
          break;
      }
    }
  }

  const ContractGround& ground_;
  FileSystem& fs_;
  std::string folder_;
  ContractResult result_;
};

// The array is static, so the span stays valid after the return. The tables show these bytes as
// "a=new".
std::span<const std::uint8_t> NewBytes() {
  static constexpr std::uint8_t kNew[] = {'n', 'e', 'w'};
  return kNew;
}

// The tables of cases. Laid out by hand, one case to a line or two, so that they read as tables.
// clang-format off

// Resolve: the status and, unless ambiguous, the path.
const Case kResolve[] = {
    {"an exact spelling", "a=1", "a", "", "ok a", nullptr},
    {"another case finds the one entry", "abc=1", "ABC", "", "ok abc", nullptr},
    {"each component in its disk spelling, either separator", "Dir/ Dir/Sub/ Dir/Sub/f=1",
     "dir\\SUB/F", "", "ok Dir/Sub/f", nullptr},
    {"doubled separators", "Dir/ Dir/f=1", "dir//f", "", "ok Dir/f", nullptr},
    {"the exact spelling before the others", "ab=1 AB=2", "ab", "", "ok ab", nullptr,
     {}, Needs::kCaseSensitiveNames},
    {"several other spellings are ambiguous", "ab=1 AB=2", "Ab", "", "ambiguous", nullptr,
     {}, Needs::kCaseSensitiveNames},
    {"missing: the components that exist in their disk spelling, the rest as typed", "Dir/",
     "dir/Sub/F", "", "not-found Dir/Sub/F", nullptr},
    {"'..' as typed, the rest in its disk spelling", "Dir/ a=1", "DIR/../A", "", "ok Dir/../a",
     nullptr},
    {"'..' after a missing folder finds nothing", "a=1", "x/../a", "", "not-found x/../a", nullptr},
    {"from the current folder, '.' as typed", "Dir/ Dir/f=1", "./DIR/./F", "", "ok ./Dir/./f",
     nullptr},
    {"an absolute name", "Dir/ Dir/f=1", "/dir/F", "", "ok /Dir/f", nullptr},
    {"a file is no folder", "f=1", "F/x", "", "not-found f/x", nullptr},
};

// ListSpellings of the folder a for the names of b (separated by ","; none for every entry):
// the status and the paths, sorted.
const Case kListSpellings[] = {
    {"every spelling of a name", "ab=1 AB=2 b=3", "", "aB", "ok AB ab", nullptr,
     {}, Needs::kCaseSensitiveNames},
    {"the one spelling of a name", "Ab=1 b=2", "", "aB", "ok Ab", nullptr},
    {"several names in one listing", "a=1 B=2 c=3", "", "A,b", "ok B a", nullptr},
    {"every entry but '.' and '..'", "a=1 d/ d/x=2", "", "", "ok a d", nullptr},
    {"none of the names", "a=1", "", "x", "ok", nullptr},
    {"a folder that does not exist holds none", "", "x", "a", "ok", nullptr},
    {"the paths spell the folder as it was given", "a=1", "./", "A", "ok ./a", nullptr},
    {"an absolute folder", "a=1", "/", "A", "ok /a", nullptr},
};

// Kind: what the entry is, and a file's length.
const Case kKind[] = {
    {"a file and its length", "a=123", "a", "", "regular 3", nullptr},
    {"a folder", "d/", "d", "", "directory", nullptr},
    {"nothing", "", "a", "", "missing", nullptr},
    {"a link, not what it points to", "a=1 l@a", "l", "", "link", nullptr, {}, Needs::kLinks},
    {"a link that points nowhere", "l@x", "l", "", "link", nullptr, {}, Needs::kLinks},
    {"through '..' and an absolute name", "d/ a=12", "/d/../a", "", "regular 2", nullptr},
    {"'..' after a missing folder", "a=12", "x/../a", "", "missing", nullptr,
     {Trait::kDotDotBySpelling, "regular 2", nullptr}},
    {"another letter case", "a=1", "A", "", "missing", nullptr,
     {Trait::kIgnoresCase, "regular 1", nullptr}},
};

// OpenRead: the status and the bytes read.
const Case kOpenRead[] = {
    {"a file's bytes", "a=hello", "a", "", "ok hello", nullptr},
    {"an empty file", "a=", "a", "", "ok", nullptr},
    {"a folder", "d/", "d", "", "not-regular", nullptr},
    {"nothing", "", "a", "", "not-found", nullptr},
    {"a link is never followed", "a=1 l@a", "l", "", "not-regular", nullptr, {}, Needs::kLinks},
    {"a file as a folder", "f=1", "f/a", "", "not-found", nullptr},
    {"through '..' and an absolute name", "d/ a=1", "/d/../a", "", "ok 1", nullptr},
};

// Identify: the status; and, for "a" and "b", the identities that tell files apart.
const Case kIdentify[] = {
    {"a file", "a=1", "a", "", "ok", nullptr},
    {"a folder", "d/", "d", "", "fails", nullptr},
    {"nothing", "", "a", "", "not-found", nullptr},
    {"a link is never followed", "a=1 l@a", "l", "", "not-regular", nullptr, {}, Needs::kLinks},
};
// Kept apart from kIdentify because its operation does more: it compares four identities and then
// renames b over a, which is why "a=22" alone is left.
const Case kIdentities[] = {
    {"the same file, by any spelling; another file; the file under its new name", "a=1 b=22",
     "a", "b", "ok", "a=22"},
};

// CreateNew, then "new" written and the file closed: the status.
const Case kCreateNew[] = {
    {"a new name", "", "a", "", "ok", "a=new"},
    {"never over a file", "a=1", "a", "", "exists", nullptr},
    {"never over a folder", "d/", "d", "", "exists", nullptr},
    {"never through a link, even one that points nowhere", "l@x", "l", "", "exists", nullptr,
     {}, Needs::kLinks},
    {"another spelling is the caller's", "A=1", "a", "", "ok", "A=1 a=new",
     {Trait::kIgnoresCase, "exists", nullptr}},
    {"in a missing folder", "", "x/a", "", "not-found", nullptr},
    {"in a file", "f=1", "f/a", "", "fails", nullptr},
    {"through '.', '..' and an absolute name", "d/", "/d/./../a", "", "ok", "a=new d/"},
};

// CreateUnnamed in the folder a, "new" written, Close without a name: the first status that is
// not "ok".
const Case kCreateUnnamed[] = {
    {"closed without a name, nothing stays", "a=1", "", "", "ok", nullptr},
    {"in an absolute folder", "", "/", "", "ok", nullptr},
    {"in a missing folder", "", "x", "", "not-found", nullptr},
};

// CreateUnnamed in the case's folder, "new" written, GiveName a (replacing when b is "replace"),
// Close: the first status that is not "ok".
const Case kGiveName[] = {
    {"a new name", "", "a", "", "ok", "a=new"},
    {"never over a file unless replacing", "a=1", "a", "", "exists", nullptr},
    {"replacing a file", "a=1", "a", "replace", "ok", "a=new"},
    {"replacing a name that is free", "", "a", "replace", "ok", "a=new"},
    {"never over a folder", "d/", "d", "", "exists", nullptr},
    {"never replacing a folder", "d/", "d", "replace", "not-regular", nullptr},
    {"never replacing a link", "a=1 l@a", "l", "replace", "not-regular", nullptr,
     {}, Needs::kLinks},
    {"another spelling is the caller's", "A=1", "a", "", "ok", "A=1 a=new",
     {Trait::kIgnoresCase, "exists", nullptr}},
    {"an absolute name", "", "/a", "", "ok", "a=new"},
};

// Rename a to b: the status.
const Case kRename[] = {
    {"to a free name", "a=1", "a", "b", "ok", "b=1"},
    {"never over a file", "a=1 b=2", "a", "b", "exists", nullptr},
    {"never over an empty file", "a=1 b=", "a", "b", "exists", nullptr},
    {"never over a folder", "a=1 d/", "a", "d", "exists", nullptr},
    {"never over a link, even one that points nowhere", "a=1 l@x", "a", "l", "exists", nullptr,
     {}, Needs::kLinks},
    {"another spelling is the caller's", "a=1 B=2", "a", "b", "ok", "B=2 b=1",
     {Trait::kIgnoresCase, "exists", nullptr}},
    {"to another letter case of its own name", "a=1", "a", "A", "ok", "A=1",
     {}, Needs::kCaseSensitiveNames},
    {"a folder with what it holds", "d/ d/x=1", "d", "e", "ok", "e/ e/x=1"},
    {"into a folder", "a=1 d/", "a", "d/a", "ok", "d/ d/a=1"},
    {"nothing to rename", "", "a", "b", "not-found", nullptr},
    {"into a missing folder", "a=1", "a", "x/b", "not-found", nullptr},
    {"by '..' and an absolute name", "a=1 d/", "d/../a", "/b", "ok", "b=1 d/"},
};

// RenameReplacing a to b: the status.
const Case kRenameReplacing[] = {
    {"over a file", "a=1 b=2", "a", "b", "ok", "b=1"},
    {"to a free name", "a=1", "a", "b", "ok", "b=1"},
    {"never over a folder", "a=1 d/", "a", "d", "fails", nullptr},
    {"nothing to rename", "b=2", "a", "b", "not-found", nullptr},
};

// Exchange a and b: the status.
const Case kExchange[] = {
    {"two files", "a=1 b=22", "a", "b", "ok", "a=22 b=1",
     {Trait::kNoExchange, "unsupported", nullptr}},
    {"a file and a folder with what it holds", "a=1 d/ d/x=2", "a", "d", "ok", "a/ a/x=2 d=1",
     {Trait::kNoExchange, "unsupported", nullptr}},
    {"one of them missing", "a=1", "a", "b", "not-found", nullptr,
     {Trait::kNoExchange, "unsupported", nullptr}},
};

// Remove a: the status.
const Case kRemove[] = {
    {"a file", "a=1 b=2", "a", "", "ok", "b=2"},
    {"nothing", "", "a", "", "not-found", nullptr},
    {"never a folder", "d/", "d", "", "fails", nullptr},
    {"a link itself, never what it points to", "a=1 l@a", "l", "", "ok", "a=1",
     {}, Needs::kLinks},
    {"by an absolute name", "a=1", "/a", "", "ok", ""},
    {"another letter case", "A=1", "a", "", "not-found", nullptr,
     {Trait::kIgnoresCase, "ok", ""}},
};

// FlushFile a, and SyncDirectory of the folder that holds a: the status.
const Case kFlushFile[] = {
    {"a file", "a=1", "a", "", "ok", nullptr},
    {"nothing", "", "a", "", "not-found", nullptr},
};
// The operation passes the file's own path to SyncDirectory, without cutting it down to the
// folder.
const Case kSyncDirectory[] = {
    {"the folder of a file", "a=1", "a", "", "ok", nullptr},
    {"the folder of an absolute name", "a=1", "/a", "", "ok", nullptr},
};

// clang-format on

std::string WithWords(Status status, const std::string& words) {
  // Without words there must be no blank after the status: reading an empty file has to give "ok",
  // and "ok " would not match.
  return words.empty() ? NameOf(status) : NameOf(status) + " " + words;
}

}  // namespace

// Runs every table through one Runner, so that the counts and failures of all operations end up in
// one result. Each function given to Run places the names, makes its calls and returns the outcome
// in the words of its table; a message left in `err` is added to the report if that outcome is not
// the wanted one.
ContractResult CheckFileSystemContract(const ContractGround& ground) {
  Runner run(ground);
  run.Run("Resolve", kResolve,
          [](Runner& r, const std::string& a, const std::string&, std::string* err) {
            std::string path;
            const Status status = r.fs().Resolve(r.Place(a), &path, err);
            // An ambiguous name has no single path to show, so the status stands alone.
            return status == Status::kAmbiguous ? NameOf(status)
                                                : WithWords(status, r.Unplace(path));
          });
  run.Run("ListSpellings", kListSpellings,
          [](Runner& r, const std::string& a, const std::string& b, std::string* err) {
            std::vector<std::string> leaves;
            // Splits at commas. For "A,b" the comma at 1 gives "A" and `start` becomes 2; the next
            // find gives npos, which min turns into the size 3, so "b" follows and `start` 4 ends
            // the loop. An empty `b` leaves no names, which asks for every entry.
            for (std::size_t start = 0; start < b.size();) {
              const std::size_t comma = std::min(b.find(',', start), b.size());
              leaves.push_back(b.substr(start, comma - start));
              start = comma + 1;
            }
            std::vector<std::string> paths;
            const Status status = r.fs().ListSpellings(r.Place(a), leaves, &paths, err);
            // Joined sorts the paths afterwards, so the order in which the file system returns
            // them is not checked.
            for (std::string& path : paths) path = r.Unplace(path);
            return WithWords(status, Joined(std::move(paths)));
          });
  run.Run("Kind", kKind, [](Runner& r, const std::string& a, const std::string&, std::string*) {
    std::uint64_t size = 0;
    switch (r.fs().Kind(r.Place(a), &size)) {
      case EntryKind::kMissing:
        // The return type is deduced, so every return has to be a std::string; a bare literal
        // would be a different type and would not compile.
        return std::string("missing");
      case EntryKind::kRegular:
        return "regular " + std::to_string(size);
      case EntryKind::kDirectory:
        return std::string("directory");
      case EntryKind::kLink:
        return std::string("link");
      case EntryKind::kOther:
        break;
    }
    return std::string("other");
  });
  run.Run("OpenRead", kOpenRead,
          [](Runner& r, const std::string& a, const std::string&, std::string* err) {
            File file;
            Status status = r.fs().OpenRead(r.Place(a), &file, err);
            // After a failed open there is nothing to read or close.
            if (status != Status::kOk) return NameOf(status);
            std::vector<std::uint8_t> bytes;
            status = ReadAll(r.fs(), file, 1 << 16, &bytes, err);
            std::string close_err;
            // The file is closed whether or not the read succeeded. A failed close counts only
            // after a good read, so the first failure keeps its status and message.
            if (r.fs().Close(file, &close_err) != Status::kOk && status == Status::kOk) {
              *err = close_err;
              status = Status::kError;
            }
            return WithWords(status, std::string(bytes.begin(), bytes.end()));
          });
  run.Run("Identify", kIdentify,
          [](Runner& r, const std::string& a, const std::string&, std::string* err) {
            FileIdentity identity;
            return NameOf(r.fs().Identify(r.Place(a), &identity, err));
          });
  run.Run("Identify", kIdentities,
          [](Runner& r, const std::string& a, const std::string& b, std::string* err) {
            // `first` and `again` are asked for by the same spelling and `dotted` by way of "./",
            // so those three must be equal; `other` belongs to b. `moved` is filled only after the
            // rename.
            FileIdentity first, again, dotted, other, moved;
            FileSystem& fs = r.fs();
            for (auto [name, identity] : {std::pair{r.Place(a), &first},
                                          {r.Place(a), &again},
                                          {r.Place("./" + a), &dotted},
                                          {r.Place(b), &other}}) {
              if (Status status = fs.Identify(name, identity, err); status != Status::kOk) {
                return NameOf(status);
              }
            }
            // The texts returned from here on match no wanted answer, so they become the message
            // that tells which rule was broken.
            if (!(first == again) || !(first == dotted)) return std::string("unstable");
            if (first == other) return std::string("two files alike");
            // The rename puts b's file under a's name, so the identity found there must be the one
            // b had before: it belongs to the file and not to its name. The second call is made
            // only if the rename succeeded, and its status lands in the same variable, so
            // whichever step fails is the one reported.
            if (Status status = fs.RenameReplacing(r.Place(b), r.Place(a), err);
                status != Status::kOk ||
                (status = fs.Identify(r.Place(a), &moved, err)) != Status::kOk) {
              return NameOf(status);
            }
            return moved == other ? std::string("ok") : std::string("lost by the rename");
          });
  run.Run("CreateNew", kCreateNew,
          [](Runner& r, const std::string& a, const std::string&, std::string* err) {
            File file;
            Status status = r.fs().CreateNew(r.Place(a), &file, err);
            if (status != Status::kOk) return NameOf(status);
            // Close follows even a failed write, so that the file is not left open. Its status
            // counts only after a good write, and its message goes into a string of its own, which
            // keeps it away from the write's message in `err`.
            status = r.fs().Write(file, NewBytes(), err);
            std::string close_err;
            const Status closed = r.fs().Close(file, &close_err);
            return NameOf(status != Status::kOk ? status : closed);
          });
  run.Run("CreateUnnamed", kCreateUnnamed,
          [](Runner& r, const std::string& a, const std::string&, std::string* err) {
            File file;
            Status status = r.fs().CreateUnnamed(r.PlaceFolder(a), &file, err);
            if (status != Status::kOk) return NameOf(status);
            status = r.fs().Write(file, NewBytes(), err);
            std::string close_err;
            // The file was never given a name, so it has to vanish with this call: the state that
            // Run reads next must show just what was there before.
            const Status closed = r.fs().Close(file, &close_err);
            return NameOf(status != Status::kOk ? status : closed);
          });
  run.Run("GiveName", kGiveName,
          [](Runner& r, const std::string& a, const std::string& b, std::string* err) {
            File file;
            // Made in the case's folder itself, whatever name it is given later.
            Status status = r.fs().CreateUnnamed(r.PlaceFolder(""), &file, err);
            if (status != Status::kOk) return NameOf(status);
            // Naming is tried only once the bytes are written, and on the file while it is still
            // open. If GiveName refuses, the file is still without a name when it is closed, and
            // the folder must look as it did before.
            status = r.fs().Write(file, NewBytes(), err);
            if (status == Status::kOk)
              status = r.fs().GiveName(file, r.Place(a), b == "replace", err);
            std::string close_err;
            const Status closed = r.fs().Close(file, &close_err);
            return NameOf(status != Status::kOk ? status : closed);
          });
  // Makes an operation of a member function that takes two paths. The call through the pointer is
  // virtual, so the ground's own file system answers it. The inner function copies `op`, because
  // the outer one has returned by the time Run uses it.
  const auto two_names =
      [](Status (FileSystem::*op)(const std::string&, const std::string&, std::string*)) {
        return [op](Runner& r, const std::string& a, const std::string& b, std::string* err) {
          return NameOf((r.fs().*op)(r.Place(a), r.Place(b), err));
        };
      };
  run.Run("Rename", kRename, two_names(&FileSystem::Rename));
  run.Run("RenameReplacing", kRenameReplacing, two_names(&FileSystem::RenameReplacing));
  run.Run("Exchange", kExchange, two_names(&FileSystem::Exchange));
  // The same for a member function that takes one path; the case's `b` is not used.
  const auto one_name = [](Status (FileSystem::*op)(const std::string&, std::string*)) {
    return [op](Runner& r, const std::string& a, const std::string&, std::string* err) {
      return NameOf((r.fs().*op)(r.Place(a), err));
    };
  };
  run.Run("Remove", kRemove, one_name(&FileSystem::Remove));
  run.Run("FlushFile", kFlushFile, one_name(&FileSystem::FlushFile));
  run.Run("SyncDirectory", kSyncDirectory, one_name(&FileSystem::SyncDirectory));
  // result() gives a reference, which a plain return would copy. The Runner ends here, so its
  // result can be moved out.
  return std::move(run.result());
}

}  // namespace platform

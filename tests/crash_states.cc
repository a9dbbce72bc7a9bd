/*
 * Turns the file operations of a run into the folder states a crash could leave and hands each
 * distinct one to a callback. The operations come from RecordingFileSystem, which notes what took
 * effect on the inner file system, or from OpsFromTrace, which reads them out of an strace log.
 * The CrashExplorer constructor replays them through kOpModels into steps: name edits, data
 * lengths and what each makes durable. Explore then walks the steps in order, keeping what is live
 * beside what has reached the disk, and builds states at the sampled points. Inode numbers are
 * indexes into data_, and they tie steps, states and BytesOf together.
 */
#include "tests/crash_states.h"

#include <algorithm>
#include <numeric>
#include <stdexcept>
#include <unordered_set>
#include <utility>

#include "convert/replace.h"

namespace crash {

using platform::Status;

// ---- Recording -----------------------------------------------------------------------------

Status RecordingFileSystem::Record(Status status, Op op) {
  // A failed operation is taken to have changed nothing, so it leaves no step in the replay. Write
  // cannot use this rule, since a failed write may have stored something, and adds its operation
  // itself.
  if (status == Status::kOk) ops_.push_back(std::move(op));
  return status;
}

Status RecordingFileSystem::Resolve(std::string_view name, std::string* path, std::string* err) {
  return inner_.Resolve(name, path, err);
}

Status RecordingFileSystem::ListSpellings(std::string_view dir, std::span<const std::string> leaves,
                                          std::vector<std::string>* paths, std::string* err) {
  return inner_.ListSpellings(dir, leaves, paths, err);
}

platform::EntryKind RecordingFileSystem::Kind(const std::string& path, std::uint64_t* size) {
  return inner_.Kind(path, size);
}

Status RecordingFileSystem::Identify(const std::string& path, platform::FileIdentity* identity,
                                     std::string* err) {
  return inner_.Identify(path, identity, err);
}

Status RecordingFileSystem::OpenRead(const std::string& path, platform::File* file,
                                     std::string* err) {
  return inner_.OpenRead(path, file, err);
}

Status RecordingFileSystem::CreateNew(const std::string& path, platform::File* file,
                                      std::string* err) {
  Status status = inner_.CreateNew(path, file, err);
  // Write and Flush get only a descriptor, while the recorded operations go by path; this entry
  // links the two until Close.
  if (status == Status::kOk) written_[file->id] = path;
  return Record(status, {OpKind::kCreate, path, "", {}});
}

Status RecordingFileSystem::CreateUnnamed(const std::string&, platform::File*, std::string*) {
  throw std::logic_error("a file without a name: no model of it in crash_states.cc");
}

Status RecordingFileSystem::GiveName(platform::File, const std::string&, bool, std::string*) {
  throw std::logic_error("a file without a name: no model of it in crash_states.cc");
}

Status RecordingFileSystem::Read(platform::File file, std::span<std::uint8_t> buffer,
                                 std::size_t* got, std::string* err) {
  return inner_.Read(file, buffer, got, err);
}

// Records the bytes that really arrived, measured as the growth of the file, whatever the returned
// status says. The size is looked up under the path the file was created with, so that name must
// still lead to this file while it is written.
Status RecordingFileSystem::Write(platform::File file, std::span<const std::uint8_t> data,
                                  std::string* err) {
  auto it = written_.find(file.id);
  if (it == written_.end()) throw std::logic_error("a write to a file this run did not create");
  // A write that fails may have stored part of its data: what the file holds afterwards tells.
  std::uint64_t before = 0;
  inner_.Kind(it->second, &before);
  Status status = inner_.Write(file, data, err);
  std::uint64_t after = 0;
  inner_.Kind(it->second, &after);
  // With 100 bytes before and 104 after a failed write of 10, the operation holds the first 4
  // bytes of the data. A write that added nothing leaves no operation.
  if (after > before) {
    ops_.push_back(
        {OpKind::kWrite, it->second, "",
         Bytes(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(after - before))});
  }
  return status;
}

Status RecordingFileSystem::Flush(platform::File file, std::string* err) {
  Status status = inner_.Flush(file, err);
  auto it = written_.find(file.id);
  // A descriptor that CreateNew did not make has no path here, so its flush is passed on but not
  // recorded. Under no_file_flush the inner flush has still run by now; dropping the record leaves
  // the data in doubt for the explorer.
  if (it == written_.end() || broken_.no_file_flush) return status;
  return Record(status, {OpKind::kFlushFile, it->second, "", {}});
}

Status RecordingFileSystem::FlushFile(const std::string& path, std::string* err) {
  Status status = inner_.FlushFile(path, err);
  if (broken_.no_file_flush) return status;
  return Record(status, {OpKind::kFlushFile, path, "", {}});
}

Status RecordingFileSystem::Close(platform::File file, std::string* err) {
  // Forgotten whatever the inner close returns: from here on a write to this id throws and a flush
  // of it goes unrecorded.
  written_.erase(file.id);
  return inner_.Close(file, err);
}

Status RecordingFileSystem::Rename(const std::string& from, const std::string& to,
                                   std::string* err) {
  return Record(inner_.Rename(from, to, err), {OpKind::kRename, from, to, {}});
}

Status RecordingFileSystem::Exchange(const std::string& a, const std::string& b, std::string* err) {
  return Record(inner_.Exchange(a, b, err), {OpKind::kExchange, a, b, {}});
}

Status RecordingFileSystem::CopyOwnerAndPermissions(const std::string& from, const std::string& to,
                                                    std::string* err) {
  // Recorded under the file that receives the attributes. The step has no edits and no data, but
  // it still counts as a crash point of its own.
  return Record(inner_.CopyOwnerAndPermissions(from, to, err), {OpKind::kChmod, to, "", {}});
}

Status RecordingFileSystem::SyncDirectory(const std::string& path, std::string* err) {
  Status status = inner_.SyncDirectory(path, err);
  if (broken_.no_folder_sync) return status;
  // The path is stored as given, and the replay takes the folder part of it as the folder synced,
  // so it must be a path inside that folder and not the folder itself.
  return Record(status, {OpKind::kSyncFolder, path, "", {}});
}

Status RecordingFileSystem::RenameReplacing(const std::string& from, const std::string& to,
                                            std::string* err) {
  return Record(inner_.RenameReplacing(from, to, err), {OpKind::kRenameReplacing, from, to, {}});
}

Status RecordingFileSystem::Remove(const std::string& path, std::string* err) {
  return Record(inner_.Remove(path, err), {OpKind::kRemove, path, "", {}});
}

// ---- The model of each operation -------------------------------------------------------------

namespace {

using Names = std::map<std::string, int>;  // path -> inode

// Cuts at the last slash: "out/a.txt" gives "out", and "a.txt" gives "", which stands for the
// folder the run is in.
std::string FolderOfPath(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? "" : path.substr(0, slash);
}

}  // namespace

// Names lead to inodes and inodes to bytes, so a rename or exchange moves a number and leaves the
// data alone. The bytes are those of the explorer's data_, which outlive this replay.
struct CrashExplorer::Live {
  Names names;
  std::vector<Bytes>* data;
  int Inode(const std::string& path) const {
    auto it = names.find(path);
    // An operation on an unknown path means that the initial files or the operations are
    // incomplete; going on would build states of a different run.
    if (it == names.end()) throw std::logic_error("no file " + path + " in the replay");
    return it->second;
  }
  int NewInode() {
    // Inodes are handed out in order and not reused, even after a remove, because earlier states
    // may still refer to the old data.
    data->emplace_back();
    return static_cast<int>(data->size()) - 1;
  }
};

namespace {

using Durability = CrashExplorer::Durability;
using StepEffect = void (*)(const Op&, CrashExplorer::Live&, CrashExplorer::Step*);

// One row of the table. The effects are plain function pointers, so a lambda given here may not
// capture and gets all it needs through its arguments.
struct OpModel {
  OpKind kind;
  Durability durability;
  StepEffect effect;  // fills in the step from the live state, before the step is applied
};

}  // namespace

// One line for each operation that changes a folder: what it does to names and data, and what
// it makes durable. A rename moves one entry in one step.
static const OpModel kOpModels[] = {
    {OpKind::kCreate, Durability::kNothing,
     [](const Op& op, CrashExplorer::Live& live, CrashExplorer::Step* step) {
       // The inode has to exist before the edit can name it; its data starts empty and grows with
       // the write steps.
       step->inode = live.NewInode();
       step->edits = {{op.path, step->inode}};
     }},
    {OpKind::kWrite, Durability::kNothing,
     [](const Op& op, CrashExplorer::Live& live, CrashExplorer::Step* step) {
       step->inode = live.Inode(op.path);
       // Appends at once to the shared data, which therefore ends up holding the whole run. The
       // step keeps the length reached, and a shorter prefix gives the file as it was at an
       // earlier point.
       Bytes& data = (*live.data)[static_cast<std::size_t>(step->inode)];
       data.insert(data.end(), op.data.begin(), op.data.end());
       step->length = data.size();
     }},
    {OpKind::kFlushFile, Durability::kOwnData,
     [](const Op& op, CrashExplorer::Live& live, CrashExplorer::Step* step) {
       step->inode = live.Inode(op.path);
     }},
    {OpKind::kChmod, Durability::kNothing,
     [](const Op&, CrashExplorer::Live&, CrashExplorer::Step*) {}},
    {OpKind::kRename, Durability::kNothing,
     [](const Op& op, CrashExplorer::Live& live, CrashExplorer::Step* step) {
       // The old name goes and the new one takes its inode, as two edits of one step, so that no
       // state shows only half of a rename.
       step->edits = {{op.path, -1}, {op.to, live.Inode(op.path)}};
     }},
    {OpKind::kRenameReplacing, Durability::kNothing,
     [](const Op& op, CrashExplorer::Live& live, CrashExplorer::Step* step) {
       step->edits = {{op.path, -1}, {op.to, live.Inode(op.path)}};
     }},
    {OpKind::kExchange, Durability::kNothing,
     [](const Op& op, CrashExplorer::Live& live, CrashExplorer::Step* step) {
       // Both inodes are read from the names as they were before the step. If the first edit were
       // applied before the second was made, both names would end up with the same file.
       step->edits = {{op.path, live.Inode(op.to)}, {op.to, live.Inode(op.path)}};
     }},
    {OpKind::kLink, Durability::kNothing,
     [](const Op& op, CrashExplorer::Live& live, CrashExplorer::Step* step) {
       step->edits = {{op.to, live.Inode(op.path)}};
     }},
    {OpKind::kRemove, Durability::kNothing,
     [](const Op& op, CrashExplorer::Live& live, CrashExplorer::Step* step) {
       // Called only for its check: removing a path the replay does not know throws.
       live.Inode(op.path);
       step->edits = {{op.path, -1}};
     }},
    {OpKind::kSyncFolder, Durability::kFolderNames,
     [](const Op& op, CrashExplorer::Live&, CrashExplorer::Step* step) {
       step->folder = FolderOfPath(op.path);
     }},
};

const char* ModelName(Model model) {
  switch (model) {
    case Model::kProcessCrash:
      return "process crash";
    case Model::kOrdered:
      return "power loss, ordered";
    case Model::kPermissive:
      return "power loss, permissive";
  }
  return "?";
}

// Gives each initial file an inode, then turns each operation into a step: find its model, let the
// effect fill in the step, apply the edits to the live names. The edits must come last, as an
// effect reads the names from before its own operation.
CrashExplorer::CrashExplorer(const std::map<std::string, Bytes>& initial,
                             const std::vector<Op>& ops) {
  Live live{{}, &data_};
  for (const auto& [path, bytes] : initial) {
    const int inode = live.NewInode();
    data_[static_cast<std::size_t>(inode)] = bytes;
    live.names[path] = inode;
    // Length and zeros_from are equal when no byte reads as a zero that was never written.
    initial_state_[path] = {inode, bytes.size(), bytes.size()};
  }
  for (const Op& op : ops) {
    auto model = std::find_if(std::begin(kOpModels), std::end(kOpModels),
                              [&op](const OpModel& m) { return m.kind == op.kind; });
    if (model == std::end(kOpModels)) throw std::logic_error("an operation with no model");
    Step step{op.kind, model->durability, "", {}, -1, 0};
    model->effect(op, live, &step);
    for (const auto& [name, inode] : step.edits) {
      const std::string folder = FolderOfPath(name);
      // The first edit sets the folder and each later one must agree with it. Explore commits a
      // step's name changes as a whole when its one folder is synced, which could not be right for
      // a rename between two folders.
      if (name != step.edits.front().first && folder != step.folder) {
        throw std::logic_error("a name change across folders: " + name);
      }
      step.folder = folder;
      if (inode < 0) {
        live.names.erase(name);
      } else {
        live.names[name] = inode;
      }
    }
    steps_.push_back(std::move(step));
  }
}

// Rebuilds the bytes from the final data of the inode. With length 10 and zeros_from 4 the result
// is the first 4 bytes followed by 6 zeros; zeros_from must not be greater than length.
Bytes CrashExplorer::BytesOf(const Content& content) const {
  const Bytes& all = data_[static_cast<std::size_t>(content.inode)];
  Bytes bytes(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(content.length));
  std::fill(bytes.begin() + static_cast<std::ptrdiff_t>(content.zeros_from), bytes.end(), 0);
  return bytes;
}

// Hashes the bytes and their number but not the inode, so two files that read the same have the
// same digest and states that differ only in inode numbers count as one. The key does hold the
// inode, which lets a repeated content be found without building its bytes.
std::uint64_t CrashExplorer::DigestOf(const Content& content) {
  auto key = std::make_tuple(content.inode, content.length, content.zeros_from);
  auto it = digests_.find(key);
  if (it != digests_.end()) return it->second;
  std::uint64_t h = 0xcbf29ce484222325ull;  // FNV-1a
  for (std::uint8_t b : BytesOf(content)) h = (h ^ b) * 0x100000001b3ull;
  h = (h ^ content.length) * 0x100000001b3ull;
  return digests_[key] = h;
}

// Combines path and content of each file in the order of the map, which is sorted by path, so
// equal states give equal digests however they were reached.
std::uint64_t CrashExplorer::DigestOfState(const State& state) {
  std::uint64_t h = 0x9e3779b97f4a7c15ull;
  for (const auto& [path, content] : state) {
    std::uint64_t x = std::hash<std::string>()(path) * 31 + DigestOf(content);
    x ^= x >> 33;
    x *= 0xff51afd7ed558ccdull;
    x ^= x >> 33;
    h = (h ^ x) * 0x100000001b3ull + 0x9e3779b97f4a7c15ull;
  }
  return h;
}

namespace {

// What becomes of a file's data that was not made durable.
enum class Fate { kKept, kCutTo0, kCutTo1, kCutToHalf, kAllButOne, kZeros };

// Gives what one file holds after a fate, never less than its durable part. With length 10 and 4
// bytes durable, the cuts to 0 and to 1 both give 4, the half gives 5, all but one gives 9, and
// kZeros keeps length 10 with zeros from 4 on.
Content Apply(Fate fate, int inode, std::size_t length, std::size_t durable) {
  std::size_t cut = length;
  switch (fate) {
    case Fate::kKept:
      break;
    case Fate::kCutTo0:
      cut = 0;
      break;
    case Fate::kCutTo1:
      cut = std::min<std::size_t>(1, length);
      break;
    case Fate::kCutToHalf:
      cut = length / 2;
      break;
    case Fate::kAllButOne:
      cut = length == 0 ? 0 : length - 1;
      break;
    case Fate::kZeros:
      return {inode, length, durable};
  }
  // Flushed bytes survive each of the cuts, so the cut is raised to the durable length.
  cut = std::max(cut, durable);
  return {inode, cut, cut};
}

}  // namespace

// Walks the steps once and carries three views of the names along: live for a process crash,
// window for the ordered model, base with pending for the permissive one. All three are kept up
// whatever the model; only the choice of states to build depends on it. Deduplication starts
// afresh with each call.
Figures CrashExplorer::Explore(Model model, Sampling sampling,
                               const std::function<bool(const State&)>& visit) {
  Figures figures;
  std::unordered_set<std::uint64_t> seen;
  // For each inode, the length written so far and the length known to be on the disk. Files the
  // run has yet to create start at 0 in both.
  std::vector<std::size_t> lengths(data_.size(), 0);
  std::vector<std::size_t> durable(data_.size(), 0);
  Names live;
  for (const auto& [path, content] : initial_state_) {
    live[path] = content.inode;
    lengths[static_cast<std::size_t>(content.inode)] = content.length;
    // The initial files count as fully on the disk, so only what the run itself appends can be
    // lost.
    durable[static_cast<std::size_t>(content.inode)] = content.length;
  }
  // Ordered: the names after each name change not yet committed, the committed ones first.
  std::vector<Names> window = {live};
  // Permissive: the names on the disk, and the name changes that may or may not be there.
  Names base = live;
  std::vector<std::size_t> pending;

  // kKept is not listed, because the state with all data kept is emitted before these are tried.
  std::vector<Fate> fates = {Fate::kCutTo0, Fate::kCutTo1, Fate::kCutToHalf, Fate::kAllButOne};
  if (model == Model::kPermissive) fates.push_back(Fate::kZeros);

  bool stopped = false;  // visit asked for no more
  auto emit = [&](const State& state) {
    if (stopped) return;
    // Counts before the deduplication, so built minus distinct is the number of repeats. Once
    // visit has returned false neither figure grows any more.
    ++figures.built;
    if (seen.insert(DigestOfState(state)).second) {
      ++figures.distinct;
      stopped = !visit(state);
    }
  };
  // Every fate of the data not yet durable for the files under `names`: all kept, all meeting
  // one fate, and each file under a name that is not a work name meeting each fate alone.
  auto emit_with_data = [&](const Names& names) {
    State state;
    std::vector<std::pair<std::string, int>> fragile;
    for (const auto& [path, inode] : names) {
      const auto i = static_cast<std::size_t>(inode);
      state[path] = {inode, lengths[i], lengths[i]};
      // Only a file with bytes past its durable length can differ between fates; the others stay
      // as they are in each state built below.
      if (durable[i] < lengths[i]) fragile.emplace_back(path, inode);
    }
    emit(state);
    // A process crash loses nothing the system has already taken, so the state with all data kept
    // is the only one.
    if (model == Model::kProcessCrash || fragile.empty()) return;
    for (Fate fate : fates) {
      State all = state;
      for (const auto& [path, inode] : fragile) {
        const auto i = static_cast<std::size_t>(inode);
        all[path] = Apply(fate, inode, lengths[i], durable[i]);
      }
      emit(all);
      for (const auto& [path, inode] : fragile) {
        // With a single fragile file, the state where all meet the fate is already the one where
        // it meets it alone.
        if (convert::IsWorkFileName(path) || fragile.size() == 1) continue;
        const auto i = static_cast<std::size_t>(inode);
        State one = state;
        one[path] = Apply(fate, inode, lengths[i], durable[i]);
        emit(one);
      }
    }
  };
  auto apply_edits = [](Names& names, const Step& step) {
    for (const auto& [name, inode] : step.edits) {
      if (inode < 0) {
        names.erase(name);
      } else {
        names[name] = inode;
      }
    }
  };

  // Permissive: the name changes that may or may not have reached the disk fall into groups
  // that share no name. Within a group, every set of them that holds each change's earlier
  // changes of the same names; the other groups all there, or none of them. A text's fate
  // depends on its own names only, so every combination across groups is covered as well.
  auto emit_permissive = [&]() {
    const std::size_t n = pending.size();
    std::vector<std::size_t> group(n);
    std::iota(group.begin(), group.end(), 0);
    // Finds the representative of a group and shortens the chain on the way, as in a usual
    // union-find.
    auto find = [&group](std::size_t i) {
      while (group[i] != i) i = group[i] = group[group[i]];
      return i;
    };
    std::vector<std::vector<std::size_t>> deps(n);
    // The latest pending change of each name. Needing that one is enough, because it in turn needs
    // the one before it.
    std::map<std::string, std::size_t> last;
    for (std::size_t j = 0; j < n; ++j) {
      for (const auto& edit : steps_[pending[j]].edits) {
        auto it = last.find(edit.first);
        if (it != last.end()) {
          deps[j].push_back(it->second);
          // Sharing a name joins the two groups. A rename has two names and so can join two groups
          // that had nothing in common until then.
          group[find(j)] = find(it->second);
        }
        last[edit.first] = j;
      }
    }
    std::map<std::size_t, std::vector<std::size_t>> groups;
    // The indexes go in rising, so each member comes after all the changes it needs; the walk
    // below relies on that.
    for (std::size_t j = 0; j < n; ++j) groups[find(j)].push_back(j);
    auto emit_set = [&](const std::vector<bool>& in) {
      if (stopped) return;
      Names names = base;
      for (std::size_t j = 0; j < n; ++j) {
        // Applied in the order of the run, so that of two chosen changes to one name the later one
        // wins.
        if (in[j]) apply_edits(names, steps_[pending[j]]);
      }
      emit_with_data(names);
    };
    // Nothing in doubt still leaves one state of the names, the committed ones, and the file data
    // may be in doubt even so.
    if (groups.empty()) emit_set({});
    for (const auto& group_members : groups) {
      const std::vector<std::size_t>& members = group_members.second;
      // Every set closed under "needs the earlier change of its names", by a walk in order.
      std::vector<bool> in(n, false);
      // Decides for member m whether it reached the disk, and emits at the end of the list. Two
      // chained changes give three sets: neither, the first, or both; the second without the first
      // is never tried.
      std::function<void(std::size_t)> walk = [&](std::size_t m) {
        if (stopped) return;
        if (m == members.size()) {
          // Each set is tried with the other groups all present and all absent. With only one
          // group the two are the same, and the deduplication drops the second.
          for (bool others : {true, false}) {
            std::vector<bool> set(n, others);
            for (std::size_t j : members) set[j] = in[j];
            emit_set(set);
          }
          return;
        }
        const std::size_t j = members[m];
        // First without this change: in[j] is still false here, so whatever needs it is left out
        // further down too.
        walk(m + 1);
        if (std::all_of(deps[j].begin(), deps[j].end(), [&in](std::size_t d) { return in[d]; })) {
          in[j] = true;
          walk(m + 1);
          // Taken back before returning, since the same vector serves the other branches of the
          // walk.
          in[j] = false;
        }
      };
      walk(0);
    }
  };

  // k is the number of steps done, so k = 0 is a crash before the first operation and k =
  // steps_.size() one after the last.
  for (std::size_t k = 0; k <= steps_.size() && !stopped; ++k) {
    if (k > 0) {
      const Step& step = steps_[k - 1];
      // The inode is -1 for steps such as a rename, and the index then has no meaning; it is used
      // only for writes and file flushes, which set it.
      const auto i = static_cast<std::size_t>(step.inode);
      if (step.kind == OpKind::kWrite) lengths[i] = step.length;
      apply_edits(live, step);
      if (!step.edits.empty()) {
        // After three renames with no flush between them, window holds four maps: the committed
        // names and the names after each rename.
        window.push_back(live);
        pending.push_back(k - 1);
      }
      // Only the bytes written up to this flush become durable; a later write raises lengths again
      // and puts the new tail in doubt.
      if (step.durability == Durability::kOwnData) durable[i] = lengths[i];
      // A file flush empties the ordered window too, but it leaves pending alone: in the
      // permissive model only a sync of the folder settles names.
      if (step.durability != Durability::kNothing) window = {live};
      if (step.durability == Durability::kFolderNames) {
        std::vector<std::size_t> still;
        for (std::size_t j : pending) {
          // Changes in the synced folder move into base in the order they were made, and those in
          // other folders stay in doubt. Since each step lies in one folder, moving some ahead of
          // others cannot reorder the changes of a name.
          if (steps_[j].folder == step.folder) {
            apply_edits(base, steps_[j]);
          } else {
            still.push_back(j);
          }
        }
        pending = std::move(still);
      }
    }
    // The point just before a folder's sync is the one with the most name changes in doubt.
    const bool sampled = k % static_cast<std::size_t>(sampling.points) == 0 || k == steps_.size() ||
                         steps_[k].durability == Durability::kFolderNames;
    if (!sampled) continue;
    ++figures.points;
    switch (model) {
      case Model::kProcessCrash:
        emit_with_data(live);
        break;
      case Model::kOrdered:
        // The first and last prefix are always taken. With prefixes = 3, k = 1 and six entries, p
        // = 0, 2 and 5 are explored; at the next point the ones in between shift by one.
        for (std::size_t p = 0; p < window.size(); ++p) {
          if ((p + k) % static_cast<std::size_t>(sampling.prefixes) == 0 ||
              p + 1 == window.size() || p == 0) {
            emit_with_data(window[p]);
          }
        }
        break;
      case Model::kPermissive:
        emit_permissive();
        break;
    }
  }
  return figures;
}

}  // namespace crash

// ---- A real run's trace --------------------------------------------------------------------

namespace crash {
namespace {

// The quoted arguments of a call as strace -xx shows them ("\x41\x42"), decoded, and the rest
// of the arguments as they are.
struct Call {
  std::string name;
  std::vector<std::string> strings;
  std::string args;
  long result = -1;
};

// Splits one line of the trace into name, arguments and result, and decodes the quoted strings.
// Returns false for text that does not have the form of a finished call, which the caller skips.
bool ParseCall(const std::string& text, Call* call) {
  // name(args) = result, the result aligned with spaces before the "=".
  const std::size_t open = text.find('(');
  // Searched from the end, so that an equals sign within the arguments is not taken for the one
  // before the result.
  const std::size_t equals = text.rfind(" = ");
  if (open == std::string::npos || equals == std::string::npos) return false;
  const std::size_t close = text.find_last_not_of(' ', equals);
  if (close == std::string::npos || close <= open || text[close] != ')') return false;
  call->name = text.substr(0, open);
  call->args = text.substr(open + 1, close - open - 1);
  call->result = std::strtol(text.c_str() + equals + 3, nullptr, 10);
  call->strings.clear();
  for (std::size_t i = 0; i < call->args.size(); ++i) {
    if (call->args[i] != '"') continue;
    std::string s;
    for (++i; i < call->args.size() && call->args[i] != '"'; ++i) {
      // In "\x41" the two digits after the x give the byte 0x41. Adding 3 lands on the last digit,
      // and the loop's own step then moves past it.
      if (call->args[i] == '\\' && i + 3 < call->args.size() && call->args[i + 1] == 'x') {
        s += static_cast<char>(std::stoi(call->args.substr(i + 2, 2), nullptr, 16));
        i += 3;
      } else {
        s += call->args[i];
      }
    }
    call->strings.push_back(s);
  }
  return true;
}

// Brings the spellings of a path to one form, since the replay compares paths as text: "./out/"
// becomes "out". The current folder becomes "", the same as FolderOfPath gives for a bare name.
std::string Normal(std::string path) {
  while (path.rfind("./", 0) == 0) path.erase(0, 2);
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path == "." ? "" : path;
}

}  // namespace

// Goes through the trace line by line, tracks what each descriptor stands for, and adds an
// operation for each successful call that has a model. On an error, ops keeps what was added
// before the line that failed.
bool OpsFromTrace(const std::string& trace, std::vector<Op>* ops, std::string* err) {
  struct Open {
    std::string path;
    bool folder = false;
    bool created = false;
    // A file of O_TMPFILE, until linkat names it: what was written to it, and whether flushed.
    bool unnamed = false;
    Bytes data;
    bool flushed = false;
  };
  std::map<std::pair<long, long>, Open> fds;  // by process and descriptor
  std::map<long, std::string> unfinished;     // by process
  std::size_t start = 0;
  while (start < trace.size()) {
    std::size_t end = trace.find('\n', start);
    if (end == std::string::npos) end = trace.size();
    std::string line = trace.substr(start, end - start);
    start = end + 1;
    char* rest = nullptr;
    // A line that does not start with a number gives process 0, and rest then points at its
    // beginning.
    const long pid = std::strtol(line.c_str(), &rest, 10);
    std::string text = rest == nullptr ? "" : rest;
    while (!text.empty() && text.front() == ' ') text.erase(0, 1);
    // Lines about signals and exits are not calls.
    if (text.rfind("---", 0) == 0 || text.rfind("+++", 0) == 0) continue;
    const std::string kUnfinished = " <unfinished ...>";
    if (text.size() >= kUnfinished.size() && text.ends_with(kUnfinished)) {
      // A call interrupted by another process's output is kept until its second half comes. The
      // joined text is then handled at the place of that second half, which puts the operation
      // where the call finished.
      unfinished[pid] = text.substr(0, text.size() - kUnfinished.size());
      continue;
    }
    if (text.rfind("<... ", 0) == 0) {
      const std::size_t resumed = text.find(" resumed>");
      if (resumed == std::string::npos) continue;
      // The 9 characters skipped are those of " resumed>", so what follows continues the arguments
      // or closes the call.
      text = unfinished[pid] + text.substr(resumed + 9);
      unfinished.erase(pid);
    }
    Call call;
    // A call that failed changed nothing, just as in RecordingFileSystem::Record.
    if (!ParseCall(text, &call) || call.result < 0) continue;
    // Every path must be the folder's own: a path relative to a folder's descriptor is not.
    if (call.name.ends_with("at") || call.name == "renameat2") {
      std::size_t relative = 0;
      for (std::size_t at = call.args.find("AT_FDCWD"); at != std::string::npos;
           at = call.args.find("AT_FDCWD", at + 1)) {
        ++relative;
      }
      // Each path needs its own AT_FDCWD. A renameat2 with two paths but only one AT_FDCWD takes
      // the other path from some descriptor, and the replay could not tell which folder that is.
      if (relative < call.strings.size()) {
        return *err = "a path relative to a folder's descriptor: " + text, false;
      }
    }
    const std::vector<std::string>& s = call.strings;
    auto fd_arg = [&call]() { return std::strtol(call.args.c_str(), nullptr, 10); };
    if ((call.name == "openat" || call.name == "open") &&
        call.args.find("O_TMPFILE") != std::string::npos) {
      // The path given to O_TMPFILE is a folder and no name appears yet, so nothing is recorded
      // here. This case must be tested before the ordinary open, which would take the folder for
      // the file's path.
      fds[{pid, call.result}] = {"", false, false, true, {}, false};
    } else if (call.name == "openat" || call.name == "open") {
      if (s.empty()) continue;
      const bool created = call.args.find("O_CREAT") != std::string::npos;
      // kCreate stands for a new empty file. Without O_EXCL the call may have opened one that was
      // already there, and the trace alone does not tell which.
      if (created && call.args.find("O_EXCL") == std::string::npos) {
        return *err = "an open that may truncate: " + text, false;
      }
      fds[{pid, call.result}] = {Normal(s[0]), call.args.find("O_DIRECTORY") != std::string::npos,
                                 created,      false,
                                 {},           false};
      if (created) ops->push_back({OpKind::kCreate, Normal(s[0]), "", {}});
    } else if (call.name == "close") {
      // The system gives a closed number out again, so a stale entry would tie later writes to the
      // wrong file.
      fds.erase({pid, fd_arg()});
    } else if (call.name == "write") {
      auto it = fds.find({pid, fd_arg()});
      // The result says how many bytes were taken, which may be fewer than the call offered; the
      // length of the shown string is the upper limit.
      const std::size_t n =
          s.empty() ? 0 : std::min<std::size_t>(static_cast<std::size_t>(call.result), s[0].size());
      if (it != fds.end() && it->second.unnamed) {
        it->second.data.insert(it->second.data.end(), s[0].begin(),
                               s[0].begin() + static_cast<std::ptrdiff_t>(n));
        continue;
      }
      if (it == fds.end() || !it->second.created || s.empty()) continue;  // the console, pipes
      ops->push_back({OpKind::kWrite, it->second.path, "",
                      Bytes(s[0].begin(), s[0].begin() + static_cast<std::ptrdiff_t>(n))});
    } else if (call.name == "fsync" || call.name == "fdatasync") {
      auto it = fds.find({pid, fd_arg()});
      // Leaving a flush out would make the run look less durable than it was, so an unknown
      // descriptor is an error here and not skipped as it is for a write.
      if (it == fds.end()) return *err = "a flush of an unknown file: " + text, false;
      if (it->second.unnamed) {
        it->second.flushed = true;
      } else if (it->second.folder) {
        const std::string& dir = it->second.path;
        // A sync operation names its folder through a path inside it, so a leaf is made up: "out"
        // becomes "out/x", of which FolderOfPath gives "out" again.
        ops->push_back({OpKind::kSyncFolder, dir.empty() ? "x" : dir + "/x", "", {}});
      } else {
        ops->push_back({OpKind::kFlushFile, it->second.path, "", {}});
      }
    } else if (call.name == "renameat2" && s.size() == 2) {
      // Without either flag, renameat2 replaces its target just as a plain rename does.
      const OpKind kind = call.args.find("RENAME_EXCHANGE") != std::string::npos ? OpKind::kExchange
                          : call.args.find("RENAME_NOREPLACE") != std::string::npos
                              ? OpKind::kRename
                              : OpKind::kRenameReplacing;
      ops->push_back({kind, Normal(s[0]), Normal(s[1]), {}});
    } else if ((call.name == "rename" || call.name == "renameat") && s.size() == 2) {
      ops->push_back({OpKind::kRenameReplacing, Normal(s[0]), Normal(s[1]), {}});
    } else if ((call.name == "unlink" || call.name == "unlinkat") && s.size() == 1) {
      if (call.args.find("AT_REMOVEDIR") != std::string::npos) {
        return *err = "a folder removed: " + text, false;
      }
      ops->push_back({OpKind::kRemove, Normal(s[0]), "", {}});
    } else if ((call.name == "fchownat" || call.name == "fchmodat") && s.size() == 1) {
      ops->push_back({OpKind::kChmod, Normal(s[0]), "", {}});
    } else if (call.name == "linkat" && s.size() == 2 && s[0].rfind("/proc/self/fd/", 0) == 0 &&
               fds.count({pid, std::strtol(s[0].c_str() + 14, nullptr, 10)}) != 0 &&
               fds[{pid, std::strtol(s[0].c_str() + 14, nullptr, 10)}].unnamed) {
      // An O_TMPFILE file named: it appears under the name with what was written to it, taken
      // here as a creation and a write, one state more than the one step can leave.
      Open& file = fds[{pid, std::strtol(s[0].c_str() + 14, nullptr, 10)}];
      const std::string path = Normal(s[1]);
      ops->push_back({OpKind::kCreate, path, "", {}});
      if (!file.data.empty()) ops->push_back({OpKind::kWrite, path, "", file.data});
      // Comes after the write, since a flush covers only the data that the replay has seen before
      // it.
      if (file.flushed) ops->push_back({OpKind::kFlushFile, path, "", {}});
      // From now on the descriptor is an ordinary created file, and later writes and flushes
      // through it are recorded under its new path.
      file = {path, false, true, false, {}, false};
    } else if ((call.name == "link" || call.name == "linkat") && s.size() == 2) {
      ops->push_back({OpKind::kLink, Normal(s[0]), Normal(s[1]), {}});
    } else if (call.name == "mkdir" || call.name == "symlink") {
      return *err = "no model for " + text, false;
    }
  }
  return true;
}

}  // namespace crash

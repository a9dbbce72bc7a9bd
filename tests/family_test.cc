// The family's other calculators through the real programs: the TI-89, TI-92 Plus and V200
// keep the TI-92's text variable under the same header with their own signature and extension.
// mktext makes each model's file, the calculator file library reads it back as that model, and
// quorvel and unquorvel take the files, patterns included, as they take a .92t.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/scratch.h"
#include "tests/tools/ti92_check.h"

namespace {

using testing_support::Bytes;
using testing_support::ProgramPath;
using testing_support::RunOutput;
using testing_support::Scratch;

struct Model {
  textfile::Model model;
  const char* option;  // mktext --model
  const char* ext;     // the files' extension
  const char*
      library;  // the model the library reads (the V200's files have the 92 Plus's signature)
  const char* signature;
};

constexpr Model kModels[] = {
    {textfile::Model::kTi92, "ti92", ".92t", "TI92", "**TI92**"},
    {textfile::Model::kTi89, "TI89", ".89t", "TI89", "**TI89**"},
    {textfile::Model::kTi92Plus, "ti92p", ".9xt", "TI92+", "**TI92P*"},
    {textfile::Model::kV200, "v200", ".v2t", "TI92+", "**TI92P*"},
};

// The library reads `path` (read through a copy named `ext` when its own name has another
// extension) as a `model` text holding `data` as main\name.
void ExpectReadAs(const std::string& path, const Model& model, const std::string& name,
                  const Bytes* data = nullptr) {
  if (!tools::TifilesAvailable()) return;
  tools::Variable var;
  std::string why;
  ASSERT_TRUE(tools::CheckWithTifiles(path, &why, &var, model.ext)) << path << ": " << why;
  EXPECT_EQ(var.model, model.library) << path;
  EXPECT_EQ(var.folder, "main") << path;
  EXPECT_EQ(var.name, name) << path;
  EXPECT_EQ(var.type_name, "TEXT") << path;
  if (data != nullptr) {
    EXPECT_EQ(var.data, *data) << path;
  }
}

TEST(Family, MktextMakesEachModelsFileAndTheLibraryReadsItAsThatModel) {
  Scratch dir;
  dir.WriteText("notes.txt", "Voilà\nthe text\n");
  RunOutput plain = dir.Run(ProgramPath("mktext"), {"notes.txt"});
  ASSERT_EQ(plain.exit_code, 0) << plain.err;
  const Bytes ti92 = dir.Read("notes.92t");
  for (const Model& m : kModels) {
    SCOPED_TRACE(m.option);
    const std::string made = std::string("notes") + m.ext;
    RunOutput run = dir.Run(ProgramPath("mktext"), {"-f", "--model", m.option, "notes.txt"});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_NE(run.out.find(made + " holds main\\notes"), std::string::npos) << run.out;
    const Bytes file = dir.Read(made);
    ASSERT_EQ(file.size(), ti92.size());
    EXPECT_EQ(std::string(file.begin(), file.begin() + 8), m.signature);
    EXPECT_TRUE(std::equal(file.begin() + 8, file.end(), ti92.begin() + 8))
        << "all but the signature as the TI-92's";
    const Bytes data = testing_support::VariableData(file);
    ExpectReadAs(dir.Path(made), m, "notes", &data);
  }
  RunOutput wrong = dir.Run(ProgramPath("mktext"), {"--model", "ti83", "notes.txt"});
  EXPECT_EQ(wrong.exit_code, 2);
  EXPECT_NE(wrong.err.find("--model takes ti92, ti89, ti92p or v200"), std::string::npos)
      << wrong.err;
}

TEST(Family, QuorvelAndUnquorvelTakeEachModelsFilesByPattern) {
  for (const Model& m : kModels) {
    SCOPED_TRACE(m.option);
    Scratch dir;
    testing_support::UseRealCompressor(dir);
    const std::vector<std::string> names = {"alpha", "beta"};
    std::vector<Bytes> originals;
    for (const std::string& name : names) {
      originals.push_back(testing_support::WrapVariableData(
          name,
          testing_support::VariableData(testing_support::MakeTextFile(
              name, name + " is a text\nof the " + m.library + std::string(300, '.'))),
          m.model));
      dir.Write(name + m.ext, originals.back());
    }
    const std::string pattern = std::string("*") + m.ext;

    RunOutput q = dir.Run(ProgramPath("quorvel"), {pattern});
    ASSERT_EQ(q.exit_code, 0) << q.out;
    for (std::size_t i = 0; i < names.size(); ++i) {
      const std::string file = names[i] + m.ext;
      EXPECT_NE(q.out.find("Reading " + file + "..."), std::string::npos) << q.out;
      EXPECT_TRUE(testing_support::IsCompressedFormOf(dir.Read(file), originals[i])) << file;
      EXPECT_EQ(dir.Read(names[i] + ".bak"), originals[i]);
      ExpectReadAs(dir.Path(file), m, names[i]);
    }
    RunOutput shown = dir.Run(ProgramPath("unquorvel"), {"/c", names[0] + m.ext});
    ASSERT_EQ(shown.exit_code, 0) << shown.err;
    EXPECT_EQ(shown.out,
              std::string("alpha is a text\nof the ") + m.library + std::string(300, '.') + "\n");

    // The backups hold the originals: out of the way, unquorvel restores in their place.
    for (const std::string& name : names) {
      ASSERT_EQ(std::rename(dir.Path(name + ".bak").c_str(), dir.Path(name + ".old").c_str()), 0);
    }
    RunOutput u = dir.Run(ProgramPath("unquorvel"), {pattern});
    ASSERT_EQ(u.exit_code, 0) << u.out;
    for (std::size_t i = 0; i < names.size(); ++i) {
      const std::string file = names[i] + m.ext;
      EXPECT_EQ(dir.Read(file), originals[i]) << file << " byte for byte";
      EXPECT_TRUE(testing_support::IsCompressedFormOf(dir.Read(names[i] + ".bak"), originals[i]));
      ExpectReadAs(dir.Path(file), m, names[i]);
      ExpectReadAs(dir.Path(names[i] + ".bak"), m, names[i]);
    }

    // A name without an extension is still completed as a TI-92 text's.
    if (m.model != textfile::Model::kTi92) {
      RunOutput bare = dir.Run(ProgramPath("quorvel"), {"alpha", "/b"});
      EXPECT_NE(bare.out.find("Can't read alpha.92t"), std::string::npos) << bare.out;
      EXPECT_EQ(dir.Read(names[0] + m.ext), originals[0]);
    }
  }
}

}  // namespace

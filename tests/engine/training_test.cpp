// Training configuration files: configurations and their complements.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "TrainingConfig.h"

using namespace fenk;

namespace fs = std::filesystem;

namespace {
// Writes training files to disk, loads them with LoadTraining and compares the named
// configurations and their complements with the expected ones. Each case gives the text of a file
// and the sizes N and L. writeTemp names the file after the process id, so test programs running
// side by side do not share it; later cases reuse the path, and the test removes the file after
// each.
fs::path writeTemp(const std::string &content) {
  fs::path p = fs::temp_directory_path() / ("fenk_training_" + std::to_string(getpid()) + ".txt");
  std::ofstream(p) << content;
  return p;
}
}  // namespace

TEST(LoadTraining, ComplementsAndNames) {
  struct Case {
    const char *content;
    int N, L;
    bool onIndiv;
    std::vector<std::string> names;
    std::vector<INT_VCTR_1D> configs, comps;
  };
  // Indices start at 1, and the complement runs to L for loci or N for individuals: {1} with N = 4
  // leaves {2, 3, 4}.
  const std::vector<Case> cases = {
      {"Validation on Loci\nset1: 2 4\n", 10, 5, false, {"set1"}, {{2, 4}}, {{1, 3, 5}}},
      // Trailing blanks and a carriage return add nothing.
      {"Loci\nset1: 2 4 \r\n", 10, 5, false, {"set1"}, {{2, 4}}, {{1, 3, 5}}},
      // A word of both kinds means individuals; lines without ':' are skipped.
      {"individuals or loci\n\nnote\nname with blanks: 1\nb: 2 3\n", 4, 9, true,
       {"name with blanks", "b"}, {{1}, {2, 3}}, {{2, 3, 4}, {1, 4}}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.content);
    fs::path p = writeTemp(c.content);
    std::vector<CTrainingConfig> tr, comp;
    // Starts as the opposite of the expected value, so a load that never sets it fails.
    bool onIndiv = !c.onIndiv;
    std::string error;
    ASSERT_TRUE(LoadTraining(tr, comp, onIndiv, c.N, c.L, p.string(), error)) << error;
    EXPECT_EQ(onIndiv, c.onIndiv);
    ASSERT_EQ(tr.size(), c.names.size());
    for (size_t i = 0; i < tr.size(); ++i) {
      EXPECT_EQ(tr[i].name, c.names[i]);
      EXPECT_EQ(comp[i].name, "comp." + c.names[i]);
      EXPECT_EQ(tr[i].index, c.configs[i]);
      EXPECT_EQ(comp[i].index, c.comps[i]);
    }
    fs::remove(p);
  }
}

/*
 * Turns the text of a configuration file into pairs of index lists, a training set and the rest of
 * 1..M, and prints one such set. LoadTraining takes the unit from the header line, then parses
 * every configuration into local vectors and appends them to the caller's only after the last line
 * has passed. A failure therefore leaves both vectors as they were, with the reason in error.
 */
#include "TrainingConfig.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>

#include "ManipVector.h"
#include "RegularFile.h"

namespace fenk {

void CTrainingConfig::Print() const {
  std::cout << name << '\n' << "size: " << size() << '\n';
  PrintVctr(index);
}

namespace {

// The match is a plain substring search for three spellings, so other mixed capitals such as
// "iNDIVIDUALS" do not count.
bool contains(const std::string &line, const char *a, const char *b, const char *c) {
  return line.find(a) != std::string::npos || line.find(b) != std::string::npos ||
         line.find(c) != std::string::npos;
}

}  // namespace

bool LoadTraining(std::vector<CTrainingConfig> &training, std::vector<CTrainingConfig> &complements,
                  bool &bValOnIndiv, int N, int L, const std::string &fileName, std::string &error) {
  std::ifstream in;
  if (!fenkio::OpenRegular(in, fileName)) {
    error = "Cannot open file " + fileName + " - LoadTraining";
    return false;
  }
  std::string line;
  // An empty file leaves line empty and ends in the header error below.
  std::getline(in, line);
  int M = 0;
  // Individuals are tested first, so a header naming both units selects them. The flag is set here
  // and stays changed even if a later line fails.
  if (contains(line, "individuals", "Individuals", "INDIVIDUALS")) {
    bValOnIndiv = true;
    M = N;
  } else if (contains(line, "loci", "Loci", "LOCI")) {
    bValOnIndiv = false;
    M = L;
  } else {
    error = "The first line of the Training Configuration file must contain the Validation Method:\n"
            "Individuals or Loci";
    return false;
  }
  const char *unit = bValOnIndiv ? "individuals" : "loci";

  std::vector<CTrainingConfig> readConfigs, readComps;
  long long lineNo = 1;
  while (std::getline(in, line)) {
    // Counted before lines without a colon are skipped, so messages give the true line of the
    // file.
    ++lineNo;
    const size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    CTrainingConfig config, comp;
    config.name = line.substr(0, colon);
    comp.name = "comp." + config.name;
    std::istringstream list(line.substr(colon + 1));
    std::string token;
    long long c = 1;  // 64 bits: v + 1 must not overflow when v is INT_MAX
    // c is the lowest index not yet placed in either list. With M = 6 and "2 5", the 2 sends 1 to
    // the complement, the 5 sends 3 and 4, and the loop after the list adds 6.
    while (list >> token) {
      // strtol sets errno on overflow but does not clear it on success.
      errno = 0;
      char *end = nullptr;
      const long v = std::strtol(token.c_str(), &end, 10);
      if (end == token.c_str() || *end != '\0' || errno == ERANGE) {
        error = "Training configuration file " + fileName + ", line " + std::to_string(lineNo) +
                ": \"" + token + "\" is not an index";
        return false;
      }
      // Checked before the casts to int below, which keep the value because M is itself an int.
      if (v < 1 || v > M) {
        error = "Training configuration file " + fileName + ", line " + std::to_string(lineNo) + ": index " +
                token + " is outside 1.." + std::to_string(M) + " (" + unit + ")";
        return false;
      }
      // A repeated index fails too: after 4, c is 5.
      if (v < c) {
        error = "Training configuration file " + fileName + ", line " + std::to_string(lineNo) +
                ": the indices must be increasing";
        return false;
      }
      for (long long k = c; k < v; ++k) comp.index.push_back(static_cast<int>(k));
      config.index.push_back(static_cast<int>(v));
      c = v + 1;
    }
    if (config.index.empty()) {
      error = "Cannot read training index for configuration " + config.name;
      return false;
    }
    for (long long k = c; k <= M; ++k) comp.index.push_back(static_cast<int>(k));
    if (comp.index.empty()) {
      error = "Training configuration file " + fileName + ", line " + std::to_string(lineNo) +
              ": configuration " + config.name + " leaves no " + unit + " for validation";
      return false;
    }
    readConfigs.push_back(std::move(config));
    readComps.push_back(std::move(comp));
  }
  if (readConfigs.empty()) {
    error = "Training configuration file " + fileName + " holds no configuration (lines \"name: indices\")";
    return false;
  }
  // Both vectors grow by the same number, in file order, so new entries pair up by position.
  training.insert(training.end(), readConfigs.begin(), readConfigs.end());
  complements.insert(complements.end(), readComps.begin(), readComps.end());
  return true;
}

}  // namespace fenk

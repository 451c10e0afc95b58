// Same seed, same outputs: every output of fenk (each result file, each
// chart and standard output) for a table of configurations, compared with
// what the program gave before its sampler and chart code were made faster.
// Text files and standard output are hashed byte for byte; a chart by its
// decoded pixels (width, height, then RGBA rows), since its compressed bytes
// may differ between compressors and processors while what a user sees may
// not. One exception: each sweep's log-likelihood is summed from the
// clusters' allele counts, in another order than before, so the
// log-likelihood's files and what is made from them alone (LHstock.txt,
// AL.txt, DIC.txt, the criteria table's columns of it, the pseudo-BF) are
// compared with their former text (fixtures/identity_loglik.txt) number by
// number: within 1e-9 relative or one unit of the last digit printed, the
// pseudo-BF (a mean of exponentials of differences of log-likelihoods)
// within 1e-3 relative, and LH.png within a few pixels of the chart of the
// former values. The expected outputs pin that refactoring, not a behaviour:
// a change that is meant to alter the results (a new draw, a different
// chart) updates them deliberately, by running this test with
// FENK_PRINT_HASHES=1 and pasting the printed table and, after it, the
// printed fixture. The chart hashes hold for the fonts of the machine they
// were taken on. On one machine every file, charts included, is also the
// same bytes from run to run, on one core and on all of them.
#include <gtest/gtest.h>

#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "PlotUtilities.h"
#include "in_process_support.h"
#include "program_support.h"
#include "../chart/png_read.h"

namespace fs = std::filesystem;

namespace {

// FNV-1a, 64 bits: enough to tell two outputs apart, no library needed.
std::string Hash(const std::string &bytes) {
  std::uint64_t h = 14695981039346656037ull;
  for (unsigned char c : bytes) {
    h ^= c;
    h *= 1099511628211ull;
  }
  char buf[17];
  std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(h));
  return buf;
}

// Standard output without what differs between two runs of the same program:
// the build folder in the echoed command line and the elapsed time.
std::string Normalised(std::string out) {
  const std::string bin = FENK_BIN_DIR;
  for (size_t at; (at = out.find(bin)) != std::string::npos;) out.replace(at, bin.size(), "BIN");
  const std::string took = "This run takes ";
  for (size_t at = out.find(took); at != std::string::npos; at = out.find(took, at + 1)) {
    const size_t from = at + took.size(), to = out.find(' ', from);
    if (to != std::string::npos) out.replace(from, to - from, "T");
  }
  return out;
}

// What is hashed of an output file: a chart's width, height and RGBA pixels,
// any other file's bytes. A chart that does not decode hashes as "undecodable".
std::string Content(const fs::path &p) {
  if (p.extension() != ".png") return program_test::readFile(p);
  int w = 0, h = 0;
  std::vector<unsigned char> rgba;
  if (!readPngRgba(p.string(), w, h, rgba)) return "undecodable";
  std::string bytes = std::to_string(w) + "x" + std::to_string(h) + "\n";
  bytes.append(rgba.begin(), rgba.end());
  return bytes;
}

// The outputs made from the sweeps' log-likelihoods alone, by the end of
// their names (a criteria table for its columns of them).
bool FromLogLikelihood(const std::string &name) {
  for (const std::string end : {"LHstock.txt", "AL.txt", "BF.txt", "DIC.txt", "_allCriteria.txt", "LH.png"})
    if (name.size() >= end.size() && name.compare(name.size() - end.size(), end.size(), end) == 0) return true;
  return false;
}

// The former text of each of them, "case<TAB>file" -> text; a chart's is empty.
// An entry is a line "@@ case<TAB>file<TAB>bytes", that many bytes and a line end.
using Former = std::map<std::string, std::string>;
const Former &FormerLogLikelihoods() {
  static const Former former = [] {
    Former f;
    const std::string all = program_test::readFile(FENK_SOURCE_DIR "/tests/engine/fixtures/identity_loglik.txt");
    for (size_t at = all.find("@@ "); at != std::string::npos; at = all.find("@@ ", at)) {
      const size_t eol = all.find('\n', at), tab = all.rfind('\t', eol);
      const size_t bytes = std::stoul(all.substr(tab + 1, eol - tab - 1));
      f[all.substr(at + 3, tab - at - 3)] = all.substr(eol + 1, bytes);
      at = eol + 1 + bytes;
    }
    return f;
  }();
  return former;
}

std::vector<std::string> SplitOn(const std::string &text, char sep) {
  std::vector<std::string> parts;
  size_t from = 0;
  for (size_t at; (at = text.find(sep, from)) != std::string::npos; from = at + 1) parts.push_back(text.substr(from, at - from));
  parts.push_back(text.substr(from));
  return parts;
}

// One unit of the last digit of a number as printed ("-404.81": 0.01,
// "1.41645e+08": 1000).
double LastDigitUnit(const std::string &t) {
  const size_t e = t.find_first_of("eE");
  const std::string mantissa = t.substr(0, e);
  const size_t dot = mantissa.find('.');
  const int decimals = dot == std::string::npos ? 0 : static_cast<int>(mantissa.size() - dot - 1);
  const int exponent = e == std::string::npos ? 0 : std::atoi(t.c_str() + e + 1);
  return std::pow(10.0, exponent - decimals);
}

// How a value made from the log-likelihoods may differ from its former text.
enum class Allowed { Same, LogLikelihood, PseudoBF };

bool Within(const std::string &was, const std::string &now, Allowed rule) {
  if (was == now || rule == Allowed::Same) return was == now;
  char *endWas, *endNow;
  const double w = std::strtod(was.c_str(), &endWas), n = std::strtod(now.c_str(), &endNow);
  if (was.empty() || now.empty() || *endWas || *endNow) return false;
  const double d = std::fabs(n - w);
  if (rule == Allowed::PseudoBF) return d <= 1e-3 * std::fabs(w);
  return d <= 1e-9 * std::fabs(w) || d <= LastDigitUnit(was) * (1 + 1e-9);
}

// "" when a text output made from the log-likelihoods is its former text
// within what each value may change, else the first difference. A criteria
// table's other columns and every label stay the same text.
std::string CompareWithFormer(const std::string &name, const std::string &was, const std::string &now) {
  const std::vector<std::string> a = SplitOn(was, '\n'), b = SplitOn(now, '\n');
  if (a.size() != b.size()) return "other lines";
  const bool table = name.size() >= 16 && name.compare(name.size() - 16, 16, "_allCriteria.txt") == 0;
  const bool bf = name.size() >= 6 && name.compare(name.size() - 6, 6, "BF.txt") == 0;
  std::vector<Allowed> columns;  // a criteria table's, from its heading
  if (table)
    for (std::string h : SplitOn(a[0], '\t')) {
      h.erase(0, h.find_first_not_of(' '));
      h.erase(h.find_last_not_of(' ') + 1);
      columns.push_back(h == "pseudoBF" ? Allowed::PseudoBF
                        : (h == "LHtraining" || h == "DIC" || h == "DIC2" || h == "DIC2_tot" || h == "LHmax")
                            ? Allowed::LogLikelihood
                            : Allowed::Same);
    }
  for (size_t line = 0; line < a.size(); ++line) {
    const std::vector<std::string> x = SplitOn(a[line], '\t'), y = SplitOn(b[line], '\t');
    if (x.size() != y.size()) return "line " + std::to_string(line + 1) + ": other cells";
    for (size_t col = 0; col < x.size(); ++col) {
      Allowed rule = Allowed::LogLikelihood;
      if (table) rule = line == 0 || col >= columns.size() ? Allowed::Same : columns[col];
      if (bf) rule = col == 0 ? Allowed::Same : (line == 0 ? Allowed::PseudoBF : Allowed::LogLikelihood);
      if (!Within(x[col], y[col], rule))
        return "line " + std::to_string(line + 1) + ": " + y[col] + " for " + x[col];
    }
  }
  return "";
}

// A few pixels: where the line crosses a row or a column at another place.
const long kChartPixelsAllowed = 32;

// A chart's former entry: the hash of its pixels, then the values it was
// drawn from at full precision, one a line. Redrawn from them it must be the
// former chart (the values are those it was drawn from, with this machine's
// fonts); "" when the run's chart is then within a few pixels of it, else why
// not.
std::string CompareChartWithFormer(const fs::path &chart, const std::string &former) {
  std::istringstream in(former);
  std::string hash;
  in >> hash;
  std::vector<double> lh;
  for (double v; in >> v;) lh.push_back(v);
  static const bool fonts = (fenk::SetUpChartFonts(), true);
  (void)fonts;
  const fs::path redrawn = chart.parent_path().parent_path() / "former_LH.png";
  if (fenk::PlotLH(redrawn.c_str(), lh).status != 0) return "the former values draw no chart";
  const std::string was = Content(redrawn), now = Content(chart);
  fs::remove(redrawn);
  if (Hash(was) != hash) return "the former values draw another chart than the former one";
  if (was.size() != now.size() || was.substr(0, was.find('\n')) != now.substr(0, now.find('\n')))
    return "another size";
  long apart = 0;
  for (size_t i = was.find('\n') + 1; i + 4 <= was.size(); i += 4) apart += was.compare(i, 4, now, i, 4) != 0;
  if (apart <= kChartPixelsAllowed) return "";
  return std::to_string(apart) + " pixels apart";
}

// Every sweep's log-likelihood of each run that fenk's arguments make, at
// full precision and in the order of the runs, from fenk run in this process
// in `folder` with GSL_RNG_SEED `seed`.
std::vector<std::vector<double>> runs;
void Record(const fenk::SweepLikelihoodView &v) {
  if (v.sweep == 0) runs.emplace_back();
  runs.back().push_back(v.lh);
}
std::vector<std::vector<double>> LogLikelihoodsOf(const fs::path &folder, const std::vector<std::string> &args,
                                                  const char *seed) {
  runs.clear();
  const in_process::Result r = in_process::RunFenk(folder, args, seed, Record);
  EXPECT_EQ(r.status, 0) << r.out;
  return runs;
}

struct Case {
  const char *name;
  const char *data;  // one of the data sets made in SetUpTestSuite
  const char *args;  // fenk's options after -F, -o and the counts
  // "file=hash" for standard output (named "stdout") and every file in the
  // output folder, in name order, separated by spaces.
  const char *expected;
};

// Small chains on small data: structure burn-in sweeps (-BS, or taken from -B
// when it is 20 or more), every trend degree, K from 1 to 10, reference
// individuals, validation on individuals and on loci, a series of runs.
const Case kCases[] = {
    {"K1", "plain", "-K1 -S30 -B10 -T-1 -X0 -XL0",
     "plain.txtAP.png=0dac7d89499154b5 plain.txtAP.txt=119388329ec0af55 plain.txtCOR.txt=5d44e78fa7ff7fd5 "
     "plain.txtEN.txt=07f8bc07b4ba5002 plain.txtTR.txt=a3bf55f14cf9c479 stdout=8e5bd52705ab7386"},
    {"K2 burn-in from B", "plain", "-K2 -S70 -B40 -T-1 -X0 -XL0",
     "plain.txtAIC.txt=971a10b4d0f331a3 plain.txtAP.png=7407687c3c32d895 plain.txtAP.txt=6afd0ddb08f557d1 "
     "plain.txtCOR.txt=5d44e78fa7ff7fd5 plain.txtEN.txt=0802fe07b4c314ad plain.txtTR.txt=4cef4413ad3e32cb "
     "stdout=d2054d7f7ca9a9d6"},
    {"K3 BS", "plain", "-K3 -S40 -B10 -BS12 -T-1 -X0 -XL0",
     "plain.txtAIC.txt=608d40a6f8312b82 plain.txtAP.png=ba1f28d631529735 plain.txtAP.txt=fb7ecdebcb9d7888 "
     "plain.txtCOR.txt=5d44e78fa7ff7fd5 plain.txtEN.txt=07ff9407b4c02ab8 plain.txtTR.txt=ae17cac68eeec18e "
     "stdout=0b87c7346d23de54"},
    {"K10 BS", "plain", "-K10 -S40 -B10 -BS12 -T-1 -X0 -XL0",
     "plain.txtAIC.txt=1865123eed6d1b0b plain.txtAP.png=42ef26b5bd4ba705 plain.txtAP.txt=547bcc24b247d01a "
     "plain.txtCOR.txt=5d44e78fa7ff7fd5 plain.txtEN.txt=08175e07b4d460d7 plain.txtTR.txt=1e5754c0d9c459ae "
     "stdout=fbb0c707d632040c"},
    {"covariates T0", "cov", "-K3 -S50 -B20 -T0 -X1 -XL1",
     "cov.txtAIC.txt=96a6ec4de30e8a40 cov.txtAICStock.txt=d56f4deadc719dda cov.txtAP.png=8d95450da296a155 "
     "cov.txtAP.txt=f1847d5bdb8b5258 cov.txtBH.png=b3cc1809fd5fa77b cov.txtBetaStock.txt=e6e66e878546d509 "
     "cov.txtCOR.txt=c4c4c9efcacc0a89 cov.txtDICregr.txt=bec886b81b576f1f cov.txtEN.txt=07ff9407b4c02ab8 "
     "cov.txtPPM.png=44f65902bd85005a cov.txtPPM.txt=1b8322db1f373241 cov.txtPPMqual.png=afd58667cdaf8641 "
     "cov.txtPPMvar1.txt=fa53c67450b9cbc8 cov.txtTR.txt=e9d1ae444d720b04 cov.txtbetaHat.txt=ee22f65404511ef9 "
     "stdout=15aac586e18e2992"},
    {"covariates T1 BS", "cov", "-K3 -S40 -B10 -BS8 -T1 -X1 -XL1",
     "cov.txtAIC.txt=e6ed044d22d04302 cov.txtAICStock.txt=4c38fc1c684baca7 cov.txtAP.png=f2737a9b5c75eb95 "
     "cov.txtAP.txt=e838738d50a52599 cov.txtBH.png=c9c643c3365fde80 cov.txtBetaStock.txt=ea7cad50b59a8980 "
     "cov.txtCOR.txt=7b8c6e1429c68b11 cov.txtDICregr.txt=ca31792400d34de4 cov.txtEN.txt=07ff9407b4c02ab8 "
     "cov.txtPPM.png=e65a85d26bb649da cov.txtPPM.txt=ef55e8f5763e1aed cov.txtPPMqual.png=23e89111d90e05a1 "
     "cov.txtPPMvar1.txt=38fd1e2e69af88eb cov.txtTR.txt=08835a9c2ee03d1e cov.txtbetaHat.txt=1a79e940053b2f25 "
     "stdout=434a4cca95f304b5"},
    {"covariates T2", "cov", "-K4 -S40 -B20 -T2 -X1 -XL1",
     "cov.txtAIC.txt=f52e88610c347800 cov.txtAICStock.txt=757729bcc71a8ff5 cov.txtAP.png=e636cd9f0d54eea5 "
     "cov.txtAP.txt=1b27d736be8360f8 cov.txtBH.png=cc373257286da9e0 cov.txtBetaStock.txt=0326b11f0c8fdc56 "
     "cov.txtCOR.txt=3b3025f3f8300c8b cov.txtDICregr.txt=b1f97ea1b12f5fc8 cov.txtEN.txt=07ee9607b4b1baeb "
     "cov.txtPPM.png=8eafd758439f34da cov.txtPPM.txt=d8ab8d5ebedec980 cov.txtPPMqual.png=856bfa6acfa1bd81 "
     "cov.txtPPMvar1.txt=a528ffd943ea972c cov.txtTR.txt=a9ba20c0f2febea6 cov.txtbetaHat.txt=4c3c9a3b867520be "
     "stdout=16e4a851ac7cfe10"},
    {"covariates T3 BS", "cov", "-K5 -S40 -B10 -BS8 -T3 -X1 -XL1",
     "cov.txtAIC.txt=dbbe289645f35232 cov.txtAICStock.txt=6f2cd9c99c366e65 cov.txtAP.png=6a0e8dcbcc1be3e5 "
     "cov.txtAP.txt=77e606356bd5bce0 cov.txtBH.png=7a2c7e901b78ad4a cov.txtBetaStock.txt=737551f87d14c043 "
     "cov.txtCOR.txt=ca03320dd5cc7e7b cov.txtDICregr.txt=3559891ee6a991fe cov.txtEN.txt=07ee9607b4b1baeb "
     "cov.txtPPM.png=ff0ad1f017bba19a cov.txtPPM.txt=8274d3bb29311ec8 cov.txtPPMqual.png=fcbf0cb0930b4831 "
     "cov.txtPPMvar1.txt=6fff88dd88e442a4 cov.txtTR.txt=a1790a1f90b65f36 cov.txtbetaHat.txt=16d07546ea4853db "
     "stdout=41436f0ce7b1d64f"},
    {"covariates K10", "cov", "-K10 -S40 -B20 -BS5 -T1 -X1 -XL1",
     "cov.txtAIC.txt=46a7ce1c3e79b933 cov.txtAICStock.txt=b63688b793525649 cov.txtAP.png=99d87f654fb22b15 "
     "cov.txtAP.txt=ddbee7e705b04dbf cov.txtBH.png=914d5a518af6b7ce cov.txtBetaStock.txt=60e3ecbe55ea879d "
     "cov.txtCOR.txt=4ae5be570ef0efa2 cov.txtDICregr.txt=bb7b3bdd96bd4881 cov.txtEN.txt=07f1fc07b4b49e14 "
     "cov.txtPPM.png=614afd29e5b2589a cov.txtPPM.txt=8e692e484a23ffdc cov.txtPPMqual.png=966bd6959eaa9d81 "
     "cov.txtPPMvar1.txt=2cb194fc161a7269 cov.txtTR.txt=9278f2537bd5bc6e cov.txtbetaHat.txt=bcedd20339184f77 "
     "stdout=82db5b4749afe764"},
    {"K6 covariates T1", "cov", "-K6 -S40 -B20 -BS5 -T1 -X1 -XL1",
     "cov.txtAIC.txt=ae4a807194466635 cov.txtAICStock.txt=2bef169362897d63 cov.txtAP.png=1f68636e43ccf5c5 "
     "cov.txtAP.txt=3698a4d71b3a9eaa cov.txtBH.png=2e9965f0a2712403 cov.txtBetaStock.txt=86b50c36de502921 "
     "cov.txtCOR.txt=57a497ca956e7608 cov.txtDICregr.txt=cdfddbf43c79125d cov.txtEN.txt=07eb3407b4aede8e "
     "cov.txtPPM.png=44e9d8248c46803a cov.txtPPM.txt=3451242519ac665d cov.txtPPMqual.png=ac946407d70924c1 "
     "cov.txtPPMvar1.txt=89b7c7ee3724c8d9 cov.txtTR.txt=b501e33ae98ca489 cov.txtbetaHat.txt=d5f6263f867ff56e "
     "stdout=a1758ed778cc87bf"},
    {"K7", "plain", "-K7 -S40 -B10 -BS12 -T-1 -X0 -XL0",
     "plain.txtAIC.txt=71a8b1ac91904112 plain.txtAP.png=8154b6493396b005 plain.txtAP.txt=7beddb470f52aefe "
     "plain.txtCOR.txt=5d44e78fa7ff7fd5 plain.txtEN.txt=07f1fc07b4b49e14 plain.txtTR.txt=f9b987331427616c "
     "stdout=58ecb3a8f86a8f50"},
    {"K8 covariates T0", "cov", "-K8 -S40 -B20 -BS5 -T0 -X1 -XL1",
     "cov.txtAIC.txt=062299f55ab25ea3 cov.txtAICStock.txt=11e9db9a6c4de0e3 cov.txtAP.png=eb68c29355a682e5 "
     "cov.txtAP.txt=96dd564bbcc68578 cov.txtBH.png=1e6427f8d5b0c08b cov.txtBetaStock.txt=3bebe70fbac9d527 "
     "cov.txtCOR.txt=d6d2a66633a7201e cov.txtDICregr.txt=c55a4063dbaab4f6 cov.txtEN.txt=07ee9607b4b1baeb "
     "cov.txtPPM.png=dccae2f154f89b3a cov.txtPPM.txt=fd1fc8242dc04958 cov.txtPPMqual.png=a90d1269c5cca1f1 "
     "cov.txtPPMvar1.txt=aedbaa221b3ac6b9 cov.txtTR.txt=05fe7f037e2cc834 cov.txtbetaHat.txt=921535fc8875497a "
     "stdout=dfc7b8c39c0aa708"},
    {"K9", "plain", "-K9 -S40 -B10 -BS12 -T-1 -X0 -XL0",
     "plain.txtAIC.txt=fb2e3ed9a58828a5 plain.txtAP.png=806b99cdbefd91b5 plain.txtAP.txt=d0f3696156901b6b "
     "plain.txtCOR.txt=d31824ae6076f3f7 plain.txtEN.txt=08175e07b4d460d7 plain.txtTR.txt=2c46a7255cc0a20f "
     "stdout=318d068294690206"},
    {"reference individuals", "ref", "-K3 -S40 -B10 -BS8 -T-1 -X0 -XL0 -ref",
     "ref.txtAIC.txt=608d40a6f8312b82 ref.txtAP.png=a0a3651215e8f375 ref.txtAP.txt=cf974501473e2bd5 "
     "ref.txtCOR.txt=5d44e78fa7ff7fd5 ref.txtEN.txt=07ff9407b4c02ab8 ref.txtTR.txt=8c1382359fa4e384 "
     "stdout=3dd398a53b281b82"},
    {"validation on individuals", "cov", "-K3 -S40 -B10 -BS5 -T1 -X1 -XL1 -vind.txt",
     "cov.txtAIC.txt=df348727d1f6e70a cov.txtAICStock.txt=65ff7d3e25b40420 cov.txtAP.png=ad4ee665b014e7b4 "
     "cov.txtAP.txt=d066960754c9f51a cov.txtBH.png=a0e6b28eb9c1d0d4 cov.txtBetaStock.txt=536d97c0ddc5d796 "
     "cov.txtCOR.txt=7729af152aeda1e4 cov.txtDICregr.txt=81e635541d5af1df cov.txtEN.txt=07ff9407b4c02ab8 "
     "cov.txtLH_valid.png=f7d050c6bcbd32aa cov.txtLHstock_valid.txt=24f81c9d35eb3e8e "
     "cov.txtPPM.png=69d8f4a55589b573 cov.txtPPM.txt=eac37d152089648b cov.txtPPM1_valid.txt=190a640b4d427a14 "
     "cov.txtPPM_valid.png=99adb58287c295f4 cov.txtPPM_valid.txt=fd8ccd9dc27e0e2f "
     "cov.txtPPMqual.png=e0e29eb7d046dd41 cov.txtPPMqual_valid.png=1dca0b98f8a2ef61 "
     "cov.txtPPMvar1.txt=7417259b117d5dde cov.txtTR.txt=3e3ea07ee652e74d cov.txtbetaHat.txt=60909be2968608c3 "
     "stdout=91c4d7b7e23ad4bf"},
    {"2-fold validation on loci", "plain", "-K2 -S40 -B10 -BS5 -T-1 -X0 -XL0 -vloci.txt -2fold",
     "plain.txt_RUNRUNa_AIC.txt=971a10b4d0f331a3 plain.txt_RUNRUNa_AP.png=eecbdf8dbf24dcd5 "
     "plain.txt_RUNRUNa_AP.txt=368cc1209220ec02 plain.txt_RUNRUNa_COR.txt=5d44e78fa7ff7fd5 "
     "plain.txt_RUNRUNa_EN.txt=0802fe07b4c314ad plain.txt_RUNRUNa_LH_valid.png=0bae72f018d258c6 "
     "plain.txt_RUNRUNa_LHstock_valid.txt=905dfebde1f3aac1 plain.txt_RUNRUNa_TR.txt=4ed32a6a836b5257 "
     "plain.txt_RUNRUNb_AIC.txt=971a10b4d0f331a3 plain.txt_RUNRUNb_AP.png=de1ce5d0b49363f5 "
     "plain.txt_RUNRUNb_AP.txt=ac69db50f5f8584d plain.txt_RUNRUNb_COR.txt=5d44e78fa7ff7fd5 "
     "plain.txt_RUNRUNb_EN.txt=0802fe07b4c314ad plain.txt_RUNRUNb_LH_valid.png=c092a328b169f338 "
     "plain.txt_RUNRUNb_LHstock_valid.txt=305af6329905c2c8 plain.txt_RUNRUNb_TR.txt=f93d42bb0f3a5424 "
     "plain.txt_cvScore.txt=004b6f3985af2e77 stdout=c0c63e8695b5a2ca"},
    {"series", "cov", "-K2 -S30 -B10 -BS5 -T1 -X1 -XL1 -g1 -h2",
     "cov.txt_RUN1_AIC.txt=74f4674427e3a779 cov.txt_RUN1_AICStock.txt=ca28d1ba4ef8e749 "
     "cov.txt_RUN1_AP.png=e4783b035446a815 cov.txt_RUN1_AP.txt=ae4506cab82a4897 "
     "cov.txt_RUN1_BH.png=52507e8db9daadc0 cov.txt_RUN1_BetaStock.txt=53ca397509068973 "
     "cov.txt_RUN1_COR.txt=a45d94496920c990 cov.txt_RUN1_DICregr.txt=a55f4de50b427c46 "
     "cov.txt_RUN1_EN.txt=0802fe07b4c314ad cov.txt_RUN1_PPM.png=0aee343e4f0667da "
     "cov.txt_RUN1_PPM.txt=2f29f53f5b8226c9 cov.txt_RUN1_PPMqual.png=53d881b9bb0ca8c1 "
     "cov.txt_RUN1_PPMvar1.txt=3fc34c01619f9ffd cov.txt_RUN1_TR.txt=9185c80b4830686d "
     "cov.txt_RUN1_betaHat.txt=52e157b9341513d1 cov.txt_RUN2_AIC.txt=40c186b2e872ee39 "
     "cov.txt_RUN2_AICStock.txt=0da1546456d504b5 cov.txt_RUN2_AP.png=6efd21b31ace55f5 "
     "cov.txt_RUN2_AP.txt=49f0ed52ab403931 cov.txt_RUN2_BH.png=831c4cf51d15d70d "
     "cov.txt_RUN2_BetaStock.txt=b4f343a97c09efb5 cov.txt_RUN2_COR.txt=68782a0b01c2792b "
     "cov.txt_RUN2_DICregr.txt=825b6c02ea45a193 cov.txt_RUN2_EN.txt=0802fe07b4c314ad "
     "cov.txt_RUN2_PPM.png=70b1c10d8b23a2ba cov.txt_RUN2_PPM.txt=356928099b468fa8 "
     "cov.txt_RUN2_PPMqual.png=f74581fc9d853c41 cov.txt_RUN2_PPMvar1.txt=1f9bb827df31a367 "
     "cov.txt_RUN2_TR.txt=9e6202b1d8850a69 cov.txt_RUN2_betaHat.txt=a7a4134b8bf5cd95 stdout=c959c18863b0bea1"},
};

class OutputIdentityTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir = fs::temp_directory_path() / ("fenk_identity_" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    const std::string sim = FENK_BIN_DIR "/fenksim --quiet --N=40 --L=8 --K=3 ";
    const std::string in = "cd " + program_test::shellQuote(dir.string()) + " && ";
    for (const char *cmd : {"--seed=21 --out=plain.txt", "--seed=22 --qual=1 --quant=1 --coords --trend=1 --out=cov.txt",
                            "--seed=23 --ref=6 --out=ref.txt"}) {
      const program_test::Result r = program_test::runCommand(in + sim + cmd);
      ASSERT_EQ(r.status, 0) << r.out;
    }
    std::ofstream(dir / "ind.txt") << "Validation on Individuals\nset1: 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 "
                                       "17 18 19 20 21 22 23 24 25 26 27 28 29 30\n";
    std::ofstream(dir / "loci.txt") << "Loci\nset1: 1 3 5 7\n";
  }
  static void TearDownTestSuite() { fs::remove_all(dir); }

  // Runs every case and compares its hashes (or prints the table).
  static void CheckTable(bool print);
  // Compares one case's "file=hash" list with its row of the table.
  static void CheckCase(const Case &c, const std::string &got);

  // Runs the case in a fresh output folder and returns its "file=hash" list;
  // with `bytes`, also the hashes of every file's bytes, charts included.
  // Without `pixels`, charts are not decoded: the list hashes bytes only.
  static std::string Outputs(const Case &c, std::string *bytes = nullptr) {
    return Outputs(c.name, std::string(c.data) + ".txt", "-N40 -A2 -L8 -D1 " + std::string(c.args), bytes);
  }
  static std::string Outputs(const std::string &name, const std::string &data, const std::string &options,
                             std::string *bytes = nullptr, bool pixels = true) {
    const fs::path out = dir / "out";
    fs::remove_all(out);
    fs::create_directories(out);
    std::vector<std::string> args = {"-F" + data, "-oout"};
    std::istringstream words(options);
    for (std::string w; words >> w;) args.push_back(w);
    // Standard output alone: the generator's note on standard error is not a result.
    const program_test::Result r = program_test::runCommand(
        "{ " + program_test::commandLine(dir.string(), FENK_BIN_DIR "/fenk", args, "GSL_RNG_SEED=7") + " 2>/dev/null; }");
    EXPECT_EQ(r.status, 0) << name << "\n" << r.out;
    std::map<std::string, std::string> hashes, raw;
    hashes["stdout"] = raw["stdout"] = Hash(Normalised(r.out));
    for (const auto &e : fs::directory_iterator(out)) {
      raw[e.path().filename().string()] = Hash(program_test::readFile(e.path()));
      if (pixels) hashes[e.path().filename().string()] = Hash(Content(e.path()));
    }
    if (bytes) *bytes = Join(raw);
    return Join(pixels ? hashes : raw);
  }

  static std::string Join(const std::map<std::string, std::string> &hashes) {
    std::string list;
    for (const auto &[name, h] : hashes) list += (list.empty() ? "" : " ") + name + "=" + h;
    return list;
  }

  static fs::path dir;
};

fs::path OutputIdentityTest::dir;

std::map<std::string, std::string> Split(const std::string &list) {
  std::map<std::string, std::string> m;
  std::istringstream in(list);
  for (std::string item; in >> item;) {
    const size_t eq = item.rfind('=');
    m[item.substr(0, eq)] = item.substr(eq + 1);
  }
  return m;
}

// The same files with the same hashes in two "file=hash" lists.
void ExpectSameFiles(const std::string &what, const std::string &a, const std::string &b) {
  const auto ma = Split(a), mb = Split(b);
  EXPECT_EQ(ma.size(), mb.size()) << what << ": " << a << "\n" << b;
  for (const auto &[name, h] : ma) {
    const auto it = mb.find(name);
    EXPECT_EQ(it == mb.end() ? "missing" : it->second, h) << what << ": " << name;
  }
}

void OutputIdentityTest::CheckCase(const Case &c, const std::string &got) {
  const auto want = Split(c.expected), have = Split(got);
  ASSERT_FALSE(want.empty()) << c.name;
  // The outputs made from the log-likelihoods, against their former text.
  const Former &former = FormerLogLikelihoods();
  const std::string key = std::string(c.name) + "\t";
  size_t formerFiles = 0, formerWant = 0;
  for (auto it = former.lower_bound(key); it != former.end() && it->first.compare(0, key.size(), key) == 0; ++it)
    ++formerWant;
  for (const auto &[name, h] : have) {
    if (!FromLogLikelihood(name)) continue;
    ++formerFiles;
    const auto it = former.find(key + name);
    if (it == former.end()) {
      ADD_FAILURE() << c.name << ": " << name << " is new";
      continue;
    }
    const fs::path file = dir / "out" / name;
    if (file.extension() == ".png")
      EXPECT_EQ(CompareChartWithFormer(file, it->second), "") << c.name << ": " << name;
    else
      EXPECT_EQ(CompareWithFormer(name, it->second, program_test::readFile(file)), "") << c.name << ": " << name;
  }
  EXPECT_EQ(formerFiles, formerWant) << c.name << ": the set of the log-likelihood's outputs changed\n" << got;
  EXPECT_EQ(want.size() + formerFiles, have.size()) << c.name << ": the set of outputs changed\n" << got;
  for (const auto &[name, h] : want) {
    const auto it = have.find(name);
    if (it == have.end()) ADD_FAILURE() << c.name << ": " << name << " is no longer written";
    else EXPECT_EQ(it->second, h) << c.name << ": " << name << " changed";
  }
}

void OutputIdentityTest::CheckTable(bool print) {
  std::string fixture;
  for (const Case &c : kCases) {
    const std::string got = Outputs(c);
    if (!print) {
      CheckCase(c, got);
      continue;
    }
    // The charts' values, run by run in the order of their names.
    fs::create_directories(dir / "again");
    std::vector<std::string> args = {"-F" + std::string(c.data) + ".txt", "-oagain"};
    std::istringstream words("-N40 -A2 -L8 -D1 " + std::string(c.args));
    for (std::string w; words >> w;) args.push_back(w);
    const std::vector<std::vector<double>> lh = LogLikelihoodsOf(dir, args, "7");
    fs::remove_all(dir / "again");
    size_t run = 0;
    std::string hashed;
    for (const auto &[name, h] : Split(got)) {
      if (!FromLogLikelihood(name)) {
        hashed += (hashed.empty() ? "" : " ") + name + "=" + h;
        continue;
      }
      const fs::path file = dir / "out" / name;
      std::string text;
      if (file.extension() != ".png") {
        text = program_test::readFile(file);
      } else {
        std::ostringstream values;
        values.precision(17);
        values << h << "\n";
        for (const double v : run < lh.size() ? lh[run] : std::vector<double>()) values << v << "\n";
        ++run;
        text = values.str();
      }
      fixture += "@@ " + std::string(c.name) + "\t" + name + "\t" + std::to_string(text.size()) + "\n" + text + "\n";
    }
    std::printf("    {\"%s\", \"%s\", \"%s\",\n     \"%s\"},\n", c.name, c.data, c.args, hashed.c_str());
  }
  if (print) std::printf("---- fixtures/identity_loglik.txt\n%s", fixture.c_str());
}

TEST_F(OutputIdentityTest, SameSeedGivesTheSameOutputsAsBefore) {
  CheckTable(std::getenv("FENK_PRINT_HASHES") != nullptr);
}

// On a single core the engine takes other paths (no worker beside the
// sampler, no chart drawn beside the run): the same outputs there too. The runs
// inherit this process's affinity.
// Runs f with this process (and so the runs it starts) bound to its first
// allowed core.
template <class F>
void OnOneCore(F f) {
  cpu_set_t all;
  ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
  int first = 0;
  while (first < CPU_SETSIZE && !CPU_ISSET(first, &all)) ++first;
  ASSERT_LT(first, CPU_SETSIZE);
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(first, &one);
  ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
  f();
  sched_setaffinity(0, sizeof all, &all);
}

// Every file of a case, charts included, is also the same bytes on one core
// as on all of them.
TEST_F(OutputIdentityTest, SameOutputsOnOneCore) {
  for (const Case &c : kCases) {
    std::string onAll, onOne, got;
    Outputs(c, &onAll);
    OnOneCore([&] { got = Outputs(c, &onOne); });
    CheckCase(c, got);
    ExpectSameFiles(std::string(c.name) + ", bytes on one core and on all", onAll, onOne);
  }
}

// Data large enough for every split of a sweep's work across the threads
// (the moves' ratios, the cluster sums, the counts) and for the sweeps'
// log-likelihoods summed in slices beside the sampler: every output is the
// same bytes with no thread beside the sampler and with all the cores.
TEST_F(OutputIdentityTest, LargeDataGiveTheSameOutputsOnOneCoreAndOnAll) {
  cpu_set_t all;
  ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
  if (CPU_COUNT(&all) < 2) GTEST_SKIP() << "one core only";
  const std::string sim = FENK_BIN_DIR "/fenksim --quiet --N=500 --L=1200 --alleles=2 --K=3 ";
  const std::string in = "cd " + program_test::shellQuote(dir.string()) + " && ";
  for (const char *cmd : {"--seed=31 --out=large.txt", "--seed=32 --qual=1 --quant=1 --coords --trend=1 --out=largecov.txt"})
    ASSERT_EQ(program_test::runCommand(in + sim + cmd).status, 0);
  const struct {
    const char *data, *options;
  } runs[] = {
      {"large.txt", "-N500 -A2 -L1200 -K3 -D1 -S30 -B10 -T-1 -X0 -XL0"},
      {"largecov.txt", "-N500 -A2 -L1200 -K3 -D1 -S30 -B10 -BS6 -T1 -X1 -XL1"},
  };
  for (const auto &r : runs) {
    const std::string onAll = Outputs(r.data, r.data, r.options, nullptr, false);
    std::string onOne;
    OnOneCore([&] { onOne = Outputs(r.data, r.data, r.options, nullptr, false); });
    ExpectSameFiles(r.data, onAll, onOne);
  }
}

// One seeded run repeated writes the same bytes every time, charts included.
// Each run puts the chart compressor's state at another address, and the
// compressor once let the address into a chart's bytes: in runs like these
// (2,000 individuals, covariates, validation on individuals, 8 charts) about
// one run in fifty had a chart differ. Repeats alternate one core and all.
TEST_F(OutputIdentityTest, SameSeedGivesTheSameChartBytesInEveryRun) {
  const std::string in = "cd " + program_test::shellQuote(dir.string()) + " && ";
  ASSERT_EQ(program_test::runCommand(in + FENK_BIN_DIR "/fenksim --quiet --N=2000 --L=1200 --alleles=2 --K=3 "
                                          "--seed=32 --qual=1 --quant=1 --coords --trend=1 --out=repeat.txt")
                .status,
            0);
  {
    std::ofstream part(dir / "repeatind.txt");
    part << "Validation on Individuals\nset1:";
    for (int i = 1; i <= 1500; ++i) part << ' ' << i;
    part << '\n';
  }
  const std::string options = "-N2000 -A2 -L1200 -K3 -D1 -S30 -B10 -T1 -X1 -XL1 -vrepeatind.txt";
  auto bytes = [&] { return Outputs("repeat", "repeat.txt", options, nullptr, false); };
  const std::string first = bytes();
  ASSERT_NE(first.find(".png="), std::string::npos) << first;
  constexpr int kRepeats = 24;
  for (int k = 1; k < kRepeats; ++k) {
    std::string again;
    if (k % 2)
      OnOneCore([&] { again = bytes(); });
    else
      again = bytes();
    ExpectSameFiles("repeat " + std::to_string(k), first, again);
  }
}

}  // namespace

// Charts are drawn beside the rest of the run when cores are spare, but a
// chart that cannot be written still ends the run at its own place: the files
// that come after it are not written, and no chart is left under a
// temporary name.
TEST_F(OutputIdentityTest, AChartThatCannotBeWrittenEndsTheRunAtItsPlace) {
  struct Failing {
    const char *chart;
    std::vector<const char *> after;  // written after the chart in a run
  };
  const Failing cases[] = {
      {"BH.png", {"PPM.txt", "PPM.png", "AP.png", "LH.png", "AL.txt"}},
      {"PPM.png", {"PPMvar1.txt", "COR.txt", "AP.png", "LH.png"}},
      {"AP.png", {"EN.txt", "LH.png", "LHstock.txt", "AL.txt"}},
      {"LH.png", {"LHstock.txt", "AL.txt", "DIC.txt"}},
  };
  const fs::path out = dir / "out";
  for (const Failing &c : cases) {
    fs::remove_all(out);
    fs::create_directories(out / (std::string("cov.txt") + c.chart));  // a folder where the chart goes
    const program_test::Result r = program_test::runCommand(program_test::commandLine(
        dir.string(), FENK_BIN_DIR "/fenk",
        {"-Fcov.txt", "-oout", "-N40", "-A2", "-L8", "-D1", "-K3", "-S40", "-B10", "-T1", "-X1", "-XL1"},
        "GSL_RNG_SEED=7"));
    EXPECT_EQ(r.status, 1) << c.chart << "\n" << r.out;
    EXPECT_NE(r.out.find(std::string("Cannot write file out/cov.txt") + c.chart + " - FinishRun"), std::string::npos)
        << r.out;
    for (const char *name : c.after)
      EXPECT_FALSE(fs::exists(out / (std::string("cov.txt") + name))) << c.chart << " failed, yet " << name << " is written";
    for (const auto &e : fs::directory_iterator(out))
      EXPECT_NE(e.path().filename().string()[0], '.') << e.path();
  }
}

// Genotype import: fenksim data written as VCF by simvcf, compressed with
// bgzip and converted to BCF with bcftools, read back as the same data file
// and giving the same fenk run; the encodings real files use, from VCF text
// and from bcftools' BCF; a contig or a tag the header does not define, read
// as bcftools reads it with a warning; every refusal, leaving nothing at the
// outputs.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <htslib/hts_log.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "OutOfMemory.h"
#include "VcfImport.h"
#include "VcfImportRecords.h"
#include "tools_test_support.h"

using namespace fenktools;
using tools_test::readFile;
using tools_test::TempDir;
using tools_test::writeFile;

namespace {

namespace fs = std::filesystem;

const std::string kBin = FENK_BIN_DIR;

struct Ran {
  int status = -1;  // exit status; -1 when the program did not exit normally
  std::string out, err;
};

// Runs a program from its argument list, no shell, in `dir`; its standard
// output goes to `stdoutPath` when one is given.
Ran run(const std::vector<std::string> &args, const std::string &dir, const std::string &stdoutPath = "") {
  const std::string base = ::testing::TempDir() + "vcfimport_run_" + std::to_string(::getpid());
  const std::string outPath = stdoutPath.empty() ? base + ".out" : stdoutPath, errPath = base + ".err";
  const pid_t pid = fork();
  if (pid == 0) {
    const int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (out < 0 || err < 0 || ::chdir(dir.c_str()) != 0) _exit(126);
    ::dup2(out, 1);
    ::dup2(err, 2);
    std::vector<char *> argv;
    for (const std::string &a : args) argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    ::execvp(argv[0], argv.data());
    _exit(127);
  }
  Ran r;
  int st = 0;
  if (pid > 0 && waitpid(pid, &st, 0) == pid && WIFEXITED(st)) r.status = WEXITSTATUS(st);
  if (stdoutPath.empty()) r.out = readFile(outPath);
  r.err = readFile(errPath);
  std::remove(errPath.c_str());
  if (stdoutPath.empty()) std::remove(outPath.c_str());
  return r;
}

// The words of the fenk command line fenkimport printed (the line after
// "Run fenk on it with ..."), its program first.
std::vector<std::string> printedCommand(const std::string &out) {
  const size_t run = out.find("Run fenk on it with");
  if (run == std::string::npos) return {};
  const size_t at = out.find('\n', run) + 1;
  std::istringstream line(out.substr(at, out.find('\n', at) - at));
  std::vector<std::string> words;
  for (std::string w; line >> w;) words.push_back(w);
  return words;
}

bool onPath(const std::string &tool) {
  const char *path = std::getenv("PATH");
  std::stringstream dirs(path ? path : "");
  std::string dir;
  while (std::getline(dirs, dir, ':'))
    if (!dir.empty() && ::access((dir + "/" + tool).c_str(), X_OK) == 0) return true;
  return false;
}

#define REQUIRE_HTS_TOOLS()                                    \
  if (!onPath("bgzip") || !onPath("bcftools"))                 \
  GTEST_SKIP() << "bgzip or bcftools is missing (scripts/install-deps.sh installs them)"

void mustRun(const std::vector<std::string> &args, const std::string &dir, const std::string &stdoutPath = "") {
  const Ran r = run(args, dir, stdoutPath);
  ASSERT_EQ(r.status, 0) << args[0] << ": " << r.out << r.err;
}

std::vector<std::vector<std::string>> tokenRows(const std::string &path) {
  std::vector<std::vector<std::string>> rows;
  std::istringstream in(readFile(path));
  std::string line, token;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    rows.emplace_back();
    while (words >> token) rows.back().push_back(token);
  }
  return rows;
}

// The same names and the same numbers, however each number is written.
void expectSameData(const std::string &expected, const std::string &actual) {
  const auto want = tokenRows(expected), got = tokenRows(actual);
  ASSERT_EQ(want.size(), got.size());
  for (size_t r = 0; r < want.size(); ++r) {
    ASSERT_EQ(want[r].size(), got[r].size()) << "row " << r;
    EXPECT_EQ(want[r][0], got[r][0]) << "row " << r;
    for (size_t c = 1; c < want[r].size(); ++c)
      ASSERT_EQ(std::stod(want[r][c]), std::stod(got[r][c])) << "row " << r << ", column " << c;
  }
}

std::set<std::string> filesIn(const std::string &dir) {
  std::set<std::string> names;
  for (const auto &e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
  return names;
}

// ---------------------------------------------------------------------------
// Round trip

TEST(VcfImportRoundTrip, FenksimDataComesBackFromVcfBgzipAndBcfAndRunsTheSame) {
  REQUIRE_HTS_TOOLS();
  TempDir dir;
  const std::string d = dir.path.string();
  const std::string N = "60", L = "30";
  // Qualitative codes out of order, two quantitative covariates, coordinates.
  mustRun({kBin + "/fenksim", "--quiet", "--seed=11", "--N=" + N, "--A=2", "--L=" + L, "--alleles=2", "--K=2",
           "--qual=1", "--qual-codes=5,2,9", "--quant=2", "--coords", "--extra-cols=1", "--out=sim.txt"},
          d);
  // The table lists the samples in the reverse of the VCF's order.
  mustRun({FENK_SIMVCF, "--data=sim.txt", "--N=" + N, "--A=2", "--L=" + L, "--qual=1", "--quant=2", "--coords",
           "--vcf=sim.vcf", "--table=samples.tsv", "--reverse-table", "--phased"},
          d);
  mustRun({"bgzip", "-c", "sim.vcf"}, d, dir.file("sim.vcf.gz"));
  mustRun({"bcftools", "view", "-Ob", "-o", "sim.bcf", "sim.vcf.gz"}, d);

  int threads = 0;
  for (const std::string input : {"sim.vcf", "sim.vcf.gz", "sim.bcf"}) {
    SCOPED_TRACE(input);
    ImportOptions o;
    o.vcfPath = dir.file(input);
    o.samplesPath = dir.file("samples.tsv");
    o.outPath = dir.file(input + ".data.txt");
    o.qual = {"q1"};
    o.quant = {"x1", "x2"};
    o.coords = {"cx", "cy"};
    o.threads = ++threads;  // 1, 2, 3: the same file on any number
    const ImportResult r = ImportVcf(o);
    ASSERT_TRUE(r.ok) << r.message;
    EXPECT_EQ(r.individuals, 60);
    EXPECT_EQ(r.ploidy, 2);
    EXPECT_EQ(r.loci, 30);
    EXPECT_EQ(r.extraColumns, 1);
    EXPECT_EQ(r.nQual, 1);
    EXPECT_EQ(r.nQuant, 2);
    EXPECT_TRUE(r.coordinates);
    EXPECT_EQ(r.missingCalls, 0);
    expectSameData(dir.file("sim.txt"), o.outPath);
    const auto loci = tokenRows(LociPath(o.outPath));
    ASSERT_EQ(loci.size(), 30u);
    EXPECT_EQ(loci[0][0], "1");
    EXPECT_EQ(loci[0][1], "1000");
    EXPECT_EQ(loci[29][2], "snp30");
    EXPECT_EQ(loci[29][3], "A");
  }

  // The command line, and fenk run with the command line it prints.
  const Ran imported = run({kBin + "/fenkimport", "--vcf=sim.bcf", "--samples=samples.tsv", "--out=imported.txt",
                            "--qual=q1", "--quant=x1,x2", "--coords=cx,cy", "--threads=2"},
                           d);
  ASSERT_EQ(imported.status, 0) << imported.err;
  EXPECT_EQ(imported.err, "");
  const std::vector<std::string> printed = printedCommand(imported.out);
  ASSERT_GT(printed.size(), 1u) << imported.out;
  std::vector<std::string> importedArgs{kBin + "/fenk"}, originalArgs{kBin + "/fenk"};
  const std::vector<std::pair<std::string, std::string>> placeholders{
      {"-K<K>", "-K2"}, {"-S<sweeps>", "-S300"}, {"-B<burn-in>", "-B100"}};
  for (std::string w : std::vector<std::string>(printed.begin() + 1, printed.end())) {
    EXPECT_NE(w.rfind("-M", 0), 0u) << "no missing call, no -M";
    for (const auto &[from, to] : placeholders)
      if (w == from) w = to;
    importedArgs.push_back(w);
    originalArgs.push_back(w == "-Fimported.txt" ? "-Fsim.txt" : w);
  }
  const std::vector<std::string> want{"-Fimported.txt", "-N60", "-A2", "-L30", "-K2", "-S300", "-B100",
                                      "-T1", "-X2", "-XL1", "-c1"};
  for (const std::string &w : want)
    EXPECT_NE(std::find(importedArgs.begin(), importedArgs.end(), w), importedArgs.end()) << w;
  ::setenv("GSL_RNG_SEED", "3", 1);
  const Ran onImported = run(importedArgs, d), onOriginal = run(originalArgs, d);
  ::unsetenv("GSL_RNG_SEED");
  ASSERT_EQ(onImported.status, 0) << onImported.out << onImported.err;
  ASSERT_EQ(onOriginal.status, 0) << onOriginal.out << onOriginal.err;
  for (const char *suffix : {"AP.txt", "AL.txt", "betaHat.txt"}) {
    const std::string a = readFile(dir.file(std::string("imported.txt") + suffix));
    EXPECT_FALSE(a.empty()) << suffix;
    EXPECT_EQ(a, readFile(dir.file(std::string("sim.txt") + suffix))) << suffix;
  }
}

// ---------------------------------------------------------------------------
// Real encodings

std::string vcfText(const std::vector<std::string> &samples, const std::string &records) {
  std::string t = "##fileformat=VCFv4.2\n##contig=<ID=1>\n"
                  "##FORMAT=<ID=GT,Number=1,Type=String,Description=\"Genotype\">\n"
                  "##FORMAT=<ID=DP,Number=1,Type=Integer,Description=\"Depth\">\n"
                  "#CHROM\tPOS\tID\tREF\tALT\tQUAL\tFILTER\tINFO\tFORMAT";
  for (const std::string &s : samples) t += "\t" + s;
  return t + "\n" + records;
}

// A record at POS with the given alleles and GT calls.
std::string record(int pos, const std::string &ref, const std::string &alt, const std::vector<std::string> &calls,
                   const std::string &format = "GT") {
  std::string t = "1\t" + std::to_string(pos) + "\t.\t" + ref + "\t" + alt + "\t.\t.\t.\t" + format;
  for (const std::string &c : calls) t += "\t" + c;
  return t + "\n";
}

std::string manyAlts(int n) {
  std::string alts;
  for (int k = 1; k <= n; ++k) alts += (k > 1 ? "," : "") + ("A" + std::string(static_cast<size_t>(k), 'C'));
  return alts;
}

struct EncodingCase {
  const char *name;
  std::vector<std::string> samples;
  std::string records;
  std::string tableName;
  std::string table;
  std::function<void(ImportOptions &)> options;
  std::string expected;  // the data file
  int ploidy;
  long long missing;
};

std::vector<EncodingCase> encodingCases() {
  const auto none = [](ImportOptions &) {};
  return {
      {"PhasedAndUnphased", {"a", "b", "c"},
       record(10, "A", "G", {"0|1", "1/0", "1|1"}) + record(20, "C", "T", {"0/0", "0|1", "1/1"}), "t.tsv",
       "name\nc\na\nb\n", none, "a 1 1\na 2 1\nb 2 1\nb 1 2\nc 2 2\nc 2 2\n", 2, 0},
      {"Haploid", {"a", "b"}, record(10, "A", "G", {"0", "1"}) + record(20, "A", "G", {"1", "."}) +
       record(30, "A", "G", {".", "0"}), "t.tsv", "name\na\nb\n", none, "a 1 2 -9\nb 2 -9 1\n", 1, 2},
      {"MultiAllelic", {"a", "b"},
       record(10, "A", "T,G,C", {"3/2", "0/1"}) + record(20, "A", "G", {"1/1", "0/0"}), "t.tsv", "name\na\nb\n",
       none, "a 4 2\na 3 2\nb 1 1\nb 2 1\n", 2, 0},
      // A lone "." in a diploid file misses both copies; "0/." one.
      {"MissingCalls", {"a", "b", "c"},
       record(10, "A", "G", {"./.", "0/1", "."}) + record(20, "A", "G", {"0/.", ".|1", "1/1"}), "t.tsv",
       "name\na\nb\nc\n", [](ImportOptions &o) { o.missingCode = -1; },
       "a -1 1\na -1 -1\nb 1 -1\nb 2 2\nc -1 2\nc -1 2\n", 2, 6},
      // The ploidy comes from the first call with an allele.
      {"OnlyMissingBeforeTheFirstCall", {"a", "b"},
       record(10, "A", "G", {"./.", "."}) + record(20, "A", "G", {"0/1", "1/1"}), "t.tsv", "name\na\nb\n", none,
       "a -9 1\na -9 2\nb -9 2\nb -9 2\n", 2, 4},
      // Missing calls only: the widest call gives the ploidy, not the first.
      {"OnlyMissingCalls", {"a", "b"},
       record(10, "A", "G", {".", "."}) + record(20, "A", "G", {"./.", "./."}), "t.tsv", "name\na\nb\n", none,
       "a -9 -9\na -9 -9\nb -9 -9\nb -9 -9\n", 2, 8},
      // 301 alleles: the locus is held two bytes a copy.
      {"ThreeHundredAlleles", {"a", "b"},
       record(10, "A", manyAlts(300), {"300/0", "299|1"}) + record(20, "A", "G", {"0/1", "1/1"}), "t.tsv",
       "name\na\nb\n", none, "a 301 1\na 1 2\nb 300 2\nb 2 2\n", 2, 0},
      // The locus is widened at the last sample's call: the codes stored
      // narrow before it (and a missing copy) move over.
      {"WidenedAfterNarrowCalls", {"a", "b", "c"}, record(10, "A", manyAlts(300), {"0/1", "./2", "300/299"}), "t.tsv",
       "name\na\nb\nc\n", none, "a 1\na 2\nb -9\nb 3\nc 301\nc 300\n", 2, 1},
      // A .csv table: commas, quoted cells, numbers written as the engine
      // reads them; a name with a blank becomes one token.
      {"CsvTableWithCovariates", {"x y", "b"}, record(10, "A", "G", {"0/1", "1/1"}), "t.csv",
       "name,\"pop\",h,lon,lat\n\"x y\",+3,1.50,2e-1,-7\nb,-2,0,10,0.125\n",
       [](ImportOptions &o) {
         o.qual = {"pop"};
         o.quant = {"h"};
         o.coords = {"lon", "lat"};
       },
       "x_y 3 1.5 0.2 -7 1\nx_y 3 1.5 0.2 -7 2\nb -2 0 10 0.125 2\nb -2 0 10 0.125 2\n", 2, 0},
  };
}

TEST(VcfImportEncodings, VcfTextAndBcfGiveTheExpectedDataFile) {
  const bool tools = onPath("bcftools");
  for (const EncodingCase &c : encodingCases()) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    writeFile(dir.file("in.vcf"), vcfText(c.samples, c.records));
    writeFile(dir.file(c.tableName), c.table);
    std::vector<std::string> inputs{"in.vcf"};
    if (tools) {
      mustRun({"bcftools", "view", "-Ob", "-o", "in.bcf", "in.vcf"}, dir.path.string());
      inputs.push_back("in.bcf");
    }
    for (const std::string &input : inputs) {
      SCOPED_TRACE(input);
      ImportOptions o;
      o.vcfPath = dir.file(input);
      o.samplesPath = dir.file(c.tableName);
      o.outPath = dir.file(input + ".txt");
      c.options(o);
      const ImportResult r = ImportVcf(o);
      ASSERT_TRUE(r.ok) << r.message;
      EXPECT_EQ(readFile(o.outPath), c.expected);
      EXPECT_EQ(r.ploidy, c.ploidy);
      EXPECT_EQ(r.missingCalls, c.missing);
      EXPECT_EQ(r.individuals, static_cast<long long>(c.samples.size()));
    }
  }
  if (!tools) GTEST_SKIP() << "bcftools is missing: the VCF text alone was read";
}

// The genotypes lie in chunks of loci and are written through a tile of rows
// and a buffer: with sizes a few loci and rows long, a small file crosses
// every boundary, wide loci among them, and must come out as with the
// default sizes (one chunk, one tile) and as drawn.
TEST(VcfImportEncodings, ChunkTileAndBufferBoundariesChangeNothing) {
  const unsigned seed = 20240611;
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 draw(seed);
  const int N = 7, A = 2, L = 41;
  const std::set<int> wide{0, 5, 6, 17, 40};  // 300 alleles: two bytes a copy
  std::vector<std::string> samples;
  std::string table = "name\n";
  for (int s = 0; s < N; ++s) {
    samples.push_back("s" + std::to_string(s));
    table += samples.back() + "\n";
  }
  std::vector<std::vector<std::string>> codes(N * A);  // [row][locus], as the data file writes them
  std::string records, loci;
  for (int l = 0; l < L; ++l) {
    const int alleles = wide.count(l) ? 301 : 2 + static_cast<int>(draw() % 3);
    const std::string alt = alleles == 301 ? manyAlts(300) : manyAlts(alleles - 1);
    std::vector<std::string> calls;
    for (int s = 0; s < N; ++s) {
      std::string call;
      for (int a = 0; a < A; ++a) {
        const bool missing = draw() % 10 == 0;
        const int allele = static_cast<int>(draw() % static_cast<unsigned>(alleles));
        call += (a ? "/" : "") + (missing ? std::string(".") : std::to_string(allele));
        codes[s * A + a].push_back(missing ? "-9" : std::to_string(allele + 1));
      }
      calls.push_back(call);
    }
    records += record(100 + l, "A", alt, calls);
    loci += "1\t" + std::to_string(100 + l) + "\t.\tA\t" + alt + "\n";
  }
  std::string expected;
  for (int r = 0; r < N * A; ++r) {
    expected += samples[r / A];
    for (const std::string &c : codes[r]) expected += " " + c;
    expected += "\n";
  }
  TempDir dir;
  writeFile(dir.file("in.vcf"), vcfText(samples, records));
  writeFile(dir.file("t.tsv"), table);
  const size_t copies = N * A;
  const struct {
    const char *name;
    size_t chunk, tile, flush;
  } sizes[] = {
      {"defaults", ImportOptions().chunkBytes, ImportOptions().tileBytes, ImportOptions().flushBytes},
      {"a locus a chunk, a row a tile, a row a write", 1, 1, 1},
      {"3 loci a chunk, 3 rows a tile", 3 * copies, 3 * 2 * L, 100},
      {"a chunk ending with a wide locus, 4 rows a tile", 5 * copies, 4 * 2 * L, 1000},
  };
  for (const auto &z : sizes) {
    SCOPED_TRACE(z.name);
    ImportOptions o;
    o.vcfPath = dir.file("in.vcf");
    o.samplesPath = dir.file("t.tsv");
    o.outPath = dir.file("d.txt");
    o.chunkBytes = z.chunk;
    o.tileBytes = z.tile;
    o.flushBytes = z.flush;
    const ImportResult r = ImportVcf(o);
    ASSERT_TRUE(r.ok) << r.message;
    EXPECT_EQ(r.loci, L);
    EXPECT_EQ(readFile(o.outPath), expected);
    EXPECT_EQ(readFile(LociPath(o.outPath)), loci);
  }
}

// Population names as real tables hold them: coded 1, 2, ... in order of
// first appearance in the table (not the VCF's order), beside a column of
// integer codes kept as given; the levels go to the levels file and the
// summary. A later import without labels takes the stale levels file away.
TEST(VcfImportEncodings, TextLabelsAreCodedInOrderOfFirstAppearance) {
  TempDir dir;
  writeFile(dir.file("in.vcf"), vcfText({"a", "b", "c", "d"}, record(5, "A", "G", {"0", "1", "1", "0"})));
  writeFile(dir.file("t.csv"), "name,pop,region\nc,JPT+CHB,7\nb,YRI,3\nd,\"JPT+CHB\",7\na,CEU,-2\n");
  ImportOptions o;
  o.vcfPath = dir.file("in.vcf");
  o.samplesPath = dir.file("t.csv");
  o.outPath = dir.file("d.txt");
  o.qual = {"region", "pop"};
  const ImportResult r = ImportVcf(o);
  ASSERT_TRUE(r.ok) << r.message;
  EXPECT_EQ(readFile(o.outPath), "a -2 3 1\nb 3 2 2\nc 7 1 2\nd 7 1 1\n");
  ASSERT_EQ(r.levels.size(), 1u);
  EXPECT_EQ(r.levels[0].column, "pop");
  EXPECT_EQ(r.levels[0].labels, (std::vector<std::string>{"JPT+CHB", "YRI", "CEU"}));
  EXPECT_EQ(readFile(LevelsPath(o.outPath)), "column\tcode\tlabel\npop\t1\tJPT+CHB\npop\t2\tYRI\npop\t3\tCEU\n");
  const std::string summary = ImportSummary(o, r);
  EXPECT_NE(summary.find("(also in " + LevelsPath(o.outPath) + "):\n  pop: 1 = JPT+CHB, 2 = YRI, 3 = CEU\n"),
            std::string::npos)
      << summary;

  o.qual = {"region"};
  const ImportResult codes = ImportVcf(o);
  ASSERT_TRUE(codes.ok) << codes.message;
  EXPECT_TRUE(codes.levels.empty());
  EXPECT_EQ(readFile(o.outPath), "a -2 1\nb 3 2\nc 7 2\nd 7 1\n");
  EXPECT_FALSE(fs::exists(LevelsPath(o.outPath)));
  EXPECT_EQ(ImportSummary(o, codes).find("levels"), std::string::npos);
}

TEST(VcfImportEncodings, LociFileNamesEverySite) {
  TempDir dir;
  writeFile(dir.file("in.vcf"), vcfText({"a"}, "1\t10\trs7\tA\tG,T\t.\t.\t.\tGT\t0/2\n"
                                               "1\t25\t.\tC\t.\t.\t.\t.\tGT\t0/0\n"));
  writeFile(dir.file("t.tsv"), "name\na\n");
  ImportOptions o;
  o.vcfPath = dir.file("in.vcf");
  o.samplesPath = dir.file("t.tsv");
  o.outPath = dir.file("d.txt");
  ASSERT_TRUE(ImportVcf(o).ok);
  EXPECT_EQ(readFile(dir.file("d.txt.loci.txt")), "1\t10\trs7\tA\tG,T\n1\t25\t.\tC\t.\n");
}

TEST(VcfImportEncodings, ReadSampleColumnsSplitsTabsOrCsvCommas) {
  TempDir dir;
  writeFile(dir.file("t.tsv"), "\nname\tpop, region\t x \r\na\t1\t2\n");
  writeFile(dir.file("t.CSV"), "\xEF\xBB\xBF\"name\",pop,\"x\"\n");
  std::vector<std::string> columns;
  std::string error;
  ASSERT_TRUE(ReadSampleColumns(dir.file("t.tsv"), columns, error)) << error;
  EXPECT_EQ(columns, (std::vector<std::string>{"name", "pop, region", "x"}));
  ASSERT_TRUE(ReadSampleColumns(dir.file("t.CSV"), columns, error)) << error;
  EXPECT_EQ(columns, (std::vector<std::string>{"name", "pop", "x"}));
  EXPECT_FALSE(ReadSampleColumns(dir.file("none.tsv"), columns, error));
  EXPECT_NE(error.find("none.tsv"), std::string::npos) << error;
}

// ---------------------------------------------------------------------------
// What the header does not define

// The data file of samples a and b (no covariates) as bcftools reads the
// genotypes: a row per copy, allele i as i + 1, a missing copy as -9, a call
// without any allele ("." or "./.") missing all A copies.
std::string dataByBcftools(const std::string &dir, const std::string &vcf, int A) {
  const Ran q = run({"bcftools", "query", "-f", "[%SAMPLE\t%GT\t]\n", vcf}, dir);
  EXPECT_EQ(q.status, 0) << q.err;
  std::vector<std::string> names, rows;
  std::istringstream lines(q.out);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream fields(line);
    std::string name, gt;
    for (size_t s = 0; std::getline(fields, name, '\t') && std::getline(fields, gt, '\t'); ++s) {
      if (s == names.size()) names.push_back(name), rows.resize(names.size() * A);
      std::vector<std::string> copies;
      std::istringstream alleles(gt);
      for (std::string a; std::getline(alleles, a, gt.find('|') != std::string::npos ? '|' : '/');)
        copies.push_back(a == "." ? "-9" : std::to_string(std::stoi(a) + 1));
      if (std::all_of(copies.begin(), copies.end(), [](const std::string &c) { return c == "-9"; }))
        copies.assign(A, "-9");
      for (int a = 0; a < A; ++a) rows[s * A + a] += " " + copies.at(a);
    }
  }
  std::string text;
  for (size_t r = 0; r < rows.size(); ++r) text += names[r / A] + rows[r] + "\n";
  return text;
}

struct HeaderGapCase {
  const char *name;
  std::string vcf;
  std::string expected;               // the data file
  std::vector<std::string> warnings;  // ImportResult::warnings
};

std::vector<HeaderGapCase> headerGapCases() {
  const std::string undefined = ", which the header does not define; read as htslib reads it.";
  return {
      // Said once per tag, at its first record, also beside a tag already said.
      {"Info",
       vcfText({"a", "b"}, "1\t5\t.\tA\tG\t.\t.\tXX=1\tGT\t0/1\t1/1\n"
                           "1\t9\t.\tC\tT\t.\t.\tXX=2;YY\tGT\t1|0\t./.\n"),
       "a 1 2\na 2 1\nb 2 -9\nb 2 -9\n",
       {"the record at 1:5 (record 1) uses INFO XX" + undefined,
        "the record at 1:9 (record 2) uses INFO YY" + undefined}},
      {"Filter",
       vcfText({"a", "b"}, "1\t5\t.\tA\tG\t.\tPASS\t.\tGT\t0/1\t1/1\n1\t9\t.\tC\tT\t.\tq10\t.\tGT\t0/0\t0/1\n"
                           "1\t12\t.\tC\tT\t.\tq10\t.\tGT\t1/1\t0/1\n"),
       "a 1 1 2\na 2 1 2\nb 2 1 1\nb 2 2 2\n", {"the record at 1:9 (record 2) uses FILTER q10" + undefined}},
      // htslib's flag for the contig is lost to the INFO tag's beside it.
      {"Contig",
       vcfText({"a", "b"}, "1\t5\t.\tA\tG\t.\t.\t.\tGT\t0/1\t1/1\n16\t7\trs7\tA\tG,T\t.\t.\tZZ\tGT\t2|1\t1/.\n"
                           "16\t8\t.\tA\tG\t.\t.\t.\tGT\t0|1\t0/0\n"),
       "a 1 3 1\na 2 2 2\nb 2 2 1\nb 2 -9 1\n",
       {"the record at 16:7 (record 2) is on contig 16" + undefined,
        "the record at 16:7 (record 2) uses INFO ZZ" + undefined}},
      // htslib knows GT by its name and decodes it as when the header defines
      // it: phased, missing copies, a call with no allele, multi-allelic.
      {"FormatGt",
       "##fileformat=VCFv4.2\n##contig=<ID=1>\n"
       "##FORMAT=<ID=DP,Number=1,Type=Integer,Description=\"Depth\">\n"
       "#CHROM\tPOS\tID\tREF\tALT\tQUAL\tFILTER\tINFO\tFORMAT\ta\tb\n"
       "1\t5\t.\tA\tG\t.\t.\t.\tGT:DP\t0/1:3\t1|1:4\n1\t6\t.\tA\tG,T\t.\t.\t.\tGT\t./.\t2/.\n"
       "1\t7\t.\tA\tG\t.\t.\t.\tGT\t0|1\t.\n",
       "a 1 -9 1\na 2 -9 2\nb 2 3 -9\nb 2 -9 -9\n", {"the record at 1:5 (record 1) uses FORMAT GT" + undefined}},
  };
}

// A contig, or an INFO, FILTER or FORMAT GT tag, that the header does not
// define is read as htslib and bcftools read it: the same genotypes and
// sites as bcftools query, and one warning each in the summary.
TEST(VcfImportHeaderGaps, ReadAsBcftoolsReadsThemWithOneWarningEach) {
  const bool tools = onPath("bcftools");
  for (const HeaderGapCase &c : headerGapCases()) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    writeFile(dir.file("in.vcf"), c.vcf);
    writeFile(dir.file("t.tsv"), "name\na\nb\n");
    ImportOptions o;
    o.vcfPath = dir.file("in.vcf");
    o.samplesPath = dir.file("t.tsv");
    o.outPath = dir.file("d.txt");
    const ImportResult r = ImportVcf(o);
    ASSERT_TRUE(r.ok) << r.message;
    EXPECT_EQ(readFile(o.outPath), c.expected);
    EXPECT_EQ(r.warnings, c.warnings);
    const std::string summary = ImportSummary(o, r);
    for (const std::string &w : c.warnings)
      EXPECT_NE(summary.find("\nWarning: " + w + "\n"), std::string::npos) << summary;
    if (!tools) continue;
    EXPECT_EQ(readFile(o.outPath), dataByBcftools(dir.path.string(), "in.vcf", 2));
    const Ran sites = run({"bcftools", "query", "-f", "%CHROM\t%POS\t%ID\t%REF\t%ALT\n", "in.vcf"}, dir.path.string());
    EXPECT_EQ(readFile(LociPath(o.outPath)), sites.out);
  }
  if (!tools) GTEST_SKIP() << "bcftools is missing: the genotypes were compared with the expected file only";
}

// Each of htslib's non-critical errors on a record it returns, by whether it
// could change a genotype: only a contig or a tag missing from the header is
// read; the rest, and a code htslib may add, refuse the record.
TEST(VcfImportHeaderGaps, OnlyWhatCannotChangeAGenotypeIsRead) {
  EXPECT_EQ(vcfimport::RefusedRecordErrors(BCF_ERR_CTG_UNDEF | BCF_ERR_TAG_UNDEF), 0);
  for (int code : {BCF_ERR_NCOLS, BCF_ERR_LIMITS, BCF_ERR_CHAR, BCF_ERR_CTG_INVALID, BCF_ERR_TAG_INVALID, 1 << 7})
    EXPECT_EQ(vcfimport::RefusedRecordErrors(code | BCF_ERR_CTG_UNDEF | BCF_ERR_TAG_UNDEF), code) << code;
}

// A summary shows 30 warnings and counts the rest: a draft assembly may have
// thousands of contigs, none in its header.
TEST(VcfImportHeaderGaps, SummaryShowsThirtyWarningsAndCountsTheRest) {
  ImportOptions o;
  o.vcfPath = "in.vcf";
  o.outPath = "d.txt";
  ImportResult r;
  r.ok = true;
  for (int k = 1; k <= 32; ++k) r.warnings.push_back("contig " + std::to_string(k) + ".");
  const std::string summary = ImportSummary(o, r);
  EXPECT_NE(summary.find("\nWarning: contig 30.\nWarning: 2 more contigs or tags that the header does not define, "
                         "read as htslib reads them.\n"),
            std::string::npos)
      << summary;
  EXPECT_EQ(summary.find("contig 31"), std::string::npos) << summary;
}

// ---------------------------------------------------------------------------
// Refusals

struct RefusalCase {
  const char *name;
  std::string vcf;    // in.vcf's text
  std::string table;  // t.tsv's text
  std::function<void(ImportOptions &, TempDir &)> options;
  std::vector<std::string> expected;  // parts of the message
};

std::vector<RefusalCase> refusalCases() {
  const auto none = [](ImportOptions &, TempDir &) {};
  const std::string ab = "name\na\nb\n";
  const std::string good = vcfText({"a", "b"}, record(5, "A", "G", {"0/1", "1/1"}));
  std::vector<std::string> many{"a"};
  for (int k = 1; k <= 12; ++k) many.push_back("extra" + std::to_string(k));
  std::vector<std::string> manyCalls(many.size(), "0/1");
  return {
      {"NotAVcf", "name\tpop\na\t1\n", ab, none, {"in.vcf is not a VCF or BCF file"}},
      // htslib knows a VCF by its first line: the message names that line.
      {"NoFileformatLine", good.substr(good.find('\n') + 1), ab, none,
       {"in.vcf is not a VCF or BCF file (htslib reads it as unknown text): a VCF file starts with the line "
        "##fileformat=VCFv4.x", "its first line is \"##contig=<ID=1>\"."}},
      // A last line cut short: before its FORMAT column, or among its samples.
      {"LineCutBeforeFormat", vcfText({"a", "b"}, record(5, "A", "G", {"0/1", "1/1"}) + "1\t6\t.\tA\tG"), ab, none,
       {"in.vcf: the line of record 2 is short: it ends before its FORMAT column, but the header names 11 columns",
        "the line is \"1 6 . A G\". The file may be truncated."}},
      {"LineCutAmongSamples", vcfText({"a", "b"}, record(5, "A", "G", {"0/1", "1/1"}) + "1\t6\t.\tA\tG\t.\t.\t.\tGT\t0/1"),
       ab, none,
       {"record 2 is malformed or the file is truncated (htslib: a wrong number of columns), at 1:6; the line is "
        "\"1 6 . A G . . . GT 0/1\"."}},
      {"GenotypeNotANumber", vcfText({"a", "b"}, record(5, "A", "G", {"0/x", "1/1"})), ab, none,
       {"record 1 is malformed or the file is truncated, at 1:5; the line is \"1 5 . A G . . . GT 0/x 1/1\"."}},
      // A tag the header does not define is read, but not the GT beside it.
      {"GenotypeNotANumberBesideAnUndefinedTag", vcfText({"a", "b"}, "1\t5\t.\tA\tG\t.\t.\tXX=1\tGT\t0/x\t1/1\n"),
       ab, none,
       {"record 1 is malformed or the file is truncated", "at 1:5; the line is \"1 5 . A G . . XX", "GT 0/x 1/1\"."}},
      {"NoSuchFile", good, ab, [](ImportOptions &o, TempDir &d) { o.vcfPath = d.file("none.vcf"); },
       {"Cannot open file", "none.vcf"}},
      {"MalformedRecord", vcfText({"a", "b"}, record(5, "A", "G", {"0/1"})), ab, none,
       {"Cannot read the VCF/BCF file", "in.vcf", "record 1 is malformed", "wrong number of columns"}},
      {"NoGT", vcfText({"a", "b"}, record(5, "A", "G", {"3", "4"}, "DP")), ab, none,
       {"in.vcf", "1:5 (record 1) has no genotypes (no GT field)"}},
      // Mixed within a record: the samples are split, not the sites.
      {"MixedPloidy", vcfText({"a", "b"}, record(5, "A", "G", {"0/1", "1/1"}) + record(9, "A", "G", {"0/1", "1"})),
       ab, none,
       {"in.vcf", "samples of mixed ploidy at 1:9 (record 2): sample b has 1 allele copy, sample a has 2",
        "bcftools view -s", "make the ploidy uniform"}},
      {"PloidyChangesAlongTheFile",
       vcfText({"a", "b"}, record(5, "A", "G", {"0/1", "1/1"}) + record(9, "A", "G", {"0", "1"})), ab, none,
       {"in.vcf", "the ploidy changes along the file", "up to 1:5 (record 1), 1 at 1:9 (record 2)"}},
      {"AlleleBeyondTheSite", vcfText({"a", "b"}, record(5, "A", "G", {"0/1", "3/1"})), ab, none,
       {"in.vcf", "sample b calls allele 3, but the site has 2 alleles (REF and 1 ALT)."}},
      {"AltIsADot", vcfText({"a", "b"}, record(5, "A", ".", {"0/1", "0/0"})), ab, none,
       {"at 1:5 (record 1), sample a calls allele 1, but the site has only REF (ALT is '.')."}},
      {"NoRecords", vcfText({"a", "b"}, ""), ab, none, {"in.vcf holds no records"}},
      // A header with more samples than the table: the extra ones are named
      // (ten of them), and the way to keep the table's samples is given.
      {"HeaderWithMoreSamplesThanTheTable", vcfText(many, record(5, "A", "G", manyCalls)), "name\na\n", none,
       {"12 VCF sample(s) missing from the table: extra1, extra2, extra3, extra4, extra5, extra6, extra7, extra8, "
        "extra9, extra10 and 2 more.",
        "bcftools view -S"}},
      {"TableRowMissingFromTheVcf", good, "name\na\nb\nz\n", none,
       {"t.tsv", "1 table row(s) missing from the VCF: z."}},
      {"DuplicateTableRow", good, "name\na\nb\na\n", none, {"t.tsv, line 4: sample a is already on line 2."}},
      {"RaggedTable", good, "name\tpop\na\t1\nb\n", none, {"t.tsv, line 3: 1 columns, but the header row has 2."}},
      {"ColumnMissing", good, "name\tpop\na\t1\nb\t2\n",
       [](ImportOptions &o, TempDir &) { o.quant = {"age"}; },
       {"t.tsv has no column \"age\" (its columns: name, pop)"}},
      // A qualitative column is integer codes or text labels as a whole.
      {"QualitativeMixesCodesAndLabels", good, "name\tpop\na\t2\nb\tCEU\n",
       [](ImportOptions &o, TempDir &) { o.qual = {"pop"}; },
       {"t.tsv, line 3 (sample b), column \"pop\": \"CEU\" is not an integer code. Line 2 (sample a) holds the "
        "number \"2\": a qualitative column holds integer codes or text labels, not both."}},
      {"QualitativeLabelsAndAReal", good, "name\tpop\na\tYRI\nb\t1.5\n",
       [](ImportOptions &o, TempDir &) { o.qual = {"pop"}; },
       {"line 2 (sample a), column \"pop\": \"YRI\" is not an integer code. Line 3 (sample b) holds the number "
        "\"1.5\""}},
      {"QualitativeLabelMissing", good, "name\tpop\tx\na\tYRI\t1\nb\t\t2\n",
       [](ImportOptions &o, TempDir &) { o.qual = {"pop"}; },
       {"t.tsv, line 3 (sample b), column \"pop\": no label (the cell is empty)."}},
      {"LevelsFileIsTheTable", good, ab,
       [](ImportOptions &o, TempDir &d) {
         fs::rename(d.file("t.tsv"), d.file("d.txt.levels.txt"));
         o.samplesPath = d.file("d.txt.levels.txt");
       },
       {"The output file", "d.txt.levels.txt is the input file"}},
      {"QualitativeNotAnInteger", good, "name\tpop\na\t1\nb\t2.5\n",
       [](ImportOptions &o, TempDir &) { o.qual = {"pop"}; },
       {"t.tsv, line 3 (sample b), column \"pop\": \"2.5\" is not an integer code."}},
      {"QuantitativeNotAReal", good, "name\th\na\tabc\nb\t2\n",
       [](ImportOptions &o, TempDir &) { o.quant = {"h"}; },
       {"t.tsv, line 2 (sample a), column \"h\": \"abc\" is not a real number."}},
      // A '+' is taken before a number, not before another sign.
      {"PlusBeforeAMinus", good, "name\tpop\na\t+-3\nb\t2\n",
       [](ImportOptions &o, TempDir &) { o.qual = {"pop"}; },
       {"t.tsv, line 2 (sample a), column \"pop\": \"+-3\" is not an integer code."}},
      {"ColumnInTwoRoles", good, "name\tq\tx\na\t1\t2\nb\t3\t4\n",
       [](ImportOptions &o, TempDir &) {
         o.qual = {"q"};
         o.coords = {"x", "q"};
       },
       {"The column \"q\" of the sample table is chosen for more than one role."}},
      {"CoordinateNotAReal", good, "name\tx\ty\na\t1\t2\nb\t3\tnan\n",
       [](ImportOptions &o, TempDir &) { o.coords = {"x", "y"}; },
       {"t.tsv, line 3 (sample b), column \"y\": \"nan\" is not a real number (a coordinate)."}},
      {"OutIsTheVcf", good, ab, [](ImportOptions &o, TempDir &) { o.outPath = o.vcfPath; },
       {"The output file", "is the input file", "in.vcf"}},
      {"OutIsTheTableThroughALink", good, ab,
       [](ImportOptions &o, TempDir &d) {
         fs::create_symlink("t.tsv", d.file("link.txt"));
         o.outPath = d.file("link.txt");
       },
       {"The output file", "link.txt is the input file", "t.tsv"}},
      {"LociFileIsTheTable", good, ab,
       [](ImportOptions &o, TempDir &d) {
         fs::rename(d.file("t.tsv"), d.file("d.txt.loci.txt"));
         o.samplesPath = d.file("d.txt.loci.txt");
         o.outPath = d.file("d.txt");
       },
       {"The output file", "d.txt.loci.txt is the input file"}},
      // The missing-call code is negative, whatever the alleles (0 and 3 are
      // no allele's code here, but would be in another file).
      {"MissingCodeIsAnAllele", vcfText({"a", "b"}, record(5, "A", "G", {"0/1", "./."})), ab,
       [](ImportOptions &o, TempDir &) { o.missingCode = 2; },
       {"The missing-call code 2 is not negative. Please use a negative integer to represent missing data."}},
      {"MissingCodeZero", good, ab, [](ImportOptions &o, TempDir &) { o.missingCode = 0; },
       {"The missing-call code 0 is not negative."}},
      {"MissingCodeAboveTheAlleles", good, ab, [](ImportOptions &o, TempDir &) { o.missingCode = 3; },
       {"The missing-call code 3 is not negative."}},
      {"MissingCodeBeyondAnInt", good, ab, [](ImportOptions &o, TempDir &) { o.missingCode = 1LL << 40; },
       {"The missing-call code 1099511627776 is not an int"}},
      // Named as a folder, not under the first file that could not be created.
      {"OutputFolderMissing", good, ab,
       [](ImportOptions &o, TempDir &d) { o.outPath = d.file("no/such/folder/d.txt"); },
       {"The folder " + (fs::temp_directory_path() / "").string(), "no/such/folder of the data file",
        "no/such/folder/d.txt does not exist."}},
      // The data file is renamed into place first: when that fails, the loci
      // file of an earlier import is still there (it was replaced, then
      // removed, when the loci file went first).
      {"DataFileCannotBeRenamed", good, ab,
       [](ImportOptions &, TempDir &d) {
         fs::create_directory(d.file("d.txt"));
         writeFile(d.file("d.txt.loci.txt"), "1\t1\t.\tA\tC\n");
       },
       {"Cannot write file", "d.txt"}},
      {"OutputFolderIsAFile", good, ab, [](ImportOptions &o, TempDir &d) { o.outPath = d.file("t.tsv/d.txt"); },
       {"t.tsv of the data file", "t.tsv/d.txt does not exist."}},
  };
}

TEST(VcfImportRefusals, EachRefusalNamesItsCauseAndWritesNothing) {
  for (const RefusalCase &c : refusalCases()) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    writeFile(dir.file("in.vcf"), c.vcf);
    writeFile(dir.file("t.tsv"), c.table);
    ImportOptions o;
    o.vcfPath = dir.file("in.vcf");
    o.samplesPath = dir.file("t.tsv");
    o.outPath = dir.file("d.txt");
    c.options(o, dir);
    const std::set<std::string> before = filesIn(dir.path.string());
    std::vector<std::string> contents;
    for (const std::string &f : before) contents.push_back(readFile(dir.file(f)));
    hts_set_log_level(HTS_LOG_WARNING);  // htslib's default
    const ImportResult r = ImportVcf(o);
    EXPECT_EQ(hts_get_log_level(), HTS_LOG_WARNING) << "htslib's log is silenced while the import reads, not after";
    ASSERT_FALSE(r.ok);
    for (const std::string &part : c.expected) EXPECT_NE(r.message.find(part), std::string::npos) << r.message;
    // No output, no temporary file left, every input as it was.
    EXPECT_EQ(filesIn(dir.path.string()), before);
    size_t k = 0;
    for (const std::string &f : before) EXPECT_EQ(readFile(dir.file(f)), contents[k++]) << f;
  }
}

// The address space the process holds, in bytes; 0 when unknown.
long long addressSpace() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmSize:", 0) == 0) return std::atoll(line.c_str() + 7) * 1024;
  return 0;
}

// The genotypes go to chunks of 64 MB: with the address space capped 32 MB
// above what the process holds, the first chunk cannot be had. The import,
// run in a child process so that the cap stays there, refuses instead of
// ending the program, and leaves no output and no temporary file.
TEST(VcfImportRefusals, NotEnoughMemoryIsARefusalThatWritesNothing) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "a sanitizer's allocator takes the address space and ends the program at the cap";
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
  GTEST_SKIP() << "a sanitizer's allocator takes the address space and ends the program at the cap";
#endif
#endif
  TempDir dir;
  writeFile(dir.file("in.vcf"), vcfText({"a", "b"}, record(5, "A", "G", {"0/1", "1/1"})));
  writeFile(dir.file("t.tsv"), "name\na\nb\n");
  ImportOptions o;
  o.vcfPath = dir.file("in.vcf");
  o.samplesPath = dir.file("t.tsv");
  o.outPath = dir.file("d.txt");
  o.threads = 1;
  int pipeFds[2];
  ASSERT_EQ(::pipe(pipeFds), 0);
  const pid_t pid = fork();
  if (pid == 0) {
    ::close(pipeFds[0]);
    const long long held = addressSpace();
    const rlimit cap{static_cast<rlim_t>(held + (32LL << 20)), static_cast<rlim_t>(held + (32LL << 20))};
    if (held <= 0 || ::setrlimit(RLIMIT_AS, &cap) != 0) _exit(2);
    int status = 3;  // the import threw
    try {
      const ImportResult r = ImportVcf(o);
      const ssize_t sent = ::write(pipeFds[1], r.message.data(), r.message.size());
      status = r.ok || sent != static_cast<ssize_t>(r.message.size()) ? 0 : 1;
    } catch (...) {
    }
    _exit(status);
  }
  ::close(pipeFds[1]);
  std::string message;
  char buf[512];
  for (ssize_t got; (got = ::read(pipeFds[0], buf, sizeof buf)) > 0;) message.append(buf, static_cast<size_t>(got));
  ::close(pipeFds[0]);
  int st = 0;
  ASSERT_EQ(waitpid(pid, &st, 0), pid);
  ASSERT_TRUE(WIFEXITED(st)) << "the import ended the program (signal " << (WIFSIGNALED(st) ? WTERMSIG(st) : 0) << ")";
  if (WEXITSTATUS(st) == 2) GTEST_SKIP() << "the address space cannot be capped here";
  EXPECT_EQ(WEXITSTATUS(st), 1) << (WEXITSTATUS(st) == 3 ? "the import threw" : message);
  EXPECT_EQ(message, "Cannot import " + o.vcfPath + ":\n" + kOutOfMemory);
  EXPECT_EQ(filesIn(dir.path.string()), (std::set<std::string>{"in.vcf", "t.tsv"}));
}

TEST(VcfImportRefusals, TruncatedBgzipAndBcfFiles) {
  REQUIRE_HTS_TOOLS();
  TempDir dir;
  const std::string d = dir.path.string();
  // Several compressed blocks, so that half a file ends inside the records.
  mustRun({FENK_SIMVCF, "--random", "--seed=5", "--N=200", "--A=2", "--L=2000", "--vcf=big.vcf", "--table=t.tsv"},
          d);
  mustRun({"bgzip", "-c", "big.vcf"}, d, dir.file("whole.vcf.gz"));
  mustRun({"bcftools", "view", "-Ob", "-o", "whole.bcf", "big.vcf"}, d);
  for (const std::string name : {"vcf.gz", "bcf"}) {
    const std::string whole = readFile(dir.file("whole." + name));
    writeFile(dir.file("half." + name), whole.substr(0, whole.size() / 2));
    for (int threads : {1, 4}) {
      SCOPED_TRACE(name + " on " + std::to_string(threads) + " thread(s)");
      ImportOptions o;
      o.vcfPath = dir.file("half." + name);
      o.samplesPath = dir.file("t.tsv");
      o.outPath = dir.file("d.txt");
      o.threads = threads;
      const ImportResult r = ImportVcf(o);
      ASSERT_FALSE(r.ok);
      EXPECT_NE(r.message.find("Cannot read the VCF/BCF file " + o.vcfPath), std::string::npos) << r.message;
      EXPECT_NE(r.message.find("truncated"), std::string::npos) << r.message;
      EXPECT_FALSE(fs::exists(o.outPath));
      EXPECT_FALSE(fs::exists(LociPath(o.outPath)));
    }
  }
}

TEST(VcfImportCommandLine, RefusalOnStandardErrorWithStatusOneAndOptionErrors) {
  TempDir dir;
  const std::string d = dir.path.string();
  writeFile(dir.file("in.vcf"), vcfText({"a", "b"}, record(5, "A", "G", {"0/1", "1"})));
  writeFile(dir.file("t.tsv"), "name\na\nb\n");
  const std::string prog = kBin + "/fenkimport";
  const Ran refused = run({prog, "--vcf=in.vcf", "--samples", "t.tsv", "--out=d.txt"}, d);
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.out, "");
  EXPECT_NE(refused.err.find("in.vcf: samples of mixed ploidy at 1:5 (record 1)"), std::string::npos) << refused.err;
  EXPECT_FALSE(fs::exists(dir.file("d.txt")));
  EXPECT_FALSE(fs::exists(dir.file("d.txt.loci.txt")));

  const std::vector<std::pair<std::vector<std::string>, std::string>> optionErrors{
      {{"--vcf=in.vcf", "--samples=t.tsv"}, "--vcf, --samples and --out are required"},
      {{"--vcf=in.vcf", "--samples=t.tsv", "--out=d.txt", "--coords=x"}, "--coords needs two columns"},
      {{"--vcf=in.vcf", "--samples=t.tsv", "--out=d.txt", "--threads=0"}, "--threads needs an integer"},
      {{"--vcf=in.vcf", "--samples=t.tsv", "--out=d.txt", "--missing=x"}, "--missing needs an integer"},
      {{"--vcf=in.vcf", "--samples=t.tsv", "--out=d.txt", "--missing=0"},
       "The missing-call code 0 is not negative. Please use a negative integer to represent missing data."},
      {{"--vcf=in.vcf", "--samples=t.tsv", "--out=d.txt", "--color=red"}, "unknown option --color"},
      // A value never starts with "--": the forgotten output name is not taken
      // from the next option, whichever form it has.
      {{"--samples=t.tsv", "--out", "--vcf=in.vcf"}, "--out needs a value (\"--vcf=in.vcf\" is an option"},
      {{"--vcf=in.vcf", "--samples=t.tsv", "--out", "--qual", "pop"}, "--out needs a value"},
      {{"--vcf=in.vcf", "--samples=t.tsv", "--out=--qual"}, "--out needs a value, not \"--qual\""},
      {{"--vcf=in.vcf", "--samples=t.tsv", "--out"}, "--out needs a value"},
  };
  for (const auto &[args, message] : optionErrors) {
    std::vector<std::string> argv{prog};
    argv.insert(argv.end(), args.begin(), args.end());
    const Ran r = run(argv, d);
    EXPECT_EQ(r.status, 1) << message;
    EXPECT_NE(r.err.find(message), std::string::npos) << r.err;
    EXPECT_EQ(filesIn(d), (std::set<std::string>{"in.vcf", "t.tsv"})) << message;
  }
  // A contig the header does not define: the warning is in the summary on
  // standard output, and htslib's own warning is not printed.
  writeFile(dir.file("ctg.vcf"), vcfText({"a", "b"}, "2\t7\t.\tA\tG\t.\t.\t.\tGT\t0/1\t1/1\n"));
  const Ran warned = run({prog, "--vcf=ctg.vcf", "--samples=t.tsv", "--out=ctg.txt"}, d);
  EXPECT_EQ(warned.status, 0) << warned.err;
  EXPECT_EQ(warned.err, "");
  EXPECT_NE(warned.out.find("\nWarning: the record at 2:7 (record 1) is on contig 2, which the header does not "
                            "define; read as htslib reads it.\n"),
            std::string::npos)
      << warned.out;
  EXPECT_EQ(readFile(dir.file("ctg.txt")), "a 1\na 2\nb 2\nb 2\n");
  // A success prints the summary alone; missing calls get their notice and
  // -M with their code in the command line.
  writeFile(dir.file("ok.vcf"), vcfText({"a", "b"}, record(5, "A", "G", {"0/1", "./."})));
  const Ran ok = run({prog, "--vcf", "ok.vcf", "--samples=t.tsv", "--out=ok.txt", "--missing=-1"}, d);
  EXPECT_EQ(ok.status, 0) << ok.err;
  EXPECT_EQ(ok.err, "");
  for (const char *line : {"  individuals (N): 2\n", "  ploidy (A): 2\n", "  loci (L): 1\n", "  coordinates: no\n",
                           "2 allele copies were missing calls, written as -1: fenk -M-1 leaves them out of the "
                           "model (the command below has it); without -M they count as an allele.\n",
                           " -Fok.txt -N2 -A2 -L1 -K<K> -D1 -S<sweeps> -B<burn-in> -T-1 -X0 -XL0 -c1 -M-1\n"})
    EXPECT_NE(ok.out.find(line), std::string::npos) << line << ok.out;
  EXPECT_EQ(readFile(dir.file("ok.txt")), "a 1\na 2\nb -1\nb -1\n");
  const Ran help = run({prog, "--help"}, d);
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("Usage: fenkimport --vcf=FILE --samples=TABLE --out=DATAFILE"), std::string::npos);
  EXPECT_FALSE(fs::exists(dir.file("d.txt")));
}

// The printed command runs as printed: fenk by name when the PATH finds it,
// else the fenk beside fenkimport by its full path.
TEST(VcfImportCommandLine, PrintedCommandRunsAsPrinted) {
  TempDir dir;
  const std::string d = dir.path.string();
  writeFile(dir.file("m.vcf"), vcfText({"a", "b", "c"}, record(5, "A", "G", {"0/1", "./.", "1/1"}) +
                                                         record(9, "C", "T", {"0/0", "0/1", "./1"})));
  writeFile(dir.file("t.tsv"), "name\na\nb\nc\n");
  const std::string prog = kBin + "/fenkimport", savedPath = std::getenv("PATH") ? std::getenv("PATH") : "";
  struct Case {
    const char *what;
    std::string path;  // PATH while fenkimport and the command run
    bool byName;
  } cases[] = {
      {"fenk not on the PATH", "/usr/bin:/bin", false},
      {"fenk on the PATH", kBin + ":/usr/bin:/bin", true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    ::setenv("PATH", c.path.c_str(), 1);
    const Ran imported = run({prog, "--vcf=m.vcf", "--samples=t.tsv", "--out=m.txt"}, d);
    ASSERT_EQ(imported.status, 0) << imported.err;
    std::vector<std::string> words = printedCommand(imported.out);
    ASSERT_GT(words.size(), 1u) << imported.out;
    if (c.byName) EXPECT_EQ(words[0], "fenk");
    else EXPECT_TRUE(fs::equivalent(words[0], kBin + "/fenk")) << words[0];
    EXPECT_EQ(words.back(), "-M-9");
    std::string line;
    for (std::string w : words) {
      if (w == "-K<K>") w = "-K2";
      if (w == "-S<sweeps>") w = "-S30";
      if (w == "-B<burn-in>") w = "-B10";
      line += w + " ";
    }
    const Ran fenk = run({"/bin/sh", "-c", line}, d);
    ::setenv("PATH", savedPath.c_str(), 1);
    EXPECT_EQ(fenk.status, 0) << line << "\n" << fenk.out << fenk.err;
    EXPECT_TRUE(fs::exists(dir.file("m.txtAP.txt"))) << line;
    fs::remove(dir.file("m.txtAP.txt"));
  }
}

}  // namespace

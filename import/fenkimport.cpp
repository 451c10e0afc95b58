// fenkimport: a VCF or BCF file and a sample table to a FENK data file.
//
// The command line over fenktools::ImportVcf: it parses the options, runs the
// import and prints its summary (with a ready fenk command line), or the
// refusal on standard error with status 1.
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "LongOptions.h"
#include "ThreadBudget.h"
#include "VcfImport.h"

namespace {

// parseOptions matches the option names by string, so a name changed here must change there too.
// Of the defaults promised here, parseOptions computes the one for --threads, while --missing
// falls back to what ImportOptions starts with.
const char *const kHelp =
    "Usage: fenkimport --vcf=FILE --samples=TABLE --out=DATAFILE [options]\n"
    "Writes the genotypes of a VCF or BCF file, with the covariates and coordinates\n"
    "of a sample table, as a FENK data file (one row per allele copy of each\n"
    "individual: the sample's name, the covariates, the coordinates, then one allele\n"
    "per locus). Options take their value as --name=VALUE or --name VALUE.\n"
    "\n"
    "  --vcf=FILE          VCF (plain or bgzip-compressed) or BCF file; no index needed\n"
    "  --samples=TABLE     sample table with a header row, tab-separated (comma-\n"
    "                      separated in a .csv file); its first column holds the\n"
    "                      sample names of the VCF header, one row per sample\n"
    "  --out=DATAFILE      the data file; DATAFILE.loci.txt gets one line per locus\n"
    "                      (CHROM, POS, ID, REF, ALT)\n"
    "  --qual=COL,...      columns of the qualitative covariates: integer codes, kept\n"
    "                      as given, or text labels (population names), coded 1, 2,\n"
    "                      ... in order of first appearance in the table and listed\n"
    "                      in DATAFILE.levels.txt; a column that mixes numbers and\n"
    "                      text, or holds a number that is not an integer, is refused\n"
    "  --quant=COL,...     columns of the quantitative covariates (real numbers)\n"
    "  --coords=XCOL,YCOL  columns of the coordinates x and y (real numbers)\n"
    "  --missing=CODE      written for a missing call: a negative integer (default\n"
    "                      -9), which no allele can be; fenk -MCODE leaves it out of\n"
    "                      the model (the printed command has it when the import\n"
    "                      wrote missing calls), without -M it counts as an allele\n"
    "  --threads=N         htslib's decompression threads (default: the cores this\n"
    "                      process may run on)\n"
    "  --help              this text\n"
    "\n"
    "Individuals come in the VCF's sample order and loci in the file's order, one\n"
    "locus per record (multi-allelic ones included); allele i of a record (0 = REF)\n"
    "is written as i + 1. Filter first with bcftools view, for instance biallelic\n"
    "SNPs: bcftools view -m2 -M2 -v snps -Ob -o snps.bcf in.vcf.gz\n"
    "The printed fenk command runs fenk by name when the PATH finds it, else the\n"
    "fenk beside fenkimport by its full path.\n";

// A list of column names, none of them empty.
std::vector<std::string> parseNames(const fenkcmd::LongOptions &args) {
  // Reads the option that args stands on, so it must be called before args.Next() moves on; the
  // message then shows the value as the user typed it.
  std::vector<std::string> names = fenkcmd::SplitCommas(args.Value());
  for (const std::string &n : names)
    if (n.empty()) args.Fail("--" + args.Name() + " has an empty column name in \"" + args.Value() + "\"");
  return names;
}

// Each branch assigns and none appends, so a list option replaces what was stored before it.
// Options that are not given keep the values ImportOptions starts with, apart from threads.
fenktools::ImportOptions parseOptions(int argc, char **argv) {
  fenktools::ImportOptions o;
  // Set before the loop so that --threads can override it. One is added to Extra() to reach the
  // number of usable cores that the help text promises.
  o.threads = fenk::ThreadBudget::FromAffinity().Extra() + 1;
  fenkcmd::LongOptions args("fenkimport", argc, argv, {}, kHelp);
  while (args.Next()) {
    const std::string &name = args.Name(), &value = args.Value();
    if (name == "vcf") o.vcfPath = value;
    else if (name == "samples") o.samplesPath = value;
    else if (name == "out") o.outPath = value;
    else if (name == "qual") o.qual = parseNames(args);
    else if (name == "quant") o.quant = parseNames(args);
    else if (name == "coords") {
      o.coords = parseNames(args);
      // A list such as lon,lat,alt gives three names and is refused, so once --coords was given
      // the import can take the first name as x and the second as y.
      if (o.coords.size() != 2) args.Fail("--coords needs two columns, XCOL,YCOL, not \"" + value + "\"");
    } else if (name == "missing") {
      // Int gets the whole long long range, so the rule for a usable code stays with
      // MissingCodeProblem alone. An empty string from it means that the code is accepted.
      o.missingCode = args.Int(LLONG_MIN, LLONG_MAX);
      if (const std::string problem = fenktools::MissingCodeProblem(o.missingCode); !problem.empty())
        args.Fail(problem);
    } else if (name == "threads") {
      // The upper bound of 1024 also guarantees that the cast to int loses nothing.
      o.threads = static_cast<int>(args.Int(1, 1024));
    } else {
      args.Unknown();
    }
  }
  // Checked after the loop, since the options may come in any order. An empty value, as in --out=,
  // counts the same as an option left out.
  if (o.vcfPath.empty() || o.samplesPath.empty() || o.outPath.empty())
    args.Fail("--vcf, --samples and --out are required (see --help)");
  return o;
}

// stat follows links, so a link to a program counts. The test for a regular file is needed because
// a folder that may be entered passes access with X_OK as well.
bool isProgram(const std::string &path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

// fenk as the printed command must run: by name when the PATH finds it, else
// the fenk installed or built beside this program, by its full path.
std::string fenkProgram() {
  // getenv gives null when PATH is not set; the search then goes straight to the folder of this
  // program.
  if (const char *path = std::getenv("PATH")) {
    std::istringstream dirs(path);
    // Empty entries are skipped: "/usr/bin::/opt/bin" tests only /usr/bin/fenk and /opt/bin/fenk.
    // The bare name is enough as the answer, since the user's shell searches the same PATH.
    for (std::string dir; std::getline(dirs, dir, ':');)
      if (!dir.empty() && isProgram(dir + "/fenk")) return "fenk";
  }
  char self[4096];
  // readlink writes no terminating zero, so the string below is built from the returned length.
  // Where /proc does not exist the call gives -1 and the bare name is used.
  const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
  if (n > 0) {
    const std::string exe(self, static_cast<size_t>(n));
    // The slash stays in the prefix: /opt/tools/bin/fenkimport gives /opt/tools/bin/fenk. The link
    // in /proc names the real executable, so a fenkimport started through a symbolic link looks
    // beside the file it leads to.
    const std::string beside = exe.substr(0, exe.rfind('/') + 1) + "fenk";
    if (isProgram(beside)) return beside;
  }
  return "fenk";  // none found: the name, as the user may install it later
}

}  // namespace

int main(int argc, char **argv) {
  const fenktools::ImportOptions options = parseOptions(argc, argv);
  const fenktools::ImportResult result = fenktools::ImportVcf(options);
  if (!result.ok) {
    std::fprintf(stderr, "%s\n", result.message.c_str());
    return 1;
  }
  std::fputs(fenktools::ImportSummary(options, result).c_str(), stdout);
  // fenkProgram searches the disk only here, after a successful import, because its answer matters
  // for nothing but this printed line.
  std::fputs(fenktools::ImportCommandLine(options, result, fenkProgram()).c_str(), stdout);
  return 0;
}

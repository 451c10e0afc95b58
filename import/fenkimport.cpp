// fenkimport: a VCF or BCF file and a sample table to a FENK data file.
//
// The command line over fenktools::ImportVcf: it parses the options, runs the
// import and prints its summary (with a ready fenk command line), or the
// refusal on standard error with status 1.
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "ThreadBudget.h"
#include "VcfImport.h"

namespace {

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
    "  --qual=COL,...      columns of the qualitative covariates (integer codes)\n"
    "  --quant=COL,...     columns of the quantitative covariates (real numbers)\n"
    "  --coords=XCOL,YCOL  columns of the coordinates x and y (real numbers)\n"
    "  --missing=CODE      written for a missing call (default -9); the engine treats\n"
    "                      it as an allele of its own\n"
    "  --threads=N         htslib's decompression threads (default: the cores this\n"
    "                      process may run on)\n"
    "  --help              this text\n"
    "\n"
    "Individuals come in the VCF's sample order and loci in the file's order, one\n"
    "locus per record (multi-allelic ones included); allele i of a record (0 = REF)\n"
    "is written as i + 1. Filter first with bcftools view, for instance biallelic\n"
    "SNPs: bcftools view -m2 -M2 -v snps -Ob -o snps.bcf in.vcf.gz\n";

[[noreturn]] void die(const std::string &message) {
  std::fprintf(stderr, "fenkimport: %s\n", message.c_str());
  std::exit(1);
}

long long parseInt(const std::string &name, const std::string &text, long long lo, long long hi) {
  errno = 0;
  char *end = nullptr;
  const long long v = std::strtoll(text.c_str(), &end, 10);
  if (text.empty() || *end != '\0' || errno == ERANGE || v < lo || v > hi)
    die("--" + name + " needs an integer in [" + std::to_string(lo) + ", " + std::to_string(hi) + "], not \"" +
        text + "\"");
  return v;
}

std::vector<std::string> parseList(const std::string &name, const std::string &text) {
  std::vector<std::string> out;
  size_t start = 0;
  for (;;) {
    const size_t comma = text.find(',', start);
    out.push_back(text.substr(start, comma == std::string::npos ? comma : comma - start));
    if (out.back().empty()) die("--" + name + " has an empty column name in \"" + text + "\"");
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return out;
}

fenktools::ImportOptions parseOptions(int argc, char **argv) {
  fenktools::ImportOptions o;
  o.threads = fenk::ThreadBudget::FromAffinity().Extra() + 1;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg.rfind("--", 0) != 0) die("unknown argument \"" + arg + "\" (see --help)");
    std::string name = arg.substr(2), value;
    const size_t eq = name.find('=');
    const bool hasValue = eq != std::string::npos;
    if (hasValue) {
      value = name.substr(eq + 1);
      name = name.substr(0, eq);
    }
    if (name == "help") {
      if (hasValue) die("--help takes no value");
      std::fputs(kHelp, stdout);
      std::exit(0);
    }
    if (!hasValue) {
      if (i + 1 >= argc) die("--" + name + " needs a value");
      value = argv[++i];
    }
    if (name == "vcf") o.vcfPath = value;
    else if (name == "samples") o.samplesPath = value;
    else if (name == "out") o.outPath = value;
    else if (name == "qual") o.qual = parseList(name, value);
    else if (name == "quant") o.quant = parseList(name, value);
    else if (name == "coords") {
      o.coords = parseList(name, value);
      if (o.coords.size() != 2) die("--coords needs two columns, XCOL,YCOL, not \"" + value + "\"");
    } else if (name == "missing") o.missingCode = parseInt(name, value, INT_MIN, INT_MAX);
    else if (name == "threads") o.threads = static_cast<int>(parseInt(name, value, 1, 1024));
    else die("unknown option --" + name + " (see --help)");
  }
  if (o.vcfPath.empty() || o.samplesPath.empty() || o.outPath.empty())
    die("--vcf, --samples and --out are required (see --help)");
  return o;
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
  return 0;
}

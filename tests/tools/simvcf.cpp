// simvcf: writes a fenksim data file as a VCF and a sample table, for the
// import's tests and benchmark.
//
// Reads the default layout (A rows per individual) with one extra column (the
// individual's name), Q qualitative and X quantitative covariates and,
// with --coords, two coordinates. Allele code c of a locus becomes allele
// index c - 1 (REF = code 1; the locus gets as many alleles as its largest
// code), so an import gives back the same codes. The table holds the name,
// q1..qQ, x1..xX and cx, cy, each value as the data file wrote it.
// With --random (and no data file) the genotypes are drawn instead, locus
// after locus with a seeded generator, and written as they are drawn: data of
// any size for the benchmark (the table then holds the names only).
#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "LongOptions.h"

namespace {

[[noreturn]] void die(const std::string &message) { fenkcmd::Die("simvcf", message); }

const char *const kUsage =
    "usage: simvcf --data=F --N=N --A=A --L=L [--qual=Q] [--quant=X] [--coords] --vcf=OUT --table=OUT "
    "[--phased] [--reverse-table]; or --random [--seed=S] instead of --data";

struct Options {
  std::string data, vcf, table;
  long long N = 0;
  int A = 2, L = 0, qual = 0, quant = 0;
  bool coords = false;
  bool phased = false;          // "|" between copies (default "/")
  bool reverseTable = false;    // table rows in the reverse of the VCF's order
  bool random = false;
  unsigned long long seed = 1;
};

Options parse(int argc, char **argv) {
  Options o;
  fenkcmd::LongOptions args("simvcf", argc, argv, {"coords", "phased", "reverse-table", "random"},
                            std::string(kUsage) + "\n");
  while (args.Next()) {
    const std::string &name = args.Name(), &value = args.Value();
    if (name == "data") o.data = value;
    else if (name == "vcf") o.vcf = value;
    else if (name == "table") o.table = value;
    else if (name == "N") o.N = args.Int(1, 100000000);
    else if (name == "A") o.A = static_cast<int>(args.Int(1, 64));
    else if (name == "L") o.L = static_cast<int>(args.Int(1, 10000000));
    else if (name == "qual") o.qual = static_cast<int>(args.Int(0, 1000));
    else if (name == "quant") o.quant = static_cast<int>(args.Int(0, 1000));
    else if (name == "coords") o.coords = true;
    else if (name == "phased") o.phased = true;
    else if (name == "reverse-table") o.reverseTable = true;
    else if (name == "random") o.random = true;
    else if (name == "seed") o.seed = static_cast<unsigned long long>(args.Int(0, LLONG_MAX));
    else args.Unknown();
  }
  if ((o.data.empty() && !o.random) || o.vcf.empty() || o.table.empty() || o.N < 1 || o.L < 1)
    die(kUsage);
  return o;
}

// Distinct allele texts: A, C, G, T, then AC, ACC, ...
std::string alleleText(int index) {
  static const char kBases[] = "ACGT";
  return index < 4 ? std::string(1, kBases[index]) : "A" + std::string(static_cast<size_t>(index - 2), 'C');
}

// SplitMix64: a small seeded generator, the same draws on every platform.
struct Random {
  uint64_t state;
  uint64_t next() {
    uint64_t z = (state += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
  }
  double uniform() { return static_cast<double>(next() >> 11) * 0x1.0p-53; }
};

std::string header(const std::vector<std::vector<std::string>> &leads) {
  std::string h = "##fileformat=VCFv4.2\n##contig=<ID=1,length=1000000000>\n"
                  "##FORMAT=<ID=GT,Number=1,Type=String,Description=\"Genotype\">\n"
                  "#CHROM\tPOS\tID\tREF\tALT\tQUAL\tFILTER\tINFO\tFORMAT";
  for (const auto &l : leads) h += "\t" + l[0];
  return h + "\n";
}

std::string siteText(int l, int alleles) {
  std::string line = "1\t" + std::to_string(1000LL * (l + 1)) + "\tsnp" + std::to_string(l + 1) + "\t" +
                     alleleText(0) + "\t";
  if (alleles == 1) line += ".";
  for (int k = 1; k < alleles; ++k) line += (k > 1 ? "," : "") + alleleText(k);
  return line + "\t.\tPASS\t.\tGT";
}

void writeTable(const Options &o, const std::vector<std::vector<std::string>> &leads) {
  std::ofstream t(o.table);
  t << "name";
  for (int q = 1; q <= o.qual; ++q) t << "\tq" << q;
  for (int x = 1; x <= o.quant; ++x) t << "\tx" << x;
  if (o.coords) t << "\tcx\tcy";
  t << '\n';
  for (long long k = 0; k < o.N; ++k) {
    const auto &row = leads[static_cast<size_t>(o.reverseTable ? o.N - 1 - k : k)];
    for (size_t c = 0; c < row.size(); ++c) t << (c ? "\t" : "") << row[c];
    t << '\n';
  }
  if (!t.flush()) die("cannot write " + o.table);
}

// Biallelic loci, each with its allele frequency drawn uniform on [0.05, 0.95].
void writeRandom(const Options &o) {
  std::vector<std::vector<std::string>> leads(static_cast<size_t>(o.N));
  for (long long i = 0; i < o.N; ++i) leads[static_cast<size_t>(i)] = {"ind" + std::to_string(i + 1)};
  FILE *v = std::fopen(o.vcf.c_str(), "w");
  if (!v) die("cannot write " + o.vcf);
  std::fputs(header(leads).c_str(), v);
  Random rng{o.seed};
  const char separator = o.phased ? '|' : '/';
  std::string line;
  for (int l = 0; l < o.L; ++l) {
    const double p = 0.05 + 0.9 * rng.uniform();
    line = siteText(l, 2);
    for (long long i = 0; i < o.N; ++i) {
      line += '\t';
      for (int a = 0; a < o.A; ++a) {
        if (a) line += separator;
        line += rng.uniform() < p ? '1' : '0';
      }
    }
    line += '\n';
    std::fputs(line.c_str(), v);
  }
  if (std::fclose(v) != 0) die("cannot write " + o.vcf);
  writeTable(o, leads);
}

}  // namespace

int main(int argc, char **argv) {
  const Options o = parse(argc, argv);
  if (o.random) {
    writeRandom(o);
    return 0;
  }
  const int lead = 1 + o.qual + o.quant + (o.coords ? 2 : 0);
  std::ifstream in(o.data);
  if (!in) die("cannot open " + o.data);
  std::vector<std::vector<std::string>> leads(static_cast<size_t>(o.N));
  // codes[l][i * A + a], 1..255
  std::vector<std::vector<uint8_t>> codes(static_cast<size_t>(o.L),
                                          std::vector<uint8_t>(static_cast<size_t>(o.N * o.A)));
  for (long long i = 0; i < o.N; ++i)
    for (int a = 0; a < o.A; ++a) {
      std::vector<std::string> head(static_cast<size_t>(lead));
      for (std::string &t : head)
        if (!(in >> t)) die(o.data + " ends early");
      leads[static_cast<size_t>(i)] = head;
      for (int l = 0; l < o.L; ++l) {
        int c = 0;
        if (!(in >> c)) die(o.data + " ends early");
        if (c < 1 || c > 255) die("allele codes must be 1 to 255");
        codes[static_cast<size_t>(l)][static_cast<size_t>(i * o.A + a)] = static_cast<uint8_t>(c);
      }
    }

  FILE *v = std::fopen(o.vcf.c_str(), "w");
  if (!v) die("cannot write " + o.vcf);
  std::fputs(header(leads).c_str(), v);
  const char separator = o.phased ? '|' : '/';
  std::string line;
  for (int l = 0; l < o.L; ++l) {
    const std::vector<uint8_t> &locus = codes[static_cast<size_t>(l)];
    line = siteText(l, *std::max_element(locus.begin(), locus.end()));
    for (long long i = 0; i < o.N; ++i) {
      line += '\t';
      for (int a = 0; a < o.A; ++a) {
        if (a) line += separator;
        line += std::to_string(locus[static_cast<size_t>(i * o.A + a)] - 1);
      }
    }
    line += '\n';
    std::fputs(line.c_str(), v);
  }
  if (std::fclose(v) != 0) die("cannot write " + o.vcf);
  writeTable(o, leads);
  return 0;
}

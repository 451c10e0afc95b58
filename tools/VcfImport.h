// Genotype import: turns a VCF or BCF file and a sample table into a data
// file in the engine's default layout.
//
// What: ImportVcf reads every record of the VCF/BCF through htslib, holds the
// genotypes once (one byte per allele copy while a locus has at most 255
// alleles, two bytes otherwise), joins each sample to its row of the sample
// table, and writes the data file transposed: one row per allele copy of
// each individual, holding the sample's name, the qualitative and the
// quantitative covariates and the coordinates, then one token per locus.
// Beside it, DATAFILE.loci.txt holds one line per locus (CHROM, POS, ID,
// REF, ALT).
// Contract:
// - Individuals come in the VCF's sample order, loci in the file's order;
//   every record is one locus, multi-allelic ones included. Allele i of a
//   record (0 = REF) is written as i + 1; a missing call as `missingCode`.
//   A call with no allele at all ("./.", or a lone "." in a diploid file)
//   misses every copy; the first call with an allele fixes the ploidy (in a
//   file of missing calls only, the widest call does).
// - The sample's name is written as one token (blanks inside become '_');
//   codes are written as integers and reals as the shortest text that reads
//   back as the same double.
// - A qualitative column whose values are all integers keeps them as its
//   codes. One whose values are all text (no value reads as a number, such
//   as population names) is coded 1, 2, ... in order of first appearance in
//   the table, and its levels go to DATAFILE.levels.txt and the summary. A
//   column that mixes numbers and text, or holds a number that is not an
//   integer, is refused: a code could not be told from a label.
// - A contig, or an INFO, FILTER or FORMAT tag, that the header does not
//   define is read as htslib reads it (a placeholder definition; the
//   genotypes are those bcftools reads) and warned of once, naming the first
//   record that has it. Any other error htslib finds in a record could change
//   a genotype and is refused.
// - A refusal (bad file, record with no GT, mixed ploidy, samples not matched
//   between the VCF and the table, a missing column, a column given more
//   than one role or a value that is not a number of its role, an output that
//   is an input, an output folder that does not exist, a missing-call code
//   that is not negative, not enough memory for the genotypes) answers
//   ok = false with the message and leaves nothing at the output paths: the
//   files are written to temporary files beside them and renamed only at the
//   end, the data file first (a loci file that cannot be renamed then takes
//   the new data file away again).
// - Thread-free apart from htslib's decompression threads (`threads`); the
//   files written do not depend on their number.
// Notes: one pass over the records; memory is N x A x L bytes (two a copy for
// the rare wide locus) in 64 MB chunks, plus a tile of at most 16 MB through
// which blocks of up to 64 rows are transposed and a 4 MB output buffer
// (ImportOptions' sizes). The tile and the buffer, whose sizes are known once
// the records are counted, are taken before the data file is created.
// Tokens are formatted from a table, never through a stream.
#ifndef FENK_TOOLS_VCFIMPORT_H
#define FENK_TOOLS_VCFIMPORT_H

#include <cstddef>
#include <string>
#include <vector>

#include "DataLayout.h"

namespace fenktools {

struct ImportOptions {
  std::string vcfPath;                // VCF, bgzipped VCF or BCF
  std::string samplesPath;            // tab-separated table (comma-separated for .csv), header row
  std::string outPath;                // the data file; the loci file is outPath + ".loci.txt"
  std::vector<std::string> qual;      // columns of the qualitative covariates (integer codes or text labels), in order
  std::vector<std::string> quant;     // columns of the quantitative covariates (reals), in order
  std::vector<std::string> coords;    // empty, or the x and y columns
  long long missingCode = -9;         // written for a missing call; negative (MissingCodeProblem)
  int threads = 1;                    // htslib decompression threads
  // Sizes of the import's memory, in bytes; tests make them small to cross
  // their boundaries with little data. The files written do not depend on them.
  size_t chunkBytes = size_t{64} << 20;  // genotypes of one allocation: loci are appended without knowing their number
  size_t tileBytes = size_t{16} << 20;   // the transpose's tile, through which blocks of rows are copied
  size_t flushBytes = size_t{4} << 20;   // output handed to a file at once: few writes, bounded memory
};

// A qualitative covariate whose column holds text labels: its levels in order
// of first appearance in the table, coded 1, 2, ... in the data file.
struct QualLevels {
  std::string column;
  std::vector<std::string> labels;  // labels[k] is coded k + 1
};

struct ImportResult {
  bool ok = false;
  std::string message;                // the refusal's text when !ok
  long long individuals = 0;          // N
  int ploidy = 0;                     // A
  long long loci = 0;                 // L
  int extraColumns = 1;               // the sample's name
  int nQual = 0;
  int nQuant = 0;
  bool coordinates = false;
  long long missingCalls = 0;         // allele copies written as missingCode
  std::vector<QualLevels> levels;     // the qualitative columns of text labels, in the order of qual
  // One line per contig or tag the header does not define, in the order
  // met, such as "the record at 1:5 (record 1) uses INFO XX, which the
  // header does not define; read as htslib reads it."
  std::vector<std::string> warnings;
};

// The header row's column names of a sample table (tabs, or commas in a
// .csv file); false with the message when the table cannot be read.
bool ReadSampleColumns(const std::string &samplesPath, std::vector<std::string> &columns, std::string &error);

ImportResult ImportVcf(const ImportOptions &options);

// The rule for the missing-call code, shared by fenkimport, the shell's form
// and ImportVcf: a negative int. Alleles are written as 1, 2, ..., so no
// allele of any file reads as a negative code, and the New Project form that
// an import fills takes only a negative missing value. Empty when `code`
// follows the rule, otherwise the refusal (it ends with "Please use a
// negative integer to represent missing data."). The text form also refuses
// what is not one whole integer.
std::string MissingCodeProblem(long long code);
std::string MissingCodeProblem(const std::string &text);

// A table column may serve one role only (one covariate, or one coordinate):
// the first column named twice among qual, quant and coords, or empty.
std::string ColumnWithTwoRoles(const ImportOptions &options);

// The layout of the data file a successful import wrote.
fenk::DataLayout ImportedLayout(const ImportOptions &options, const ImportResult &result);

// The loci file written beside the data file: outPath + ".loci.txt".
std::string LociPath(const std::string &outPath);
// The levels file written beside the data file when a qualitative column
// holds text labels: outPath + ".levels.txt", one line per level (column,
// code, label, tab-separated) after a header line.
std::string LevelsPath(const std::string &outPath);

// The lines fenkimport prints first after a successful import: the data's
// counts, the missing calls' notice when there were any (they are left out
// of the model with fenk -M; without it they count as an allele), and the
// warnings, each on a line of its own starting "Warning: ".
std::string ImportSummary(const ImportOptions &options, const ImportResult &result);

// The lines fenkimport prints after the summary: a ready fenk command line
// for the written file, with -M and the missing-call code when the import
// wrote missing calls. `fenk` is the program's word as the command runs it
// ("fenk" when the PATH finds it, else its path), quoted for a shell.
std::string ImportCommandLine(const ImportOptions &options, const ImportResult &result,
                              const std::string &fenk = "fenk");

}  // namespace fenktools

#endif

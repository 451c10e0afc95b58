#include "VcfImport.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "IOUtilities.h"
#include "NumberToken.h"
#include "OutOfMemory.h"
#include "ToolPaths.h"
#include "VcfImportCommon.h"
#include "VcfImportRecords.h"
#include "VcfImportStore.h"
#include "VcfImportTable.h"

using fenk::AtomicOutFile;
using fenk::DataLayout;

namespace fenktools {

using vcfimport::quoted;
using vcfimport::Refusal;

namespace {

// Levels listed per column in the summary, at most: a column of a label per
// sample (chosen by mistake) would flood it; the levels file has them all.
constexpr size_t kLevelsShown = 30;
// Warnings shown in the summary, at most: a draft assembly may have
// thousands of contigs, none of them in the header.
constexpr size_t kWarningsShown = 30;

class Importer {
 public:
  explicit Importer(const ImportOptions &o)
      : o_(o), lociPath_(LociPath(o.outPath)), levelsPath_(LevelsPath(o.outPath)), reader_(o) {}

  ImportResult Run() {
    ImportResult result;
    result.nQual = static_cast<int>(o_.qual.size());
    result.nQuant = static_cast<int>(o_.quant.size());
    result.coordinates = !o_.coords.empty();
    try {
      checkOptions();
      const vcfimport::SampleTable table = vcfimport::ReadTable(o_.samplesPath, false);
      reader_.Open();
      std::vector<QualLevels> levels;
      std::vector<std::string> leads = vcfimport::SampleLeads(table, reader_.Samples(), o_, levels);
      AtomicOutFile loci(lociPath_, "ImportVcf");
      if (!loci.isOpen()) throw Refusal{OpenFailure(lociPath_, loci.error())};
      std::unique_ptr<AtomicOutFile> levelsFile;
      if (!levels.empty()) levelsFile = writeLevels(levels);
      reader_.ReadRecords(loci, lociPath_, o_.chunkBytes, o_.flushBytes);
      // The last memory taken, its size known only now that the loci are
      // counted: a shortfall shows before the data file is created.
      vcfimport::RowWriter writer(reader_.Store(), leads, reader_.Ploidy(), o_.missingCode, o_.tileBytes,
                                  o_.flushBytes);
      AtomicOutFile data(o_.outPath, "ImportVcf");
      if (!data.isOpen()) throw Refusal{OpenFailure(o_.outPath, data.error())};
      if (!writer.WriteAll([&](const char *p, size_t n) { return data.write(p, n); }))
        throw Refusal{WriteFailure(o_.outPath, data.error())};
      // Everything is on disk before the first rename, so the second can
      // hardly fail. The data file goes first: should it fail, nothing at
      // the output paths has changed.
      flush(loci, lociPath_);
      if (levelsFile) flush(*levelsFile, levelsPath_);
      if (!data.commit()) throw Refusal{WriteFailure(o_.outPath, data.error())};
      // The files belong together: no new data file beside an old loci or levels file.
      if (!loci.commit()) {
        std::remove(o_.outPath.c_str());
        throw Refusal{WriteFailure(lociPath_, loci.error())};
      }
      if (levelsFile && !levelsFile->commit()) {
        std::remove(o_.outPath.c_str());
        std::remove(lociPath_.c_str());
        throw Refusal{WriteFailure(levelsPath_, levelsFile->error())};
      }
      // Nor beside the levels of an earlier import to the same name, which
      // would name codes this data file does not have.
      if (!levelsFile) std::remove(levelsPath_.c_str());
      result.levels = std::move(levels);
    } catch (const Refusal &r) {
      result.message = r.message;
      return result;
    } catch (const std::bad_alloc &) {
      // The genotypes (N x A x L bytes) or the writer's tile did not fit;
      // the output files' temporaries are gone with their AtomicOutFile.
      result.message = "Cannot import " + o_.vcfPath + ":\n" + std::string(kOutOfMemory);
      return result;
    }
    result.ok = true;
    result.individuals = static_cast<long long>(reader_.Samples().size());
    result.ploidy = reader_.Ploidy();
    result.loci = reader_.Store().Loci();
    result.missingCalls = reader_.MissingCopies();
    result.warnings = reader_.Warnings();
    return result;
  }

 private:
  // The levels file, written whole (it is small) and committed after the data file.
  std::unique_ptr<AtomicOutFile> writeLevels(const std::vector<QualLevels> &levels) const {
    auto file = std::make_unique<AtomicOutFile>(levelsPath_, "ImportVcf");
    if (!file->isOpen()) throw Refusal{OpenFailure(levelsPath_, file->error())};
    std::string text = "column\tcode\tlabel\n";
    for (const QualLevels &q : levels)
      for (size_t k = 0; k < q.labels.size(); ++k) {
        std::string label = q.labels[k];
        std::replace(label.begin(), label.end(), '\t', ' ');  // a .csv cell may hold one
        text += q.column + '\t' + std::to_string(k + 1) + '\t' + label + '\n';
      }
    if (!file->write(text.data(), text.size())) throw Refusal{WriteFailure(levelsPath_, file->error())};
    return file;
  }

  static void flush(AtomicOutFile &file, const std::string &path) {
    errno = 0;
    if (!file.stream().flush()) throw Refusal{WriteFailure(path, errno)};
  }

  void checkOptions() const {
    if (o_.vcfPath.empty()) throw Refusal{"No VCF or BCF file given."};
    if (o_.samplesPath.empty()) throw Refusal{"No sample table given."};
    if (o_.outPath.empty()) throw Refusal{"No data file given."};
    if (const std::string problem = MissingCodeProblem(o_.missingCode); !problem.empty()) throw Refusal{problem};
    if (o_.chunkBytes == 0 || o_.tileBytes == 0 || o_.flushBytes == 0)
      throw Refusal{"The import's memory sizes must be positive."};
    // Checked here, or the first file to be created would be blamed.
    const std::string folder = folderOf(o_.outPath);
    struct stat st;
    if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
      throw Refusal{"The folder " + folder + " of the data file " + o_.outPath + " does not exist."};
    if (!o_.coords.empty() && o_.coords.size() != 2)
      throw Refusal{"The coordinates need two columns, x and y, not " + std::to_string(o_.coords.size()) + "."};
    if (const std::string twice = ColumnWithTwoRoles(o_); !twice.empty())
      throw Refusal{"The column " + quoted(twice) + " of the sample table is chosen for more than one role."};
    for (const std::string *out : {&o_.outPath, &lociPath_, &levelsPath_})
      for (const std::string *in : {&o_.vcfPath, &o_.samplesPath})
        if (SameFile(*out, *in)) throw Refusal{"The output file " + *out + " is the input file " + *in + "."};
  }

  // The folder a file of that path lands in ("." for a bare name).
  static std::string folderOf(const std::string &path) {
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
  }

  const ImportOptions &o_;
  const std::string lociPath_;
  const std::string levelsPath_;
  vcfimport::VcfReader reader_;
};

// A word of a command line as a shell reads it back.
std::string shellWord(const std::string &word) {
  const bool plain = !word.empty() && std::all_of(word.begin(), word.end(), [](unsigned char c) {
    return std::isalnum(c) || std::strchr("_-./+,:=@%", c) != nullptr;
  });
  if (plain) return word;
  std::string q = "'";
  for (char c : word) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

}  // namespace

std::string LociPath(const std::string &outPath) { return outPath + ".loci.txt"; }

std::string LevelsPath(const std::string &outPath) { return outPath + ".levels.txt"; }

std::string MissingCodeProblem(long long code) {
  const std::string rule = " Please use a negative integer to represent missing data.";
  // The engine reads every genotype as an int.
  if (code < INT_MIN || code > INT_MAX)
    return "The missing-call code " + std::to_string(code) + " is not an int (" + std::to_string(INT_MIN) + " to " +
           std::to_string(INT_MAX) + ")." + rule;
  if (code >= 0) return "The missing-call code " + std::to_string(code) + " is not negative." + rule;
  return std::string();
}

std::string MissingCodeProblem(const std::string &text) {
  long long code = 0;
  if (!ParseNumberToken(text, code))
    return "The missing-call code " + quoted(text) + " is not an integer. Please use a negative integer to "
           "represent missing data.";
  return MissingCodeProblem(code);
}

std::string ColumnWithTwoRoles(const ImportOptions &options) {
  std::vector<const std::string *> names;
  for (const std::vector<std::string> *role : {&options.qual, &options.quant, &options.coords})
    for (const std::string &name : *role) {
      for (const std::string *earlier : names)
        if (*earlier == name) return name;
      names.push_back(&name);
    }
  return std::string();
}

DataLayout ImportedLayout(const ImportOptions &options, const ImportResult &result) {
  DataLayout layout;
  layout.individuals = result.individuals;
  layout.ploidy = result.ploidy;
  layout.loci = result.loci;
  layout.qualitative = result.nQual;
  layout.quantitative = result.nQuant;
  layout.extraColumns = result.extraColumns;
  layout.coordinates = result.coordinates;
  // A code beyond an int is refused before anything is written.
  layout.missingValue = static_cast<int>(options.missingCode);
  return layout;
}

bool ReadSampleColumns(const std::string &samplesPath, std::vector<std::string> &columns, std::string &error) {
  try {
    columns = vcfimport::ReadTable(samplesPath, true).columns;
    return true;
  } catch (const Refusal &r) {
    error = r.message;
    columns.clear();
    return false;
  }
}

ImportResult ImportVcf(const ImportOptions &options) { return Importer(options).Run(); }

std::string ImportSummary(const ImportOptions &options, const ImportResult &result) {
  const std::string yes = result.coordinates ? "yes" : "no";
  std::string text = "Imported " + options.vcfPath + " into " + options.outPath + ":\n";
  text += "  individuals (N): " + std::to_string(result.individuals) + "\n";
  text += "  ploidy (A): " + std::to_string(result.ploidy) + "\n";
  text += "  loci (L): " + std::to_string(result.loci) + "\n";
  text += "  extra columns: " + std::to_string(result.extraColumns) + " (the sample's name)\n";
  text += "  qualitative covariates: " + std::to_string(result.nQual) + "\n";
  text += "  quantitative covariates: " + std::to_string(result.nQuant) + "\n";
  text += "  coordinates: " + yes + "\n";
  text += "Sites of the loci (CHROM, POS, ID, REF, ALT): " + LociPath(options.outPath) + "\n";
  if (!result.levels.empty()) {
    text += "Qualitative covariates given as text, coded in order of first appearance (also in " +
            LevelsPath(options.outPath) + "):\n";
    for (const QualLevels &q : result.levels) {
      text += "  " + q.column + ":";
      const size_t shown = std::min(q.labels.size(), kLevelsShown);
      for (size_t k = 0; k < shown; ++k) text += (k ? ", " : " ") + std::to_string(k + 1) + " = " + q.labels[k];
      if (q.labels.size() > shown) text += " and " + std::to_string(q.labels.size() - shown) + " more";
      text += "\n";
    }
  }
  if (result.missingCalls > 0) {
    const std::string code = std::to_string(options.missingCode);
    text += result.missingCalls == 1 ? std::string("1 allele copy was a missing call")
                                     : std::to_string(result.missingCalls) + " allele copies were missing calls";
    text += ", written as " + code + ": fenk -M" + code +
            " leaves them out of the model (the command below has it); without -M they count as an allele.\n";
  }
  const size_t shown = std::min(result.warnings.size(), kWarningsShown);
  for (size_t k = 0; k < shown; ++k) text += "Warning: " + result.warnings[k] + "\n";
  if (result.warnings.size() > shown)
    text += "Warning: " + std::to_string(result.warnings.size() - shown) +
            " more contigs or tags that the header does not define, read as htslib reads them.\n";
  return text;
}

std::string ImportCommandLine(const ImportOptions &options, const ImportResult &result, const std::string &fenk) {
  std::string text = "Run fenk on it with (replace <K>, <sweeps> and <burn-in>";
  text += result.coordinates ? "; -T1 is a trend of degree 1 on the coordinates, -T0 leaves them out, -T2 and "
                               "-T3 are higher degrees):\n"
                             : "):\n";
  text += "  " + shellWord(fenk) + " " + shellWord("-F" + options.outPath) + " -N" +
          std::to_string(result.individuals) + " -A" + std::to_string(result.ploidy) + " -L" +
          std::to_string(result.loci) + " -K<K> -D1 -S<sweeps> -B<burn-in>" + " -T" +
          (result.coordinates ? "1" : "-1") + " -X" + std::to_string(result.nQuant) + " -XL" +
          std::to_string(result.nQual) + " -c" + std::to_string(result.extraColumns);
  if (result.missingCalls > 0) text += " " + shellWord("-M" + std::to_string(options.missingCode));
  return text + "\n";
}

}  // namespace fenktools

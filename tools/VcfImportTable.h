// The genotype import's sample table: its rows read, each VCF sample joined
// to its row, and the values of the chosen columns turned into the text that
// leads the sample's rows in the data file. Internal to the import.
//
// Contract: refusals (an unreadable or ragged table, a sample without a row
// or a row without a sample, a missing column, a value that is not a number
// of its role) are thrown as vcfimport::Refusal naming the file, the line,
// the sample and the column.
// Notes: the whole table is held as text; tables are small (one row per
// sample).
#ifndef FENK_TOOLS_VCFIMPORTTABLE_H
#define FENK_TOOLS_VCFIMPORTTABLE_H

#include <string>
#include <vector>

#include "VcfImport.h"

namespace fenktools {
namespace vcfimport {

struct TableRow {
  long long line = 0;               // line number in the file, from 1
  std::vector<std::string> fields;  // as many as the header's columns
};

struct SampleTable {
  std::vector<std::string> columns;
  std::vector<TableRow> rows;
};

// Reads the header row and, unless headerOnly, every data row (tabs, or
// commas in a .csv file); empty lines are skipped.
SampleTable ReadTable(const std::string &path, bool headerOnly);

// The lead of every VCF sample, in the order of `samples`: its name as one
// token, then the values of options.qual, options.quant and options.coords,
// each followed by a blank. Every VCF sample needs a row and every row a
// sample. A qualitative column of text labels is written as its codes, and
// its levels are appended to `levels` (ImportVcf's contract has the rule).
std::vector<std::string> SampleLeads(const SampleTable &table, const std::vector<std::string> &samples,
                                     const ImportOptions &options, std::vector<QualLevels> &levels);

// "a, b, c and 4 more": the first names of a long list.
std::string NameList(const std::vector<std::string> &names);

}  // namespace vcfimport
}  // namespace fenktools

#endif

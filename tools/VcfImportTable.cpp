/*
 * Turns a delimited sample table into the text that starts each individual's rows in the data
 * file. ReadTable splits the file into a header and rows of the same width; SampleLeads then
 * matches those rows to the VCF's samples by name, in both directions, before it looks up a
 * column. Qualitative columns are judged whole by classifyQual, since a single cell cannot settle
 * whether a column holds codes or labels, and only then are the leads built. Input that breaks a
 * rule ends in a thrown Refusal whose text names the table's path.
 */
#include "VcfImportTable.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <climits>
#include <fstream>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "NumberToken.h"
#include "RegularFile.h"
#include "VcfImportCommon.h"

namespace fenktools {
namespace vcfimport {

namespace {

// Samples named in a refusal, at most: a list long enough to see the pattern.
constexpr size_t kNamesShown = 10;

bool endsWithCsv(const std::string &path) {
  if (path.size() < 4) return false;
  std::string tail = path.substr(path.size() - 4);
  for (char &c : tail) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return tail == ".csv";
}

// One cell: blanks around it and one pair of enclosing double quotes (as
// spreadsheets write them) removed.
std::string cell(std::string_view s) {
  // The table is read in binary mode, so a line ending in CR LF still carries its '\r', which is
  // trimmed here like a blank.
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  // Quotes are taken off after the outer blanks, so blanks inside the quotes stay part of the
  // value.
  if (s.size() >= 2 && s.front() == '"' && s.back() == '"') s = s.substr(1, s.size() - 2);
  return std::string(s);
}

// Empty cells are kept, so that columns stay aligned: "a,,b" gives three cells and "a," gives two.
// Even an empty line would give one cell, so the result is never empty.
std::vector<std::string> splitCells(const std::string &line, char separator) {
  std::vector<std::string> cells;
  size_t start = 0;
  for (;;) {
    const size_t end = line.find(separator, start);
    cells.push_back(cell(std::string_view(line).substr(start, end == std::string::npos ? end : end - start)));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return cells;
}

// A line of tabs alone counts as empty in a tab-separated table too, while a line of commas does
// not: it becomes a row of empty cells.
bool isEmptyLine(const std::string &line) {
  return std::all_of(line.begin(), line.end(), [](char c) { return c == ' ' || c == '\t' || c == '\r'; });
}

size_t columnIndex(const SampleTable &table, const std::string &path, const std::string &name) {
  // The column count stands for "not found yet". The scan goes on after a match to catch a second
  // one, so a repeated header name is refused only when an option asks for that column.
  size_t found = table.columns.size();
  for (size_t c = 0; c < table.columns.size(); ++c) {
    if (table.columns[c] != name) continue;
    if (found != table.columns.size())
      throw Refusal{"The sample table " + path + " has two columns named " + quoted(name) + "."};
    found = c;
  }
  if (found == table.columns.size()) {
    std::string list;
    for (const std::string &c : table.columns) list += (list.empty() ? "" : ", ") + c;
    throw Refusal{"The sample table " + path + " has no column " + quoted(name) + " (its columns: " + list + ")."};
  }
  return found;
}

// The data file's text of a table value of one role, or a Refusal naming
// the row and the column.
enum class Role { Qualitative, Quantitative, Coordinate };

void appendValue(std::string &lead, const std::string &text, Role role, const std::string &path,
                 const TableRow &row, const std::string &column) {
  char buf[64];
  // Only builds the Refusal; the caller throws it. It needs row.fields[0], which ReadTable's width
  // check provides.
  auto bad = [&](const char *what) {
    return Refusal{path + ", line " + std::to_string(row.line) + " (sample " + row.fields[0] + "), column " +
                   quoted(column) + ": " + quoted(text) + " is not " + what + "."};
  };
  if (role == Role::Qualitative) {
    // The engine reads the codes as int.
    long long v = 0;
    // Columns of text labels do not come here: SampleLeads writes their codes itself. The parse
    // repeats the test classifyQual made, this time to get the value.
    if (!ParseNumberToken(text, v) || v < INT_MIN || v > INT_MAX) throw bad("an integer code");
    lead.append(buf, std::to_chars(buf, buf + sizeof buf, v).ptr);
  } else {
    double v = 0;
    if (!ParseFiniteToken(text, v))
      throw bad(role == Role::Coordinate ? "a real number (a coordinate)" : "a real number");
    // The shortest text that reads back as the same double.
    lead.append(buf, std::to_chars(buf, buf + sizeof buf, v).ptr);
  }
  lead.push_back(' ');
}

// How a qualitative column is written: its integer codes as given, or the
// codes of its text labels (labels[k] is coded k + 1). Decided over the
// whole column, so that a code is never taken for a label or the reverse.
struct QualColumn {
  bool labels = false;
  std::unordered_map<std::string, int> codeOf;  // label -> code, when labels
};

// Remembers the first row of each kind, so that a refusal can point at a concrete line, and
// decides after the last row. A column of 1, 2.5 and red is refused as a mixture, naming red and
// 1; without red it is refused for 2.5. `levels` is filled only when the column holds labels.
QualColumn classifyQual(const SampleTable &table, size_t c, const std::string &path, QualLevels &levels) {
  const std::string &column = table.columns[c];
  auto where = [&](const TableRow &row) {
    return "line " + std::to_string(row.line) + " (sample " + row.fields[0] + ")";
  };
  const TableRow *number = nullptr, *text = nullptr, *notInteger = nullptr;
  for (const TableRow &row : table.rows) {
    const std::string &v = row.fields[c];
    long long code = 0;
    double real = 0;
    if (ParseNumberToken(v, code) && code >= INT_MIN && code <= INT_MAX) {
      if (!number) number = &row;
    } else if (ParseNumberToken(v, real)) {
      // A number that is no int, by fraction or by range, still counts as a number, so that it
      // cannot pass for a label.
      if (!number) number = &row;
      if (!notInteger) notInteger = &row;
    } else if (!text) {
      text = &row;
    }
  }
  QualColumn q;
  if (!text) {
    // Numbers only: integer codes, as the engine reads them (int).
    if (notInteger)
      throw Refusal{path + ", " + where(*notInteger) + ", column " + quoted(column) + ": " +
                    quoted(notInteger->fields[c]) + " is not an integer code."};
    return q;
  }
  if (number) {
    std::string other = where(*number);
    // The text from `where` begins with "line"; here it opens a sentence.
    other[0] = 'L';
    throw Refusal{path + ", " + where(*text) + ", column " + quoted(column) + ": " + quoted(text->fields[c]) +
                  " is not an integer code. " + other + " holds the number " + quoted(number->fields[c]) +
                  ": a qualitative column holds integer codes or text labels, not both."};
  }
  q.labels = true;
  levels.column = column;
  for (const TableRow &row : table.rows) {
    const std::string &v = row.fields[c];
    if (v.empty())
      throw Refusal{path + ", " + where(row) + ", column " + quoted(column) + ": no label (the cell is empty)."};
    // Codes follow first appearance in the table, not the order of the VCF's samples: red, blue,
    // red gives red 1 and blue 2. A repeated label fails to insert and is not listed again, which
    // keeps labels[k] paired with code k + 1.
    if (q.codeOf.emplace(v, static_cast<int>(levels.labels.size()) + 1).second) levels.labels.push_back(v);
  }
  return q;
}

// The data file takes the name as one token: blanks inside become '_'.
std::string nameToken(const std::string &name) {
  // Works on a copy because the table lookup needs the name unchanged: "A 1" is looked up as it
  // stands and written as "A_1".
  std::string t = name;
  for (char &c : t)
    if (std::isspace(static_cast<unsigned char>(c))) c = '_';
  return t;
}

}  // namespace

SampleTable ReadTable(const std::string &path, bool headerOnly) {
  std::ifstream in;
  std::string why;
  if (!fenkio::OpenRegular(in, path, std::ios::in | std::ios::binary, &why))
    throw Refusal{"Cannot open file " + path + ": " + why + "."};
  const char separator = endsWithCsv(path) ? ',' : '\t';
  SampleTable table;
  std::string line;
  long long lineNo = 0;
  while (std::getline(in, line)) {
    // Skipped empty lines are counted too, so the number kept with a row is its line in the file.
    ++lineNo;
    // Spreadsheets often start a UTF-8 export with a byte order mark.
    if (lineNo == 1 && line.rfind("\xEF\xBB\xBF", 0) == 0) line.erase(0, 3);
    if (isEmptyLine(line)) continue;
    std::vector<std::string> cells = splitCells(line, separator);
    // The first line that is not empty is the header. With headerOnly the table is returned with
    // no rows, and later lines are not checked.
    if (table.columns.empty()) {
      table.columns = std::move(cells);
      if (headerOnly) break;
      continue;
    }
    // Later code indexes a row's fields by header position without a check and relies on this
    // equality.
    if (cells.size() != table.columns.size())
      throw Refusal{path + ", line " + std::to_string(lineNo) + ": " + std::to_string(cells.size()) +
                    " columns, but the header row has " + std::to_string(table.columns.size()) + "."};
    table.rows.push_back(TableRow{lineNo, std::move(cells)});
  }
  // getline stops alike at the end of the file and on a read error. Testing bad() before the
  // header keeps a failed read from being reported as a missing header row.
  if (in.bad()) throw Refusal{"Cannot read file " + path + "."};
  if (table.columns.empty()) throw Refusal{"The sample table " + path + " has no header row."};
  return table;
}

std::string NameList(const std::vector<std::string> &names) {
  std::string text;
  // Twelve names give the first ten, then " and 2 more".
  const size_t shown = std::min(names.size(), kNamesShown);
  for (size_t i = 0; i < shown; ++i) text += (i ? ", " : "") + names[i];
  if (names.size() > shown) text += " and " + std::to_string(names.size() - shown) + " more";
  return text;
}

std::vector<std::string> SampleLeads(const SampleTable &table, const std::vector<std::string> &samples,
                                     const ImportOptions &o, std::vector<QualLevels> &levels) {
  const std::string &path = o.samplesPath;
  std::unordered_map<std::string, size_t> rowOf;
  for (size_t r = 0; r < table.rows.size(); ++r) {
    const TableRow &row = table.rows[r];
    if (row.fields[0].empty())
      throw Refusal{path + ", line " + std::to_string(row.line) + ": no sample name in the first column."};
    // emplace leaves the earlier entry in place on a duplicate, so it->second still leads to the
    // line where the name first stood.
    const auto [it, added] = rowOf.emplace(row.fields[0], r);
    if (!added)
      throw Refusal{path + ", line " + std::to_string(row.line) + ": sample " + row.fields[0] +
                    " is already on line " + std::to_string(table.rows[it->second].line) + "."};
  }
  // Both differences are gathered in full before refusing, so one message shows them together.
  // Past this check each sample has a row and each row a sample, whatever their order.
  std::vector<std::string> notInTable;
  std::vector<bool> used(table.rows.size(), false);
  for (const std::string &s : samples) {
    const auto it = rowOf.find(s);
    if (it == rowOf.end()) notInTable.push_back(s);
    else used[it->second] = true;
  }
  std::vector<std::string> notInVcf;
  for (size_t r = 0; r < table.rows.size(); ++r)
    if (!used[r]) notInVcf.push_back(table.rows[r].fields[0]);
  if (!notInTable.empty() || !notInVcf.empty()) {
    std::string text = "The samples of " + o.vcfPath + " and the rows of " + path + " differ.";
    if (!notInTable.empty())
      text += "\n" + std::to_string(notInTable.size()) + " VCF sample(s) missing from the table: " +
              NameList(notInTable) + ".";
    if (!notInVcf.empty())
      text += "\n" + std::to_string(notInVcf.size()) + " table row(s) missing from the VCF: " + NameList(notInVcf) +
              ".";
    // Subsetting the VCF can settle the difference only when no table row lacks its sample, so the
    // hint is left out otherwise.
    if (!notInTable.empty() && notInVcf.empty())
      text += "\nTo import only the table's samples, subset the file first: "
              "bcftools view -S NAMES.txt -Ob -o SUBSET.bcf " + o.vcfPath;
    throw Refusal{text};
  }

  struct Column {
    size_t index;
    Role role;
    QualColumn qual;
  };
  // The order of these pushes is the order of the values in a lead: qualitative, quantitative,
  // then coordinates, each as listed in the options.
  std::vector<Column> columns;
  for (const std::string &c : o.qual) {
    const size_t index = columnIndex(table, path, c);
    QualLevels found;
    QualColumn q = classifyQual(table, index, path, found);
    // Integer columns add no entry, so `levels` can be shorter than o.qual; an entry is tied to
    // its column by name, not by position.
    if (q.labels) levels.push_back(std::move(found));
    columns.push_back({index, Role::Qualitative, std::move(q)});
  }
  for (const std::string &c : o.quant) columns.push_back({columnIndex(table, path, c), Role::Quantitative, {}});
  for (const std::string &c : o.coords) columns.push_back({columnIndex(table, path, c), Role::Coordinate, {}});
  std::vector<std::string> leads;
  leads.reserve(samples.size());
  for (const std::string &s : samples) {
    const TableRow &row = table.rows[rowOf.at(s)];
    std::string lead = nameToken(s) + ' ';
    for (const Column &c : columns) {
      // classifyQual entered the label of every row, so `at` finds it.
      if (c.qual.labels) lead += std::to_string(c.qual.codeOf.at(row.fields[c.index])) + ' ';
      else appendValue(lead, row.fields[c.index], c.role, path, row, table.columns[c.index]);
    }
    // A lead ends in a blank, so allele tokens can follow directly: sample "A 1" with label code 1
    // and value 2.5 gives "A_1 1 2.5 ". The lead at index i belongs to samples[i], which RowWriter
    // relies on when it divides the row number by the ploidy.
    leads.push_back(std::move(lead));
  }
  return leads;
}

}  // namespace vcfimport
}  // namespace fenktools

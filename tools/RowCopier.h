// Row copier: rewrites a whitespace-separated text table row by row.
//
// What: reads a table whose rows are the lines holding a word character, copies
// its first headerRows rows as they stand (each ended by "\n") and hands every
// later row, split into fields, to a writer that appends the output row.
// Contract:
// - Rows follow the shell's table rule: a line counts only when it holds a
//   word character (ASCII letter, digit or '_'; any byte of a multi-byte UTF-8
//   character counts too); its fields are what is left by splitting it on runs
//   of blanks, tabs and other ASCII white space. Other lines are dropped.
// - Exactly headerRows + dataRows rows are expected and every data row must
//   hold exactly fieldsPerRow fields; a short file, a row with another field
//   count or rows left over are refused with the physical line number.
// - The output is written under a temporary name beside it and replaces the
//   output path only once complete: on any failure (input, format, a failed
//   write, a full disk) nothing under the output's name is created or changed.
// - The copier never opens an output that names the input file, and reads the
//   input only when it is a regular file: a FIFO, a device or a folder is
//   refused (InputOpen) without blocking.
// Notes: one pass, memory bounded by the longest line plus one output row;
// counts are 64-bit. No Qt.
#ifndef FENK_TOOLS_ROWCOPIER_H
#define FENK_TOOLS_ROWCOPIER_H

#include <atomic>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace fenktools {

// The fields of one data row: views into the copier's line buffer, valid only
// during the writer's call.
using RowFields = std::vector<std::string_view>;

// Appends the output row for data row `row` (0-based, after the header) to
// `out`, newline included.
using RowWriter = std::function<void(long long row, const RowFields &fields, std::string &out)>;

struct RowLayout {
  long long headerRows = 0;    // copied as they stand
  long long dataRows = 0;      // rows after the header
  long long fieldsPerRow = 0;  // fields of every data row
};

enum class CopyStatus { Ok, SameFile, InputOpen, OutputOpen, Format, Write, Cancelled };

struct CopyResult {
  CopyStatus status = CopyStatus::Ok;
  std::string message;  // empty on success; otherwise says what went wrong
  explicit operator bool() const { return status == CopyStatus::Ok; }
};

// `cancel`, when given, is polled before each row: once it is raised the copy
// stops (Cancelled) and, as on any failure, writes nothing.
CopyResult CopyRows(const std::string &inputPath, const std::string &outputPath, const RowLayout &layout,
                    const RowWriter &writeRow, const std::atomic<bool> *cancel = nullptr);

// The answer of a copy stopped by its caller.
inline CopyResult CopyCancelled() { return {CopyStatus::Cancelled, "Cancelled."}; }

// True when the line holds a word character (the table rule above).
bool IsTableRow(std::string_view line);
// Splits a line on runs of ASCII white space into `fields` (cleared first).
void SplitFields(std::string_view line, RowFields &fields);

// Appends a field followed by one blank, the tools' output spacing.
inline void AppendField(std::string &out, std::string_view field) {
  out.append(field);
  out.push_back(' ');
}
// Appends a number as a text stream writes a double by default (%g, 6
// significant digits, C locale), followed by one blank.
void AppendNumber(std::string &out, double value);

}  // namespace fenktools

#endif

/*
 * Streams a text table from one file to another, changing its data rows through a caller's writer.
 * CopyRows reads line by line, passes over lines that are no table rows, copies the header rows
 * and hands the split fields of the others to the writer, which appends to a shared buffer. That
 * buffer goes to the output whenever it is large and once more at the end, before the commit.
 */
#include "RowCopier.h"

#include <charconv>
#include <fstream>

#include "IOUtilities.h"
#include "RegularFile.h"
#include "ToolPaths.h"

using fenk::AtomicOutFile;

namespace fenktools {

namespace {
bool isWordByte(unsigned char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c >= 0x80;
}
bool isBlank(unsigned char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// Flush the output buffer once it is this large: few writes, bounded memory.
constexpr size_t kFlushBytes = 1 << 20;
}  // namespace

bool IsTableRow(std::string_view line) {
  for (unsigned char c : line)
    if (isWordByte(c)) return true;
  return false;
}

void SplitFields(std::string_view line, RowFields &fields) {
  fields.clear();
  const size_t n = line.size();
  size_t i = 0;
  while (i < n) {
    while (i < n && isBlank(static_cast<unsigned char>(line[i]))) ++i;
    // White space at the end of a line brings i to n; without this break it would add an empty
    // field.
    if (i == n) break;
    const size_t start = i;
    while (i < n && !isBlank(static_cast<unsigned char>(line[i]))) ++i;
    fields.emplace_back(line.data() + start, i - start);
  }
}

void AppendNumber(std::string &out, double value) {
  // The longest text at 6 digits, such as -1.23457e-308, has 13 characters, so the buffer always
  // suffices and r.ec needs no test.
  char buf[64];
  // to_chars with a precision is printf's %.6g in the C locale, as an ostream
  // writes a double by default.
  const auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general, 6);
  out.append(buf, r.ptr);
  out.push_back(' ');
}

CopyResult CopyRows(const std::string &inputPath, const std::string &outputPath, const RowLayout &layout,
                    const RowWriter &writeRow, const std::atomic<bool> *cancel) {
  if (SameFile(inputPath, outputPath))
    return {CopyStatus::SameFile, "The result file " + outputPath + " is the input file " + inputPath + "."};
  // Only a regular file: a FIFO would block the open, a device never end a line.
  std::ifstream in;
  std::string why;
  if (!fenkio::OpenRegular(in, inputPath, std::ios::in | std::ios::binary, &why))
    return {CopyStatus::InputOpen, "Cannot open file " + inputPath + ": " + why + "."};
  // An empty name would put the temporary file in the current directory.
  if (outputPath.empty()) return {CopyStatus::OutputOpen, "No result file given."};
  AtomicOutFile out(outputPath, "CopyRows");
  if (!out.isOpen()) return {CopyStatus::OutputOpen, OpenFailure(outputPath, out.error())};

  const long long totalRows = layout.headerRows + layout.dataRows;
  std::string line, buffer;
  RowFields fields;
  long long lineNo = 0, row = 0;
  auto flush = [&]() {
    const bool written = out.write(buffer.data(), buffer.size());
    buffer.clear();
    return written;
  };
  auto writeFailed = [&]() { return CopyResult{CopyStatus::Write, WriteFailure(outputPath, out.error())}; };

  while (std::getline(in, line)) {
    if (cancel && cancel->load(std::memory_order_relaxed)) return CopyCancelled();
    ++lineNo;
    if (!IsTableRow(line)) continue;
    // Only a further table row is too many: lines without a word character after the last row have
    // been skipped above.
    if (row == totalRows)
      return {CopyStatus::Format, inputPath + ", line " + std::to_string(lineNo) + ": more rows than the " +
                                      std::to_string(totalRows) + " expected."};
    if (row < layout.headerRows) {
      // The file is read in binary mode, so a '\r' before the newline stays in a header row; in a
      // data row it counts as white space and vanishes in the split.
      buffer.append(line);
      buffer.push_back('\n');
    } else {
      SplitFields(line, fields);
      // The exact count lets a writer index the fields without checks of its own, as the one in
      // ResampleLoci does.
      if (static_cast<long long>(fields.size()) != layout.fieldsPerRow)
        return {CopyStatus::Format, inputPath + ", line " + std::to_string(lineNo) + ": " +
                                        std::to_string(fields.size()) + " fields, expected " +
                                        std::to_string(layout.fieldsPerRow) + "."};
      writeRow(row - layout.headerRows, fields, buffer);
    }
    ++row;
    // Tested once a row is complete, so the buffer can pass the limit by the length of one output
    // row.
    if (buffer.size() >= kFlushBytes && !flush()) return writeFailed();
  }
  if (in.bad()) return {CopyStatus::InputOpen, "Cannot read file " + inputPath + "."};
  if (row < totalRows)
    return {CopyStatus::Format, inputPath + " ends early (after line " + std::to_string(lineNo) + "): " +
                                    std::to_string(row) + " rows, expected " + std::to_string(totalRows) + "."};
  // The rows since the last flush are still in the buffer and must go out before the commit; if
  // that write fails, commit is not called.
  if (!flush() || !out.commit()) return writeFailed();
  return {};
}

}  // namespace fenktools

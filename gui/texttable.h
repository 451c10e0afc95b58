// The one rule by which the shell reads whitespace-separated text tables: a
// line counts only when it holds a word character, and its fields are what is
// left by splitting it on runs of blanks or tabs.
#ifndef FENK_TEXTTABLE_H
#define FENK_TEXTTABLE_H

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>
#include <QtGlobal>
#include <array>

#include "asciichunk.h"
#include "regularopen.h"

class QWidget;

// A character's part in the rule.
enum class TableChar : quint8 { Space, Word, Other };
TableChar tableCharClass(char32_t c);

// TableScanner: the rule applied to a file's bytes as they are read, in
// pieces of any size, without decoding the text or holding a line.
// Contract: the bytes are UTF-8; a byte sequence that is not valid UTF-8 is one
// character that is neither blank nor a word character, as a decoder's
// replacement character is. Lines end at '\n' only ('\r' is a blank). At the
// end of each line the sink's line(start, fields, counted) gets the byte
// offset where the line starts, its number of fields and whether it counts
// (holds a word character). Sink::kFieldStep says which fields the sink is
// told of: 1, every field, by fieldStart(index in its line, offset) and
// fieldEnd(offset); k > 1, the fields whose index is a positive multiple of
// k, by fieldStart alone; 0, none. Offsets count from the `base` given to the
// constructor. finish() ends the last line, which needs no line feed.
// Notes: chunks of 16 ASCII bytes without a line feed are counted whole with
// bit masks (asciichunk.h) unless the sink wants every field; other ASCII
// bytes go through a table; only the bytes of other characters are decoded
// one by one. Linear in the bytes, no allocation.
template <class Sink>
class TableScanner {
  static constexpr qint64 kStep = Sink::kFieldStep;

public:
  explicit TableScanner(Sink &sink, qint64 base = 0) : sink_(sink), pos_(base), lineStart_(base) {}

  void feed(const char *data, qsizetype n) {
    const auto *p = reinterpret_cast<const unsigned char *>(data);
    const quint8 *cls = asciiClass();
    qsizetype i = 0;
    while (i < n) {
      if (need_ == 0) {
        if constexpr (kStep != 1) i = wholeChunks(p, i, n);
        // Byte by byte to the end of a chunk, or to a line feed or a byte
        // beyond ASCII.
        const qsizetype stop = qMin(n, i + fenk::kChunkBytes);
        for (; i < stop; ++i) {
          const quint8 c = cls[p[i]];
          if (c > quint8(TableChar::Other)) break;
          character(TableChar(c), pos_ + i);
        }
        if (i == stop) continue;
        if (p[i] == '\n') {
          endLine(pos_ + i);
          lineStart_ = pos_ + i + 1;
          ++i;
          continue;
        }
      }
      if (decodeByte(p[i], pos_ + i)) ++i;
    }
    pos_ += n;
  }

  void finish() {
    if (need_) invalidSequence();
    endLine(pos_);
    lineStart_ = pos_;
  }

private:
  static constexpr quint8 kNewline = 3, kMultiByte = 4;
  // The class of each ASCII byte, kNewline for '\n', kMultiByte for the rest.
  static const quint8 *asciiClass() {
    static const auto table = [] {
      std::array<quint8, 256> t{};
      for (int b = 0; b < 256; ++b)
        t[b] = b == '\n' ? kNewline : b >= 0x80 ? kMultiByte : quint8(tableCharClass(char32_t(b)));
      return t;
    }();
    return table.data();
  }

  // Counts whole chunks of ASCII without a line feed from i; where the next
  // chunk must go byte by byte (a line feed, a byte beyond ASCII, a field
  // the sink is told of), the place to go on from.
  qsizetype wholeChunks(const unsigned char *p, qsizetype i, qsizetype n) {
    using fenk::AsciiChunk;
    while (n - i >= fenk::kChunkBytes) {
      const AsciiChunk chunk(p + i);
      if (chunk.high | chunk.feed) break;
      const int starts = AsciiChunk::count(chunk.tokenStarts(!inField_));
      if constexpr (kStep > 1)
        if (starts > 0 && (fields_ + starts - 1) / kStep != (fields_ - 1) / kStep) break;
      fields_ += starts;
      word_ = word_ || AsciiChunk::wordMask(p + i) != 0;
      inField_ = !chunk.lastBlank();
      i += fenk::kChunkBytes;
    }
    return i;
  }

  void character(TableChar c, qint64 at) {
    const bool field = c != TableChar::Space;
    if (field != inField_) {
      if (field) {
        const qint64 index = fields_++;
        if constexpr (kStep == 1)
          sink_.fieldStart(index, at);
        else if constexpr (kStep > 1)
          if (index > 0 && index % kStep == 0) sink_.fieldStart(index, at);
      } else if constexpr (kStep == 1) {
        sink_.fieldEnd(at);
      }
    }
    inField_ = field;
    word_ = word_ || c == TableChar::Word;
  }

  void endLine(qint64 at) {
    if constexpr (kStep == 1)
      if (inField_) sink_.fieldEnd(at);
    sink_.line(lineStart_, fields_, word_);
    fields_ = 0;
    inField_ = word_ = false;
  }

  void invalidSequence() {
    need_ = 0;
    character(TableChar::Other, seqStart_);
  }

  // One byte of a multi-byte character; false when the byte must be read
  // again (it ended an invalid sequence and starts something new).
  bool decodeByte(unsigned char b, qint64 at) {
    if (b >= 0x80 && b < 0xC0) {  // a continuation byte
      if (need_ == 0) {
        character(TableChar::Other, at);
        return true;
      }
      cp_ = (cp_ << 6) | (b & 0x3F);
      if (--need_ == 0) {
        const bool valid = cp_ >= min_ && cp_ <= 0x10FFFF && (cp_ < 0xD800 || cp_ > 0xDFFF);
        character(valid ? tableCharClass(cp_) : TableChar::Other, seqStart_);
      }
      return true;
    }
    if (need_) {  // the sequence ends early
      invalidSequence();
      return false;
    }
    seqStart_ = at;
    if (b >= 0xC2 && b <= 0xDF) {
      need_ = 1, cp_ = b & 0x1F, min_ = 0x80;
    } else if (b >= 0xE0 && b <= 0xEF) {
      need_ = 2, cp_ = b & 0x0F, min_ = 0x800;
    } else if (b >= 0xF0 && b <= 0xF4) {
      need_ = 3, cp_ = b & 0x07, min_ = 0x10000;
    } else {
      character(TableChar::Other, at);
    }
    return true;
  }

  Sink &sink_;
  qint64 pos_;        // offset of the next byte fed
  qint64 lineStart_;  // offset where the current line began
  qint64 fields_ = 0;
  bool inField_ = false, word_ = false;
  int need_ = 0;  // continuation bytes still expected
  char32_t cp_ = 0, min_ = 0;
  qint64 seqStart_ = 0;
};

// Moves an open file past a UTF-8 byte-order mark at its start, which a
// decoder drops too; the bytes skipped (0 or 3).
qint64 skipByteOrderMark(QFile &file);

// The bytes read from a table file at a time.
constexpr qint64 kTableReadBytes = 1 << 20;

// Opens `file` (by its fileName(), with `mode`) when it is a regular file and
// feeds all of it, past a byte-order mark, through a TableScanner to `sink`
// in blocks of kTableReadBytes: a line is never held whole. False when it
// cannot be opened or a read fails; the sink has then seen part of the file
// or none. The file is left open at its end.
// Only a regular file: a FIFO would block the shell, /dev/zero never end.
template <class Sink>
bool scanTableFile(QFile &file, Sink &sink, QIODevice::OpenMode mode = QIODevice::ReadOnly) {
  if (!openRegularForReading(file, nullptr, mode)) return false;
  TableScanner<Sink> scanner(sink, skipByteOrderMark(file));
  QByteArray block(kTableReadBytes, Qt::Uninitialized);
  qint64 got;
  while ((got = file.read(block.data(), block.size())) > 0) scanner.feed(block.constData(), got);
  if (got < 0) return false;
  scanner.finish();
  return true;
}

// For each counted line of the file, its number of fields (at most INT_MAX).
// A file that cannot be opened or read, or that is not a regular file, gives
// a warning (failureText, %1 the file name) and an empty list. The file is
// read in blocks (scanTableFile).
// The list is kept in `store`, cleared at every call, and returned.
const QList<int> &columnCountsPerRow(QList<int> &store, const QString &fileName,
                                     const QString &failureText, QWidget *parent);

#endif

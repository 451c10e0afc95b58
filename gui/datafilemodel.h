// The model behind a data window: a whitespace-separated text table read from
// its file when its cells are shown, never copied whole.
#ifndef FENK_DATAFILEMODEL_H
#define FENK_DATAFILEMODEL_H

#include <QAbstractTableModel>
#include <QBrush>
#include <QByteArray>
#include <QCache>
#include <QFile>
#include <QString>
#include <vector>

#include "DataLayout.h"

// DataFileModel: the counted lines and fields of a text table (the shell's one
// rule, texttable.h) as a read-only table whose column groups are coloured by
// a data layout: header rows and extra columns light grey, the reference
// column grey, then the qualitative, quantitative and coordinate columns in
// their colours; cells past the end of a shorter row are empty and uncoloured.
// Contract: load() reads the file once to index it and keeps it open for the
// model's life. A cell is read from the open file when it is asked for, so a
// file replaced on disk (saved under another name and renamed) keeps showing
// what was loaded. A file rewritten in place (its size or modification time
// no longer those indexed) is seen at the next read, or at checkFile(): from
// then on every cell is empty and uncoloured (the index no longer matches
// the file: its cells would come out misaligned), and fileChangedOnDisk()
// is sent once; a new load() is needed. Every read is checked; a read that
// fails shows empty cells.
// Rows and columns stop at INT_MAX, the views' limit; offsets and cells are
// counted in 64 bits, so a table of any size loads.
// Notes: the index holds 20 bytes per counted line, plus 8 bytes per block of
// kBlockFields fields of a longer line; a cell is found by its row and block
// without reading the line from its start. The parsed blocks last shown are
// cached, up to about kCacheBytes. Indexing is linear in the file's bytes.
class DataFileModel : public QAbstractTableModel {
  Q_OBJECT
public:
  // Fields per block: a block of 16,384 SNP genotypes is about 32 kB of text.
  static constexpr qint64 kBlockFields = 1 << 14;
  // Bytes of a block read at most: only a field of megabytes comes near it,
  // and is shown cut there.
  static constexpr qint64 kMaxBlockBytes = 16 << 20;
  // Bytes of one field shown at most, then "...": a cell of megabytes would
  // take seconds to lay out at every paint.
  static constexpr qint64 kMaxCellBytes = 64 << 10;
  // The parsed blocks kept: enough for the cells of a full screen many times.
  static constexpr qint64 kCacheBytes = 64 << 20;

  explicit DataFileModel(const fenk::DataLayout &layout, QObject *parent = nullptr);

  // Opens and indexes a regular file; false when it cannot be opened or read.
  bool load(const QString &fileName);

  int rowCount(const QModelIndex &parent = QModelIndex()) const override;
  int columnCount(const QModelIndex &parent = QModelIndex()) const override;
  QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
  Qt::ItemFlags flags(const QModelIndex &index) const override;

  // The field at a cell (its first kMaxCellBytes); empty past its row's end
  // or the file's.
  QString text(int row, int column) const;
  // The cell's colour; Qt::NoBrush when its group has none or it is empty.
  QBrush background(int row, int column) const;
  // Fields of a counted line (0-based), as indexed.
  qint64 rowFields(int row) const;

  // True once the open file is seen rewritten in place; looks at it now.
  bool checkFile() const;
  bool changedOnDisk() const { return changed_; }

signals:
  // Once, queued, when the file is first seen rewritten in place.
  void fileChangedOnDisk();

private:
  // The fields of one block: each field's first and one-past-last byte in `bytes`.
  struct Block {
    QByteArray bytes;
    std::vector<quint32> bounds;
  };
  const Block *block(int row, qint64 index) const;

  fenk::DataLayout layout_;
  mutable QFile file_;
  // Where each counted line starts, then each of its blocks after the first,
  // line after line; last, the file's size when it was indexed. Block k of row
  // r runs from offsets_[rowAt_[r] + k] to the next offset.
  std::vector<qint64> offsets_;
  std::vector<qint64> rowAt_;   // each row's first entry in offsets_
  std::vector<qint32> fields_;  // each row's fields, at most INT_MAX
  int columns_ = 0;
  mutable QCache<quint64, Block> cache_;
  // The open file's size and modification time (ns) when it was indexed.
  qint64 indexedSize_ = -1, indexedMtimeNs_ = -1;
  mutable bool changed_ = false;
};

#endif

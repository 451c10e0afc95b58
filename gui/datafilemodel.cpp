#include "datafilemodel.h"

#include <QColor>
#include <climits>
#include <cstring>
#include <memory>
#include <sys/stat.h>

#include "texttable.h"

using fenk::DataLayout;

namespace {

// The open file's size and modification time in nanoseconds; false when it
// cannot be asked.
bool openFileState(const QFile &file, qint64 &size, qint64 &mtimeNs) {
  struct stat st;
  if (file.handle() < 0 || ::fstat(file.handle(), &st) != 0) return false;
  size = qint64(st.st_size);
  mtimeNs = qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  return true;
}

// Records each counted line's start followed by the start of every
// kBlockFields-th field of it in `offsets`, and where the line's entries begin
// there and its fields; the entries of a line that does not count are dropped
// at its end.
struct IndexSink {
  std::vector<qint64> &offsets;
  std::vector<qint64> &rowAt;
  std::vector<qint32> &fields;
  qint64 widest = 0;
  size_t lineAt = 0;  // where the current line's entries begin

  static constexpr qint64 kFieldStep = DataFileModel::kBlockFields;
  void fieldStart(qint64 index, qint64 offset) {
    if (index < INT_MAX) offsets.push_back(offset);
  }
  void line(qint64 start, qint64 count, bool counted) {
    if (!counted || fields.size() >= size_t(INT_MAX)) {
      offsets.resize(lineAt);
      return;
    }
    // The marks came first: the line's start goes before them.
    offsets.insert(offsets.begin() + qsizetype(lineAt), start);
    rowAt.push_back(qint64(lineAt));
    lineAt = offsets.size();
    fields.push_back(qint32(qMin<qint64>(count, INT_MAX)));
    widest = qMax(widest, count);
  }
};

// Collects the bounds of a block's first kBlockFields fields.
struct BlockSink {
  static constexpr qint64 kFieldStep = 1;
  std::vector<quint32> &bounds;
  void fieldStart(qint64 index, qint64 offset) {
    if (index < DataFileModel::kBlockFields) bounds.push_back(quint32(offset));
  }
  void fieldEnd(qint64 offset) {
    if (bounds.size() % 2) bounds.push_back(quint32(offset));
  }
  void line(qint64, qint64, bool) {}
};

}  // namespace

DataFileModel::DataFileModel(const DataLayout &layout, QObject *parent)
    : QAbstractTableModel(parent), layout_(layout), cache_(kCacheBytes) {}

bool DataFileModel::load(const QString &fileName) {
  file_.setFileName(fileName);
  // Unbuffered: cells are read at random places, each once.
  IndexSink sink{offsets_, rowAt_, fields_};
  if (!scanTableFile(file_, sink, QIODevice::ReadOnly | QIODevice::Unbuffered)) return false;
  // The last line's last block ends where the file did.
  offsets_.push_back(file_.pos());
  // A file that changed while it was indexed is already another file.
  if (!openFileState(file_, indexedSize_, indexedMtimeNs_) || indexedSize_ != file_.pos()) {
    changed_ = true;
    QMetaObject::invokeMethod(this, &DataFileModel::fileChangedOnDisk, Qt::QueuedConnection);
  }
  columns_ = int(qMin<qint64>(sink.widest, INT_MAX));
  // Whatever a long index reserved beyond its end is given back.
  offsets_.shrink_to_fit();
  rowAt_.shrink_to_fit();
  fields_.shrink_to_fit();
  return true;
}

int DataFileModel::rowCount(const QModelIndex &parent) const {
  return parent.isValid() ? 0 : int(fields_.size());
}

int DataFileModel::columnCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : columns_; }

qint64 DataFileModel::rowFields(int row) const {
  return row >= 0 && size_t(row) < fields_.size() ? fields_[size_t(row)] : 0;
}

bool DataFileModel::checkFile() const {
  if (changed_) return true;
  qint64 size = 0, mtimeNs = 0;
  // A file that cannot be asked is read as before: each read is checked.
  if (!openFileState(file_, size, mtimeNs) || (size == indexedSize_ && mtimeNs == indexedMtimeNs_)) return false;
  changed_ = true;
  cache_.clear();
  // Queued: this runs while a view paints.
  QMetaObject::invokeMethod(const_cast<DataFileModel *>(this), &DataFileModel::fileChangedOnDisk,
                            Qt::QueuedConnection);
  return true;
}

const DataFileModel::Block *DataFileModel::block(int row, qint64 index) const {
  const quint64 key = (quint64(quint32(row)) << 32) | quint64(index);
  if (const Block *cached = cache_.object(key)) return cached;
  // Read at the indexed offsets only while the file is the one indexed.
  if (checkFile()) return nullptr;

  // The block runs from its first field to the next block's, or to where the
  // next counted line starts; a line feed ends it earlier.
  const size_t at = size_t(rowAt_[size_t(row)] + index);
  const qint64 start = offsets_[at], end = offsets_[at + 1];
  auto fresh = std::make_unique<Block>();
  const qint64 want = qMin(end - start, kMaxBlockBytes);
  fresh->bytes.resize(qsizetype(want));
  // A file cut short gives fewer bytes or none; a failed read shows nothing
  // and is tried again the next time.
  if (!file_.seek(start)) return nullptr;
  const qint64 got = file_.read(fresh->bytes.data(), want);
  if (got < 0) return nullptr;
  fresh->bytes.truncate(qsizetype(got));
  if (const char *feed = static_cast<const char *>(std::memchr(fresh->bytes.constData(), '\n', size_t(got))))
    fresh->bytes.truncate(feed - fresh->bytes.constData());
  BlockSink sink{fresh->bounds};
  TableScanner<BlockSink> scanner(sink);
  scanner.feed(fresh->bytes.constData(), fresh->bytes.size());
  scanner.finish();
  fresh->bytes.squeeze();
  const qint64 cost = fresh->bytes.size() + qint64(fresh->bounds.size() * sizeof(quint32)) + 64;
  Block *kept = fresh.get();
  cache_.insert(key, fresh.release(), cost);
  return cache_.object(key) == kept ? kept : nullptr;
}

QString DataFileModel::text(int row, int column) const {
  if (changed_ || column < 0 || column >= rowFields(row)) return QString();
  const Block *b = block(row, column / kBlockFields);
  const size_t k = size_t(column % kBlockFields);
  if (!b || 2 * k + 1 >= b->bounds.size()) return QString();
  const quint32 from = b->bounds[2 * k], to = b->bounds[2 * k + 1];
  if (to - from > kMaxCellBytes)
    return QString::fromUtf8(b->bytes.constData() + from, kMaxCellBytes) + QStringLiteral("...");
  return QString::fromUtf8(b->bytes.constData() + from, qsizetype(to - from));
}

QBrush DataFileModel::background(int row, int column) const {
  if (changed_ || column < 0 || column >= rowFields(row)) return QBrush();
  // Group ends in 64 bits: a project may give counts near INT_MAX, whose sum overflows int.
  const DataLayout::ColumnGroups g = layout_.columnGroups();
  if (row < layout_.headerRows() || column < g.extraEnd) return QBrush(Qt::lightGray);
  if (column < g.referenceEnd) return QBrush(Qt::gray);
  if (column < g.qualitativeEnd) return QBrush(QColor(255, 221, 65));
  if (column < g.quantitativeEnd) return QBrush(QColor(158, 228, 71));
  if (column < g.coordinatesEnd) return QBrush(QColor(78, 220, 185));
  return QBrush();
}

QVariant DataFileModel::data(const QModelIndex &index, int role) const {
  if (!index.isValid()) return QVariant();
  switch (role) {
    case Qt::DisplayRole: {
      const QString t = text(index.row(), index.column());
      return t.isNull() ? QVariant() : QVariant(t);
    }
    case Qt::BackgroundRole: {
      const QBrush b = background(index.row(), index.column());
      return b.style() == Qt::NoBrush ? QVariant() : QVariant(b);
    }
    case Qt::TextAlignmentRole:
      return int(Qt::AlignCenter);
    default:
      return QVariant();
  }
}

Qt::ItemFlags DataFileModel::flags(const QModelIndex &index) const {
  // Cells can be selected, never edited.
  return index.isValid() ? Qt::ItemIsSelectable | Qt::ItemIsEnabled : Qt::NoItemFlags;
}

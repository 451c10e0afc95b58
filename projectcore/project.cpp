#include "project.h"

#include "regularopen.h"
#include "savefile.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QLockFile>
#include <QRegularExpression>
#include <QSet>
#include <QStringDecoder>
#include <QStringList>
#include <QVariant>
#include <cerrno>
#include <climits>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>


namespace {
QString tr(const char *s) { return QCoreApplication::translate("FENKGUI", s); }

QString signature() { return tr("%1 Project").arg(tr("FENK GUI")); }
}  // namespace

QString Project::baseName() const { return QFileInfo(path + "/" + name).baseName(); }

void nameDataFiles(Project &p) {
  p.znoAdm = p.data + tr("CFnoAdm");
  p.zadmCAR = p.data + tr("CFadmCAR");
  p.zadmBYM = p.data + tr("CFadmBYM");
  p.mlnoAdm = p.data + tr("MDIC_noAdm");
  p.mlAdmCAR = p.data + tr("MDIC_admCAR");
  p.mlAdmBYM = p.data + tr("MDIC_admBYM");
  if (p.hasSpatialCoord) {
    p.v = p.data + tr("VD.png");
    p.n = p.data + tr("ND.png");
    p.c = p.data + tr("VC");
  } else {
    p.v = p.n = p.c = tr("No");
  }
}

QString Project::chartName() const {
  if (projectSharingBaseName(path, name).isEmpty()) return baseName();
  return name.endsWith(QLatin1String(".tp")) ? name.chopped(3) : name;
}

QString projectSharingBaseName(const QString &dir, const QString &projectFileName) {
  const QString base = QFileInfo(projectFileName).baseName();
  // Every ".tp" listed, since a name filter would read wildcards in the name.
  const QStringList projects = QDir(dir).entryList({"*.tp"}, QDir::Files | QDir::System | QDir::Hidden);
  for (const QString &other : projects)
    if (other != projectFileName && QFileInfo(other).baseName() == base)
      return other;
  return QString();
}

namespace {

// An INI file in the form QSettings reads, built in one pass. QSettings
// itself rewrites the whole file through a sorted map of variants on every
// save, which made each save of a project with many runs cost tens of
// milliseconds; a run batch saves once or twice per run.
class IniWriter {
public:
  void group(const QString &name) {
    if (!out.isEmpty()) out += '\n';
    out += '[' + name.toUtf8() + "]\n";
  }
  void value(const QString &key, const QString &text) {
    out += key.toUtf8() + '=';
    // A leading '@' marks QSettings' typed values: it is doubled.
    escaped(text.startsWith(QLatin1Char('@')) ? QLatin1Char('@') + text : text);
    out += '\n';
  }
  void value(const QString &key, bool b) { value(key, b ? QStringLiteral("true") : QStringLiteral("false")); }
  void value(const QString &key, int n) { value(key, QString::number(n)); }
  const QByteArray &bytes() const { return out; }

private:
  // QSettings' escaping of a value: backslash escapes, control characters in
  // hexadecimal, UTF-8 for the rest, quotes around a value holding ; , = or
  // beginning or ending with a blank.
  void escaped(const QString &text) {
    const qsizetype start = out.size();
    bool quotes = false, hexBefore = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
      const QChar qc = text.at(i);
      const char16_t ch = qc.unicode();
      if (ch == ';' || ch == ',' || ch == '=') quotes = true;
      const bool hexDigit = (ch >= '0' && ch <= '9') || (ch >= 'a' && ch <= 'f') || (ch >= 'A' && ch <= 'F');
      if (hexBefore && hexDigit) {  // would extend the escape before it
        out += "\\x" + QByteArray::number(ch, 16);
        continue;
      }
      hexBefore = false;
      switch (ch) {
        case '\0': out += "\\0"; hexBefore = true; break;
        case '\a': out += "\\a"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        case '\v': out += "\\v"; break;
        case '"':
        case '\\': out += '\\'; out += char(ch); break;
        default:
          if (ch <= 0x1F) {
            out += "\\x" + QByteArray::number(ch, 16);
            hexBefore = true;
          } else if (ch < 0x80) {
            out += char(ch);
          } else if (qc.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            out += text.mid(i++, 2).toUtf8();  // one character outside the BMP
          } else {
            out += QString(qc).toUtf8();
          }
      }
    }
    if (quotes || (out.size() > start && (out.at(start) == ' ' || out.back() == ' '))) {
      out.insert(start, '"');
      out += '"';
    }
  }

  QByteArray out;
};

}  // namespace

bool writeProjectFile(const QString &fileName, const Project &p, const PredictionCodes &codes, QString *error) {
  if (fileName.isEmpty()) {
    if (error) *error = QStringLiteral("No project file given.");
    return false;
  }
  // A project file made read-only stays as it is (the save below would
  // otherwise replace it through its directory).
  const QFileInfo fi(fileName);
  if (fi.exists() && !fi.isWritable()) {
    if (error) *error = QStringLiteral("Cannot write %1: the file is read-only").arg(fileName);
    return false;
  }
  IniWriter w;
  w.group(QStringLiteral("General"));  // QSettings' own section names
  w.value(tr("projectSignature"), signature());

  w.group(tr("projectInfo"));
  w.value(tr("data"), p.data);
  w.value(tr("v"), p.v);
  w.value(tr("n"), p.n);
  w.value(tr("c"), p.c);
  w.value(tr("znoAdm"), p.znoAdm);
  w.value(tr("zadmCAR"), p.zadmCAR);
  w.value(tr("zadmBYM"), p.zadmBYM);
  w.value(tr("mlAdmCAR"), p.mlAdmCAR);
  w.value(tr("mlAdmBYM"), p.mlAdmBYM);
  w.value(tr("mlnoAdm"), p.mlnoAdm);
  w.value(tr("hasGeo"), p.hasGeo);
  w.value(tr("geoData"), p.geoData);

  w.group(tr("dataInfo"));
  w.value(tr("N"), p.N);
  w.value(tr("D"), p.D);
  w.value(tr("A"), p.A);
  w.value(tr("L"), p.L);
  w.value(tr("nQuantVar"), p.nQuantVar);
  w.value(tr("nQualVar"), p.nQualVar);
  w.value(tr("M"), p.M);
  w.value(tr("sp"), p.sp);
  w.value(tr("rc"), p.rc);
  w.value(tr("hasSpatialCoord"), p.hasSpatialCoord);
  w.value(tr("hasReferenceCol"), p.hasReferenceCol);

  w.group(tr("dataFormat"));
  w.value(tr("R"), p.R);
  w.value(tr("C"), p.C);

  // Arrays as QSettings lays them out: "<index from 1>\\<key>", then "size".
  const QString item = QStringLiteral("%1\\%2");
  w.group(tr("predictionCodes"));
  int k = 0;
  for (const QString &code : codes) w.value(item.arg(++k).arg(tr("code")), code);
  w.value(QStringLiteral("size"), k);

  w.group(tr("runInfo"));
  w.value(tr("i"), p.i);

  w.group(tr("runs"));
  for (int j = 0; j < p.runs.size(); ++j) {
    const Run &r = p.runs.at(j);
    const int n = j + 1;
    auto key = [&](const char *name) { return item.arg(n).arg(tr(name)); };
    w.value(key("name"), r.name);
    w.value(key("q"), r.q);
    w.value(key("trendDegree"), r.trendDegree);
    w.value(key("hasCovariates"), r.hasCovariates);
    w.value(key("sigma"), r.sigma);
    w.value(key("scOpt"), r.scOpt);
    w.value(key("T"), r.T);
    w.value(key("admMod"), r.admMod);
    w.value(key("K"), r.K);
    w.value(key("P"), r.P);
    w.value(key("updateParameters"), r.updateParameters);
    w.value(key("updatePsiParameter"), r.updatePsiParameter);
    w.value(key("D"), r.D);
    w.value(key("S"), r.S);
    w.value(key("B"), r.B);
    w.value(key("C"), r.C);
    w.value(key("NJ"), r.NJ);
    // Only where set: the runs' entries stay as they were for every other run.
    if (r.missingOut) w.value(key("missingOut"), r.missingOut);
    w.value(key("LH"), r.LH);
    w.value(key("L"), r.L);
    w.value(key("AL"), r.AL);
    w.value(key("DIC"), r.DIC);
    w.value(key("fDIC"), r.fDIC);
    w.value(key("COR"), r.COR);
    w.value(key("fCOR"), r.fCOR);
    w.value(key("IM"), r.IM);
    w.value(key("HC"), r.HC);
    w.value(key("BH"), r.BH);
    w.value(key("AP"), r.AP);
    w.value(key("PPM"), r.PPM);
    w.value(key("PPMqual"), r.PPMqual);
    w.value(key("TR"), r.TR);
    w.value(key("map"), r.map);
  }
  w.value(QStringLiteral("size"), int(p.runs.size()));

  // A failed save (a full disk) leaves the previous project file as it was.
  return saveWholeFile(fileName, w.bytes(), error);
}

namespace {

// Reads an INI file as QSettings writes it (and as IniWriter does), in one
// pass, with the few QSettings calls the project reader makes. QSettings
// looked each key up in its own maps: a project of 10,000 runs (320,000 keys)
// took most of a second to read.
class IniReader {
public:
  explicit IniReader(const QString &fileName) {
    // Only a regular file: a FIFO would block the open, /dev/zero never end.
    QFile f(fileName);
    if (!openRegularForReading(f)) return;
    const QByteArray bytes = f.readAll();
    // Both QSettings and IniWriter end every line with a newline.
    if (!bytes.isEmpty() && !bytes.endsWith('\n')) cutShort = true;
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString text = utf8(bytes);
    const bool badBytes = utf8.hasError();
    QString section;
    int lineNumber = 0;
    for (qsizetype pos = 0; pos < text.size();) {
      qsizetype end = text.indexOf(QLatin1Char('\n'), pos);
      if (end < 0) end = text.size();
      const QStringView line = QStringView(text).mid(pos, end - pos).trimmed();
      pos = end + 1;
      ++lineNumber;
      // Bytes that are no UTF-8, or control characters that both writers
      // escape: the line was damaged. What it still says is read all the same.
      if ((badBytes && line.contains(QChar::ReplacementCharacter)) || hasControl(line))
        badLines << lineNumber;
      if (line.isEmpty() || line.startsWith(QLatin1Char(';'))) continue;
      if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
        section = unescapedKey(line.mid(1, line.size() - 2));
        if (section == QLatin1String("General")) section.clear();  // QSettings' top level
        sections.insert(section);
        continue;
      }
      const qsizetype eq = line.indexOf(QLatin1Char('='));
      if (eq <= 0) {
        if (badLines.isEmpty() || badLines.back() != lineNumber) badLines << lineNumber;
        continue;
      }
      const QString key = unescapedKey(line.left(eq).trimmed());
      QString value = line.mid(eq + 1).toString();
      // "<n>/<key>" in a section is element n of the array of that name.
      const qsizetype slash = key.indexOf(QLatin1Char('/'));
      bool isIndex = false;
      const int n = slash > 0 ? QStringView(key).left(slash).toInt(&isIndex) : 0;
      if (isIndex && n > 0 && !section.isEmpty()) {
        std::vector<Entries> &items = arrays[section];
        if (items.size() < size_t(n)) items.resize(size_t(n));
        items[size_t(n - 1)].push_back({key.mid(slash + 1), std::move(value)});
      } else {
        values.insert(section.isEmpty() ? key : section + QLatin1Char('/') + key, std::move(value));
      }
    }
  }

  void beginGroup(const QString &group) { prefix = group + QLatin1Char('/'); }
  // The writer writes every key of a section that the reader asks for: one
  // that is missing was lost with a file cut short or a line gone.
  void endGroup() {
    if (!missed.isEmpty()) {
      const QString group = prefix.chopped(1);
      if (!sections.contains(group))
        problems << tr("the section \"%1\" is missing").arg(group);
      else
        problems << tr("the section \"%1\" lacks the entries %2")
                        .arg(group, QLatin1Char('"') + missed.join(QStringLiteral("\", \"")) + QLatin1Char('"'));
      missed.clear();
    }
    prefix.clear();
  }
  // The indices of the array's entries to read, in order. The recorded size
  // bounds them, and entries beyond it are left unread (they are those of
  // runs deleted since); but a size missing, unreadable or larger than the
  // entries present, and entries missing below it, mark the file damaged:
  // the entries present are read, never more than the file holds.
  std::vector<int> beginReadArray(const QString &array) {
    prefix = array + QLatin1Char('/');
    const auto it = arrays.constFind(array);
    items = it == arrays.constEnd() ? nullptr : &it.value();
    const int held = items ? int(qMin<size_t>(items->size(), size_t(INT_MAX))) : 0;
    const auto sizeEntry = values.constFind(prefix + QStringLiteral("size"));
    bool ok = false;
    const int recorded = sizeEntry == values.constEnd() ? 0 : parsed(sizeEntry.value()).toString().toInt(&ok);
    int count = held;
    if (sizeEntry == values.constEnd()) {
      // Every writer of the file writes each list with its "size=", also an
      // empty one: without it the file was cut short or lost lines.
      if (held > 0)
        problems << tr("the list \"%1\" records no number of entries, but holds %2").arg(array).arg(held);
      else if (sections.contains(array))
        problems << tr("the list \"%1\" records no number of entries").arg(array);
      else
        problems << tr("the list \"%1\" is missing").arg(array);
    } else if (!ok || recorded < 0) {
      problems << tr("the number of entries of the list \"%1\" cannot be read").arg(array);
    } else {
      count = qMin(recorded, held);
      if (recorded > held)
        problems << tr("the list \"%1\" records %2 entries, but holds %3").arg(array).arg(recorded).arg(held);
    }
    std::vector<int> present;
    int gaps = 0;
    for (int k = 0; k < count; ++k) {
      if ((*items)[size_t(k)].empty())
        ++gaps;
      else
        present.push_back(k);
    }
    if (gaps > 0)
      problems << tr("the list \"%1\" lacks %2 of its entries").arg(array).arg(gaps);
    return present;
  }
  void setArrayIndex(int i) {
    item = items && size_t(i) < items->size() ? &(*items)[size_t(i)] : &none;
    next = 0;
  }
  void endArray() {
    prefix.clear();
    items = nullptr;
    item = nullptr;
  }

  QVariant value(const QString &key, const QVariant &fallback = QVariant()) const {
    if (item) {
      // Keys are mostly asked for in the order they were written: start
      // after the last one found.
      const size_t n = item->size();
      for (size_t k = 0; k < n; ++k) {
        const size_t at = (next + k) % n;
        if ((*item)[at].first == key) {
          next = at + 1;
          return parsed((*item)[at].second);
        }
      }
      return fallback;
    }
    const auto it = values.constFind(prefix + key);
    if (it != values.constEnd()) return parsed(it.value());
    if (!prefix.isEmpty()) missed << key;
    return fallback;
  }

  // What makes the file damaged, one line per problem; empty when sound.
  QStringList damage() const {
    QStringList all;
    if (!badLines.isEmpty()) {
      QStringList numbers;
      for (int k = 0; k < qMin<qsizetype>(badLines.size(), 5); ++k) numbers << QString::number(badLines.at(k));
      if (badLines.size() > 5) numbers << tr("%1 more").arg(badLines.size() - 5);
      all << tr("lines that cannot be read: %1").arg(numbers.join(QStringLiteral(", ")));
    }
    if (cutShort) all << tr("the file ends in the middle of a line (it may have been cut short)");
    return all + problems;
  }

private:
  static bool hasControl(QStringView line) {
    for (QChar c : line)
      if (c.unicode() < 0x20 && c != QLatin1Char('\t') && c != QLatin1Char('\r')) return true;
    return false;
  }

  // "\\" separates key levels, %XX and %UXXXX encode other characters.
  static QString unescapedKey(QStringView key) {
    if (!key.contains(QLatin1Char('\\')) && !key.contains(QLatin1Char('%'))) return key.toString();
    QString out;
    for (qsizetype i = 0; i < key.size(); ++i) {
      const QChar c = key.at(i);
      if (c == QLatin1Char('\\')) {
        out += QLatin1Char('/');
      } else if (c == QLatin1Char('%') && i + 2 < key.size()) {
        const bool wide = key.at(i + 1) == QLatin1Char('U');
        const qsizetype digits = wide ? 4 : 2;
        bool ok = false;
        const uint code = key.mid(i + 1 + (wide ? 1 : 0), digits).toString().toUInt(&ok, 16);
        if (ok) {
          out += QChar(char16_t(code));
          i += digits + (wide ? 1 : 0);
        } else {
          out += c;
        }
      } else {
        out += c;
      }
    }
    return out;
  }

  // A value as QSettings reads it: quoted parts kept as they stand, escapes
  // resolved, unquoted commas separating a list (of which QVariant gives no
  // text unless it has one element), a leading "@@" for a literal "@".
  static QVariant parsed(const QString &raw) {
    // Most values hold nothing to resolve.
    static const QRegularExpression special(QStringLiteral("[\"\\\\,;]"));
    if (!raw.startsWith(QLatin1Char('@')) && !raw.contains(special)) return raw.trimmed();
    QStringList list;
    QString cur;
    qsizetype keep = 0;  // length of cur that trailing blanks may not cut
    bool quoted = false, isList = false;
    for (qsizetype i = 0; i < raw.size(); ++i) {
      const QChar c = raw.at(i);
      if (c == QLatin1Char('"')) {
        quoted = !quoted;
        keep = cur.size();
      } else if (c == QLatin1Char('\\') && i + 1 < raw.size()) {
        const QChar e = raw.at(++i);
        switch (e.unicode()) {
          case 'a': cur += QChar(7); break;
          case 'b': cur += QChar(8); break;
          case 'f': cur += QChar(12); break;
          case 'n': cur += QChar(10); break;
          case 'r': cur += QChar(13); break;
          case 't': cur += QChar(9); break;
          case 'v': cur += QChar(11); break;
          case 'x': {
            qsizetype j = i + 1;
            uint code = 0;
            while (j < raw.size() && isHexDigit(raw.at(j))) code = code * 16 + hexValue(raw.at(j++));
            cur += QChar(char16_t(code));
            i = j - 1;
            break;
          }
          default:
            if (e >= QLatin1Char('0') && e <= QLatin1Char('7')) {
              qsizetype j = i;
              uint code = 0;
              while (j < raw.size() && raw.at(j) >= QLatin1Char('0') && raw.at(j) <= QLatin1Char('7'))
                code = code * 8 + (raw.at(j++).unicode() - '0');
              cur += QChar(char16_t(code));
              i = j - 1;
            } else {
              cur += e;  // \" \' \? \\ \; \, \=
            }
        }
        keep = cur.size();
      } else if (!quoted && c == QLatin1Char(',')) {
        list << trimmedEnd(cur, keep);
        cur.clear();
        keep = 0;
        isList = true;
      } else if (!quoted && c == QLatin1Char(';')) {
        break;  // a comment
      } else if (!quoted && c.isSpace() && cur.size() == keep && cur.isEmpty()) {
        // blanks before the value
      } else {
        cur += c;
        if (quoted) keep = cur.size();
      }
    }
    const QString last = trimmedEnd(cur, keep);
    if (isList) {
      list << last;
      return list.size() == 1 ? QVariant(list.first()) : QVariant(list);
    }
    if (last.startsWith(QLatin1String("@@"))) return last.mid(1);
    if (last == QLatin1String("@Invalid()")) return QVariant();
    if (last.startsWith(QLatin1String("@ByteArray(")) && last.endsWith(QLatin1Char(')')))
      return last.mid(11, last.size() - 12);
    return last;
  }
  static QString trimmedEnd(QString s, qsizetype keep) {
    while (s.size() > keep && s.back().isSpace()) s.chop(1);
    return s;
  }
  static bool isHexDigit(QChar c) {
    return (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QLatin1Char('a') && c <= QLatin1Char('f')) ||
           (c >= QLatin1Char('A') && c <= QLatin1Char('F'));
  }
  static uint hexValue(QChar c) {
    const char16_t u = c.unicode();
    return u <= '9' ? u - '0' : (u | 0x20) - 'a' + 10;
  }

  using Entries = std::vector<std::pair<QString, QString>>;
  QHash<QString, QString> values;              // keys outside arrays, "<section>/<key>"
  QHash<QString, std::vector<Entries>> arrays;  // array name -> its elements
  QString prefix;
  const std::vector<Entries> *items = nullptr;  // the array being read
  const Entries *item = nullptr;                // its element being read
  const Entries none;
  mutable size_t next = 0;
  QSet<QString> sections;  // the section headings the file holds
  mutable QStringList missed;  // keys of the current section not found
  QList<int> badLines;  // numbers (from 1) of the lines that cannot be read
  bool cutShort = false;
  QStringList problems;  // found while reading the sections and the arrays
};

}  // namespace

bool readProjectFile(const QString &fileName, Project &p, PredictionCodes &codes, QStringList *damage) {
  if (damage) damage->clear();
  if (fileName.isEmpty()) return false;
  QFileInfo fi(fileName);
  p.name = fi.fileName();
  p.path = fi.absolutePath();

  IniReader s(fileName);
  if (s.value(tr("projectSignature")).toString() != signature()) return false;

  s.beginGroup(tr("projectInfo"));
  p.data = s.value(tr("data")).toString();
  p.v = s.value(tr("v")).toString();
  p.n = s.value(tr("n")).toString();
  p.c = s.value(tr("c")).toString();
  p.znoAdm = s.value(tr("znoAdm")).toString();
  p.zadmCAR = s.value(tr("zadmCAR")).toString();
  p.zadmBYM = s.value(tr("zadmBYM")).toString();
  p.mlAdmCAR = s.value(tr("mlAdmCAR"), "NA").toString();
  p.mlAdmBYM = s.value(tr("mlAdmBYM"), "NA").toString();
  p.mlnoAdm = s.value(tr("mlnoAdm")).toString();
  p.hasGeo = s.value(tr("hasGeo"), false).toBool();
  p.geoData = s.value(tr("geoData")).toString();
  s.endGroup();

  s.beginGroup(tr("dataInfo"));
  p.N = s.value(tr("N")).toString();
  p.D = s.value(tr("D"), "0").toString();
  p.A = s.value(tr("A")).toString();
  p.L = s.value(tr("L")).toString();
  p.nQuantVar = s.value(tr("nQuantVar")).toString();
  p.nQualVar = s.value(tr("nQualVar")).toString();
  p.M = s.value(tr("M")).toString();
  p.sp = s.value(tr("sp"), false).toBool();
  p.rc = s.value(tr("rc"), false).toBool();
  p.hasSpatialCoord = s.value(tr("hasSpatialCoord"), false).toBool();
  p.hasReferenceCol = s.value(tr("hasReferenceCol"), false).toBool();
  s.endGroup();

  s.beginGroup(tr("dataFormat"));
  p.R = s.value(tr("R")).toString();
  p.C = s.value(tr("C")).toString();
  s.endGroup();

  codes.clear();
  for (const int k : s.beginReadArray(tr("predictionCodes"))) {
    s.setArrayIndex(k);
    codes.insert(s.value(tr("code")).toString());
  }
  s.endArray();

  s.beginGroup(tr("runInfo"));
  p.i = s.value(tr("i"), 0).toInt();  // 0 when missing or not an integer
  s.endGroup();

  p.runs.clear();
  for (const int j : s.beginReadArray(tr("runs"))) {
    s.setArrayIndex(j);
    Run r;
    r.name = s.value(tr("name")).toString();
    r.q = s.value(tr("q"), false).toBool();
    r.trendDegree = s.value(tr("trendDegree")).toString();
    r.hasCovariates = s.value(tr("hasCovariates"), false).toBool();
    r.sigma = s.value(tr("sigma")).toString();
    r.scOpt = s.value(tr("scOpt"), "m").toString();
    r.T = s.value(tr("T"), tr("without Admixture")).toString();
    r.admMod = s.value(tr("admMod"), "NA").toString();
    r.K = s.value(tr("K")).toString();
    r.toK = s.value(tr("toK")).toString();
    r.P = s.value(tr("P")).toString();
    r.updateParameters = s.value(tr("updateParameters"), false).toBool();
    r.updatePsiParameter = s.value(tr("updatePsiParameter"), false).toBool();
    r.D = s.value(tr("D")).toString();
    r.S = s.value(tr("S")).toString();
    r.B = s.value(tr("B")).toString();
    r.C = s.value(tr("C"), false).toBool();
    r.NJ = s.value(tr("NJ"), false).toBool();
    r.missingOut = s.value(QStringLiteral("missingOut"), false).toBool();
    r.LH = s.value(tr("LH")).toString();
    r.L = s.value(tr("L"), "NA").toString();
    r.AL = s.value(tr("AL"), "NA").toString();
    r.DIC = s.value(tr("DIC"), "NA").toString();
    r.fDIC = s.value(tr("fDIC"), "NA").toString();
    r.COR = s.value(tr("COR"), "NA").toString();
    r.fCOR = s.value(tr("fCOR"), "NA").toString();
    r.IM = s.value(tr("IM")).toString();
    r.HC = s.value(tr("HC")).toString();
    r.BH = s.value(tr("BH"), "NA").toString();
    r.AP = s.value(tr("AP")).toString();
    r.PPM = s.value(tr("PPM")).toString();
    r.PPMqual = s.value(tr("PPMqual")).toString();
    r.TR = s.value(tr("TR")).toString();
    r.map = s.value(tr("map"), "NA").toString();
    p.runs.append(r);
  }
  s.endArray();
  if (damage) *damage = s.damage();
  return true;
}

void resetDefaultRun(Run &r) {
  r.T = tr("without Admixture");
  r.admMod = tr("BYM");
  r.runsPerK = "1";
  r.fromK.clear();
  r.toK.clear();
  r.P = "0.6";
  r.map.clear();
  r.D = "1.0";
  r.sigma = "1.0";
  r.scOpt = "m";
  r.trendDegree = "1";
  r.S = "1200";
  r.B = "200";
  r.C = false;
  r.NJ = false;
  r.missingOut = false;
  r.q = false;
  r.updateParameters = false;
  r.updatePsiParameter = false;
  r.multipleK = false;
}

namespace {

// What the names made beside a project file add to its name, at most, in
// bytes: QLockFile's ".lock.rmlock". A damaged copy's ".damaged<k>" adds no
// more up to k = 9999; a save's temporary ".XXXXXX", a run folder's "_RUN_"
// and six digits in place of ".tp", and the summary's charts add less.
const int addedToName = 12;

int nameLimit(const QString &dir) {
  const long max = ::pathconf(QFile::encodeName(dir).constData(), _PC_NAME_MAX);
  return max > 0 && max < PATH_MAX ? int(max) : NAME_MAX;
}

// The absolute name given, and the real file's when the name is a link.
QStringList givenAndReal(const QString &projectFile) {
  const QFileInfo given(projectFile);
  QStringList names{given.absoluteFilePath()};
  const QString real = given.canonicalFilePath();
  if (!real.isEmpty() && real != names.first()) names << real;
  return names;
}

}  // namespace

int longestProjectFileName(const QString &dir) { return nameLimit(dir) - addedToName; }

bool projectFileNameFits(const QString &projectFile, int *length, int *longest) {
  // The lock and the save's temporary go beside the file a link leads to,
  // the damaged copy beside the name given.
  const QStringList names = givenAndReal(projectFile);
  int excess = INT_MIN, bytes = 0, limit = 0;
  for (const QString &name : names) {
    const QFileInfo fi(name);
    const int n = int(QFile::encodeName(fi.fileName()).size());
    const int most = longestProjectFileName(fi.absolutePath());
    if (n - most > excess) {
      excess = n - most;
      bytes = n;
      limit = most;
    }
  }
  if (length) *length = bytes;
  if (longest) *longest = limit;
  return excess <= 0;
}

QString damagedCopyName(const QString &projectFile, int k) {
  return projectFile + (k <= 1 ? QStringLiteral(".damaged") : QStringLiteral(".damaged%1").arg(k));
}

QStringList damagedCopies(const QString &projectFile) {
  QStringList copies;
  for (const QString &name : givenAndReal(projectFile)) {
    const QFileInfo fi(name);
    const QRegularExpression copy(
        QRegularExpression::anchoredPattern(QRegularExpression::escape(fi.fileName()) + "\\.damaged[0-9]*"));
    const QDir dir = fi.absoluteDir();
    for (const QString &entry : dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
      if (copy.match(entry).hasMatch()) copies << dir.filePath(entry);
  }
  return copies;
}

ProjectLock::ProjectLock() = default;
ProjectLock::~ProjectLock() = default;  // QLockFile removes a lock it holds

QString ProjectLock::lockFileFor(const QString &projectFile) {
  const QFileInfo fi(projectFile);
  QString real = fi.canonicalFilePath();
  if (real.isEmpty()) {  // not written yet: its folder's real path
    const QString dir = QFileInfo(fi.absolutePath()).canonicalFilePath();
    real = (dir.isEmpty() ? fi.absolutePath() : dir) + QLatin1Char('/') + fi.fileName();
  }
  return real + QStringLiteral(".lock");
}

namespace {

enum class AtLockPath { Nothing, PlainFile, Other };

// A lock names its holder in a few short lines. QLockFile reads a larger
// file whole (a gigabyte froze the shell for seconds), and then took the
// file for a lock left half-written: it is no lock of ours.
const off_t largestLock = 4096;

// What stands at `path`, the path itself, not where a link leads.
AtLockPath atLockPath(const QString &path) {
  struct stat st;
  if (::lstat(QFile::encodeName(path).constData(), &st) != 0) return AtLockPath::Nothing;
  return S_ISREG(st.st_mode) && st.st_size <= largestLock ? AtLockPath::PlainFile : AtLockPath::Other;
}

enum class LockHolder { Named, Nobody, Unreadable };

// The holder a lock file names, in QLockFile's layout: process id, program
// and host, one a line. Read only from a regular file and only its first
// bytes, so that nothing at the lock's place can block or flood the shell
// (QLockFile::getLockInfo opens whatever is there and reads it whole).
// Unreadable when the file cannot be opened or read: another user's lock
// in a shared folder, which names a holder that this user cannot see.
LockHolder lockHolder(const QString &path, qint64 *pid, QString *host) {
  QFile f(path);
  if (!openRegularForReading(f)) return LockHolder::Unreadable;
  const QByteArray text = f.read(largestLock);
  if (f.error() != QFileDevice::NoError) return LockHolder::Unreadable;
  const QList<QByteArray> lines = text.split('\n');
  bool ok = false;
  *pid = lines.first().toLongLong(&ok);
  if (!ok || *pid <= 0) return LockHolder::Nobody;
  *host = lines.size() > 2 ? QString::fromUtf8(lines.at(2)) : QString();
  return LockHolder::Named;
}

}  // namespace

ProjectLock::Result ProjectLock::lock(const QString &projectFile) {
  const QString wanted = lockFileFor(projectFile);
  holderText.clear();
  reasonText.clear();
  if (file && wanted == lockPath) return Locked;
  unlock();
  lockPath = wanted;
  const QString unknown = QCoreApplication::translate("FENKGUI", "an unknown process");
  // QLockFile reads an existing lock through an open that blocks on a FIFO
  // and never ends on a link to /dev/zero: only a plain file is left to it.
  if (atLockPath(wanted) == AtLockPath::Other) {
    holderText = unknown;
    return HeldByOther;
  }
  auto candidate = std::make_unique<QLockFile>(wanted);
  // Age alone never makes a lock stale: a project stays open for days. Only
  // a holder that no longer runs on this host gives it up.
  candidate->setStaleLockTime(0);
  for (int attempt = 0; attempt < 2; ++attempt) {
    errno = 0;
    const bool locked = candidate->tryLock(0);
    // QLockFile keeps no reason; the failed open or write of the lock set it.
    const int cause = errno;
    if (locked) {
      file = std::move(candidate);
      return Locked;
    }
    switch (candidate->error()) {
      case QLockFile::LockFailedError:
        break;
      case QLockFile::PermissionError:
        return NoLock;  // a folder where nothing can be written (EACCES, EROFS)
      default:
        if (cause != 0) reasonText = QString::fromLocal8Bit(std::strerror(cause));
        return Failed;
    }
    if (atLockPath(wanted) == AtLockPath::Other) break;
    qint64 pid = 0;
    QString host;
    const LockHolder named = lockHolder(wanted, &pid, &host);
    if (named == LockHolder::Named) {
      holderText = QCoreApplication::translate("FENKGUI", "process %1 on %2").arg(pid).arg(host);
      return HeldByOther;
    }
    if (named == LockHolder::Unreadable) break;  // held by someone this user cannot see
    // A lock file that names nobody was left half-written by a crash (a
    // holder writes its name at once) or garbled: removed once it is old.
    const QDateTime changed = QFileInfo(wanted).lastModified();
    if (!changed.isValid() || changed.secsTo(QDateTime::currentDateTime()) < 10 || !QFile::remove(wanted))
      break;
  }
  holderText = unknown;
  return HeldByOther;
}

void ProjectLock::unlock() {
  file.reset();  // unlocks, removing the lock file
  lockPath.clear();
}

// Rendering of the chart layer: the chart description becomes a drawing list
// (layout done once), which is then drawn band by band, tile by tile, with
// cairo and streamed row by row to our PNG writer.
// Only the ops whose bounding box meets a tile are drawn into it; bar layers
// draw only the positions that fall inside the tile, so very wide charts cost
// little per tile.
#include <cairo-ft.h>
#include <cairo.h>
#include <fcntl.h>
#include <fontconfig/fontconfig.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "Chart.h"
#include "ChartFormat.h"
#include "ChartInternal.h"
#include "OwnedTemp.h"
#include "PngStream.h"

namespace fenkchart {

// ---------------------------------------------------------------- colours

Color autoColor(int i) {
  if (i < 0) i = -i;
  // Hues spread by the golden angle; saturation and value cycle so that
  // colours of neighbouring hues stay apart even for hundreds of data sets.
  static const double sat[] = {0.70, 0.50, 0.85};
  static const double val[] = {0.90, 0.75, 0.60};
  // The whole part of h picks one of six hue sectors and the fraction f blends inside it. For i =
  // 0, h is 3.48: sector 3 with f = 0.48, s = 0.70 and v = 0.90 gives about 0.27, 0.60, 0.90, a
  // blue.
  double h = std::fmod(0.58 + i * 0.6180339887498949, 1.0) * 6.0;
  // Saturation changes every 7 colours and brightness every 21, so the pair repeats after 63 while
  // the hue keeps moving.
  const double s = sat[(i / 7) % 3];
  const double v = val[(i / 21) % 3];
  const int sector = static_cast<int>(h) % 6;
  const double f = h - std::floor(h);
  const double p = v * (1 - s), q = v * (1 - s * f), t = v * (1 - s * (1 - f));
  double r, g, b;
  switch (sector) {
    case 0: r = v; g = t; b = p; break;
    case 1: r = q; g = v; b = p; break;
    case 2: r = p; g = v; b = t; break;
    case 3: r = p; g = q; b = v; break;
    case 4: r = t; g = p; b = v; break;
    default: r = v; g = p; b = q; break;
  }
  auto c = [](double x) { return static_cast<Color>(std::lround(x * 255.0)); };
  // The top byte stays 0, which resolve() reads as opaque.
  return (c(r) << 16) | (c(g) << 8) | c(b);
}

namespace {

// Channels run from 0 to 1 and are not multiplied by alpha. A fresh value is invisible, which the
// drawing helpers take as "leave it out".
struct RGBA {
  double r = 0, g = 0, b = 0, a = 0;
  bool visible() const { return a > 0; }
};

// Resolves a colour value; kDefault becomes dflt. Invisible: a == 0.
RGBA resolve(Color c, Color dflt = kLineColor) {
  // The caller's default may itself be kDefault; the second test then ends at the line colour.
  if (c == kDefault) c = dflt;
  if (c == kDefault) c = kLineColor;
  RGBA out;
  // This has to come before the channels are taken apart, so that no alpha is worked out from the
  // special value.
  if (c == kTransparent) return out;
  // Palette values have the form 0xffff00nn. Entry 0 is white, 1 and 2 are black, and from 3 on
  // they are automatic colours: 0xffff0005 becomes autoColor(2).
  if ((c & 0xffffff00u) == 0xffff0000u) {  // palette entries
    const unsigned p = c & 0xffu;
    if (p == 0) c = 0xffffff;
    else if (p == 1 || p == 2) c = 0x000000;
    else if (p == 0xfe) c = 0x000000;  // same-as-line resolved by callers
    else c = autoColor(static_cast<int>(p) - 3);
  }
  out.r = ((c >> 16) & 0xff) / 255.0;
  out.g = ((c >> 8) & 0xff) / 255.0;
  out.b = (c & 0xff) / 255.0;
  // The top byte counts transparency, not opacity: 0 is solid, and 0x80 gives 1 - 128/255, about
  // 0.5.
  out.a = 1.0 - ((c >> 24) & 0xff) / 255.0;
  return out;
}

RGBA mix(const RGBA &c, double r, double g, double b, double t) {
  // The alpha stays that of c. With t = 0.6 towards white a channel of 0.5 becomes 0.8, the light
  // side of a bevel.
  RGBA o = c;
  o.r = c.r + (r - c.r) * t;
  o.g = c.g + (g - c.g) * t;
  o.b = c.b + (b - c.b) * t;
  return o;
}

bool missing(double v) { return !std::isfinite(v) || v >= kNoValue; }

// ---------------------------------------------------------------- fonts

const double kPxPerPt = 96.0 / 72.0;

// Whether `bytes` of address space can be mapped now (under ulimit -v); the
// mapping is never touched, so it takes no memory.
bool roomToSpare(size_t bytes) {
  void *p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (p == MAP_FAILED) return false;
  munmap(p, bytes);
  return true;
}

class FontCache {
 public:
  // Address space asked to be free before fontconfig starts (bytes). Its
  // start-up alone takes under 1 MB. Started early beside the sweeps, which
  // allocate meanwhile, it still ran out and crashed with 16 MB free under
  // ulimit -v: there it waits for ample room, else the first chart sets the
  // fonts up. A chart asks for its smallest band buffer (4 MB) and more.
  static constexpr size_t kPreloadRoom = 64u << 20;
  static constexpr size_t kChartRoom = 8u << 20;
  static FontCache &get() {
    static FontCache fc;
    return fc;
  }
  // Whether fontconfig is set up; sets it up when `room` bytes of address
  // space are free. False when they are not: fontconfig's start-up does not
  // report running out of memory, it crashes. Nothing may then draw text.
  // With `final`, a lack of room is taken as the answer for good.
  bool ready(size_t room, bool final) {
    // The same lock guards face(), so setting up and loading fonts cannot overlap between threads.
    std::lock_guard<std::mutex> lock(mu_);
    if (!tried_ && roomToSpare(room)) {
      // Set before the call, so FcInit runs at most once whatever it returns.
      tried_ = true;
      ready_ = FcInit() == FcTrue;
    }
    // After a final call the answer is fixed: a later one returns the same even if memory has
    // become free, so the charts of a run agree.
    if (final) tried_ = true;
    return ready_;
  }
  cairo_font_face_t *face(const std::string &name) {
    std::lock_guard<std::mutex> lock(mu_);
    auto it = faces_.find(name);
    // Faces stay in the map, so the raw pointers stored in text records remain valid. A name is
    // looked up as written, so two spellings of one font make two entries.
    if (it != faces_.end()) return it->second;
    cairo_font_face_t *f = load(name);
    faces_[name] = f;
    return f;
  }

 private:
  FontCache() = default;
  // Matches a fontconfig pattern; with wantFamily, only a font of that family.
  static FcPattern *match(const char *pattern, const char *wantFamily) {
    FcPattern *p = FcNameParse(reinterpret_cast<const FcChar8 *>(pattern));
    if (!p) return nullptr;
    // Fontconfig expects both substitutions before matching: they add the configured aliases and
    // fill in properties the pattern leaves open.
    FcConfigSubstitute(nullptr, p, FcMatchPattern);
    FcDefaultSubstitute(p);
    FcResult res;
    FcPattern *m = FcFontMatch(nullptr, p, &res);
    FcPatternDestroy(p);
    if (!m) return nullptr;
    // FcFontMatch returns the nearest font even if the family is not installed. Comparing the name
    // lets load() tell a real hit from a substitute and try its next choice.
    if (wantFamily) {
      FcChar8 *fam = nullptr;
      // The family string belongs to m, so it is compared before m is destroyed.
      if (FcPatternGetString(m, FC_FAMILY, 0, &fam) != FcResultMatch ||
          strcasecmp(reinterpret_cast<const char *>(fam), wantFamily) != 0) {
        FcPatternDestroy(m);
        return nullptr;
      }
    }
    return m;
  }
  static cairo_font_face_t *load(const std::string &name) {
    std::string lower = name;
    for (char &ch : lower) ch = static_cast<char>(tolower(static_cast<unsigned char>(ch)));
    FcPattern *m = nullptr;
    // The preferred families are tried by name first; the generic pattern comes last and takes
    // whatever font fits.
    if (lower.find("timesbi") != std::string::npos) {
      m = match("Liberation Serif:bold:italic", "Liberation Serif");
      if (!m) m = match("DejaVu Serif:bold:italic", "DejaVu Serif");
      if (!m) m = match("serif:bold:italic", nullptr);
    } else if (name.empty()) {
      m = match("Liberation Sans", "Liberation Sans");
      if (!m) m = match("DejaVu Sans", "DejaVu Sans");
      if (!m) m = match("sans-serif", nullptr);
    } else {
      std::string pat = name;
      // A font file name ("arialbd.ttf"): use its stem as the family.
      const size_t dot = lower.rfind(".tt");
      // Lower-casing works byte by byte and keeps the length, so a position found in lower also
      // fits name. "arialbd.ttf" becomes the family "arialbd".
      if (dot != std::string::npos) pat = name.substr(0, dot);
      m = match(pat.c_str(), nullptr);
    }
    cairo_font_face_t *f = nullptr;
    if (m) {
      f = cairo_ft_font_face_create_for_pattern(m);
      FcPatternDestroy(m);
    }
    // Cairo reports failure through an error object instead of a null pointer, so both are
    // checked. The toy face is a last resort that needs no pattern.
    if (!f || cairo_font_face_status(f) != CAIRO_STATUS_SUCCESS)
      f = cairo_toy_font_face_create(lower.find("timesbi") != std::string::npos ? "serif"
                                                                              : "sans-serif",
                                     CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    return f;
  }
  std::mutex mu_;
  bool tried_ = false, ready_ = false;
  std::map<std::string, cairo_font_face_t *> faces_;
};

void setFont(cairo_t *cr, cairo_font_face_t *face, double px) {
  static cairo_font_options_t *opts = [] {
    cairo_font_options_t *o = cairo_font_options_create();
    cairo_font_options_set_antialias(o, CAIRO_ANTIALIAS_GRAY);
    cairo_font_options_set_hint_style(o, CAIRO_HINT_STYLE_SLIGHT);
    // Unhinted metrics: the same layout in every tile and band.
    cairo_font_options_set_hint_metrics(o, CAIRO_HINT_METRICS_OFF);
    return o;
  }();
  cairo_set_font_face(cr, face);
  cairo_set_font_size(cr, px);
  cairo_set_font_options(cr, opts);
}

void openFonts(const std::vector<std::string> &fonts) {
  // A single pixel is enough, because the surface is only there to carry a context for measuring.
  cairo_surface_t *s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
  cairo_t *cr = cairo_create(s);
  for (const std::string &name : fonts) {
    // Measuring a text opens the font file, as the first chart would.
    setFont(cr, FontCache::get().face(name), 12 * kPxPerPt);
    cairo_text_extents_t e;
    cairo_text_extents(cr, "0", &e);
  }
  cairo_destroy(cr);
  cairo_surface_destroy(s);
}

}  // namespace

bool setUpFonts(const std::vector<std::string> &fonts) {
  if (!FontCache::get().ready(FontCache::kChartRoom, true)) return false;
  // Found here, alone: a chart thread then finds them in the cache and never
  // calls fontconfig, which crashes when memory runs out under it.
  openFonts(fonts);
  return true;
}

void preloadFonts(const std::vector<std::string> &fonts) {
  if (!FontCache::get().ready(FontCache::kPreloadRoom, false)) return;  // left to setUpFonts
  openFonts(fonts);
}

namespace {

std::vector<std::string> splitLines(const std::string &s, bool vertical) {
  std::vector<std::string> out;
  if (vertical) {  // one character (UTF-8 sequence) per line
    for (size_t i = 0; i < s.size();) {
      size_t n = 1;
      const unsigned char c = static_cast<unsigned char>(s[i]);
      // The lead byte tells the length of a UTF-8 sequence: 0xc3, which starts an e with an acute
      // accent, means two bytes. Cutting between them would leave invalid text, at which cairo
      // puts the context into an error state.
      if (c >= 0xf0) n = 4;
      else if (c >= 0xe0) n = 3;
      else if (c >= 0xc0) n = 2;
      if (s[i] != '\n') out.push_back(s.substr(i, n));
      i += n;
    }
  } else {
    size_t start = 0;
    for (;;) {
      // Every newline starts a line, even at the end: "a\n" gives "a" and an empty line, which
      // still takes up height.
      const size_t nl = s.find('\n', start);
      out.push_back(s.substr(start, nl == std::string::npos ? std::string::npos : nl - start));
      if (nl == std::string::npos) break;
      start = nl + 1;
    }
  }
  // Only vertical text can get here empty. One blank line keeps the list non-empty, so the box is
  // still one line high.
  if (out.empty()) out.push_back("");
  return out;
}

// ---------------------------------------------------------------- drawing list

struct TextRec {
  std::vector<std::string> lines;
  // Runs parallel to lines and is filled by measure(), so drawing a tile needs no new measuring.
  std::vector<double> lineWidths;
  // Borrowed from FontCache, which keeps it.
  cairo_font_face_t *face = nullptr;
  double px = 10;
  RGBA color, bg, edge;
  int raised = 0;
  double cx = 0, cy = 0;     // centre of the box
  double w = 0, h = 0;       // box size before turning
  double angle = 0;          // degrees, anticlockwise
  int align = Center;        // of the lines inside the box
  double margin = 0, ascent = 0, lineH = 0;
};

// A bar layer is a single record that maps data to pixels, not one rectangle per bar. It points
// into the chart's own layer, so the chart must not change or go away while the drawing list is in
// use.
struct BarRec {
  const Layer *layer;
  double xlo, xspan, px, pw, ylo, yspan, py, ph;  // axis mapping
  double slot;                                    // pixels per category
  int n;                                          // positions
};

struct Op {
  enum Kind : unsigned char { FillRect, StrokeRect, Line, Poly, Text, Sym, Bars, Bevel };
  Kind kind;
  unsigned char sym = 0;
  // An index into Render::clips; -1 draws without clipping.
  short clip = -1;
  float x0, y0, x1, y1;  // bounding box, device pixels
  RGBA fill, stroke;
  float lw = 1;
  double g[4] = {0, 0, 0, 0};  // geometry (rect x, y, w, h / line / symbol)
  // What idx refers to depends on kind: for Poly an offset into pts counted in doubles, for Text
  // and Bars a place in texts or bars.
  int idx = 0, count = 0;      // points, text or bar record
};

}  // namespace

struct Render {
  // Drawn in list order, so whatever is pushed later lies on top.
  std::vector<Op> ops;
  std::vector<double> pts;
  std::vector<TextRec> texts;
  std::vector<BarRec> bars;
  std::vector<std::array<double, 4>> clips;
  cairo_surface_t *mSurf;
  // Layout measures text here, before any band exists. As font metrics are unhinted, the widths
  // hold for the tiles as well.
  cairo_t *m;  // measuring context

  Render() {
    mSurf = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
    m = cairo_create(mSurf);
  }
  ~Render() {
    cairo_destroy(m);
    cairo_surface_destroy(mSurf);
  }

  Op &push(Op::Kind k, double x0, double y0, double x1, double y1, int clip = -1) {
    Op o;
    o.kind = k;
    // Two spare pixels on each side take up antialiasing and the rounding from double to float, so
    // that a tile does not skip a drawing that just touches it.
    o.x0 = static_cast<float>(std::min(x0, x1) - 2);
    o.y0 = static_cast<float>(std::min(y0, y1) - 2);
    o.x1 = static_cast<float>(std::max(x0, x1) + 2);
    o.y1 = static_cast<float>(std::max(y0, y1) + 2);
    o.clip = static_cast<short>(clip);
    ops.push_back(o);
    // The reference holds until the next push, which may move the vector. Callers fill in their
    // fields right away.
    return ops.back();
  }

  void fillRect(double x, double y, double w, double h, const RGBA &c, int clip = -1) {
    // Invisible or empty shapes never enter the list, so drawing need not test for them and
    // coversAll() sees a real first drawing.
    if (!c.visible() || w <= 0 || h <= 0) return;
    Op &o = push(Op::FillRect, x, y, x + w, y + h, clip);
    o.fill = c;
    o.g[0] = x; o.g[1] = y; o.g[2] = w; o.g[3] = h;
  }
  // A rectangle outline whose lines lie inside (x, y, w, h).
  void strokeRect(double x, double y, double w, double h, const RGBA &c, double lw = 1,
                  int clip = -1) {
    if (!c.visible() || w <= 0 || h <= 0) return;
    Op &o = push(Op::StrokeRect, x, y, x + w, y + h, clip);
    o.stroke = c;
    o.lw = static_cast<float>(lw);
    o.g[0] = x; o.g[1] = y; o.g[2] = w; o.g[3] = h;
  }
  void bevel(double x, double y, double w, double h, const RGBA &base, int width) {
    if (width <= 0 || w <= 0 || h <= 0) return;
    Op &o = push(Op::Bevel, x, y, x + w, y + h);
    // Here fill holds the light colour for the top and left edges and stroke the dark one for the
    // bottom and right, as drawOp expects.
    o.fill = mix(base, 1, 1, 1, 0.6);
    o.stroke = mix(base, 0, 0, 0, 0.45);
    o.lw = static_cast<float>(width);
    o.g[0] = x; o.g[1] = y; o.g[2] = w; o.g[3] = h;
  }
  // A line; crisp when horizontal or vertical with odd width.
  void line(double x1, double y1, double x2, double y2, const RGBA &c, double lw = 1,
            int clip = -1) {
    if (!c.visible()) return;
    Op &o = push(Op::Line, x1 - lw, y1 - lw, x2 + lw, y2 + lw, clip);
    o.stroke = c;
    o.lw = static_cast<float>(lw);
    o.g[0] = x1; o.g[1] = y1; o.g[2] = x2; o.g[3] = y2;
  }
  // A polyline split into chunks, each with its own bounding box.
  void polyline(const std::vector<double> &xy, const RGBA &c, double lw, int clip) {
    // Four numbers are two points; a lone point makes no line.
    if (!c.visible() || xy.size() < 4) return;
    const size_t n = xy.size() / 2, chunk = 256;
    for (size_t s = 0; s + 1 < n; s += chunk) {
      // Chunks share their end point so that the line has no gap. 600 points give the index ranges
      // 0 to 256, 256 to 512 and 512 to 599. Small boxes let a tile skip most of a long line.
      const size_t e = std::min(n - 1, s + chunk);
      double x0 = xy[2 * s], x1 = x0, y0 = xy[2 * s + 1], y1 = y0;
      for (size_t i = s; i <= e; ++i) {
        x0 = std::min(x0, xy[2 * i]); x1 = std::max(x1, xy[2 * i]);
        y0 = std::min(y0, xy[2 * i + 1]); y1 = std::max(y1, xy[2 * i + 1]);
      }
      Op &o = push(Op::Poly, x0 - lw, y0 - lw, x1 + lw, y1 + lw, clip);
      o.stroke = c;
      o.lw = static_cast<float>(lw);
      // The offset counts doubles, while count below counts points, that is, pairs.
      o.idx = static_cast<int>(pts.size());
      o.count = static_cast<int>(e - s + 1);
      pts.insert(pts.end(), xy.begin() + 2 * s, xy.begin() + 2 * e + 2);
    }
  }
  void symbol(int sym, double cx, double cy, double size, const RGBA &fill, const RGBA &edge,
              double lw, int clip) {
    if (sym <= 0 || (!fill.visible() && !edge.visible())) return;
    // The line width is added in full although only half of it lies outside the shape, since
    // pointed corners reach further.
    const double r = size / 2 + lw;
    Op &o = push(Op::Sym, cx - r, cy - r, cx + r, cy + r, clip);
    o.sym = static_cast<unsigned char>(sym);
    o.fill = fill;
    o.stroke = edge;
    o.lw = static_cast<float>(lw);
    o.g[0] = cx; o.g[1] = cy; o.g[2] = size;
  }

  // Measures lines in a font; fills widths, returns box size.
  void measure(TextRec &t) {
    setFont(m, t.face, t.px);
    cairo_font_extents_t fe;
    cairo_font_extents(m, &fe);
    t.ascent = fe.ascent;
    t.lineH = fe.ascent + fe.descent;
    double w = 0;
    t.lineWidths.clear();
    for (const auto &l : t.lines) {
      cairo_text_extents_t te;
      cairo_text_extents(m, l.c_str(), &te);
      // The advance includes the space around the glyphs, so centring does not depend on the ink
      // of a particular text.
      t.lineWidths.push_back(te.x_advance);
      w = std::max(w, te.x_advance);
    }
    t.w = w + 2 * t.margin;
    // Each line takes the font's ascent plus descent, whatever its letters, so labels of one font
    // and line count are equally high.
    t.h = t.lineH * static_cast<double>(t.lines.size()) + 2 * t.margin;
  }

  // Bounding box of a box w x h turned by angle degrees.
  static void turnedSize(double w, double h, double angle, double &bw, double &bh) {
    // A box of 100 x 20 turned by 90 degrees needs 20 x 100. Absolute values make the result
    // independent of the direction of the turn.
    const double a = angle * M_PI / 180.0;
    const double c = std::fabs(std::cos(a)), s = std::fabs(std::sin(a));
    bw = w * c + h * s;
    bh = w * s + h * c;
  }

  TextRec makeText(const std::string &text, const std::string &font, double size,
                   Color color, double angle, bool vertical, double margin) {
    TextRec t;
    t.lines = splitLines(text, vertical);
    t.face = FontCache::get().face(font);
    // Sizes are given in points at 96 dots per inch: 9 points are 12 pixels.
    t.px = size * kPxPerPt;
    t.color = resolve(color, kTextColor);
    t.angle = angle;
    t.margin = margin;
    // Last, because it reads the lines, face, size and margin set above.
    measure(t);
    return t;
  }

  // A title's or free text's record, styled from its box.
  TextRec makeText(const TextBox &b) {
    TextRec t = makeText(b.text_, b.font_, b.size_, b.color_, b.angle_, b.vertical_, b.margin_);
    t.bg = resolve(b.bg_, kTransparent);
    t.edge = resolve(b.edge_, kTransparent);
    t.raised = b.raised_;
    t.align = b.alignment_;
    return t;
  }

  // Places text t so that the point of its (turned) bounding box named by
  // the alignment code sits at (ax, ay). Returns the box (x0, y0, x1, y1).
  std::array<double, 4> placeText(TextRec t, double ax, double ay, int align) {
    double bw, bh;
    turnedSize(t.w, t.h, t.angle, bw, bh);
    // Code 8 gives column 1 and row 2: the middle of the top edge sits on the point and the box
    // hangs below it. Code 2 gives row 0, and the box stands above the point.
    const int col = (align - 1) % 3;  // 0 left, 1 centre, 2 right
    const int row = (align - 1) / 3;  // 0 bottom, 1 middle, 2 top
    t.cx = ax + (col == 0 ? bw / 2 : col == 2 ? -bw / 2 : 0);
    t.cy = ay + (row == 2 ? bh / 2 : row == 0 ? -bh / 2 : 0);
    return addText(std::move(t));
  }

  std::array<double, 4> addText(TextRec t) {
    double bw, bh;
    turnedSize(t.w, t.h, t.angle, bw, bh);
    std::array<double, 4> box{t.cx - bw / 2, t.cy - bh / 2, t.cx + bw / 2, t.cy + bh / 2};
    bool any = t.bg.visible() || t.edge.visible() || t.raised > 0;
    for (const auto &l : t.lines) any = any || !l.empty();
    // Text with nothing to show adds no drawing, but its box is still returned, because callers
    // place axis titles by it.
    if (!any || (!t.color.visible() && !t.bg.visible() && !t.edge.visible())) return box;
    Op &o = push(Op::Text, box[0], box[1], box[2], box[3]);
    o.idx = static_cast<int>(texts.size());
    texts.push_back(std::move(t));
    return box;
  }

  int addClip(double x, double y, double w, double h) {
    // Kept as two corners, not as corner and size; draw() takes the difference again.
    clips.push_back({x, y, x + w, y + h});
    return static_cast<int>(clips.size() - 1);
  }

  // ---- drawing one tile
  void draw(cairo_t *cr, double tx0, double ty0, double tx1, double ty1) const;
  // Whether the first drawing sets every pixel of a width x height picture,
  // whatever was there: an unclipped opaque rectangle on whole pixels covering
  // it (an opaque colour drawn over anything is that colour).
  bool coversAll(int width, int height) const {
    if (ops.empty()) return false;
    const Op &o = ops.front();
    const auto whole = [](double v) { return v == std::floor(v); };
    return o.kind == Op::FillRect && o.clip < 0 && o.fill.a == 1.0 && whole(o.g[0]) && whole(o.g[1]) &&
           whole(o.g[2]) && whole(o.g[3]) && o.g[0] <= 0 && o.g[1] <= 0 && o.g[0] + o.g[2] >= width &&
           o.g[1] + o.g[3] >= height;
  }
  void drawOp(cairo_t *cr, const Op &o, double tx0, double tx1) const;
  void drawText(cairo_t *cr, const TextRec &t) const;
  void drawBars(cairo_t *cr, const BarRec &b, double tx0, double tx1) const;
};

namespace {

void setColor(cairo_t *cr, const RGBA &c) { cairo_set_source_rgba(cr, c.r, c.g, c.b, c.a); }

void symbolPath(cairo_t *cr, int sym, double cx, double cy, double size) {
  // Only the path is built here; drawOp fills and strokes it. The size is the full width of the
  // symbol, so r is half of it.
  const double r = size / 2;
  switch (sym) {
    case SquareSymbol:
      cairo_rectangle(cr, cx - r, cy - r, size, size);
      break;
    case DiamondSymbol:
      cairo_move_to(cr, cx, cy - r);
      cairo_line_to(cr, cx + r, cy);
      cairo_line_to(cr, cx, cy + r);
      cairo_line_to(cr, cx - r, cy);
      cairo_close_path(cr);
      break;
    case TriangleSymbol:
      cairo_move_to(cr, cx, cy - r);
      cairo_line_to(cr, cx + r, cy + r);
      cairo_line_to(cr, cx - r, cy + r);
      cairo_close_path(cr);
      break;
    case RightTriangleSymbol:
      cairo_move_to(cr, cx + r, cy);
      cairo_line_to(cr, cx - r, cy + r);
      cairo_line_to(cr, cx - r, cy - r);
      cairo_close_path(cr);
      break;
    case LeftTriangleSymbol:
      cairo_move_to(cr, cx - r, cy);
      cairo_line_to(cr, cx + r, cy - r);
      cairo_line_to(cr, cx + r, cy + r);
      cairo_close_path(cr);
      break;
    case InvertedTriangleSymbol:
      cairo_move_to(cr, cx, cy + r);
      cairo_line_to(cr, cx - r, cy - r);
      cairo_line_to(cr, cx + r, cy - r);
      cairo_close_path(cr);
      break;
    case CrossSymbol: {
      // The arms are cut off at a sixth of the size: 2 pixels for a symbol of 12.
      const double t = size / 6;
      cairo_move_to(cr, cx - r, cy - r + t);
      cairo_line_to(cr, cx - r + t, cy - r);
      cairo_line_to(cr, cx, cy - t);
      cairo_line_to(cr, cx + r - t, cy - r);
      cairo_line_to(cr, cx + r, cy - r + t);
      cairo_line_to(cr, cx + t, cy);
      cairo_line_to(cr, cx + r, cy + r - t);
      cairo_line_to(cr, cx + r - t, cy + r);
      cairo_line_to(cr, cx, cy + t);
      cairo_line_to(cr, cx - r + t, cy + r);
      cairo_line_to(cr, cx - r, cy + r - t);
      cairo_line_to(cr, cx - t, cy);
      cairo_close_path(cr);
      break;
    }
    case PlusSymbol: {
      const double t = size / 6;
      cairo_rectangle(cr, cx - r, cy - t, size, 2 * t);
      cairo_rectangle(cr, cx - t, cy - r, 2 * t, size);
      break;
    }
    default:  // circle
      // Without a new sub-path the arc would be joined to any current point by a line.
      cairo_new_sub_path(cr);
      cairo_arc(cr, cx, cy, r, 0, 2 * M_PI);
      break;
  }
}

}  // namespace

void Render::drawText(cairo_t *cr, const TextRec &t) const {
  cairo_save(cr);
  cairo_translate(cr, t.cx, t.cy);
  // With y pointing down, cairo turns clockwise for positive angles; the minus sign makes ours
  // anticlockwise.
  if (t.angle != 0) cairo_rotate(cr, -t.angle * M_PI / 180.0);
  // The origin is now the centre of the box, so the box runs from -w/2 to w/2 and turns about its
  // middle.
  const double x = -t.w / 2, y = -t.h / 2;
  if (t.bg.visible()) {
    setColor(cr, t.bg);
    cairo_rectangle(cr, x, y, t.w, t.h);
    cairo_fill(cr);
  }
  if (t.raised > 0) {
    const double r = t.raised;
    // Two L-shaped areas, light at the top and left and dark at the bottom and right, meet along
    // the diagonals of the corners and make the box look raised.
    setColor(cr, mix(t.bg, 1, 1, 1, 0.6));
    cairo_move_to(cr, x, y);
    cairo_line_to(cr, x + t.w, y);
    cairo_line_to(cr, x + t.w - r, y + r);
    cairo_line_to(cr, x + r, y + r);
    cairo_line_to(cr, x + r, y + t.h - r);
    cairo_line_to(cr, x, y + t.h);
    cairo_close_path(cr);
    cairo_fill(cr);
    setColor(cr, mix(t.bg, 0, 0, 0, 0.45));
    cairo_move_to(cr, x + t.w, y + t.h);
    cairo_line_to(cr, x, y + t.h);
    cairo_line_to(cr, x + r, y + t.h - r);
    cairo_line_to(cr, x + t.w - r, y + t.h - r);
    cairo_line_to(cr, x + t.w - r, y + r);
    cairo_line_to(cr, x + t.w, y);
    cairo_close_path(cr);
    cairo_fill(cr);
  }
  if (t.edge.visible()) {
    setColor(cr, t.edge);
    cairo_set_line_width(cr, 1);
    // Half a pixel inwards puts a line of width 1 on whole pixels, inside the box.
    cairo_rectangle(cr, x + 0.5, y + 0.5, t.w - 1, t.h - 1);
    cairo_stroke(cr);
  }
  if (t.color.visible()) {
    setFont(cr, t.face, t.px);
    setColor(cr, t.color);
    const int col = (t.align - 1) % 3;
    const int row = (t.align - 1) / 3;
    const double textH = t.lineH * static_cast<double>(t.lines.size());
    // The lines are moved as one block: against the upper margin, against the lower one, or
    // centred on the origin.
    double ty = row == 2 ? y + t.margin : row == 0 ? y + t.h - t.margin - textH : -textH / 2;
    for (size_t i = 0; i < t.lines.size(); ++i) {
      const double lw = t.lineWidths[i];
      const double tx = col == 0 ? x + t.margin : col == 2 ? x + t.w - t.margin - lw : -lw / 2;
      // Cairo places text by its baseline, which lies one ascent below the top of the line.
      cairo_move_to(cr, tx, ty + t.ascent + t.lineH * static_cast<double>(i));
      cairo_show_text(cr, t.lines[i].c_str());
    }
  }
  cairo_restore(cr);
}

void Render::drawBars(cairo_t *cr, const BarRec &b, double tx0, double tx1) const {
  const Layer &l = *b.layer;
  const int m = static_cast<int>(l.dataSets_.size());
  if (m == 0 || b.n <= 0) return;
  auto X = [&](double v) { return b.px + (v - b.xlo) / b.xspan * b.pw; };
  // Pixel rows grow downwards, so the axis is flipped: ylo falls on the bottom edge py + ph.
  auto Y = [&](double v) { return b.py + b.ph - (v - b.ylo) / b.yspan * b.ph; };
  // Positions whose slot meets the tile.
  const double i0 = (tx0 - b.px) / b.pw * b.xspan + b.xlo - 1;
  // One position is added on each side, as bars reach beyond their centre. With 1000 slots of 10
  // pixels from 0, a tile from 5000 to 6000 draws positions 498 to 601 and skips the rest.
  const double i1 = (tx1 - b.px) / b.pw * b.xspan + b.xlo + 1;
  const int from = std::max(0, static_cast<int>(std::floor(i0)));
  const int to = std::min(b.n - 1, static_cast<int>(std::ceil(i1)));
  const double barW = b.slot * (1.0 - l.gap_);
  const RGBA border = resolve(l.border_, kTransparent);
  // Resolved once per call, not once per bar.
  std::vector<RGBA> cols(static_cast<size_t>(m));
  for (int d = 0; d < m; ++d) cols[d] = resolve(l.dataSets_[d]->color_);
  auto rect = [&](double xa, double xb, double ya, double yb, const RGBA &c) {
    // Edges on whole pixels: stacked segments meet without seams.
    const double x0 = std::round(std::min(xa, xb)), x1 = std::round(std::max(xa, xb));
    const double y0 = std::round(std::min(ya, yb)), y1 = std::round(std::max(ya, yb));
    // A bar whose rounded edges coincide has no pixels left and is skipped, border included.
    if (x1 <= x0 || y1 <= y0) return;
    if (c.visible()) {
      setColor(cr, c);
      cairo_rectangle(cr, x0, y0, x1 - x0, y1 - y0);
      cairo_fill(cr);
    }
    if (border.visible()) {
      setColor(cr, border);
      cairo_set_line_width(cr, 1);
      cairo_rectangle(cr, x0 + 0.5, y0 + 0.5, x1 - x0 - 1, y1 - y0 - 1);
      cairo_stroke(cr);
    }
  };
  for (int i = from; i <= to; ++i) {
    const double xc = X(static_cast<double>(i));
    auto val = [&](int d) {
      const auto &v = l.dataSets_[d]->values_;
      // Data sets may differ in length; the shorter ones count as missing at the end.
      return static_cast<size_t>(i) < v.size() ? v[i] : kNoValue;
    };
    if (l.combine_ == Side) {
      // The bar width is shared by all data sets, even where one has no value, so a colour keeps
      // its place in every group. With 32 pixels and two sets, the first runs from xc - 16 to xc
      // and the second from xc to xc + 16.
      const double w = barW / m;
      for (int d = 0; d < m; ++d) {
        const double v = val(d);
        if (missing(v)) continue;
        const double xa = xc - barW / 2 + w * d;
        rect(xa, xa + w, Y(0), Y(v), cols[d]);
      }
    } else if (l.combine_ == Stack || l.combine_ == Percentage) {
      double scale = 1;
      if (l.combine_ == Percentage) {
        double tot = 0;
        for (int d = 0; d < m; ++d) {
          const double v = val(d);
          // Only positive values count towards the total. Values 1 and 3 give the scale 25 and
          // segments of 25 and 75 percent.
          if (!missing(v) && v > 0) tot += v;
        }
        // Without a positive value there is no whole to take shares of, and the division below
        // would have no meaning.
        if (tot <= 0) continue;
        scale = 100.0 / tot;
      }
      // Positive and negative parts are piled up separately: 3, -2 and 4 give segments from 0 to 3
      // and 3 to 7 upwards, and from 0 to -2 downwards.
      double pos = 0, neg = 0;
      for (int d = 0; d < m; ++d) {
        double v = val(d);
        if (missing(v)) continue;
        v *= scale;
        if (v >= 0) {
          rect(xc - barW / 2, xc + barW / 2, Y(pos), Y(pos + v), cols[d]);
          pos += v;
        } else if (l.combine_ == Stack) {
          rect(xc - barW / 2, xc + barW / 2, Y(neg), Y(neg + v), cols[d]);
          neg += v;
        }
      }
    } else {  // overlay
      // All bars have the full width and start at zero, so later data sets cover earlier ones.
      for (int d = 0; d < m; ++d) {
        const double v = val(d);
        if (missing(v)) continue;
        rect(xc - barW / 2, xc + barW / 2, Y(0), Y(v), cols[d]);
      }
    }
  }
}

void Render::drawOp(cairo_t *cr, const Op &o, double tx0, double tx1) const {
  switch (o.kind) {
    case Op::FillRect:
      setColor(cr, o.fill);
      cairo_rectangle(cr, o.g[0], o.g[1], o.g[2], o.g[3]);
      cairo_fill(cr);
      break;
    case Op::StrokeRect: {
      // A stroke lies half on each side of its path, so the path moves in by half the width. For x
      // = 10, a width of 100 and a line of 1 it runs from 10.5 to 109.5 and fills pixels 10 to
      // 109.
      const double h = o.lw / 2;
      setColor(cr, o.stroke);
      cairo_set_line_width(cr, o.lw);
      cairo_rectangle(cr, o.g[0] + h, o.g[1] + h, o.g[2] - o.lw, o.g[3] - o.lw);
      cairo_stroke(cr);
      break;
    }
    case Op::Bevel: {
      const double x = o.g[0], y = o.g[1], w = o.g[2], h = o.g[3], r = o.lw;
      setColor(cr, o.fill);
      cairo_move_to(cr, x, y);
      cairo_line_to(cr, x + w, y);
      cairo_line_to(cr, x + w - r, y + r);
      cairo_line_to(cr, x + r, y + r);
      cairo_line_to(cr, x + r, y + h - r);
      cairo_line_to(cr, x, y + h);
      cairo_close_path(cr);
      cairo_fill(cr);
      setColor(cr, o.stroke);
      cairo_move_to(cr, x + w, y + h);
      cairo_line_to(cr, x, y + h);
      cairo_line_to(cr, x + r, y + h - r);
      cairo_line_to(cr, x + w - r, y + h - r);
      cairo_line_to(cr, x + w - r, y + r);
      cairo_line_to(cr, x + w, y);
      cairo_close_path(cr);
      cairo_fill(cr);
      break;
    }
    case Op::Line: {
      double x1 = o.g[0], y1 = o.g[1], x2 = o.g[2], y2 = o.g[3];
      const bool odd = static_cast<int>(std::lround(o.lw)) % 2 == 1;
      // An odd width needs its centre in the middle of a pixel: a line of 1 at 20.3 moves to 20.5
      // and fills pixel 20. Otherwise it would spread over two pixels in paler tones. Slanted
      // lines stay as they are.
      if (odd && x1 == x2) x1 = x2 = std::floor(x1) + 0.5;
      if (odd && y1 == y2) y1 = y2 = std::floor(y1) + 0.5;
      setColor(cr, o.stroke);
      cairo_set_line_width(cr, o.lw);
      cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
      cairo_move_to(cr, x1, y1);
      cairo_line_to(cr, x2, y2);
      cairo_stroke(cr);
      break;
    }
    case Op::Poly: {
      setColor(cr, o.stroke);
      cairo_set_line_width(cr, o.lw);
      // Round ends hide the seams between the chunks that polyline() makes. Cap and join are put
      // back afterwards, since later drawings share this context.
      cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
      cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
      const double *p = pts.data() + o.idx;
      cairo_move_to(cr, p[0], p[1]);
      for (int i = 1; i < o.count; ++i) cairo_line_to(cr, p[2 * i], p[2 * i + 1]);
      cairo_stroke(cr);
      cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
      cairo_set_line_join(cr, CAIRO_LINE_JOIN_MITER);
      break;
    }
    case Op::Sym:
      symbolPath(cr, o.sym, o.g[0], o.g[1], o.g[2]);
      if (o.fill.visible()) {
        setColor(cr, o.fill);
        // A plain fill uses up the path; it is preserved only when the outline still needs it.
        if (o.stroke.visible()) cairo_fill_preserve(cr);
        else cairo_fill(cr);
      }
      if (o.stroke.visible()) {
        setColor(cr, o.stroke);
        cairo_set_line_width(cr, o.lw);
        cairo_stroke(cr);
      }
      // Clears any path left over, which would otherwise become part of the next drawing.
      cairo_new_path(cr);
      break;
    case Op::Text:
      drawText(cr, texts[o.idx]);
      break;
    case Op::Bars:
      drawBars(cr, bars[o.idx], tx0, tx1);
      break;
  }
}

void Render::draw(cairo_t *cr, double tx0, double ty0, double tx1, double ty1) const {
  // Remembers the active clip, so that neighbouring drawings with the same one do not set it
  // again.
  int clip = -1;
  for (const Op &o : ops) {
    // Tile and boxes are both in chart pixels, as the caller has already shifted the context.
    // Touching counts as meeting.
    if (o.x1 < tx0 || o.x0 > tx1 || o.y1 < ty0 || o.y0 > ty1) continue;
    if (o.clip != clip) {
      // cairo_clip only narrows the current region, so the old clip must go before a new one is
      // set.
      cairo_reset_clip(cr);
      if (o.clip >= 0) {
        const auto &c = clips[o.clip];
        cairo_rectangle(cr, c[0], c[1], c[2] - c[0], c[3] - c[1]);
        cairo_clip(cr);
      }
      clip = o.clip;
    }
    drawOp(cr, o, tx0, tx1);
  }
  cairo_reset_clip(cr);
}

// ---------------------------------------------------------------- layout

namespace {

struct Scale {
  // On a fixed axis lo may be greater than hi; the axis then runs the other way.
  double lo = 0, hi = 1;        // value range of the axis
  std::vector<double> ticks;    // major tick values
  std::vector<double> minor;    // minor tick values
  // Categories stand at 0 to n - 1 on a range from -0.5 to n - 0.5, so each one sits in the middle
  // of its slot. The tick lists stay empty then.
  bool category = false;
  int n = 0;                    // categories
};

double niceStep(double raw, int level) {
  // Steps 1, 2, 5 x 10^k; level > 0 takes the level-th step above raw.
  if (!(raw > 0) || !std::isfinite(raw)) return 1;
  // For raw = 30 the magnitude is 10 and the first step not below it is 50. Level 1 then gives 100
  // and level 2 gives 200.
  double mag = std::pow(10.0, std::floor(std::log10(raw)));
  static const double m[] = {1, 2, 5, 10};
  int idx = 0;
  while (idx < 3 && m[idx] * mag < raw * (1 - 1e-12)) ++idx;
  double s = m[idx] * mag;
  for (int i = 0; i < level; ++i) {
    ++idx;
    if (idx >= 3) { idx = 0; mag *= 10; }
    s = m[idx] * mag;
  }
  return s;
}

std::vector<double> ticksOf(double lo, double hi, double step) {
  std::vector<double> t;
  if (!(step > 0) || !(hi >= lo)) return t;
  // The small tolerance saves ticks at the ends: 0.3 / 0.1 comes out just below 3 in doubles, and
  // floor would otherwise drop the last tick.
  const double first = std::ceil(lo / step - 1e-9);
  const double last = std::floor(hi / step + 1e-9);
  // A step far too small for the range gives no ticks at all instead of filling memory.
  if (last - first > 100000) return t;
  for (double k = first; k <= last; k += 1) {
    // Multiplying keeps each tick exact to rounding; adding the step again and again would let
    // errors grow.
    double v = k * step;
    // This also turns a negative zero, which ceil can return, into plain 0.
    if (std::fabs(v) < step * 1e-9) v = 0;
    t.push_back(v);
  }
  return t;
}

// Numeric scale over [dlo, dhi] for an axis of len pixels.
Scale numericScale(const Axis &ax, double dlo, double dhi, bool haveData, double len,
                   int density, int minorDensity, bool fixed, double flo, double fhi,
                   double fstep, double fminor, double topExt, double botExt, double zero) {
  Scale s;
  // The number of steps that fit: 400 pixels at 50 each allow 8. It is at least 1, as it is used
  // as a divisor.
  const int maxTicks = std::max(1, static_cast<int>(len / std::max(1, density)));
  if (fixed) {
    s.lo = flo;
    s.hi = fhi;
    // A range without extent would be divided by later, so it becomes one unit wide.
    if (s.hi == s.lo) s.hi = s.lo + 1;
    const double span = std::fabs(s.hi - s.lo);
    double step = fstep > 0 ? fstep : 0;
    for (int lv = 0; step == 0 && lv < 40; ++lv) {
      const double st = niceStep(span / maxTicks, lv);
      // Takes the first step, going upwards, that does not exceed the allowed number. A step given
      // by the caller skips this loop and is used however dense it is.
      if (span / st <= maxTicks + 1e-9) step = st;
    }
    const double a = std::min(s.lo, s.hi), b = std::max(s.lo, s.hi);
    s.ticks = ticksOf(a, b, step);
    // An explicit minor step wins over the minor tick spacing.
    if (fminor > 0) s.minor = ticksOf(a, b, fminor);
    else if (minorDensity > 0) {
      // The number of minor parts that fit between two major ticks: 300 pixels at 10 each make 30,
      // and with 11 major ticks 2 are left, so steps are halved. Steps are split only into 2 or 5
      // parts.
      const int per = std::max(1, static_cast<int>(len / minorDensity) / std::max(1, static_cast<int>(s.ticks.size())));
      if (per > 1) s.minor = ticksOf(a, b, step / (per >= 5 ? 5 : per >= 2 ? 2 : 1));
    }
    return s;
  }
  double lo = dlo, hi = dhi;
  if (!haveData) { lo = 0; hi = 1; }
  // A single value gets a range around it: 50 becomes 45 to 55, and 0 becomes 0 to 1.
  if (lo == hi) {
    if (lo == 0) hi = 1;
    else { const double d = std::fabs(lo) * 0.1; lo -= d; hi += d; }
  }
  // Zero is pulled in when the data starts close enough to it. With a zero affinity of 0.5, data
  // from 20 to 100 starts at 0, while data from 80 to 100 keeps its own start. The next line does
  // the same for negative data.
  if (lo >= 0 && lo <= zero * hi) lo = 0;
  if (hi <= 0 && -hi <= zero * -lo) hi = 0;
  // Measured after the pull to zero, so the extensions are shares of the range including zero.
  const double r = hi - lo;
  hi += topExt * r;
  lo -= botExt * r;
  double step = 1, a = lo, b = hi;
  // Rounding both ends outwards can add steps, so the count is checked again. Data from 4 to 104
  // with at most 10 steps tries 10 first, which gives 0 to 110 and 11 steps, and then takes 20,
  // which gives 0 to 120.
  for (int lv = 0; lv < 40; ++lv) {
    step = niceStep((hi - lo) / maxTicks, lv);
    a = std::floor(lo / step + 1e-9) * step;
    b = std::ceil(hi / step - 1e-9) * step;
    if ((b - a) / step <= maxTicks + 1e-9) break;
  }
  if (b <= a) b = a + step;
  s.lo = a;
  s.hi = b;
  s.ticks = ticksOf(a, b, step);
  if (minorDensity > 0) {
    const int per = std::max(1, static_cast<int>(len / minorDensity) / std::max(1, static_cast<int>(s.ticks.size())));
    if (per > 1) s.minor = ticksOf(a, b, step / (per >= 5 ? 5 : per >= 2 ? 2 : 1));
  }
  (void)ax;
  return s;
}

void extend(double v, double &lo, double &hi, bool &have) {
  if (missing(v)) return;
  // The first value sets both ends; starting from 0 would pull zero into every range.
  if (!have) { lo = hi = v; have = true; }
  else { lo = std::min(lo, v); hi = std::max(hi, v); }
}

}  // namespace

// ---------------------------------------------------------------- charts

void BaseChart::emitContent(Render &, int, int) const {}

void BaseChart::emitChart(Render &r, int ox, int oy) const {
  const RGBA bg = resolve(bg_, kBackgroundColor);
  const RGBA edge = resolve(edge_, kTransparent);
  // Must stay the first drawing: coversAll() looks at it to decide whether bands need clearing.
  r.fillRect(ox, oy, width_, height_, bg);
  // The contents come before titles, texts, bevel and border, which therefore lie on top of them.
  emitContent(r, ox, oy);
  // Titles stack down from the top, inside the border and bevel.
  const int inset = (edge.visible() ? 1 : 0) + raised_;
  double y = oy + inset;
  for (const auto &tp : titles_) {
    const TextBox &t = *tp;
    TextRec tr = r.makeText(t);
    double bw, bh;
    Render::turnedSize(tr.w, tr.h, tr.angle, bw, bh);
    const double boxW = width_ - 2.0 * inset;
    const double boxH = bh + 2 * t.margin_ + 2 * t.raised_;
    // The box spans the chart; the text sits in it by its alignment.
    tr.w = tr.angle == 0 ? boxW : tr.w;
    tr.h = tr.angle == 0 ? boxH : tr.h;
    // Once the box is wider than the text, the margin sets the distance of left or right aligned
    // lines from its edge, so it also has to clear the bevel.
    if (tr.angle == 0) tr.margin = t.margin_ * 2 + t.raised_ + 2;
    tr.cx = ox + inset + boxW / 2 + t.dx_;
    tr.cy = y + boxH / 2 + t.dy_;
    r.addText(std::move(tr));
    // The next title starts below this one. Offsets dx_ and dy_ shift a title without moving those
    // after it.
    y += boxH;
  }
  for (const auto &tp : texts_) {
    const TextBox &t = *tp;
    TextRec tr = r.makeText(t);
    r.placeText(std::move(tr), ox + t.x_ + t.dx_, oy + t.y_ + t.dy_, t.alignment_);
  }
  // With a border the bevel moves one pixel inwards, so that the outline drawn next does not cover
  // it. An invisible background has no colour to shade, so white takes its place.
  r.bevel(ox + (edge.visible() ? 1 : 0), oy + (edge.visible() ? 1 : 0),
          width_ - (edge.visible() ? 2 : 0), height_ - (edge.visible() ? 2 : 0),
          bg.visible() ? bg : resolve(0xffffff), raised_);
  r.strokeRect(ox, oy, width_, height_, edge, 1);
}

void MultiChart::emitContent(Render &r, int ox, int oy) const {
  // Children write into the same drawing list with their offset added, so nested charts add up
  // their positions. Later ones lie on top of earlier ones.
  for (const auto &p : charts_) p.chart->emitChart(r, ox + p.x, oy + p.y);
}

void XYChart::emitContent(Render &r, int ox, int oy) const {
  if (!hasPlotArea_ || paW_ <= 0 || paH_ <= 0) return;
  const double px = ox + paX_, py = oy + paY_, pw = paW_, ph = paH_;

  // ---- x scale
  bool anyX = false, anyNoX = false;
  int maxLen = 0;
  double xlo = 0, xhi = 0;
  bool haveX = false;
  for (const auto &lp : layers_) {
    const Layer &l = *lp;
    int len = 0;
    for (const auto &d : l.dataSets_) len = std::max(len, static_cast<int>(d->values_.size()));
    for (const auto &b : l.bw_) len = std::max(len, static_cast<int>(b.size()));
    // Layers with x data widen the numeric range; the others only tell how many positions are
    // needed. A mixed chart uses both results below.
    if (l.hasX_) {
      anyX = true;
      for (double v : l.x_) extend(v, xlo, xhi, haveX);
    } else {
      anyNoX = true;
      maxLen = std::max(maxLen, len);
    }
  }
  Scale xs;
  const Axis &xa = xAxis_, &ya = yAxis_;
  // Categories are used when labels are given, or when the axis is not fixed and some layer has no
  // x data, or when there are no layers. In the other cases the axis is numeric.
  if (xa.hasLabels_ || (!xa.fixed_ && (anyNoX || !anyX))) {
    xs.category = true;
    xs.n = xa.hasLabels_ ? static_cast<int>(xa.labelValues_.size()) : maxLen;
    const int n = std::max(1, xs.n);
    // Half a slot is added at both ends. Four categories on 400 pixels have slots of 100, and the
    // first is centred at 50.
    xs.lo = -0.5;
    xs.hi = n - 0.5;
  } else {
    xs = numericScale(xa, xlo, xhi, haveX, pw, xa.tickDensity_ > 0 ? xa.tickDensity_ : 50,
                      xa.minorDensity_, xa.fixed_, xa.lower_, xa.upper_, xa.majorStep_,
                      xa.minorStepValue_, xa.topExt_, xa.bottomExt_, xa.zeroAffinity_);
  }
  const double xspan = (xs.hi - xs.lo) == 0 ? 1 : xs.hi - xs.lo;
  auto X = [&](double v) { return px + (v - xs.lo) / xspan * pw; };
  const double slot = xs.category ? pw / std::max(1, xs.n) : pw / std::max(1, maxLen);

  // ---- y scale from every layer's data as drawn
  double ylo = 0, yhi = 0;
  bool haveY = false;
  for (const auto &lp : layers_) {
    const Layer &l = *lp;
    if (l.kind_ == LayerKind::BoxWhisker) {
      for (const auto &b : l.bw_)
        for (double v : b) extend(v, ylo, yhi, haveY);
      continue;
    }
    const bool stacked = l.combine_ == Stack || l.combine_ == Percentage;
    // Bars grow from zero, so zero must lie within the range even if all values are far from it.
    if (l.kind_ == LayerKind::Bar) extend(0, ylo, yhi, haveY);
    if (!stacked) {
      for (const auto &d : l.dataSets_)
        for (double v : d->values_) extend(v, ylo, yhi, haveY);
      continue;
    }
    size_t len = 0;
    for (const auto &d : l.dataSets_) len = std::max(len, d->values_.size());
    // Stacks need the range of their sums, not of single values: 3, 4 and -2 at one position reach
    // from -2 to 7.
    for (size_t i = 0; i < len; ++i) {
      double pos = 0, neg = 0;
      for (const auto &d : l.dataSets_) {
        const double v = i < d->values_.size() ? d->values_[i] : kNoValue;
        if (missing(v)) continue;
        if (v >= 0) pos += v; else neg += v;
      }
      if (l.combine_ == Percentage) {
        if (pos > 0) { extend(0, ylo, yhi, haveY); extend(100, ylo, yhi, haveY); }
      } else {
        extend(pos, ylo, yhi, haveY);
        extend(neg, ylo, yhi, haveY);
      }
    }
  }
  const Scale ys = numericScale(ya, ylo, yhi, haveY, ph, ya.tickDensity_ > 0 ? ya.tickDensity_ : 30,
                                ya.minorDensity_, ya.fixed_, ya.lower_, ya.upper_, ya.majorStep_,
                                ya.minorStepValue_, ya.topExt_, ya.bottomExt_, ya.zeroAffinity_);
  const double yspan = (ys.hi - ys.lo) == 0 ? 1 : ys.hi - ys.lo;
  // Flipped as in drawBars; both must map alike, or labels would miss their bars.
  auto Y = [&](double v) { return py + ph - (v - ys.lo) / yspan * ph; };

  // ---- plot area background, bands, grid
  const RGBA paBg = resolve(paBg_, kTransparent);
  const RGBA paAlt = paAlt_ == kDefault ? paBg : resolve(paAlt_, kTransparent);
  r.fillRect(px, py, pw, ph, paBg);
  if (paAlt_ != kDefault && ys.ticks.size() >= 2) {
    // Every second interval is shaded: ticks at 0, 10, 20, 30 and 40 give bands from 0 to 10 and
    // from 20 to 30. The minimum and the absolute value below keep the rectangle valid on a
    // reversed axis.
    for (size_t i = 0; i + 1 < ys.ticks.size(); i += 2) {
      const double a = Y(ys.ticks[i]), b = Y(ys.ticks[i + 1]);
      r.fillRect(px, std::min(a, b), pw, std::fabs(a - b), paAlt);
    }
  }
  const RGBA hGrid = resolve(hGrid_, kTransparent), vGrid = resolve(vGrid_, kTransparent);
  for (double t : ys.ticks) {
    const double y = Y(t);
    // Half a pixel of tolerance keeps a tick on the border that rounding has pushed just outside.
    if (y >= py - 0.5 && y <= py + ph + 0.5) r.line(px, y, px + pw, y, hGrid);
  }
  // x positions of shown labels / ticks
  std::vector<double> xTickPos, xMinorPos;
  std::vector<std::string> xLabelText;
  if (xs.category) {
    const int step = std::max(1, xa.labelStep_);
    for (int i = 0; i < xs.n; ++i) {
      if (i % step == 0) {
        xTickPos.push_back(X(i));
        std::string text;
        if (xa.hasLabels_) {
          if (xa.labelsAreTexts_) text = xa.labelTexts_[i];
          else text = formatValue(xa.format_, xa.labelValues_[i]);
        }
        // Pushed even when empty: texts and tick positions are read with the same index later.
        xLabelText.push_back(text);
      } else if (xa.minorStep_ > 0 && i % xa.minorStep_ == 0) {
        xMinorPos.push_back(X(i));
      }
    }
  } else {
    for (double t : xs.ticks) {
      xTickPos.push_back(X(t));
      xLabelText.push_back(formatValue(xa.format_, t));
    }
    for (double t : xs.minor) xMinorPos.push_back(X(t));
  }
  for (double x : xTickPos)
    if (x >= px - 0.5 && x <= px + pw + 0.5) r.line(x, py, x, py + ph, vGrid);

  // ---- layers
  const int clip = clipMargin_ >= 0 ? r.addClip(px - clipMargin_, py - clipMargin_,
                                                pw + 2 * clipMargin_, ph + 2 * clipMargin_)
                                    : -1;
  // Labels are collected here and drawn at the very end, so that no later layer or axis covers
  // them. The style pointer belongs to the layer; null means the default style.
  struct Pending { double x, y; std::string text; const TextBox *style; };
  std::vector<Pending> labels;
  auto addLabel = [&](const Layer &l, size_t i, double xv, double yv, double xpix, double ypix) {
    if (l.labelFormat_.empty()) return;
    LabelFields f;
    f.value = yv;
    f.x = xv;
    if (xs.category && xa.hasLabels_ && i < xa.labelValues_.size())
      f.label = xa.labelsAreTexts_ ? xa.labelTexts_[i] : formatValue(xa.format_, xa.labelValues_[i]);
    // A column that is too short adds an empty text instead of being skipped, so the numbers of
    // the columns after it do not shift.
    for (const auto &fld : l.extraFields_) f.fields.push_back(i < fld.size() ? fld[i] : "");
    labels.push_back({xpix, ypix, formatLabel(l.labelFormat_, f), l.labelStyle_.get()});
  };

  for (const auto &lp : layers_) {
    const Layer &l = *lp;
    auto xOf = [&](size_t i) { return l.hasX_ ? (i < l.x_.size() ? l.x_[i] : kNoValue)
                                              : static_cast<double>(i); };
    if (l.kind_ == LayerKind::Bar) {
      int n = 0;
      for (const auto &d : l.dataSets_) n = std::max(n, static_cast<int>(d->values_.size()));
      BarRec b{&l, xs.lo, xspan, px, pw, ys.lo, yspan, py, ph, slot, n};
      r.bars.push_back(b);
      // One drawing stands for the whole layer. Its box spans the plot area, so any tile meeting
      // that calls drawBars, which then picks its own positions.
      Op &o = r.push(Op::Bars, px - 2, py - 2, px + pw + 2, py + ph + 2, clip);
      o.idx = static_cast<int>(r.bars.size() - 1);
      // Data labels at bar tops.
      if (!l.labelFormat_.empty()) {
        for (int i = 0; i < n; ++i) {
          double pos = 0;
          for (const auto &d : l.dataSets_) {
            const double v = static_cast<size_t>(i) < d->values_.size() ? d->values_[i] : kNoValue;
            if (missing(v)) continue;
            const double top = (l.combine_ == Stack) ? pos + v : v;
            if (l.combine_ == Stack) pos += v;
            // The label shows the value of its own data set, while its height follows the bar,
            // which in a stack includes the parts below.
            addLabel(l, static_cast<size_t>(i), i, v, X(i), Y(top));
          }
        }
      }
      continue;
    }
    if (l.kind_ == LayerKind::BoxWhisker) {
      const RGBA fill = resolve(l.bwFill_, kTransparent);
      const RGBA whisk = resolve(l.bwWhisker_, kLineColor);
      const RGBA edge = l.bwEdge_ == kDefault ? whisk : resolve(l.bwEdge_, kLineColor);
      const double lw = l.lineWidth_;
      // Boxes use the slot width less the gap, as bars do, so both line up on a category axis.
      const double bw = slot * (1.0 - l.gap_);
      size_t n = 0;
      for (const auto &b : l.bw_) n = std::max(n, b.size());
      auto at = [&](int k, size_t i) { return i < l.bw_[k].size() ? l.bw_[k][i] : kNoValue; };
      for (size_t i = 0; i < n; ++i) {
        const double xc = X(xOf(i));
        if (missing(xc)) continue;
        const double top = at(0, i), bot = at(1, i), mx = at(2, i), mn = at(3, i), mid = at(4, i);
        const bool box = !missing(top) && !missing(bot);
        if (box) {
          const double y0 = std::min(Y(top), Y(bot)), y1 = std::max(Y(top), Y(bot));
          r.fillRect(xc - bw / 2, y0, bw, y1 - y0, fill, clip);
          r.strokeRect(xc - bw / 2, y0, bw, y1 - y0, edge, 1, clip);
        }
        // The whisker from the maximum ends at the box. Without a box it ends at the middle value,
        // and without that it runs right to the minimum.
        const double upper = box ? std::max(top, bot) : !missing(mid) ? mid : mn;
        const double lower = box ? std::min(top, bot) : !missing(mid) ? mid : mx;
        if (!missing(mx)) {
          if (!missing(upper)) r.line(xc, Y(mx), xc, Y(upper), whisk, lw, clip);
          r.line(xc - bw / 2, Y(mx), xc + bw / 2, Y(mx), whisk, lw, clip);
        }
        if (!missing(mn)) {
          // Without box and middle value the line from maximum to minimum has already been drawn
          // above; the test avoids drawing it twice, which would show with a see-through colour.
          if (!missing(lower) && (box || !missing(mid) || missing(mx)))
            r.line(xc, Y(mn), xc, Y(lower), whisk, lw, clip);
          r.line(xc - bw / 2, Y(mn), xc + bw / 2, Y(mn), whisk, lw, clip);
        }
        if (!missing(mid)) r.line(xc - bw / 2, Y(mid), xc + bw / 2, Y(mid), edge, lw, clip);
      }
      continue;
    }
    // line and scatter layers
    std::vector<double> stackBase;
    for (const auto &dp : l.dataSets_) {
      const DataSet &d = *dp;
      const RGBA col = resolve(d.color_);
      const double lw = d.lineWidth_ > 0 ? d.lineWidth_ : l.lineWidth_;
      if (stackBase.size() < d.values_.size()) stackBase.resize(d.values_.size(), 0.0);
      std::vector<double> xy;
      // Ends the current run of points. For scatter layers the points are simply dropped, as only
      // their symbols are shown.
      auto flush = [&]() {
        if (l.kind_ == LayerKind::Line) r.polyline(xy, col, lw, clip);
        xy.clear();
      };
      const RGBA symFill = (d.symbolFill_ == kDefault || d.symbolFill_ == kSameAsLine)
                               ? col : resolve(d.symbolFill_);
      const RGBA symEdge = (d.symbolEdge_ == kSameAsLine) ? col
                           : d.symbolEdge_ == kDefault ? (symFill.visible() ? symFill : col)
                                                       : resolve(d.symbolEdge_);
      for (size_t i = 0; i < d.values_.size(); ++i) {
        double v = d.values_[i];
        const double xv = xOf(i);
        // A missing value interrupts the line: 1, 2, missing, 4, 5 gives two separate pieces. It
        // also leaves the stack sum at that position unchanged.
        if (missing(v) || missing(xv)) { flush(); continue; }
        if (l.combine_ == Stack) { v += stackBase[i]; stackBase[i] = v; }
        const double xp = X(xv), yp = Y(v);
        xy.push_back(xp);
        xy.push_back(yp);
        if (d.symbol_ > 0)
          r.symbol(d.symbol_, xp, yp, d.symbolSize_, symFill, symEdge, d.symbolLineWidth_, clip);
        addLabel(l, i, xv, d.values_[i], xp, yp);
      }
      flush();
    }
  }

  // ---- plot area border, axes, ticks, labels
  r.strokeRect(px, py, pw, ph, resolve(paEdge_, kTransparent), 1);
  const int tickLen = 3;
  const RGBA xLine = resolve(xa.axisColor_, kLineColor), yLine = resolve(ya.axisColor_, kLineColor);
  const RGBA xTick = xa.tickColor_ == kDefault ? xLine : resolve(xa.tickColor_);
  const RGBA yTick = ya.tickColor_ == kDefault ? yLine : resolve(ya.tickColor_);
  // Axes lie outside the plot area and grow away from it. With a width of 3 the centre is 1.5
  // pixels below the edge, so the line covers the first three rows below it.
  r.line(px, py + ph + (xa.width_ - 1) / 2.0 + 0.5, px + pw, py + ph + (xa.width_ - 1) / 2.0 + 0.5,
         xLine, xa.width_);
  r.line(px - (ya.width_ - 1) / 2.0 - 0.5, py, px - (ya.width_ - 1) / 2.0 - 0.5, py + ph, yLine,
         ya.width_);
  // Ticks start at the outer edge of the axis line, however wide it is.
  const double xAxisY = py + ph + xa.width_;
  const double yAxisX = px - ya.width_;
  for (double x : xTickPos)
    if (x >= px - 0.5 && x <= px + pw + 0.5) r.line(x, xAxisY, x, xAxisY + tickLen, xTick);
  for (double x : xMinorPos)
    if (x >= px - 0.5 && x <= px + pw + 0.5) r.line(x, xAxisY, x, xAxisY + tickLen - 1, xTick);
  for (double t : ys.ticks) {
    const double y = Y(t);
    if (y >= py - 0.5 && y <= py + ph + 0.5) r.line(yAxisX - tickLen, y, yAxisX, y, yTick);
  }
  for (double t : ys.minor) {
    const double y = Y(t);
    if (y >= py - 0.5 && y <= py + ph + 0.5) r.line(yAxisX - tickLen + 1, y, yAxisX, y, yTick);
  }
  // Follows the lowest label drawn, so that the axis title fits below labels of any size and
  // angle.
  double xLabelBottom = xAxisY + tickLen;
  if (resolve(xa.labelColor_, kTextColor).visible()) {
    for (size_t i = 0; i < xTickPos.size(); ++i) {
      if (xLabelText[i].empty()) continue;
      if (xTickPos[i] < px - 0.5 || xTickPos[i] > px + pw + 0.5) continue;
      TextRec t = r.makeText(xLabelText[i], xa.labelFont_, xa.labelSize_, xa.labelColor_,
                             xa.labelAngle_, false, 0);
      // Turned labels meet their tick with one end: at 45 degrees the text rises towards the tick
      // and ends there, at -45 (taken as 315) it starts there and falls away.
      const int align = xa.labelAngle_ == 0 ? TopCenter
                        : std::fmod(xa.labelAngle_ + 360.0, 360.0) < 180 ? TopRight : TopLeft;
      const auto box = r.placeText(std::move(t), xTickPos[i], xAxisY + tickLen + 2, align);
      xLabelBottom = std::max(xLabelBottom, box[3]);
    }
  }
  double yLabelLeft = yAxisX - tickLen;
  if (resolve(ya.labelColor_, kTextColor).visible()) {
    for (double tv : ys.ticks) {
      const double y = Y(tv);
      if (y < py - 0.5 || y > py + ph + 0.5) continue;
      TextRec t = r.makeText(formatValue(ya.format_, tv), ya.labelFont_, ya.labelSize_,
                             ya.labelColor_, ya.labelAngle_, false, 0);
      const auto box = r.placeText(std::move(t), yAxisX - tickLen - 2, y, Right);
      // The furthest left edge of any label decides where the axis title goes, so long numbers
      // push it outwards.
      yLabelLeft = std::min(yLabelLeft, box[0]);
    }
  }
  if (xa.title_ && !xa.title_->text_.empty()) {
    const TextBox &tb = *xa.title_;
    // The margin of 0 replaces that of the box, as the distance to the labels is set by the 3
    // pixels below.
    TextRec t = r.makeText(tb.text_, tb.font_, tb.size_, xa.titleColor_, tb.angle_, tb.vertical_, 0);
    r.placeText(std::move(t), px + pw / 2 + tb.dx_, xLabelBottom + 3 + tb.dy_, TopCenter);
  }
  if (ya.title_ && !ya.title_->text_.empty()) {
    const TextBox &tb = *ya.title_;
    // An angle of 0 means upright here: the title is turned by 90 degrees and reads from bottom to
    // top.
    TextRec t = r.makeText(tb.text_, tb.font_, tb.size_, ya.titleColor_,
                           tb.angle_ == 0 ? 90 : tb.angle_, tb.vertical_, 0);
    r.placeText(std::move(t), yLabelLeft - 3 + tb.dx_, py + ph / 2 + tb.dy_, Right);
  }

  // ---- data labels, on top of everything in the plot area
  for (const auto &p : labels) {
    const TextBox def;
    const TextBox &st = p.style ? *p.style : def;
    TextRec t = r.makeText(p.text, st.font_, st.size_, st.color_, st.angle_, st.vertical_,
                           p.style ? st.margin_ : 1);
    // This form of makeText sets only the text colour, so background, edge and bevel are added by
    // hand.
    t.bg = resolve(st.bg_, kTransparent);
    t.edge = resolve(st.edge_, kTransparent);
    t.raised = st.raised_;
    r.placeText(std::move(t), p.x + st.dx_, p.y + st.dy_, p.style ? st.alignment_ : BottomCenter);
  }
}

// ---------------------------------------------------------------- PNG output

namespace {
const int kDefaultTile = 16384;
const std::size_t kDefaultBand = 16u << 20;
// Plain globals without a lock: change them only while no chart is being drawn.
int gTile = kDefaultTile;
std::size_t gBand = kDefaultBand;
}  // namespace

void internal::setTileLimits(int tileWidth, std::size_t bandBytes) {
  gTile = tileWidth > 0 ? std::min(tileWidth, 32767) : kDefaultTile;
  gBand = bandBytes > 0 ? bandBytes : kDefaultBand;
}

namespace {

// Mapped whole, in huge pages where the system gives them: a few page
// faults for a 16 MB band instead of four thousand.
struct Unmap {
  std::size_t bytes = 0;
  void operator()(unsigned char *p) const { munmap(p, bytes); }
};
std::unique_ptr<unsigned char, Unmap> Map(std::size_t bytes) {
  const std::size_t huge = std::size_t(2) << 20;  // a small band keeps small pages
  const std::size_t unit = bytes >= huge ? huge : static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  // Rounded up to whole units: 5 MB becomes 6 MB with huge pages. The deleter keeps the rounded
  // size, because munmap needs the length of the whole mapping.
  bytes = (bytes + unit - 1) / unit * unit;
  void *p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  // Ends up as an error message in makeChart, which catches it.
  if (p == MAP_FAILED) throw std::bad_alloc();
#ifdef MADV_HUGEPAGE
  if (unit == huge) madvise(p, bytes, MADV_HUGEPAGE);  // a hint: without it, ordinary pages
#endif
  return std::unique_ptr<unsigned char, Unmap>(static_cast<unsigned char *>(p), Unmap{bytes});
}

// Band buffers, kept from one chart to the next and left uninitialised (a
// band is cleared before it is drawn unless its chart's first drawing covers
// it), so that a chart does not pay page faults and clearing for a fresh
// buffer of up to 16 MB. Charts drawn at the same time each take their own;
// the pool never holds more buffers than charts were ever drawn at once.
class BandBuffer {
 public:
  explicit BandBuffer(std::size_t bytes) {
    {
      std::lock_guard<std::mutex> lock(mu());
      auto &free = pool();
      // Any free buffer will do, even one that is too small; it is replaced below. The lock is
      // released first, so mapping memory does not hold up other charts.
      if (!free.empty()) {
        held_ = std::move(free.back());
        free.pop_back();
      }
    }
    if (held_.capacity < bytes) {
      held_.data.reset();  // the old one first: never two at once
      // Keeps the record true if Map() throws: no memory and no capacity.
      held_.capacity = 0;
      held_.data = Map(bytes);
      held_.capacity = bytes;
    }
  }
  ~BandBuffer() {
    std::lock_guard<std::mutex> lock(mu());
    try {
      pool().push_back(std::move(held_));
    } catch (const std::bad_alloc &) {
      // Not kept: the next chart allocates its own.
    }
  }
  BandBuffer(const BandBuffer &) = delete;
  BandBuffer &operator=(const BandBuffer &) = delete;
  // Valid as long as this object lives; afterwards another chart may get the same memory.
  unsigned char *data() const { return held_.data.get(); }

 private:
  struct Held {
    std::unique_ptr<unsigned char, Unmap> data;
    std::size_t capacity = 0;
  };

  static std::mutex &mu() {
    static std::mutex m;
    return m;
  }
  static std::vector<Held> &pool() {
    static std::vector<Held> p;
    return p;
  }
  Held held_;
};

struct RowSource {
  const Render *render;
  int width, height, band;
  bool rgba;
  unsigned char *buf = nullptr;    // band pixels, ARGB32 (a BandBuffer)
  int bandY = -1, bandRows = 0;
  bool covered = false;  // the first drawing sets every pixel: no clearing
  bool failed = false;

  // Renders rows [y, y + band) of the chart into buf.
  void renderBand(int y) {
    bandY = y;
    // The last band is usually shorter: 70 rows in bands of 32 give 32, 32 and 6.
    bandRows = std::min(band, height - y);
    const size_t stride = static_cast<size_t>(width) * 4;
    if (!covered) std::memset(buf, 0, stride * bandRows);
    const int tile = gTile;
    // One cairo image cannot be as wide as a chart may be, so a band is drawn as several images
    // side by side.
    for (int x0 = 0; x0 < width; x0 += tile) {
      const int tw = std::min(tile, width - x0);
      // Each image points into the shared buffer at its own column but uses the stride of the
      // whole row, so the tiles need no joining afterwards.
      cairo_surface_t *s = cairo_image_surface_create_for_data(
          buf + static_cast<size_t>(x0) * 4, CAIRO_FORMAT_ARGB32, tw, bandRows,
          static_cast<int>(stride));
      if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
        failed = true;
        cairo_surface_destroy(s);
        return;
      }
      cairo_t *cr = cairo_create(s);
      // Shifts the chart so that the tile's corner lands on pixel 0, 0. Drawings keep their chart
      // coordinates in every tile, which makes the seams fit.
      cairo_translate(cr, -x0, -y);
      render->draw(cr, x0, y, x0 + tw, y + bandRows);
      // Cairo keeps the first error in the context, so one check after drawing is enough.
      if (cairo_status(cr) != CAIRO_STATUS_SUCCESS) failed = true;
      cairo_destroy(cr);
      // The pixels are read straight from the buffer later, so cairo has to finish its work on
      // them first.
      cairo_surface_flush(s);
      cairo_surface_destroy(s);
    }
  }

  const uint32_t *pixels(int y) const {
    // Only rows of the current band are in the buffer; reach(y) must have been called before.
    return reinterpret_cast<const uint32_t *>(buf + static_cast<size_t>(y - bandY) * width * 4);
  }

  // Renders the band of row y when needed; false on failure.
  bool reach(int y) {
    // Expects rows in rising order, as going back to an earlier band would not draw it again. A
    // failure stays set, so later calls return false too.
    if (bandY < 0 || y >= bandY + bandRows) renderBand(y);
    return !failed;
  }
};

// Writes the PNG to f through our own stream writer: rows equal to the one
// above (most rows of a bar chart) are neither converted nor filtered.
bool writePng(FILE *f, RowSource *src) {
  PngStream png(f, src->width, src->height, src->rgba);
  if (!png.begin()) return false;
  const size_t rowBytes = static_cast<size_t>(src->width) * 4;
  std::vector<uint32_t> lastOfBand;  // the row above a band's first row
  for (int y = 0; y < src->height; ++y) {
    if (!src->reach(y)) return false;
    const uint32_t *cur = src->pixels(y);
    // The first row has nothing above it. Inside a band the row above is still in the buffer; for
    // the first row of a later band it was overwritten, so the saved copy is used.
    const uint32_t *above = y == 0 ? nullptr : y > src->bandY ? src->pixels(y - 1) : lastOfBand.data();
    const bool ok = above && std::memcmp(cur, above, rowBytes) == 0 ? png.repeatRow()
                                                                    : png.argbRow(cur, above);
    if (!ok) return false;
    // Must happen before the next reach(), which draws over this row. After the last row of the
    // picture there is nothing to save.
    if (y == src->bandY + src->bandRows - 1 && y + 1 < src->height)
      lastOfBand.assign(cur, cur + src->width);
  }
  return png.finish();
}

// The process's umask, read without changing it where Linux tells it.
mode_t currentUmask() {
  if (FILE *f = std::fopen("/proc/self/status", "r")) {
    char line[256];
    unsigned mask = 0;
    bool found = false;
    while (std::fgets(line, sizeof line, f))
      if (std::sscanf(line, "Umask: %o", &mask) == 1) { found = true; break; }
    std::fclose(f);
    if (found) return static_cast<mode_t>(mask);
  }
  // The umask can only be read by setting it, so it is changed and put back at once. Files created
  // by other threads in between get 022, which is why /proc is tried first.
  const mode_t m = umask(022);
  umask(m);
  return m;
}

}  // namespace

// Address space asked to be free beyond the band before a chart is drawn
// (bytes): cairo's rasteriser and the compressor take a few MB at most; under
// ulimit -v, 16 MB left no crash across limits from 40 to 100 MB.
constexpr size_t kDrawRoom = 16u << 20;

bool BaseChart::makeChart(const std::string &path) {
  lastError_.clear();
  if (path.empty()) {
    lastError_ = "empty file name";
    return false;
  }
  if (width_ <= 0 || height_ <= 0) {
    lastError_ = "invalid chart size";
    return false;
  }
  const size_t rowBytes = static_cast<size_t>(width_) * 4;
  // Cairo takes the stride as an int. The widest chart that passes has 536870911 pixels.
  if (rowBytes > static_cast<size_t>(INT32_MAX)) {
    lastError_ = "chart too wide";
    return false;
  }

  if (!FontCache::get().ready(FontCache::kChartRoom, true)) {
    lastError_ = "cannot set up the fonts: not enough memory";
    return false;
  }
  // The file first: an unwritable path fails before any layout work.
  // A name that says whose it is; O_EXCL never writes through another file.
  const std::string tmp = fenkio::OwnedTempName(path);
  const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) {
    lastError_ = std::string("cannot create file: ") + std::strerror(errno);
    return false;
  }
  // Gives the file the rights an ordinary new file would have: with a umask of 022, 0666 becomes
  // 0644. Until here only the owner can open it.
  fchmod(fd, 0666 & ~currentUmask());
  FILE *f = fdopen(fd, "wb");
  if (!f) {
    lastError_ = std::string("cannot open file: ") + std::strerror(errno);
    // Without a stream nothing else owns the descriptor, so it is closed here; later on fclose
    // does that.
    close(fd);
    unlink(tmp.c_str());
    return false;
  }
  bool ok = false;
  try {
    RowSource src;
    Render render;
    // All layout happens here, once; the bands below only read the finished list.
    emitChart(render, 0, 0);
    src.render = &render;
    src.width = width_;
    src.height = height_;
    const RGBA bg = resolve(bg_, kBackgroundColor);
    // The PNG gets an alpha channel only when the background lets something through.
    src.rgba = bg.a < 1.0;
    // Bands of 32 rows, kept within 4 to 16 MB: bounded memory whatever the
    // width, few fresh pages for a narrow chart, few passes over the drawing
    // for a wide one.
    const size_t bandBytes = std::clamp(32 * rowBytes, std::min<size_t>(4u << 20, gBand), gBand);
    // At least one row, even when a single row is larger than the limit, and no more than the
    // chart has.
    src.band = static_cast<int>(
        std::max<size_t>(1, std::min<size_t>(static_cast<size_t>(height_), bandBytes / rowBytes)));
    // cairo's rasteriser does not survive running out of memory while it
    // draws (it jumps to a stale frame): draw only with ample room.
    if (!roomToSpare(rowBytes * static_cast<size_t>(src.band) + kDrawRoom)) {
      lastError_ = "not enough memory to draw the chart";
      fclose(f);
      unlink(tmp.c_str());
      return false;
    }
    BandBuffer band(rowBytes * static_cast<size_t>(src.band));
    src.buf = band.data();
    // Checked only now, as the list must be complete; with a solid background it saves clearing
    // every band.
    src.covered = render.coversAll(width_, height_);
    // Cleared so that an old error is not reported as the reason for a failed write.
    errno = 0;
    ok = writePng(f, &src);
    // A failed fwrite returns at once: errno is still the system's reason.
    const int cause = errno;
    if (!ok)
      lastError_ = src.failed                  ? "rendering failed"
                   : ferror(f) && cause != 0 ? std::string("write failed: ") + std::strerror(cause)
                                             : "PNG write failed";
  } catch (const std::exception &e) {
    lastError_ = std::string("cannot draw the chart: ") + e.what();
    ok = false;
  }
  // Buffered data may fail only when it is written out, so success is not known before flushing
  // and closing. The messages are set only if all went well so far, which keeps the first cause.
  if (fflush(f) != 0 || ferror(f)) {
    if (ok) lastError_ = std::string("write failed: ") + std::strerror(errno);
    ok = false;
  }
  if (fclose(f) != 0) {
    if (ok) lastError_ = std::string("close failed: ") + std::strerror(errno);
    ok = false;
  }
  // The rename puts the finished file in place in one step, so a reader sees the old picture or
  // the new one, not half of one.
  if (ok && std::rename(tmp.c_str(), path.c_str()) != 0) {
    lastError_ = std::string("cannot rename to target: ") + std::strerror(errno);
    ok = false;
  }
  // After any failure the temporary file goes, and a file already at path stays as it was.
  if (!ok) unlink(tmp.c_str());
  return ok;
}

}  // namespace fenkchart

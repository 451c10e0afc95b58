// Draws the action icons of the shell into PNG files (our own pictures).
// Usage: fenkicons OUTPUT_DIR   (run with QT_QPA_PLATFORM=offscreen)
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QtMath>
#include <cstdio>
#include <functional>

namespace {
// Paints a table of icons and saves each one as a PNG file named after its entry. For each entry
// main() makes a transparent canvas, passes a painter and the size to the entry's drawing
// function, and writes the result. The helpers draw the shapes that several icons share. Apart
// from arrow(), they leave their pen and brush set on the painter, so a drawing must set its own
// before it paints further shapes.
const QColor white(255, 255, 255);

QImage canvas(int size) {
  QImage image(size, size, QImage::Format_ARGB32);
  // A new QImage holds uninitialised pixels, so it must be cleared before painting.
  image.fill(Qt::transparent);
  return image;
}

void disc(QPainter &p, const QColor &c, int size) {
  // The gradient's centre lies up and left of the middle, as if lit from there: (12.8, 11.2) with
  // radius 19.2 for size 32.
  QRadialGradient g(size * 0.4, size * 0.35, size * 0.6);
  g.setColorAt(0, c.lighter(140));
  g.setColorAt(1, c.darker(115));
  p.setBrush(g);
  p.setPen(QPen(c.darker(150), 1));
  // For size 32 the circle runs from 1.5 to 30.5, so the outline, one pixel wide, covers 1 to 31
  // and is not cut off at the edge.
  p.drawEllipse(QRectF(1.5, 1.5, size - 3, size - 3));
}

void square(QPainter &p, const QColor &c, int size) {
  QLinearGradient g(0, 0, 0, size);
  g.setColorAt(0, c.lighter(130));
  g.setColorAt(1, c.darker(110));
  p.setBrush(g);
  p.setPen(QPen(c.darker(150), 1));
  p.drawRoundedRect(QRectF(2.5, 2.5, size - 5, size - 5), 5, 5);
}

// A white arrow through the centre pointing at `angle` degrees (0 = right, 90 = up).
void arrow(QPainter &p, int size, double angle) {
  // The moved and turned coordinates must not reach what the caller draws next.
  p.save();
  p.translate(size / 2.0, size / 2.0);
  // Positive angles turn clockwise in QPainter because y grows downwards; the minus sign makes 90
  // point up.
  p.rotate(-angle);
  QPainterPath path;
  // The points below are given for a 32 pixel icon and scaled to the real size.
  const double s = size / 32.0;
  path.moveTo(-9 * s, -3 * s);
  path.lineTo(2 * s, -3 * s);
  path.lineTo(2 * s, -8 * s);
  path.lineTo(10 * s, 0);
  path.lineTo(2 * s, 8 * s);
  path.lineTo(2 * s, 3 * s);
  path.lineTo(-9 * s, 3 * s);
  path.closeSubpath();
  p.setPen(Qt::NoPen);
  p.setBrush(white);
  p.drawPath(path);
  p.restore();
}

// A sheet of paper with its top right corner folded by `fold` pixels.
void page(QPainter &p, const QColor &paper, const QRectF &r = QRectF(7, 3, 19, 26), double fold = 6) {
  QPainterPath path;
  // Leaves out the top right corner. With the default rectangle and fold the cut runs from (20, 3)
  // to (26, 9).
  path.moveTo(r.left(), r.top());
  path.lineTo(r.right() - fold, r.top());
  path.lineTo(r.right(), r.top() + fold);
  path.lineTo(r.right(), r.bottom());
  path.lineTo(r.left(), r.bottom());
  path.closeSubpath();
  p.setPen(QPen(QColor(90, 90, 90), 1));
  p.setBrush(paper);
  p.drawPath(path);
  QPainterPath corner;
  // The path stays open: filling closes it anyway, and the slanted edge was already drawn with the
  // sheet.
  corner.moveTo(r.right() - fold, r.top());
  corner.lineTo(r.right() - fold, r.top() + fold);
  corner.lineTo(r.right(), r.top() + fold);
  p.setBrush(QColor(210, 210, 210));
  p.drawPath(corner);
}

// A 3 x 3 table of light blue cells (cell wide, step apart), its top left at (x, y).
void table(QPainter &p, double x, double y, double cell, double step) {
  p.setPen(QPen(QColor(40, 90, 160), 1));
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) {
      // Neighbouring cells alternate between red values 150 and 170, like a chessboard.
      p.setBrush(QColor(150 + 20 * ((r + c) % 2), 200, 245));
      p.drawRect(QRectF(x + c * step, y + r * step, cell, cell));
    }
}

void textLines(QPainter &p, double x0, double x1, double y0, double step, int count,
               const QColor &c) {
  p.setPen(QPen(c, 1.6, Qt::SolidLine, Qt::RoundCap));
  for (int i = 0; i < count; ++i) {
    // Each third line stops at 60 percent of the width, like the end of a paragraph: from 9 to 23
    // it ends at 17.4.
    const double end = (i % 3 == 2) ? x0 + (x1 - x0) * 0.6 : x1;
    p.drawLine(QPointF(x0, y0 + i * step), QPointF(end, y0 + i * step));
  }
}

// The size sets the canvas and is also passed to the drawing function. Functions that ignore it
// use fixed coordinates, so changing the size of such an entry does not scale its picture.
struct Icon {
  const char *name;
  int size;
  std::function<void(QPainter &, int)> draw;
};

// The name becomes the file name without its suffix. GraphWindow asks for filegraph.png by that
// name, so renaming an entry also affects the code that loads it.
const Icon icons[] = {
    {"filedata", 32, [](QPainter &p, int) { table(p, 3.5, 3.5, 8, 8.5); }},
    {"filenew", 32, [](QPainter &p, int) { page(p, white); }},
    {"fileopen", 32,
     [](QPainter &p, int) {
       p.setPen(QPen(QColor(30, 70, 140), 1));
       p.setBrush(QColor(70, 120, 200));
       p.drawRoundedRect(QRectF(3, 7, 22, 19), 2, 2);
       p.setBrush(QColor(70, 120, 200));
       p.drawRect(QRectF(3, 5, 9, 4));
       QPainterPath flap;
       flap.moveTo(8, 13);
       flap.lineTo(30, 13);
       flap.lineTo(25, 27);
       flap.lineTo(3, 27);
       flap.closeSubpath();
       p.setBrush(QColor(130, 175, 240));
       // Painted last, so the lighter front covers the lower part of the folder's back.
       p.drawPath(flap);
     }},
    {"fileclose", 32,
     [](QPainter &p, int s) {
       disc(p, QColor(210, 40, 40), s);
       p.setPen(QPen(white, 3.5, Qt::SolidLine, Qt::RoundCap));
       p.drawLine(QPointF(10, 10), QPointF(22, 22));
       p.drawLine(QPointF(22, 10), QPointF(10, 22));
     }},
    {"filesave", 32,
     [](QPainter &p, int) {
       p.setPen(QPen(QColor(20, 50, 110), 1));
       p.setBrush(QColor(50, 100, 190));
       p.drawRoundedRect(QRectF(3.5, 3.5, 25, 25), 2, 2);
       p.setBrush(QColor(235, 235, 240));
       p.drawRect(QRectF(8.5, 3.5, 15, 9));
       p.setBrush(QColor(30, 40, 60));
       p.drawRect(QRectF(18, 5, 3, 6));
       p.setBrush(QColor(220, 225, 235));
       p.drawRect(QRectF(7.5, 17.5, 17, 11));
     }},
    {"filegraph", 32,
     [](QPainter &p, int s) {
       square(p, QColor(140, 140, 40), s);
       p.setPen(Qt::NoPen);
       // Both squares are partly transparent, so the background shows through and their colours
       // mix where they overlap, from 13 to 19.
       p.setBrush(QColor(255, 255, 255, 140));
       p.drawRect(QRectF(7, 7, 12, 12));
       p.setBrush(QColor(255, 230, 120, 150));
       p.drawRect(QRectF(13, 13, 12, 12));
     }},
    {"filetext", 32,
     [](QPainter &p, int) {
       p.setPen(QPen(QColor(120, 120, 120), 1));
       p.setBrush(white);
       p.drawRect(QRectF(6.5, 2.5, 19, 27));
       textLines(p, 9, 23, 7, 3.5, 7, QColor(40, 40, 40));
     }},
    {"filequit", 32,
     [](QPainter &p, int s) {
       square(p, QColor(235, 80, 30), s);
       p.setPen(QPen(white, 3, Qt::SolidLine, Qt::RoundCap));
       p.setBrush(Qt::NoBrush);
       // Angles are in sixteenths of a degree, counterclockwise from the right. The arc starts at
       // 120 and spans 300 degrees to end at 60, leaving a gap at the top for the upright stroke.
       p.drawArc(QRectF(8, 9, 16, 16), 120 * 16, 300 * 16);
       p.drawLine(QPointF(16, 6), QPointF(16, 16));
     }},
    {"projectmodify", 32,
     [](QPainter &p, int s) {
       square(p, QColor(200, 40, 40), s);
       p.setPen(QPen(white, 2.5, Qt::SolidLine, Qt::RoundCap));
       p.setBrush(Qt::NoBrush);
       const QRectF r(8, 8, 16, 16);
       // The two arcs cover 20 to 160 and 200 to 340 degrees; the gaps at the left and right take
       // the arrow heads.
       p.drawArc(r, 20 * 16, 140 * 16);
       p.drawArc(r, 200 * 16, 140 * 16);
       p.setPen(Qt::NoPen);
       p.setBrush(white);
       QPolygonF head1, head2;
       head1 << QPointF(7, 12) << QPointF(12, 17) << QPointF(4, 18);
       // The first head turned by 180 degrees about the centre (16, 16): (7, 12) becomes (25, 20).
       // Change both together to keep the symmetry.
       head2 << QPointF(25, 20) << QPointF(20, 15) << QPointF(28, 14);
       p.drawPolygon(head1);
       p.drawPolygon(head2);
     }},
    {"projectrun", 32,
     [](QPainter &p, int s) {
       disc(p, QColor(40, 160, 60), s);
       arrow(p, s, 0);
     }},
    {"projectabort", 32,
     [](QPainter &p, int s) {
       disc(p, QColor(210, 40, 40), s);
       p.setPen(Qt::NoPen);
       p.setBrush(white);
       p.drawRoundedRect(QRectF(10, 14, 12, 10), 3, 3);
       // Four fingers, 3 apart and 2.4 wide. The remainder is 0 for the first and last, which
       // start at 9 instead of 7 and so look shorter. All reach into the palm, which begins at 14.
       for (int f = 0; f < 4; ++f) p.drawRoundedRect(QRectF(10 + f * 3, 7 + (f % 3 == 0 ? 2 : 0), 2.4, 10), 1.2, 1.2);
       p.drawRoundedRect(QRectF(6, 15, 6, 2.6), 1.3, 1.3);
     }},
    {"projectsummary", 36,
     [](QPainter &p, int s) {
       square(p, QColor(20, 150, 150), s);
       textLines(p, 9, 27, 11, 5, 4, white);
     }},
    {"toolsgenerate", 32,
     [](QPainter &p, int s) {
       disc(p, QColor(40, 160, 60), s);
       arrow(p, s, 90);
     }},
    {"toolsgeo", 34,
     [](QPainter &p, int s) {
       QRadialGradient g(s * 0.4, s * 0.35, s * 0.6);
       g.setColorAt(0, QColor(120, 190, 255));
       g.setColorAt(1, QColor(20, 80, 170));
       p.setBrush(g);
       p.setPen(QPen(QColor(10, 50, 110), 1));
       const QRectF r(2.5, 2.5, s - 5, s - 5);
       p.drawEllipse(r);
       p.setBrush(Qt::NoBrush);
       p.setPen(QPen(QColor(220, 240, 255), 1));
       p.drawEllipse(QRectF(s / 2.0 - 6, 2.5, 12, s - 5));
       p.drawLine(QPointF(s / 2.0, 2.5), QPointF(s / 2.0, s - 2.5));
       p.drawLine(QPointF(2.5, s / 2.0), QPointF(s - 2.5, s / 2.0));
       p.drawLine(QPointF(6, s * 0.3), QPointF(s - 6, s * 0.3));
       p.drawLine(QPointF(6, s * 0.7), QPointF(s - 6, s * 0.7));
       p.setPen(Qt::NoPen);
       p.setBrush(QColor(70, 160, 70));
       // The land comes after the grid so that it covers the lines.
       p.drawEllipse(QRectF(8, 9, 8, 6));
       p.drawEllipse(QRectF(18, 18, 9, 7));
     }},
    {"toolsresample", 32,
     [](QPainter &p, int s) {
       disc(p, QColor(40, 160, 60), s);
       arrow(p, s, -90);
     }},
    {"toolsimport", 32,
     [](QPainter &p, int) {
       // A text file (the VCF) and a table, an arrow turning from one into the other.
       page(p, white, QRectF(2.5, 1.5, 13, 18), 4);
       textLines(p, 5, 13, 8.5, 3, 3, QColor(40, 40, 40));
       // Three cells of 4.5 at steps of 5 end at 31, just inside the 32 pixel canvas.
       table(p, 16.5, 16.5, 4.5, 5);
       QPainterPath bend;
       bend.moveTo(5, 15);
       bend.lineTo(9, 15);
       bend.lineTo(9, 23);
       bend.lineTo(11, 23);
       bend.lineTo(11, 19);
       // The tip touches the left edge of the table at 16.5. The arrow's tail overlaps the sheet,
       // so it is drawn after both.
       bend.lineTo(16.5, 25);
       bend.lineTo(11, 31);
       bend.lineTo(11, 27);
       bend.lineTo(5, 27);
       bend.closeSubpath();
       QLinearGradient g(0, 15, 0, 31);
       g.setColorAt(0, QColor(40, 160, 60).lighter(140));
       g.setColorAt(1, QColor(40, 160, 60).darker(115));
       p.setPen(QPen(QColor(40, 160, 60).darker(150), 1));
       p.setBrush(g);
       p.drawPath(bend);
     }},
    {"viewclear", 32,
     [](QPainter &p, int) {
       p.setPen(QPen(QColor(40, 90, 200), 2));
       p.setBrush(white);
       p.drawRect(QRectF(4, 6, 24, 20));
     }},
    {"helpreference", 32,
     [](QPainter &p, int s) {
       p.setPen(QPen(QColor(200, 150, 20), 3.5));
       p.setBrush(QColor(255, 250, 225));
       p.drawEllipse(QRectF(3, 3, s - 6, s - 6));
       // A question mark drawn as a path, so no font is needed.
       p.setPen(QPen(QColor(60, 60, 60), 3, Qt::SolidLine, Qt::RoundCap));
       p.setBrush(Qt::NoBrush);
       QPainterPath q;
       q.moveTo(12, 12.5);
       // The first curve forms the bow from left to right, the second leads down to the stem's end
       // at (16, 19.5), above the dot.
       q.cubicTo(12, 7.5, 20.5, 7.5, 20.5, 12.5);
       q.cubicTo(20.5, 15.5, 16, 16, 16, 19.5);
       p.drawPath(q);
       p.setPen(Qt::NoPen);
       p.setBrush(QColor(60, 60, 60));
       p.drawEllipse(QPointF(16, 24), 1.8, 1.8);
     }},
    {"helpabout", 32,
     [](QPainter &p, int) {
       p.setPen(QPen(QColor(150, 120, 0), 1));
       p.setBrush(QColor(255, 215, 60));
       p.drawRoundedRect(QRectF(2.5, 4.5, 27, 23), 2, 2);
       p.setBrush(QColor(200, 150, 0));
       p.drawRect(QRectF(2.5, 4.5, 27, 5));
       p.setBrush(white);
       p.drawRect(QRectF(5.5, 11.5, 21, 13));
       textLines(p, 8, 24, 14.5, 3, 3, QColor(60, 60, 60));
     }},
};
}  // namespace

int main(int argc, char **argv) {
  // Created before the arguments are counted, because Qt removes options of its own, such as
  // -platform, from argc and argv.
  QGuiApplication app(argc, argv);
  if (argc < 2) {
    std::fprintf(stderr, "usage: fenkicons OUTPUT_DIR\n");
    return 1;
  }
  const QString dir = QString::fromLocal8Bit(argv[1]);
  for (const Icon &icon : icons) {
    QImage image = canvas(icon.size);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    icon.draw(painter, icon.size);
    // Ends painting before the image is saved.
    painter.end();
    const QString file = dir + "/" + QString::fromLatin1(icon.name) + ".png";
    // save() does not create the directory, so it must exist. The first failure ends the run;
    // icons written before it remain.
    if (!image.save(file, "PNG")) {
      std::fprintf(stderr, "cannot write %s\n", qPrintable(file));
      return 1;
    }
  }
  return 0;
}

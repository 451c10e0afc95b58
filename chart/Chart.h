// FENK chart layer: XY charts and multi-charts drawn with cairo and written
// as PNG files by our row writer, compressed by ISA-L's deflate. No Qt;
// usable by the engine and by the shell.
//
// Model
//   A chart is built by calls (plot area, axes, layers, texts), then written
//   once with makeChart(path). Nothing is drawn before makeChart: the chart
//   keeps only the description, and makeChart renders it band by band (full
//   width, a few dozen rows at a time, in tiles narrower than cairo's surface
//   limit) and streams the rows to its PNG writer. Any width up to 500 million and
//   any height up to 2^31-1 pixels can be written; memory stays bounded by
//   one band (at most 16 MB) plus the chart's own data.
//
//   makeChart writes to a temporary file in the target folder and renames it
//   to the target path only after the PNG is complete, so a failure never
//   leaves a file that looks complete. It answers false on any failure
//   (folder missing, not writable, disk full, invalid size) and then leaves
//   neither the temporary file nor a new target file.
//
// Handles
//   The chart owns its layers, data sets, axes and text boxes; the pointers
//   that the add... calls return stay valid for the life of the chart. Charts
//   added to a MultiChart are NOT owned by it: keep them alive until the
//   multi-chart has been written.
//
// Coordinates are pixels, origin at the chart's top-left corner, y down.
//
// Colours (type Color, 0xAARRGGBB):
//   0x00RRGGBB      opaque colour.
//   0xAARRGGBB      AA is the transparency: 0x00 opaque ... 0xff invisible.
//   kTransparent    0xff000000: draw nothing.
//   kDefault        0xffffffff (-1 converted): the element's default, told at
//                   each call.
//   kBackgroundColor, kLineColor, kTextColor
//                   0xffff0000, 0xffff0001, 0xffff0002: the palette's
//                   background (white), line (black) and text (black) colours.
//   kSameAsLine     0xffff00fe: for a data symbol's fill or edge, the colour of
//                   its data set.
//   Data colour kDefault picks the next automatic colour (autoColor(i) for the
//   i-th data set of the chart, counted over all layers in order).
//
// Fonts: a font argument is a font name. "" (or kDefaultFont) is the default
//   sans-serif font. A name containing "timesbi" (the classic Times bold
//   italic file name) or kTitleFont means a serif bold italic: Liberation
//   Serif Bold Italic, else DejaVu Serif Bold Italic, found through
//   fontconfig. Any other name is handed to fontconfig as a pattern
//   ("DejaVu Sans:bold"). Sizes are points at 96 dpi (1 pt = 4/3 px).
//
// Label formats (axis labels, data labels): text with fields in braces.
//   {value}      the value, shortest form (up to 10 significant digits).
//   {value|N}    the value with N decimals ({value|0} rounds to an integer).
//   {x}          the x value of a data label (index on a category axis).
//   {label}      the axis label text of that position, if any.
//   {fieldN}     the N-th extra field of a layer, at the point's index.
//   {={expr}}    an arithmetic expression of + - * / and parentheses over
//                numbers and the fields above, e.g. {={value}*0.01}.
//   Any field may end with |N for N decimals. "{{" writes one brace.
//
// Alignment codes (numeric keypad): 7 top-left, 8 top-centre, 9 top-right,
//   4 left, 5 centre, 6 right, 1 bottom-left, 2 bottom-centre, 3 bottom-right.
//
// Missing data: kNoValue (or NaN) leaves a point out: no bar, no symbol, and a
//   break in a line.
//
// Drawing order: chart background; plot-area background, bands and grid;
//   layers in the order added (clipped to the plot area when setClipping was
//   called); plot-area border; axes, ticks, labels and axis titles; data
//   labels; chart titles (stacked from the top, each as wide as the chart);
//   free texts; bevel and edge of the chart. Sub-charts of a MultiChart are
//   drawn whole, in the order added, after its background. Layer and data-set
//   names are kept but no legend is drawn. The y axis is always numeric; the
//   x axis is a category axis when it has labels (or no layer has x values),
//   else numeric.
//
// Output: 8-bit RGB PNG (RGBA when the chart background is not opaque).
#ifndef FENK_CHART_H
#define FENK_CHART_H

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace fenkchart {

using Color = std::uint32_t;

constexpr Color kDefault = 0xffffffffu;
constexpr Color kTransparent = 0xff000000u;
constexpr Color kBackgroundColor = 0xffff0000u;
constexpr Color kLineColor = 0xffff0001u;
constexpr Color kTextColor = 0xffff0002u;
constexpr Color kSameAsLine = 0xffff00feu;

constexpr double kNoValue = 1.7e308;

extern const char *const kDefaultFont;  // ""
extern const char *const kTitleFont;    // "timesbi.ttf"

// The i-th automatic data colour (opaque 0x00RRGGBB); distinct for any i.
Color autoColor(int i);

enum Alignment {
  BottomLeft = 1, BottomCenter = 2, BottomRight = 3,
  Left = 4, Center = 5, Right = 6,
  TopLeft = 7, TopCenter = 8, TopRight = 9
};

// Data symbols; size is the symbol's width in pixels.
enum Symbol {
  NoSymbol = 0, SquareSymbol = 1, DiamondSymbol = 2, TriangleSymbol = 3,
  RightTriangleSymbol = 4, LeftTriangleSymbol = 5, InvertedTriangleSymbol = 6,
  CircleSymbol = 7, CrossSymbol = 8, PlusSymbol = 9
};

// How the data sets of one layer combine.
enum DataCombine {
  Overlay = 0,     // each data set from the axis, drawn over the previous
  Stack = 1,       // each data set on top of the previous ones
  Depth = 2,       // as Overlay (no 3-D depth is drawn)
  Side = 3,        // bars side by side within the slot
  Percentage = 4   // stacked, each position scaled to a total of 100
};

class BaseChart;
class XYChart;
class MultiChart;
class Axis;
class Layer;
class DataSet;
class TextBox;
struct Render;


// A text with its box: titles, free texts, data-label style.
class TextBox {
 public:
  // Box fill and edge (kTransparent: none); raised > 0 draws a bevel of that
  // many pixels. Edge kDefault: no edge.
  void setBackground(Color color, Color edgeColor = kDefault, int raisedEffect = 0);
  // Shifts the box by (dx, dy) pixels from where it would be placed.
  void setPos(int dx, int dy);
  // Alignment of the text inside its box (titles, data labels: of the label
  // relative to its data point, see Layer::setDataLabelStyle).
  void setAlignment(int alignment);
  void setFontColor(Color color);
  void setFontStyle(const std::string &font);
  void setFontSize(double size);
  void setFontAngle(double angle);
  // Padding between text and box edge, pixels.
  void setMargin(int margin);
  void setText(const std::string &text);

  // Read-back, for callers and tests.
  const std::string &text() const { return text_; }

 private:
  // The classes of this layer read one another's settings.
  friend class Axis;
  friend class DataSet;
  friend class Layer;
  friend class BaseChart;
  friend class XYChart;
  friend class MultiChart;
  friend struct Render;
  TextBox() = default;
  std::string text_;
  std::string font_;
  double size_ = 8;
  Color color_ = kTextColor;
  Color bg_ = kTransparent;
  Color edge_ = kTransparent;
  int raised_ = 0;
  int dx_ = 0, dy_ = 0;
  int alignment_ = Center;
  double angle_ = 0;
  bool vertical_ = false;
  int margin_ = 3;
  int x_ = 0, y_ = 0;  // anchor point (free texts)
};

class Axis {
 public:
  // Category labels (x axis only; the y axis is always numeric): the axis
  // gets one position per value, each labelled by the value through the
  // format ("" = shortest form). The data of layers without x values take
  // these positions in index order; x values of other layers count as
  // positions (0 = the first).
  void setLabels(const std::vector<double> &values, const std::string &format = "");
  void setLabels(const std::vector<std::string> &texts);
  // Shows only every majorStep-th category label (starting with the first),
  // with a tick at each shown label; minorStep > 0 adds small ticks every
  // minorStep positions. Step 0 or 1 shows all.
  void setLabelStep(int majorStep, int minorStep = 0);
  // Format of numeric labels (category labels set from values included).
  void setLabelFormat(const std::string &format);
  // Minimum pixel spacing between major (and minor, -1: none) ticks of a
  // numeric scale. Default 30 on the y axis, 50 on the x axis.
  void setTickDensity(int majorSpacing, int minorSpacing = -1);
  // Font, size (points), colour and angle (degrees, anticlockwise) of the
  // labels. Defaults: "", 8, kTextColor, 0.
  void setLabelStyle(const std::string &font = "", double size = 8,
                     Color color = kTextColor, double angle = 0);
  // A fixed numeric scale from lower to upper. Step 0 chooses steps from the
  // tick density. (The scale runs exactly from lower to upper.)
  void setLinearScale(double lower, double upper, double majorStep = 0,
                      double minorStep = 0);
  // Auto-scale parameters: extensions are fractions of the data range added
  // above and below before rounding to ticks (default 0, 0); zeroAffinity in
  // [0, 1] (default 0.5): a range of one sign starts at zero when its end
  // nearer to zero is at most zeroAffinity times its far end in size (0:
  // never; bar layers always include zero).
  void setAutoScale(double topExtension = 0, double bottomExtension = 0,
                    double zeroAffinity = 0.5);
  // Colours of axis line, labels, title and ticks (kDefault for the tick
  // colour: the axis line's colour). kTransparent hides the element.
  void setColors(Color axisColor, Color labelColor = kTextColor,
                 Color titleColor = kTextColor, Color tickColor = kDefault);
  // Axis title: below the x axis labels, left of the y axis labels (turned).
  TextBox *setTitle(const std::string &text, const std::string &font = "",
                    double size = 8, Color color = kTextColor);
  void setWidth(int width);  // axis line width in pixels (default 1)

 private:
  // The classes of this layer read one another's settings.
  friend class TextBox;
  friend class DataSet;
  friend class Layer;
  friend class BaseChart;
  friend class XYChart;
  friend class MultiChart;
  friend struct Render;
  Axis();
  bool hasLabels_ = false;
  std::vector<double> labelValues_;
  std::vector<std::string> labelTexts_;
  bool labelsAreTexts_ = false;
  std::string format_;
  int labelStep_ = 1, minorStep_ = 0;
  int tickDensity_ = -1, minorDensity_ = -1;
  std::string labelFont_;
  double labelSize_ = 8;
  Color labelColor_ = kTextColor;
  double labelAngle_ = 0;
  bool fixed_ = false;
  double lower_ = 0, upper_ = 0, majorStep_ = 0, minorStepValue_ = 0;
  double topExt_ = 0, bottomExt_ = 0, zeroAffinity_ = 0.5;
  Color axisColor_ = kLineColor, tickColor_ = kDefault, titleColor_ = kTextColor;
  std::unique_ptr<TextBox> title_;
  int width_ = 1;
};

class DataSet {
 public:
  // Symbol at every point. fill/edge kDefault or kSameAsLine: the data set's
  // colour (edge kDefault on a filled symbol: same as fill). lineWidth: of
  // the symbol's edge.
  void setDataSymbol(int symbol, int size = 5, Color fillColor = kDefault,
                     Color edgeColor = kDefault, int lineWidth = 1);
  void setLineWidth(int width);  // this data set's line (line layers)
  void setDataName(const std::string &name);

  // Read-back.
  const std::vector<double> &values() const { return values_; }
  Color color() const { return color_; }  // resolved colour
  const std::string &name() const { return name_; }

 private:
  // The classes of this layer read one another's settings.
  friend class TextBox;
  friend class Axis;
  friend class Layer;
  friend class BaseChart;
  friend class XYChart;
  friend class MultiChart;
  friend struct Render;
  DataSet() = default;
  std::vector<double> values_;
  Color color_ = 0;
  std::string name_;
  int symbol_ = NoSymbol, symbolSize_ = 5, symbolLineWidth_ = 1;
  Color symbolFill_ = kDefault, symbolEdge_ = kDefault;
  int lineWidth_ = -1;  // -1: the layer's
};

enum class LayerKind { Line, Scatter, Bar, BoxWhisker };

class Layer {
 public:
  // Appends a data set. Colour kDefault: the next automatic colour.
  DataSet *addDataSet(const std::vector<double> &values, Color color = kDefault,
                      const std::string &name = "");
  // x values of the layer's points (one per index). Without them the points
  // sit at the x axis's category positions 0, 1, 2, ...
  void setXData(const std::vector<double> &xValues);
  // Bar and box edge colour (kTransparent: none; default none for bars);
  // raised > 0 draws a bevel.
  void setBorderColor(Color color, int raisedEffect = 0);
  // Line width of the layer's lines (line layers, whiskers). Default 1.
  void setLineWidth(int width);
  // Gap between neighbouring bars/boxes, fraction of the slot (default 0.2).
  void setDataGap(double gap);
  // Extra field N (the order of calls) for data labels: {fieldN}.
  void addExtraField(const std::vector<double> &values);
  void addExtraField(const std::vector<std::string> &texts);
  // A label at every point of the layer, made from the format.
  void setDataLabelFormat(const std::string &format);
  // Style of the data labels; the returned box sets their background,
  // alignment (the point of the label's box placed on the data point: 4
  // puts the label to the right of the point, 5 centres it on it, 2 (the
  // default) above it) and offset (setPos). Default style: "", 8 points,
  // kTextColor, no box.
  TextBox *setDataLabelStyle(const std::string &font = "", double size = 8,
                             Color color = kTextColor, double angle = 0);

  LayerKind kind() const { return kind_; }
  int dataSetCount() const { return static_cast<int>(dataSets_.size()); }
  DataSet *getDataSet(int i) { return dataSets_.at(i).get(); }

 private:
  // The classes of this layer read one another's settings.
  friend class TextBox;
  friend class Axis;
  friend class DataSet;
  friend class BaseChart;
  friend class XYChart;
  friend class MultiChart;
  friend struct Render;
  Layer(XYChart *owner, LayerKind kind) : owner_(owner), kind_(kind) {}
  XYChart *owner_;
  LayerKind kind_;
  int combine_ = Overlay;
  std::vector<std::unique_ptr<DataSet>> dataSets_;
  std::vector<double> x_;
  bool hasX_ = false;
  Color border_ = kTransparent;
  int borderRaised_ = 0;
  int lineWidth_ = 1;
  double gap_ = 0.2;
  std::vector<std::vector<std::string>> extraFields_;
  std::string labelFormat_;
  std::unique_ptr<TextBox> labelStyle_;
  // box-whisker: boxTop, boxBottom, max, min, mid (empty: not drawn)
  std::vector<double> bw_[5];
  Color bwFill_ = kTransparent, bwWhisker_ = kDefault, bwEdge_ = kDefault;
};

class BaseChart {
 public:
  BaseChart(const BaseChart &) = delete;
  BaseChart &operator=(const BaseChart &) = delete;
  virtual ~BaseChart();

  // A title across the top of the chart, in a box as wide as the chart.
  // bg/edge kTransparent: no box. The returned box can be restyled.
  TextBox *addTitle(const std::string &text, const std::string &font = "",
                    double size = 12, Color color = kTextColor,
                    Color bgColor = kTransparent, Color edgeColor = kTransparent);
  // Free text; (x, y) is the point of the text's box named by alignment
  // (7: top-left corner, 5: centre ...). angle in degrees, anticlockwise;
  // vertical stacks the characters top to bottom.
  TextBox *addText(int x, int y, const std::string &text, const std::string &font = "",
                   double size = 8, Color color = kTextColor, int alignment = TopLeft,
                   double angle = 0, bool vertical = false);
  void setBackground(Color color, Color edgeColor = kTransparent, int raisedEffect = 0);

  // Renders and writes the PNG (see the top of this file). True when the file
  // is complete at path.
  bool makeChart(const std::string &path);
  // Why the last makeChart failed ("" after success).
  const std::string &lastError() const { return lastError_; }

  int getWidth() const { return width_; }
  int getHeight() const { return height_; }

 protected:
  BaseChart(int width, int height, Color bgColor, Color edgeColor, int raisedEffect);
  // The classes of this layer read one another's settings.
  friend class TextBox;
  friend class Axis;
  friend class DataSet;
  friend class Layer;
  friend class XYChart;
  friend class MultiChart;
  friend struct Render;
  // Adds the chart's own content (plot area, layers, sub-charts) to the
  // drawing list of r, shifted by (ox, oy). Internal.
  virtual void emitContent(Render &r, int ox, int oy) const;
  // Adds the whole chart: background, content, titles, texts, border.
  void emitChart(Render &r, int ox, int oy) const;
  int width_, height_;
  Color bg_, edge_;
  int raised_;
  std::vector<std::unique_ptr<TextBox>> titles_;
  std::vector<std::unique_ptr<TextBox>> texts_;
  std::string lastError_;
  int nextAutoColor_ = 0;
};

class XYChart : public BaseChart {
 public:
  // A chart of width x height pixels; background, edge (kTransparent: none)
  // and a raised bevel of raisedEffect pixels (0: flat).
  XYChart(int width, int height, Color bgColor = kBackgroundColor,
          Color edgeColor = kTransparent, int raisedEffect = 0);
  ~XYChart() override;

  // Plot area at (x, y) of width x height. bg: fill; altBg: fill of every
  // second band between horizontal grid lines (kDefault: as bg); edge:
  // border (kDefault: none); grid colours kTransparent: no grid lines.
  void setPlotArea(int x, int y, int width, int height, Color bgColor = kTransparent,
                   Color altBgColor = kDefault, Color edgeColor = kDefault,
                   Color hGridColor = 0xc0c0c0, Color vGridColor = kTransparent);
  // Clips the layers to the plot area widened by margin pixels.
  void setClipping(int margin = 0);

  Axis *xAxis() { return &xAxis_; }
  Axis *yAxis() { return &yAxis_; }

  // A line layer with one data set.
  Layer *addLineLayer(const std::vector<double> &values, Color color = kDefault,
                      const std::string &name = "", int depth = 0);
  // An empty line layer; add data sets with addDataSet.
  Layer *addLineLayer(int combine = Overlay, int depth = 0);
  // Points at (x[i], y[i]) drawn with a symbol; no line.
  Layer *addScatterLayer(const std::vector<double> &x, const std::vector<double> &y,
                         const std::string &name = "", int symbol = SquareSymbol,
                         int size = 5, Color fillColor = kDefault,
                         Color edgeColor = kDefault);
  // An empty bar layer (data sets combined as told); add data sets.
  Layer *addBarLayer(int combine = Side, int depth = 0);
  // A bar layer with one data set.
  Layer *addBarLayer(const std::vector<double> &values, Color color = kDefault,
                     const std::string &name = "", int depth = 0);
  // Box-whisker layer: per position a box from boxBottom to boxTop, a middle
  // line, whiskers to max and min (each with a cap as wide as the box). Any
  // array may be empty: that part is not drawn. fill kDefault: next automatic
  // colour; whisker kDefault: line colour; edge kDefault: whisker colour.
  Layer *addBoxWhiskerLayer(const std::vector<double> &boxTop,
                            const std::vector<double> &boxBottom,
                            const std::vector<double> &maxData,
                            const std::vector<double> &minData,
                            const std::vector<double> &midData = {},
                            Color fillColor = kDefault, Color whiskerColor = kDefault,
                            Color edgeColor = kDefault);

  int layerCount() const { return static_cast<int>(layers_.size()); }
  Layer *getLayer(int i) { return layers_.at(i).get(); }
  int plotAreaLeft() const { return paX_; }
  int plotAreaTop() const { return paY_; }
  int plotAreaWidth() const { return paW_; }
  int plotAreaHeight() const { return paH_; }

 protected:
  void emitContent(Render &r, int ox, int oy) const override;

 private:
  // The classes of this layer read one another's settings.
  friend class TextBox;
  friend class Axis;
  friend class DataSet;
  friend class Layer;
  friend class BaseChart;
  friend class MultiChart;
  friend struct Render;
  Color nextColor();
  int paX_ = 0, paY_ = 0, paW_ = 0, paH_ = 0;
  bool hasPlotArea_ = false;
  Color paBg_ = kTransparent, paAlt_ = kDefault, paEdge_ = kDefault;
  Color hGrid_ = 0xc0c0c0, vGrid_ = kTransparent;
  int clipMargin_ = -1;  // -1: no clipping
  Axis xAxis_, yAxis_;
  std::vector<std::unique_ptr<Layer>> layers_;
};

// A chart made of other charts placed at given positions.
class MultiChart : public BaseChart {
 public:
  MultiChart(int width, int height, Color bgColor = kBackgroundColor,
             Color edgeColor = kTransparent, int raisedEffect = 0);
  ~MultiChart() override;
  // Places chart with its top-left corner at (x, y). Not owned (see top).
  void addChart(int x, int y, BaseChart *chart);

 protected:
  void emitContent(Render &r, int ox, int oy) const override;

 private:
  struct Placed { int x, y; BaseChart *chart; };
  std::vector<Placed> charts_;
};

// Finds and opens the given fonts ahead of the first chart (fontconfig's
// start-up alone takes tens of milliseconds), e.g. on a core to spare while
// the data of the charts are still being computed. Charts look the same
// either way. Safe to call from any thread, at any time.
void preloadFonts(const std::vector<std::string> &fonts);
// Sets fontconfig up now unless done, and finds and opens the given fonts;
// false when fontconfig cannot be set up (too little memory), and then no
// chart can be made. Called alone before charts are drawn on several threads:
// fontconfig crashes when it runs out of memory, as it may with other threads
// allocating, so those threads must find their fonts already opened.
bool setUpFonts(const std::vector<std::string> &fonts);

}  // namespace fenkchart

#endif

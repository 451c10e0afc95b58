// Building calls of the chart layer: they only record the chart's description.
#include "Chart.h"

#include <algorithm>

namespace fenkchart {

const char *const kDefaultFont = "";
// The font cache looks for "timesbi" in the name and answers with a bold italic serif font, so no
// file of this name has to exist.
const char *const kTitleFont = "timesbi.ttf";

// ---- TextBox ----
void TextBox::setBackground(Color color, Color edgeColor, int raisedEffect) {
  bg_ = color;
  edge_ = edgeColor;
  raised_ = std::max(0, raisedEffect);
}
void TextBox::setPos(int dx, int dy) { dx_ = dx; dy_ = dy; }
void TextBox::setAlignment(int alignment) {
  // Codes 1 to 9 form a 3 x 3 grid that the renderer splits with (code - 1) % 3 and (code - 1) /
  // 3. A code outside it would give a wrong row or column, so the current one is kept.
  if (alignment >= 1 && alignment <= 9) alignment_ = alignment;
}
void TextBox::setFontColor(Color color) { color_ = color; }
void TextBox::setFontStyle(const std::string &font) { font_ = font; }
void TextBox::setFontSize(double size) { size_ = size; }
void TextBox::setFontAngle(double angle) { angle_ = angle; }
void TextBox::setMargin(int margin) { margin_ = std::max(0, margin); }
void TextBox::setText(const std::string &text) { text_ = text; }

// ---- Axis ----
Axis::Axis() = default;

void Axis::setLabels(const std::vector<double> &values, const std::string &format) {
  hasLabels_ = true;
  labelsAreTexts_ = false;
  labelValues_ = values;
  labelTexts_.clear();
  // An empty format keeps the one set before, for example by setLabelFormat, so labels can be
  // replaced without losing it.
  if (!format.empty()) format_ = format;
}
void Axis::setLabels(const std::vector<std::string> &texts) {
  hasLabels_ = true;
  labelsAreTexts_ = true;
  labelTexts_ = texts;
  // The renderer takes the number of categories from labelValues_, for texts too. Both vectors
  // must therefore have the same length; the positions 0, 1, 2 and so on serve as values.
  labelValues_.assign(texts.size(), 0.0);
  for (size_t i = 0; i < texts.size(); ++i) labelValues_[i] = static_cast<double>(i);
}
void Axis::setLabelStep(int majorStep, int minorStep) {
  // The major step is used as a divisor (i % step), so it must not be 0. A minor step of 0
  // switches the minor ticks off.
  labelStep_ = std::max(1, majorStep);
  minorStep_ = std::max(0, minorStep);
}
void Axis::setLabelFormat(const std::string &format) { format_ = format; }
void Axis::setTickDensity(int majorSpacing, int minorSpacing) {
  // With -1 the renderer falls back to 50 pixels between major ticks on the x axis and 30 on the y
  // axis. For minor ticks -1 means none, unless setLinearScale gave a minor step.
  tickDensity_ = majorSpacing > 0 ? majorSpacing : -1;
  minorDensity_ = minorSpacing > 0 ? minorSpacing : -1;
}
void Axis::setLabelStyle(const std::string &font, double size, Color color, double angle) {
  labelFont_ = font;
  labelSize_ = size > 0 ? size : 8;
  labelColor_ = color;
  labelAngle_ = angle;
}
void Axis::setLinearScale(double lower, double upper, double majorStep, double minorStep) {
  // From here on the renderer ignores the data range and the setAutoScale values. A majorStep of 0
  // or less lets it pick a step that suits the tick spacing.
  fixed_ = true;
  lower_ = lower;
  upper_ = upper;
  majorStep_ = majorStep;
  minorStepValue_ = minorStep;
}
void Axis::setAutoScale(double topExtension, double bottomExtension, double zeroAffinity) {
  // Extensions are fractions of the data span: 0.1 on data from 0 to 50 adds 5 at the top.
  // Negative ones would cut data off, hence the lower limit of 0.
  topExt_ = std::max(0.0, topExtension);
  bottomExt_ = std::max(0.0, bottomExtension);
  zeroAffinity_ = std::min(1.0, std::max(0.0, zeroAffinity));
}
void Axis::setColors(Color axisColor, Color labelColor, Color titleColor, Color tickColor) {
  axisColor_ = axisColor;
  labelColor_ = labelColor;
  titleColor_ = titleColor;
  tickColor_ = tickColor;
  // The renderer draws axis titles with titleColor_; the copy in the box keeps the two in step.
  if (title_) title_->color_ = titleColor;
}
TextBox *Axis::setTitle(const std::string &text, const std::string &font, double size,
                        Color color) {
  // The box is made once and then reused, so a pointer returned earlier stays valid and its offset
  // and angle survive a change of text.
  if (!title_) title_.reset(new TextBox());
  title_->text_ = text;
  title_->font_ = font;
  title_->size_ = size > 0 ? size : 8;
  title_->color_ = color;
  titleColor_ = color;
  return title_.get();
}
void Axis::setWidth(int width) { width_ = std::max(1, width); }

// ---- DataSet ----
void DataSet::setDataSymbol(int symbol, int size, Color fillColor, Color edgeColor,
                            int lineWidth) {
  symbol_ = symbol;
  symbolSize_ = std::max(1, size);
  symbolFill_ = fillColor;
  symbolEdge_ = edgeColor;
  symbolLineWidth_ = std::max(1, lineWidth);
}
void DataSet::setLineWidth(int width) { lineWidth_ = std::max(1, width); }
void DataSet::setDataName(const std::string &name) { name_ = name; }

// ---- Layer ----
DataSet *Layer::addDataSet(const std::vector<double> &values, Color color,
                           const std::string &name) {
  std::unique_ptr<DataSet> d(new DataSet());
  d->values_ = values;
  // The counter moves on only for kDefault, so data sets with their own colour use up no automatic
  // one. It belongs to the chart, which keeps automatic colours running on across layers.
  d->color_ = color == kDefault ? owner_->nextColor() : color;
  d->name_ = name;
  dataSets_.push_back(std::move(d));
  // The vector holds owning pointers, so the returned address stays valid when more data sets are
  // added. The layer keeps ownership.
  return dataSets_.back().get();
}
void Layer::setXData(const std::vector<double> &xValues) {
  x_ = xValues;
  // Once set, the layer's points are placed by x_ and no longer by index. Points beyond the end of
  // x_ count as missing.
  hasX_ = true;
}
void Layer::setBorderColor(Color color, int raisedEffect) {
  border_ = color;
  borderRaised_ = std::max(0, raisedEffect);
}
void Layer::setLineWidth(int width) { lineWidth_ = std::max(1, width); }
// The gap is the share of a slot left empty: 0.2 of a 40 pixel slot leaves 32 pixels for the bars.
// At 1 their width is 0 and nothing is drawn.
void Layer::setDataGap(double gap) { gap_ = std::min(1.0, std::max(0.0, gap)); }
void Layer::addExtraField(const std::vector<double> &values) {
  std::vector<std::string> t;
  t.reserve(values.size());
  // Numbers are stored as text in full precision; formats re-read them.
  for (double v : values) {
    // The longest "%.17g" text of a finite double has 24 characters, such as
    // -1.7976931348623157e+308.
    char buf[40];
    snprintf(buf, sizeof buf, "%.17g", v);
    t.push_back(buf);
  }
  // Numbers and texts share one list, so the order of the addExtraField calls decides which column
  // is {field0}, {field1} and so on.
  extraFields_.push_back(std::move(t));
}
void Layer::addExtraField(const std::vector<std::string> &texts) {
  extraFields_.push_back(texts);
}
void Layer::setDataLabelFormat(const std::string &format) { labelFormat_ = format; }
TextBox *Layer::setDataLabelStyle(const std::string &font, double size, Color color,
                                  double angle) {
  // The defaults are set on first use only; a later call restyles the same box and leaves changes
  // made through the returned pointer, such as the alignment, as they are.
  if (!labelStyle_) {
    labelStyle_.reset(new TextBox());
    labelStyle_->alignment_ = BottomCenter;
    labelStyle_->margin_ = 1;
  }
  labelStyle_->font_ = font;
  labelStyle_->size_ = size > 0 ? size : 8;
  labelStyle_->color_ = color;
  labelStyle_->angle_ = angle;
  return labelStyle_.get();
}

// ---- BaseChart ----
BaseChart::BaseChart(int width, int height, Color bgColor, Color edgeColor, int raisedEffect)
    : width_(width), height_(height), bg_(bgColor), edge_(edgeColor),
      raised_(std::max(0, raisedEffect)) {}
BaseChart::~BaseChart() = default;

TextBox *BaseChart::addTitle(const std::string &text, const std::string &font, double size,
                             Color color, Color bgColor, Color edgeColor) {
  std::unique_ptr<TextBox> t(new TextBox());
  t->text_ = text;
  t->font_ = font;
  t->size_ = size > 0 ? size : 12;
  t->color_ = color;
  t->bg_ = bgColor;
  t->edge_ = edgeColor;
  t->alignment_ = Center;
  titles_.push_back(std::move(t));
  return titles_.back().get();
}

TextBox *BaseChart::addText(int x, int y, const std::string &text, const std::string &font,
                            double size, Color color, int alignment, double angle,
                            bool vertical) {
  std::unique_ptr<TextBox> t(new TextBox());
  t->text_ = text;
  t->font_ = font;
  t->size_ = size > 0 ? size : 8;
  t->color_ = color;
  // There is no earlier value to keep for a new box, so an invalid code becomes TopLeft.
  t->alignment_ = (alignment >= 1 && alignment <= 9) ? alignment : TopLeft;
  t->angle_ = angle;
  t->vertical_ = vertical;
  // Without a margin the point (x, y) lies right at the edge of the measured text.
  t->margin_ = 0;
  t->x_ = x;
  t->y_ = y;
  texts_.push_back(std::move(t));
  return texts_.back().get();
}

void BaseChart::setBackground(Color color, Color edgeColor, int raisedEffect) {
  bg_ = color;
  edge_ = edgeColor;
  raised_ = std::max(0, raisedEffect);
}

// ---- XYChart ----
XYChart::XYChart(int width, int height, Color bgColor, Color edgeColor, int raisedEffect)
    : BaseChart(width, height, bgColor, edgeColor, raisedEffect) {
  // Labels run along the x axis and need more room there than on the y axis, where only their
  // height counts.
  xAxis_.tickDensity_ = 50;
  yAxis_.tickDensity_ = 30;
}
XYChart::~XYChart() = default;

void XYChart::setPlotArea(int x, int y, int width, int height, Color bgColor,
                          Color altBgColor, Color edgeColor, Color hGridColor,
                          Color vGridColor) {
  // Until this is set, emitContent draws nothing, so data, axes and labels are absent while
  // background and titles still appear.
  hasPlotArea_ = true;
  paX_ = x;
  paY_ = y;
  paW_ = std::max(0, width);
  paH_ = std::max(0, height);
  paBg_ = bgColor;
  paAlt_ = altBgColor;
  paEdge_ = edgeColor;
  hGrid_ = hGridColor;
  vGrid_ = vGridColor;
}
// The margin widens the clip rectangle around the plot area, so that symbols and thick lines at
// its edge are not cut. A margin of 0 clips right at the edge.
void XYChart::setClipping(int margin) { clipMargin_ = std::max(0, margin); }

Color XYChart::nextColor() { return autoColor(nextAutoColor_++); }

Layer *XYChart::addLineLayer(const std::vector<double> &values, Color color,
                             const std::string &name, int /*depth*/) {
  layers_.emplace_back(new Layer(this, LayerKind::Line));
  Layer *l = layers_.back().get();
  l->addDataSet(values, color, name);
  return l;
}
Layer *XYChart::addLineLayer(int combine, int /*depth*/) {
  layers_.emplace_back(new Layer(this, LayerKind::Line));
  layers_.back()->combine_ = combine;
  return layers_.back().get();
}
Layer *XYChart::addScatterLayer(const std::vector<double> &x, const std::vector<double> &y,
                                const std::string &name, int symbol, int size,
                                Color fillColor, Color edgeColor) {
  layers_.emplace_back(new Layer(this, LayerKind::Scatter));
  Layer *l = layers_.back().get();
  DataSet *d = l->addDataSet(y, fillColor, name);
  // A scatter layer draws no connecting line, so without a symbol it would show nothing; NoSymbol
  // therefore becomes a square. kSameAsLine makes the fill follow the data set's colour, which may
  // be an automatic one.
  d->setDataSymbol(symbol == NoSymbol ? SquareSymbol : symbol, size, kSameAsLine,
                   edgeColor == kDefault ? kSameAsLine : edgeColor);
  // With an empty x the points stand at 0, 1, 2 and so on, and the layer counts as one without x
  // data.
  if (!x.empty()) l->setXData(x);
  return l;
}
Layer *XYChart::addBarLayer(int combine, int /*depth*/) {
  layers_.emplace_back(new Layer(this, LayerKind::Bar));
  layers_.back()->combine_ = combine;
  return layers_.back().get();
}
Layer *XYChart::addBarLayer(const std::vector<double> &values, Color color,
                            const std::string &name, int depth) {
  Layer *l = addBarLayer(Side, depth);
  l->addDataSet(values, color, name);
  return l;
}
Layer *XYChart::addBoxWhiskerLayer(const std::vector<double> &boxTop,
                                   const std::vector<double> &boxBottom,
                                   const std::vector<double> &maxData,
                                   const std::vector<double> &minData,
                                   const std::vector<double> &midData, Color fillColor,
                                   Color whiskerColor, Color edgeColor) {
  layers_.emplace_back(new Layer(this, LayerKind::BoxWhisker));
  Layer *l = layers_.back().get();
  // The renderer reads these by number: 0 and 1 are the ends of the box, 2 and 3 the ends of the
  // whiskers, 4 the middle line. The order must match there.
  l->bw_[0] = boxTop;
  l->bw_[1] = boxBottom;
  l->bw_[2] = maxData;
  l->bw_[3] = minData;
  l->bw_[4] = midData;
  l->bwFill_ = fillColor == kDefault ? nextColor() : fillColor;
  l->bwWhisker_ = whiskerColor;
  l->bwEdge_ = edgeColor;
  return l;
}

// ---- MultiChart ----
MultiChart::MultiChart(int width, int height, Color bgColor, Color edgeColor,
                       int raisedEffect)
    : BaseChart(width, height, bgColor, edgeColor, raisedEffect) {}
MultiChart::~MultiChart() = default;
void MultiChart::addChart(int x, int y, BaseChart *chart) {
  // The child is read when the parent is drawn, so it must still exist then, and changes made to
  // it before that show up.
  if (chart) charts_.push_back(Placed{x, y, chart});
}

}  // namespace fenkchart

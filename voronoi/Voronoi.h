// Voronoi diagram of the individuals' coordinates and the neighbourhood system
// derived from it, their file and their pictures.
//
// What: CVoronoi is a class of static operations. GetVoronoi builds the Voronoi
// edges of a set of sites with Fortune's sweep line after sorting the sites and
// dropping near-duplicates; GetNeighborhoodSystem lists, for each individual,
// the individuals whose cells share an edge with its own; SaveVoronoi and
// LoadVoronoi write and read the Voronoi file that the admixture engine reads;
// DrawVoronoi and DrawNeighborhoodSystem draw the two PNG pictures.
// Contract: site i of the caller's vector carries index i (0 ... n-1). Every
// failure answers false with one line "<problem> - CVoronoi::<operation>" in
// *psMessage when the caller passes one; nothing is printed and no state is
// kept, so the caller decides where its user sees it. Non-finite coordinates,
// and coordinates so large that a bisector, vertex or event key overflows, make
// GetVoronoi fail with its outputs empty, so no NaN or infinity reaches the file;
// so do two kept sites closer than about 1e-146 in both x and y, whose squared
// differences would underflow. Circle events are ordered by keys formed without
// cancellation, so nearly collinear sites in any direction get the diagram of
// exact arithmetic, down to spreads of a few hundred units in the last place of
// their coordinates (there, keys that differ by less than one unit tie).
// Sites closer than 1e-7 of the data range in both x and y to an earlier site
// (in (y, x, index) order), and exact duplicates always, are dropped: their keep
// flag is false and they take no part in the diagram.
// Notes: sorting is O(n log n), the near-duplicate scan O(n log n) over a window
// of sites within the y tolerance, the sweep about O(n sqrt n) in the worst case
// and close to O(n log n) on scattered data; the neighbourhood system is one pass
// over the edges. GetVoronoi uses a static site cursor: one caller at a time.
#ifndef FENK_VORONOI_H
#define FENK_VORONOI_H

#include <string>
#include <vector>

#include "FortuneStructures.h"

namespace fenkvoronoi {

// A neighbour with a weight (the weighted neighbourhood system only).
class CNeighbor {
 public:
  CNeighbor() {}
  CNeighbor(int nIndex, double dWeight) : m_nIndex(nIndex), m_dWeight(dWeight) {}
  int m_nIndex = 0;        // the neighbour's index
  double m_dWeight = 0.0;  // its weight, 0 ... 1
};

class CVoronoi {
 public:
  // psMessage: where a failure's line goes (may be null).

  // Builds the diagram. vptX: the sites (copied, the caller's vector is not
  // changed). vbKeep: one flag per site, by index, false for a dropped site.
  // vdDataMinMax: [x min, x max, y min, y max] over all sites. vdDataScale: that
  // box widened by 10 % of its width and height per side. veResult: the edges,
  // first in the order their second end was set, then the unfinished edges in
  // beach-line order (an edge without any vertex appears twice). True when at
  // least one edge was found, or at once for exactly one site (outputs untouched).
  static bool GetVoronoi(std::vector<SPoint> vptX, std::vector<bool> &vbKeep, std::vector<double> &vdDataMinMax,
                         std::vector<double> &vdDataScale, std::vector<CEdge> &veResult,
                         std::string *psMessage = nullptr);

  // SEdge -> CEdge by value; a null end or site becomes the missing-point marker.
  static bool CopyEdge(const SEdge *peSrc, CEdge *peDst);
  // CEdge -> SEdge pointing into the CEdge (valid while it lives); a marker end becomes null.
  static bool CopyEdge(CEdge *peSrc, SEdge *peDst);
  // By y, then by x.
  static bool PointLess(const SPoint &ptA, const SPoint &ptB);
  // The next site of the sweep, or null after the last.
  static SPoint *NextSite(std::vector<SPoint> &vptX);

  // One list per individual 0 ... nNoP-1 (dummy points, indices >= nNoP, excluded);
  // lists follow the edge order and are symmetric.
  static bool GetNeighborhoodSystem(int nNoP, const std::vector<CEdge> &veVoronoi,
                                    std::vector<std::vector<int>> &vvnNS, std::string *psMessage = nullptr);
  // Weighted variant: with bUseWeight, weight 1 below 5 % of the larger data
  // range, 0.1 beyond half of it, 0.05 * range / distance in between; else 1.
  static bool GetNeighborhoodSystem(const std::vector<SPoint> &vptX, const std::vector<double> &vdDataMinMax, int N,
                                    const std::vector<CEdge> &veVoronoi, std::vector<std::vector<CNeighbor>> &vvnNS,
                                    bool bUseWeight, std::string *psMessage = nullptr);

  // The Voronoi file: one line of blank-terminated tokens (see the .cpp).
  static bool SaveVoronoi(const std::vector<SPoint> &vptX, const std::vector<bool> &vbKeep,
                          const std::vector<double> &vdDataMinMax, const std::vector<double> &vdDataScale,
                          const std::vector<CEdge> &veVoronoi, const std::vector<std::vector<int>> &vvnNS,
                          const std::string &File, std::string *psMessage = nullptr);
  static bool LoadVoronoi(std::vector<SPoint> &vptX, std::vector<bool> &vbKeep, std::vector<double> &vdDataMinMax,
                          std::vector<double> &vdDataScale, std::vector<CEdge> &veVoronoi,
                          std::vector<std::vector<int>> &vvnNS, const std::string &File,
                          std::string *psMessage = nullptr);

  // Pictures (PNG). True when the chart layer wrote the file; otherwise the
  // line names the file and the chart layer's reason.
  static bool DrawVoronoi(const std::vector<SPoint> &vptX, int N, const std::vector<bool> &vbKeep,
                          const std::vector<double> &vdDataMinMax, const std::vector<CEdge> &veResult,
                          bool bDrawLabel, const std::string &strFigName, std::string *psMessage = nullptr);
  static bool DrawNeighborhoodSystem(const std::vector<SPoint> &vptX, const std::vector<double> &vdDataScale,
                                     const std::vector<std::vector<int>> &vvnNS, bool bDrawLabel,
                                     const std::string &strFigName, std::string *psMessage = nullptr);
  static bool DrawNeighborhoodSystem(const std::vector<SPoint> &vptX, const std::vector<double> &vdDataScale,
                                     const std::vector<std::vector<CNeighbor>> &vvnNS, bool bDrawLabel,
                                     const std::string &strFigName, std::string *psMessage = nullptr);
  // One individual (nPtIndex) and its neighbours.
  static bool DrawNeighborhoodSystem(int nPtIndex, const std::vector<SPoint> &vptX,
                                     const std::vector<std::vector<int>> &vvnNS, bool bDrawLabel,
                                     const std::string &strFigName, std::string *psMessage = nullptr);
  static bool DrawNeighborhoodSystem(int nPtIndex, const std::vector<SPoint> &vptX,
                                     const std::vector<std::vector<CNeighbor>> &vvnNS, bool bDrawLabel,
                                     const std::string &strFigName, std::string *psMessage = nullptr);

 private:
  static int m_nIndex;  // site cursor of NextSite, reset by each GetVoronoi
};

// The sizing rule of the pictures, shared with the shell's other pictures of
// points so that all keep one aspect rule and one size cap.
namespace PictureSizing {
// Gives a range without extent one for drawing: the extent of the other
// direction, or 1 when that has none either (wider for huge centres).
void Spread(double &dLo, double &dHi, double dOther);
// Plot area, pixels, for a rectangle of width dW and height dH (both > 0): the
// shorter side nShort, the longer in proportion, capped at 5000.
void PlotSize(double dW, double dH, int nShort, int &nPlotW, int &nPlotH);
}  // namespace PictureSizing

}  // namespace fenkvoronoi

#endif

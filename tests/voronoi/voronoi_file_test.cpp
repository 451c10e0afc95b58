// The Voronoi file: exact token layout, write/read round trip, refusals.
#include <unistd.h>

#include <fstream>
#include <limits>

#include "VoronoiTestSupport.h"

using namespace fenkvoronoi;

namespace {

using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;
using vt::Site;

// The process id keeps test processes that run at the same time out of each other's files; within
// one process the tests stay apart only through the name they pass.
std::string TempPath(const std::string &name) {
  return ::testing::TempDir() + "voronoi_file_test_" + std::to_string(::getpid()) + "_" + name;
}

// Reads in binary, so blanks and line ends arrive exactly as stored. A file that cannot be opened
// gives an empty string, not an error.
std::string ReadAll(const std::string &path) {
  std::ifstream is(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(is), std::istreambuf_iterator<char>());
}

// The stream's destructor flushes and closes the file on return, so a Load that follows sees the
// whole text. Truncation lets the loops below reuse one path without remains of the previous case.
void WriteAll(const std::string &path, const std::string &text) {
  std::ofstream os(path, std::ios::binary | std::ios::trunc);
  os << text;
}

// F_OK asks for existence alone, so an empty or half-written file counts as well.
bool Exists(const std::string &path) { return ::access(path.c_str(), F_OK) == 0; }

// Everything one file holds.
struct Contents {
  std::vector<SPoint> sites;
  // One flag for each site, in site order; false marks a near-duplicate that the construction
  // dropped.
  std::vector<bool> keep;
  // Both are ordered x min, x max, y min, y max, and Save refuses any length other than four.
  std::vector<double> minMax, scale;
  std::vector<CEdge> edges;
  // Entry i lists the neighbours of site i as site indices. There may be fewer lists than sites
  // but not more.
  vt::NS ns;
  bool Save(const std::string &path, std::string *message = nullptr) const {
    return CVoronoi::SaveVoronoi(sites, keep, minMax, scale, edges, ns, path, message);
  }
  bool Load(const std::string &path, std::string *message = nullptr) {
    return CVoronoi::LoadVoronoi(sites, keep, minMax, scale, edges, ns, path, message);
  }
  // Looks at all six members, so one output that a refused Load forgot to clear is enough to fail
  // the test.
  bool Empty() const {
    return sites.empty() && keep.empty() && minMax.empty() && scale.empty() && edges.empty() && ns.empty();
  }
  void Fill() {  // something to be cleared
    sites = {Site(9, 9, 9)};
    keep = {true};
    minMax = scale = {1};
    edges.resize(1);
    ns = {{1}};
  }
};

// A small diagram set by hand, without running the construction, so that its text can be written
// out in full. It covers a dropped site, an edge with one missing end, a value with more than six
// digits and an empty neighbour list.
Contents Small() {
  Contents c;
  c.sites = {Site(1.5, 2, 0), Site(3, 4.25, 1), Site(0.1234567, -2, 2)};
  c.keep = {true, true, false};
  c.minMax = {0.1234567, 3, -2, 4.25};
  // The data range widened by a tenth on each side and cut to six digits: x spans 2.8765433, so
  // 0.1234567 - 0.2876543 gives -0.164198; y spans 6.25, which gives -2.625 and 4.875.
  c.scale = {-0.164198, 3.28765, -2.625, 4.875};
  CEdge e;
  e.m_dA = 1;
  e.m_dB = 0;
  e.m_dC = 2.25;
  e.m_ptEnd[0] = Site(MISSING_POINT, MISSING_POINT, 0);
  e.m_ptEnd[1] = Site(2.25, 1, 0);
  // The edge holds its own copies of the sites, index included. Spoiling c.sites later therefore
  // leaves the edge valid, and a check on the sites can be told from one on the edges.
  e.m_ptReg[0] = c.sites[0];
  e.m_ptReg[1] = c.sites[1];
  e.m_nIndex = 0;
  c.edges = {e};
  c.ns = {{1}, {0}, {}};
  return c;
}

// The text of Small(). Numbers carry six significant digits, so 0.1234567 becomes 0.123457, and
// the missing end is stored as 1e+168 1e+168 0. The closing 3 1 1 1 0 0 reads as three lists: one
// neighbour, 1; one neighbour, 0; none.
const char SMALL_TEXT[] =
    "Voronoi-1.0 3 1.5 2 0 3 4.25 1 0.123457 -2 2 1 1 0 0.123457 3 -2 4.25 -0.164198 3.28765 -2.625 4.875 "
    "1 1 0 2.25 1e+168 1e+168 0 2.25 1 0 1.5 2 0 3 4.25 1 0 3 1 1 1 0 0 ";

TEST(VoronoiFile, ExactTokenLayout) {
  const std::string path = TempPath("layout");
  ASSERT_TRUE(Small().Save(path));
  EXPECT_EQ(ReadAll(path), SMALL_TEXT);  // one line, every token followed by one blank
  std::remove(path.c_str());
}

// A program that runs in a locale with a decimal comma still writes points.
struct CommaDecimal : std::numpunct<char> {
  char do_decimal_point() const override { return ','; }
};

TEST(VoronoiFile, LocaleOfTheProgramDoesNotLeakIn) {
  const std::string path = TempPath("locale");
  // The new locale owns the facet and frees it, so there is no delete. Streams take the global
  // locale when they are constructed: without a locale of their own, Save would write 2,25 and
  // Load would stop reading 4.25 at the point.
  const std::locale before = std::locale::global(std::locale(std::locale::classic(), new CommaDecimal));
  const bool saved = Small().Save(path);
  Contents back;
  const bool loaded = back.Load(path);
  // Restored before the first ASSERT, which returns from the test on failure and would leave the
  // comma locale in force for the tests after it.
  std::locale::global(before);
  ASSERT_TRUE(saved);
  EXPECT_EQ(ReadAll(path), SMALL_TEXT);
  EXPECT_TRUE(loaded);
  EXPECT_EQ(back.sites[1].m_psXY.m_dY, 4.25);
  std::remove(path.c_str());
}

// What a value becomes after one trip through the file: 1000.12345 is written as 1000.12 and read
// back as the double nearest to that. Both sides convert the same digits, so the round trip can be
// compared with EXPECT_EQ instead of a tolerance.
double SixDigits(double d) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%g", d);
  return std::strtod(buf, nullptr);
}

TEST(VoronoiFile, RoundTrip) {
  auto rng = vt::Rng(301);
  std::vector<SPoint> sites = vt::RandomSites(rng, 200, 1000, -50, 37);
  for (int i = 0; i < 6; ++i) sites.push_back(Site(990 + i * 10, -60, 200 + i));  // dummy points
  sites.push_back(Site(sites[3].m_psXY.m_dX, sites[3].m_psXY.m_dY, 206));       // a dropped duplicate
  Contents c;
  c.sites = sites;
  ASSERT_TRUE(CVoronoi::GetVoronoi(sites, c.keep, c.minMax, c.scale, c.edges));
  // The count of 200 covers the random sites only; the dummy points and the duplicate behind them
  // are sites in the file without being part of the requested system.
  ASSERT_TRUE(CVoronoi::GetNeighborhoodSystem(200, c.edges, c.ns));
  // The same neighbour now stands twice in one list. The file has to keep repeats and order as
  // they are, which the comparison of r.ns with c.ns checks. Site 5 needs at least one neighbour
  // for this line to be valid.
  c.ns[5].push_back(c.ns[5][0]);  // an edited system, as the editor may write it
  const std::string path = TempPath("roundtrip");
  ASSERT_TRUE(c.Save(path));
  const std::string text = ReadAll(path);
  EXPECT_EQ(text.find('\n'), std::string::npos);
  EXPECT_EQ(text.back(), ' ');
  Contents r;
  // Load starts from filled members, so values appended to old content instead of replacing it
  // would show up in the sizes.
  r.Fill();
  ASSERT_TRUE(r.Load(path));
  ASSERT_EQ(r.sites.size(), c.sites.size());
  for (std::size_t i = 0; i < c.sites.size(); ++i) {
    EXPECT_EQ(r.sites[i].m_nIndex, c.sites[i].m_nIndex);
    EXPECT_EQ(r.sites[i].m_psXY.m_dX, SixDigits(c.sites[i].m_psXY.m_dX));
    EXPECT_EQ(r.sites[i].m_psXY.m_dY, SixDigits(c.sites[i].m_psXY.m_dY));
  }
  EXPECT_EQ(r.keep, c.keep);
  // Site 206 has the position of site 3, and of equal positions the lowest index is kept.
  EXPECT_FALSE(r.keep[206]);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(r.minMax[static_cast<std::size_t>(i)], SixDigits(c.minMax[static_cast<std::size_t>(i)]));
    EXPECT_EQ(r.scale[static_cast<std::size_t>(i)], SixDigits(c.scale[static_cast<std::size_t>(i)]));
  }
  ASSERT_EQ(r.edges.size(), c.edges.size());
  for (std::size_t k = 0; k < c.edges.size(); ++k) {
    const CEdge &a = c.edges[k], &b = r.edges[k];
    EXPECT_EQ(b.m_nIndex, a.m_nIndex);
    EXPECT_EQ(b.m_dA, SixDigits(a.m_dA));
    EXPECT_EQ(b.m_dB, SixDigits(a.m_dB));
    EXPECT_EQ(b.m_dC, SixDigits(a.m_dC));
    for (int s = 0; s < 2; ++s) {
      EXPECT_EQ(b.m_ptEnd[s].m_nIndex, a.m_ptEnd[s].m_nIndex);
      EXPECT_EQ(b.m_ptEnd[s].m_psXY.m_dX, SixDigits(a.m_ptEnd[s].m_psXY.m_dX));
      // The marker for a missing end must survive the cut to six digits, or an open edge would
      // come back as one that ends at a real, very distant vertex.
      EXPECT_EQ(IsMissingPoint(b.m_ptEnd[s]), IsMissingPoint(a.m_ptEnd[s]));
      EXPECT_EQ(b.m_ptReg[s].m_nIndex, a.m_ptReg[s].m_nIndex);
    }
  }
  EXPECT_EQ(r.ns, c.ns);
  // Written again, the file read back is the same text.
  const std::string again = TempPath("roundtrip2");
  // Six digits survive the trip through a double unchanged, so rounding happens on the first save
  // only and later saves repeat the text.
  ASSERT_TRUE(r.Save(again));
  EXPECT_EQ(ReadAll(again), text);
  std::remove(path.c_str());
  std::remove(again.c_str());
}

struct SaveCheck {
  std::string name;
  // A plain function pointer, so the lambdas in the table cannot capture anything; each one
  // changes just the Contents it is given.
  void (*spoil)(Contents &);
  std::string message;
};

// Several of the first entries break two things at once, and the expected message names the check
// that comes first. Clearing both keep and minMax, for example, must report the flags, not the
// min/max values.
TEST(VoronoiFile, SaveChecksInOrder) {
  const std::vector<SaveCheck> checks = {
      {"no site", [](Contents &c) { c.sites.clear(); c.keep.clear(); c.edges.clear(); }, "No Voronoi Points"},
      {"no flag", [](Contents &c) { c.keep.clear(); c.minMax.clear(); }, "No Keep Flags"},
      {"min max", [](Contents &c) { c.minMax.pop_back(); c.scale.clear(); }, "Wrong Data Min Max"},
      {"scale", [](Contents &c) { c.scale.push_back(1); c.edges.clear(); }, "Wrong Data Scale"},
      {"no edge", [](Contents &c) { c.edges.clear(); c.ns.clear(); }, "No Voronoi Edges"},
      {"no list", [](Contents &c) { c.ns.clear(); }, "No Voronoi Neighborhood System"},
      {"flag count", [](Contents &c) { c.keep.pop_back(); }, "Wrong Keep Flags"},
      {"nan min max", [](Contents &c) { c.minMax[2] = std::numeric_limits<double>::quiet_NaN(); }, "Wrong Data Min Max"},
      {"inf scale", [](Contents &c) { c.scale[1] = std::numeric_limits<double>::infinity(); }, "Wrong Data Scale"},
      {"more lists than sites", [](Contents &c) { c.ns.push_back({}); }, "Wrong Voronoi Neighborhood System"},
      {"nan site", [](Contents &c) { c.sites[1].m_psXY.m_dX = std::numeric_limits<double>::quiet_NaN(); }, "Wrong Voronoi Point"},
      {"site index", [](Contents &c) { c.sites[1].m_nIndex = 3; }, "Wrong Voronoi Point"},
      {"nan edge", [](Contents &c) { c.edges[0].m_dC = std::numeric_limits<double>::quiet_NaN(); }, "Wrong Voronoi Edge"},
      {"nan vertex", [](Contents &c) { c.edges[0].m_ptEnd[1].m_psXY.m_dY = -std::numeric_limits<double>::infinity(); }, "Wrong Voronoi Edge"},
      {"edge site", [](Contents &c) { c.edges[0].m_ptReg[0].m_nIndex = -1; }, "Wrong Voronoi Edge"},
      {"neighbour", [](Contents &c) { c.ns[0] = {3}; }, "Wrong Voronoi Neighborhood System"},
  };
  for (const SaveCheck &check : checks) {
    // A fresh copy for each case, so that damage does not add up and hide which check answered.
    Contents c = Small();
    check.spoil(c);
    const std::string path = TempPath("check");
    EXPECT_EQ(vt::Refused([&](std::string *m) { return c.Save(path, m); }), check.message + " - CVoronoi::SaveVoronoi")
        << check.name;
    EXPECT_FALSE(Exists(path)) << check.name;
  }
}

TEST(VoronoiFile, SaveOverwritesAndReportsOpenFailure) {
  const std::string path = TempPath("overwrite");
  // The old content is far longer than the new text, so a save that did not truncate would leave a
  // tail of x behind.
  WriteAll(path, std::string(5000, 'x'));
  ASSERT_TRUE(Small().Save(path));
  EXPECT_EQ(ReadAll(path), SMALL_TEXT);
  std::remove(path.c_str());
  // The directory is never created, so opening fails whatever the rights of the user running the
  // test.
  const std::string bad = TempPath("no_such_dir") + "/file";
  EXPECT_EQ(vt::Refused([&](std::string *m) { return Small().Save(bad, m); }),
            "Cannot open file " + bad + " - CVoronoi::SaveVoronoi");
}

// A write that fails half-way (here: the file-size limit) is reported with
// the system's reason and the partial file removed.
TEST(VoronoiFile, FailedWriteLeavesNoFile) {
  auto rng = vt::Rng(311);
  Contents c;
  c.sites = vt::RandomSites(rng, 3000, 0, 0, 1);
  ASSERT_TRUE(CVoronoi::GetVoronoi(c.sites, c.keep, c.minMax, c.scale, c.edges));
  ASSERT_TRUE(CVoronoi::GetNeighborhoodSystem(3000, c.edges, c.ns));
  // Built before the child starts, because the name contains the process id: both processes must
  // mean the same file for the check after the child has ended.
  const std::string path = TempPath("partial");
  // 10000 bytes; the file needs about a megabyte.
  const int status = vt::InChildWithFileSizeLimit(10000, [&] {
    std::string m;
    // The message lives in the child's memory, so only the returned number tells the parent what
    // happened: 0 for a save that went through, 3 for exactly the expected line, 4 for any other
    // line.
    return c.Save(path, &m) ? 0 : m == "Cannot write file " + path + ": File too large - CVoronoi::SaveVoronoi" ? 3 : 4;
  });
  EXPECT_EQ(status, 3) << "0: saved, 4: the line does not say the file and the reason";
  EXPECT_FALSE(Exists(path));
}

TEST(VoronoiFile, LoadMissingFileAndWrongMagic) {
  Contents c;
  c.Fill();
  const std::string missing = TempPath("missing");
  EXPECT_EQ(vt::Refused([&](std::string *m) { return c.Load(missing, m); }),
            "Cannot open file " + missing + " - CVoronoi::LoadVoronoi");
  EXPECT_TRUE(c.Empty());
  // Drops the first 12 characters, "Voronoi-1.0" and its blank, so that valid content can follow a
  // wrong first token. The refusal is then due to that token alone, which must match in full: a
  // longer one such as Voronoi-1.0x fails too.
  const std::string body = std::string(SMALL_TEXT).substr(12);
  for (const std::string &text : {std::string(), std::string("   \n"), "Voronoi-2.0 " + body, "Voronoi-1.1 " + body,
                                  "voronoi-1.0 " + body, "Voronoi-1.0x " + body, "3 " + body}) {
    const std::string path = TempPath("magic");
    WriteAll(path, text);
    c.Fill();
    EXPECT_EQ(vt::Refused([&](std::string *m) { return c.Load(path, m); }),
              "Unknown or Old Version Voronoi File - CVoronoi::LoadVoronoi")
        << text;
    EXPECT_TRUE(c.Empty());
    std::remove(path.c_str());
  }
}

std::vector<std::string> Tokens(const std::string &text) {
  std::istringstream is(text);
  std::vector<std::string> t;
  std::string s;
  while (is >> s) t.push_back(s);
  return t;
}

// Ends each token with a blank, as Save does, so joining the unchanged tokens of SMALL_TEXT gives
// that text again.
std::string Join(const std::vector<std::string> &t) {
  std::string s;
  for (const std::string &x : t) s += x + " ";
  return s;
}

// A file cut short anywhere is refused, with every output empty.
TEST(VoronoiFile, LoadRefusesEveryTruncation) {
  const std::vector<std::string> tokens = Tokens(SMALL_TEXT);
  const std::string path = TempPath("cut");
  // Runs from the magic word alone to 44 of the 45 tokens. The last cut removes only the 0 that
  // counts an empty list, so even a list without neighbours must be present.
  for (std::size_t k = 1; k < tokens.size(); ++k) {
    WriteAll(path, Join(std::vector<std::string>(tokens.begin(), tokens.begin() + static_cast<long>(k))));
    Contents c;
    c.Fill();
    const std::string err = vt::Refused([&](std::string *m) { return c.Load(path, m); });
    // Which part is reported depends on where the cut falls, so only the ending common to Load's
    // messages is compared.
    EXPECT_NE(err.find(" - CVoronoi::LoadVoronoi"), std::string::npos) << k << " tokens: " << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 0) << err;  // one line
    EXPECT_TRUE(c.Empty()) << k << " tokens";
  }
  // The counter-check: the same tokens uncut must load, so the refusals above come from the cuts
  // and not from the way the text is rebuilt.
  WriteAll(path, Join(tokens));
  Contents c;
  EXPECT_TRUE(c.Load(path));
  std::remove(path.c_str());
}

struct Corruption {
  std::size_t token;  // position in SMALL_TEXT's tokens
  // Takes the place of exactly one token. A blank inside it would shift every later position.
  std::string value;
  std::string message;
};

TEST(VoronoiFile, LoadRefusesMalformedTokens) {
  // Token positions: 1 n; 2-10 sites; 11-13 flags; 14-17 min/max; 18-21 scale;
  // 22 m; 23-38 the edge (29-31 end 1, 32-34 site 0, 38 number); 39 L; 40-44 lists.
  const std::vector<Corruption> cases = {
      {1, "-1", "Wrong Number of Voronoi Points"},
      {1, "0", "Wrong Number of Voronoi Points"},
      {1, "3.0", "Wrong Number of Voronoi Points"},
      {1, "three", "Wrong Number of Voronoi Points"},
      {1, "99999999999", "Wrong Number of Voronoi Points"},
      {2, "1,5", "Wrong Voronoi Point"},
      {3, "nan", "Wrong Voronoi Point"},
      {4, "3", "Wrong Voronoi Point"},
      {7, "-1", "Wrong Voronoi Point"},
      {11, "2", "Wrong Keep Flags"},
      {13, "true", "Wrong Keep Flags"},
      {14, "inf", "Wrong Data Min Max"},
      {17, "1e999", "Wrong Data Min Max"},
      {21, "x", "Wrong Data Scale"},
      {22, "0", "Wrong Number of Voronoi Edges"},
      {22, "-2", "Wrong Number of Voronoi Edges"},
      {22, "2", "Wrong Voronoi Edge"},
      {25, "NaN", "Wrong Voronoi Edge"},
      {31, "-1", "Wrong Voronoi Edge"},
      {34, "3", "Wrong Voronoi Edge"},
      {38, "0.5", "Wrong Voronoi Edge"},
      {39, "0", "Wrong Number of Neighbor Lists"},
      {39, "4", "Wrong Number of Neighbor Lists"},
      {39, "2", "Trailing Data in Voronoi File"},
      {40, "-1", "Wrong Neighbor List"},
      {40, "3", "Wrong Neighbor List"},
      {41, "3", "Wrong Neighbor List"},
      {41, "-1", "Wrong Neighbor List"},
      {43, "1.0", "Wrong Neighbor List"},
      {44, "1", "Wrong Neighbor List"},
  };
  const std::vector<std::string> tokens = Tokens(SMALL_TEXT);
  // The table addresses tokens by number, so a change to SMALL_TEXT that moves them stops the test
  // here.
  ASSERT_EQ(tokens.size(), 45u);
  const std::string path = TempPath("corrupt");
  for (const Corruption &k : cases) {
    std::vector<std::string> t = tokens;
    // Some wrong values show only further on. With 2 at position 22, a second edge is read from
    // position 39, where 6 tokens remain for the 16 it needs. With 2 at position 39, the lists end
    // at position 43 and the last 0 is left over as trailing data.
    t[k.token] = k.value;
    WriteAll(path, Join(t));
    Contents c;
    c.Fill();
    EXPECT_EQ(vt::Refused([&](std::string *m) { return c.Load(path, m); }), k.message + " - CVoronoi::LoadVoronoi")
        << k.token << " = " << k.value;
    EXPECT_TRUE(c.Empty());
  }
  WriteAll(path, std::string(SMALL_TEXT) + "extra");
  Contents c;
  EXPECT_EQ(vt::Refused([&](std::string *m) { return c.Load(path, m); }),
            "Trailing Data in Voronoi File - CVoronoi::LoadVoronoi");
  // Line breaks and runs of blanks are only whitespace.
  std::string spaced = SMALL_TEXT;
  for (char &ch : spaced)
    if (ch == ' ') ch = '\n';
  WriteAll(path, "  " + spaced + "\n\n");
  EXPECT_TRUE(c.Load(path));
  EXPECT_EQ(c.ns, (vt::NS{{1}, {0}, {}}));
  std::remove(path.c_str());
}

// A construction that failed leaves nothing that could be saved.
TEST(VoronoiFile, NothingFromAFailedConstructionIsWritten) {
  Contents c;
  c.sites = vt::Sites({{0, 0}, {std::numeric_limits<double>::quiet_NaN(), 1}, {2, 2}});
  // Capturing starts before the first failing call and ends after the last, so the one comparison
  // with an empty string covers construction, neighbourhood system and save.
  CaptureStderr();
  EXPECT_FALSE(CVoronoi::GetVoronoi(c.sites, c.keep, c.minMax, c.scale, c.edges));
  EXPECT_FALSE(CVoronoi::GetNeighborhoodSystem(3, c.edges, c.ns));
  const std::string path = TempPath("failed");
  // The sites are still there, but the failed construction left no flags, so the save is refused
  // although c.sites is not empty.
  EXPECT_FALSE(c.Save(path));
  EXPECT_EQ(GetCapturedStderr(), "");  // without a message argument nothing is told
  EXPECT_FALSE(Exists(path));
}

}  // namespace

// The tools' readers take only regular files. A FIFO named as an input froze
// the shell for ever (the open waits for a writer), and /dev/zero was read as
// one line that never ends until memory ran out. Each case runs in a child
// with an alarm and a memory limit, so a reader that blocks or grows fails the
// test instead of hanging it.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>

#include "CoordinatesGenerator.h"
#include "GeoDistances.h"
#include "LocusResampling.h"
#include "RowCopier.h"
#include "tools_test_support.h"

using namespace fenktools;
using tools_test::TempDir;

namespace {

// True when the reader refused `input` with its "cannot open" status.
using Reader = std::function<bool(const std::string &input, const std::string &output)>;

struct ReaderCase {
  const char *name;
  Reader refuses;
};

const ReaderCase kReaders[] = {
    {"spatial information",
     [](const std::string &in, const std::string &) {
       std::vector<SpatialRegion> regions;
       return ReadSpatialInfo(in, 2, regions) == SpatialInfoStatus::CannotOpen;
     }},
    {"genetic information",
     [](const std::string &in, const std::string &out) {
       return WriteCombinedFile(in, out, GeneticLayout{0, 1, 1, 1}, {0.0}, {0.0}).status == CopyStatus::InputOpen;
     }},
    {"distance coordinates",
     [](const std::string &in, const std::string &) {
       std::vector<GeoPoint> points;
       GeoLayout layout;
       layout.individuals = 2;
       return ReadGeoCoordinates(in, layout, DistanceKind::Euclidean, points).status == GeoStatus::InputOpen;
     }},
    {"resampling data",
     [](const std::string &in, const std::string &out) {
       ResampleLayout layout;
       layout.dataRows = 1;
       layout.loci = 2;
       return ResampleLoci(in, out, layout, {0}).status == CopyStatus::InputOpen;
     }},
};

// Runs in the death test's child: a blocked open ends it by the alarm; a
// reader that grows is stopped by the memory limit and then fails on its peak.
bool refusedInChild(const ReaderCase &reader, const std::string &input, const std::string &output) {
  ::alarm(10);
#ifndef __SANITIZE_ADDRESS__  // the sanitizer's shadow memory needs terabytes of address space
  rlimit memory;
  memory.rlim_cur = memory.rlim_max = rlim_t(512) << 20;
  ::setrlimit(RLIMIT_AS, &memory);
#endif
  rusage before, after;
  ::getrusage(RUSAGE_SELF, &before);
  const bool refused = reader.refuses(input, output);
  ::getrusage(RUSAGE_SELF, &after);
  return refused && after.ru_maxrss - before.ru_maxrss < 64 * 1024;  // kilobytes
}

}  // namespace

TEST(ToolReaders, RefuseWhatIsNotARegularFile) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  TempDir dir;
  const std::string fifo = dir.file("pipe");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string out = dir.file("out.txt");
  for (const ReaderCase &reader : kReaders)
    for (const std::string &input : {fifo, std::string("/dev/zero"), dir.path.string()}) {
      SCOPED_TRACE(std::string(reader.name) + " reading " + input);
      EXPECT_EXIT(::_exit(refusedInChild(reader, input, out) ? 0 : 1), ::testing::ExitedWithCode(0), "");
      EXPECT_FALSE(std::filesystem::exists(out));
    }
}

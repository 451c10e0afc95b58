// The run's chart queue: charts drawn on other threads print nothing; their
// lines come out where each is published, in the run's order, and a chart
// that cannot be written ends the run carrying its lines.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>

#include "ChartQueue.h"
#include "EngineOutput.h"
#include "engine_exit_support.h"

namespace fs = std::filesystem;
using namespace fenk;

namespace {

// A stand-in chart: after `ms` milliseconds it writes `name` (unless it
// fails) and says `line` on standard error.
ChartResult StandIn(const char *name, int ms, const char *line, int status) {
  std::this_thread::sleep_for(std::chrono::milliseconds(ms));
  if (status == 0) std::ofstream(name) << "chart";
  return {status, {ErrLine(line)}};
}

class ChartQueueTest : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/fenk_chart_queue_XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(tmpl));
    dir_ = tmpl;
    SetEngineOutput(&out_, &out_);
  }
  void TearDown() override {
    SetEngineOutput(nullptr, nullptr);
    fs::remove_all(dir_);
  }
  std::string file(const char *n) const { return dir_ + "/" + n; }
  // Every file the queue left, in name order.
  std::string left() const {
    std::set<std::string> names;
    for (const auto &e : fs::directory_iterator(dir_)) names.insert(e.path().filename().string());
    std::string list;
    for (const std::string &n : names) list += n + " ";
    return list;
  }
  std::string dir_;
  std::ostringstream out_;  // the engine's output
};

// With spare threads the first chart finishes last; its line still comes
// first. On no spare thread each is drawn at its place: the same lines.
TEST_P(ChartQueueTest, LinesComeInTheOrderOfTheRun) {
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  {
    ChartQueue q{ThreadBudget(GetParam())};
    const ChartQueue::Ticket a = q.Start(file("a.png"), StandIn, 200, "line of a", 0);
    const ChartQueue::Ticket b = q.Start(file("b.png"), StandIn, 0, "line of b", -1);  // not drawn
    const ChartQueue::Ticket c = q.Start(file("c.png"), StandIn, 50, "line of c", 0);
    q.Publish(a);
    q.Publish(b);
    q.Publish(c);
  }
  EXPECT_EQ("", testing::internal::GetCapturedStdout() + testing::internal::GetCapturedStderr());
  EXPECT_EQ("line of a\nline of b\nline of c\n", out_.str());
  EXPECT_EQ("a.png c.png ", left());
}

// Several charts fail: the first one published ends the run, its line before
// the run's; the lines of the charts after it never appear, whichever thread
// finished first, and no chart is left under a temporary name.
TEST_P(ChartQueueTest, TheFirstFailingChartEndsTheRunAtItsPlace) {
  const Ending e = EndingOf([&] {
    ChartQueue q{ThreadBudget(GetParam())};
    const ChartQueue::Ticket a = q.Start(file("a.png"), StandIn, 0, "line of a", 0);
    const ChartQueue::Ticket b = q.Start(file("b.png"), StandIn, 100, "Unable to make chart - B", kChartNotWritten);
    q.Start(file("c.png"), StandIn, 0, "Unable to make chart - C", kChartNotWritten);
    q.Start(file("d.png"), StandIn, 0, "line of d", 0);
    q.Publish(a);
    q.Publish(b);
    ADD_FAILURE() << "a chart not written did not end the run";
  });
  EXPECT_EQ(1, e.status);
  EXPECT_EQ("", e.printed);
  EXPECT_EQ("line of a\n", out_.str());
  EXPECT_EQ("Unable to make chart - B\n", e.err);
  EXPECT_EQ("Cannot write file " + file("b.png") + " - FinishRun\n", e.out);
  EXPECT_EQ("a.png ", left());
}

INSTANTIATE_TEST_SUITE_P(SpareThreads, ChartQueueTest, ::testing::Values(0, 3));

}  // namespace

// The test cluster runs job arrays the way cluster batches use them: one
// sbatch per array, its tasks listed by squeue as "<array>_<task> <state>",
// a task or the whole array ended by scancel. These tests also pin the client
// output formats the batch code reads, should a new SLURM change them.
#include <algorithm>
#include <regex>

#include "cluster_support.h"

using namespace cluster_test;
using namespace std::chrono_literals;

namespace {

class SlurmSmoke : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    if (!ClusterAvailable(&why)) GTEST_SKIP() << why;
  }
  // A failed test leaves no job behind to hold the node's CPUs.
  void TearDown() override {
    for (const std::string &id : submitted_) RunCommand({"scancel", id});
  }

  // Submits with sbatch --parsable and returns the job id.
  std::string Submit(std::vector<std::string> args) {
    args.insert(args.begin(), {"sbatch", "--parsable"});
    const CommandResult r = RunCommand(args);
    EXPECT_EQ(r.status, 0) << r.err;
    // --parsable prints "<id>" or "<id>;<cluster>".
    const std::string id = r.out.substr(0, r.out.find_first_of(";\n"));
    EXPECT_TRUE(std::regex_match(id, std::regex("[0-9]+"))) << r.out;
    submitted_.push_back(id);
    return id;
  }

  // squeue's lines "<id> <state>" for job `id`, sorted; `extra` adds options.
  static std::vector<std::string> Queue(const std::string &id, std::vector<std::string> extra = {}) {
    std::vector<std::string> args = {"squeue", "--me", "-h", "-o", "%i %T", "-j", id};
    args.insert(args.end(), extra.begin(), extra.end());
    const CommandResult r = RunCommand(args);
    EXPECT_EQ(r.status, 0) << r.err;
    std::vector<std::string> lines = Lines(r.out);
    std::sort(lines.begin(), lines.end());
    return lines;
  }

  // The task of array `id` that squeue shows running, or "".
  static std::string RunningTask(const std::string &id) {
    const std::regex running(id + "_([0-9]+) RUNNING");
    std::smatch m;
    for (const std::string &line : Queue(id, {"-r"}))
      if (std::regex_match(line, m, running)) return m[1];
    return "";
  }

 private:
  std::vector<std::string> submitted_;
};

TEST_F(SlurmSmoke, ArrayTasksEachWriteTheirFileAndStayKnownWhenDone) {
  ScratchDir dir;
  const std::string id =
      Submit({"--array=0-2", "--output=" + dir.file("log_%A_%a.out"), "--wrap",
              "echo task $SLURM_ARRAY_TASK_ID > " + dir.file("task_") + "$SLURM_ARRAY_TASK_ID"});
  auto written = [&] {
    for (int task = 0; task < 3; ++task)
      if (ReadFile(dir.file("task_" + std::to_string(task))) != "task " + std::to_string(task) + "\n")
        return false;
    return true;
  };
  ASSERT_TRUE(WaitUntil(written, 60s)) << "the three tasks did not write their files";

  // Finished tasks leave squeue's default listing, yet squeue still knows
  // them (for MinJobAge) and exits 0.
  ASSERT_TRUE(WaitUntil([&] { return Queue(id, {"-r"}).empty(); }, 60s));
  const std::vector<std::string> expected = {id + "_0 COMPLETED", id + "_1 COMPLETED",
                                             id + "_2 COMPLETED"};
  EXPECT_EQ(Queue(id, {"-r", "-t", "all"}), expected);
}

TEST_F(SlurmSmoke, SqueueShowsArrayTasksAndScancelEndsThem) {
  ScratchDir dir;
  // %1: one task at a time, so that the others are sure to be pending.
  const std::string id = Submit({"--array=0-3%1", "--output=" + dir.file("log_%a.out"), "--wrap",
                                 "echo started; exec sleep 300"});
  std::string first;
  ASSERT_TRUE(WaitUntil([&] { return !(first = RunningTask(id)).empty(); }, 60s))
      << "no task of " << id << " started";

  // With -r every task has its own line.
  const std::vector<std::string> perTask = Queue(id, {"-r"});
  ASSERT_EQ(perTask.size(), 4u);
  for (const std::string &line : perTask) {
    const bool isFirst = line == id + "_" + first + " RUNNING";
    EXPECT_TRUE(isFirst || std::regex_match(line, std::regex(id + "_[0-3] PENDING"))) << line;
  }
  // Without -r the pending tasks share one line, e.g. "7_[1-3%1] PENDING".
  const std::vector<std::string> grouped = Queue(id);
  ASSERT_EQ(grouped.size(), 2u);
  const std::regex pending(id + "_\\[[0-9,-]+%1\\] PENDING");
  const std::string running = id + "_" + first + " RUNNING";
  EXPECT_TRUE((grouped[0] == running && std::regex_match(grouped[1], pending)) ||
              (grouped[1] == running && std::regex_match(grouped[0], pending)))
      << grouped[0] << "\n" << grouped[1];

  // Cancelling one running task ends it with a line in its own log; the
  // throttle then lets the next task start. Cancelled before its script
  // prints, the line would come first: wait for the script.
  const std::string log = dir.file("log_" + first + ".out");
  ASSERT_TRUE(WaitUntil([&] { return ReadFile(log) == "started\n"; }, 60s)) << ReadFile(log);
  ASSERT_EQ(RunCommand({"scancel", id + "_" + first}).status, 0);
  const std::regex cancelled(
      "started\nslurmstepd(-\\S+)?: error: \\*\\*\\* JOB [0-9]+ ON \\S+ CANCELLED AT \\S+ \\*\\*\\*\n");
  EXPECT_TRUE(WaitUntil([&] { return std::regex_match(ReadFile(log), cancelled); }, 60s))
      << "log of the cancelled task:\n" << ReadFile(log);
  std::string next;
  ASSERT_TRUE(WaitUntil([&] { return !(next = RunningTask(id)).empty(); }, 60s));
  EXPECT_NE(next, first);

  // Cancelling the array ends the running task and the pending ones.
  ASSERT_EQ(RunCommand({"scancel", id}).status, 0);
  ASSERT_TRUE(WaitUntil([&] { return Queue(id, {"-r"}).empty(); }, 60s));
  const std::vector<std::string> ended = Queue(id, {"-r", "-t", "all"});
  ASSERT_EQ(ended.size(), 4u);
  for (const std::string &line : ended)
    EXPECT_TRUE(std::regex_match(line, std::regex(id + "_[0-3] CANCELLED"))) << line;
}

// What the clients answer for a job id the controller never had: squeue fails
// with a message, scancel stays silent and succeeds.
TEST_F(SlurmSmoke, UnknownJobId) {
  const std::string unknown = "60000000";  // far beyond the ids a test run reaches
  struct Case {
    std::vector<std::string> argv;
    int status;
    std::string err;
  };
  const Case cases[] = {
      {{"squeue", "-h", "-j", unknown}, 1, "slurm_load_jobs error: Invalid job id specified\n"},
      {{"scancel", unknown}, 0, ""},
      {{"scancel", unknown + "_3"}, 0, ""},
  };
  for (const Case &c : cases) {
    const CommandResult r = RunCommand(c.argv);
    EXPECT_EQ(r.status, c.status) << c.argv[0] << " " << c.argv.back();
    EXPECT_EQ(r.err, c.err) << c.argv[0] << " " << c.argv.back();
    EXPECT_EQ(r.out, "") << c.argv[0] << " " << c.argv.back();
  }
}

}  // namespace

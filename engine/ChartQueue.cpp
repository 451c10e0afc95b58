#include "ChartQueue.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <utility>

#include "Concurrency.h"
#include "EngineOutput.h"
#include "OwnedTemp.h"

namespace fenk {

namespace {

[[noreturn]] void ChartNotWritten(const std::string &path, std::vector<MessagePart> lines) {
  lines.push_back(OutLine("Cannot write file " + path + " - FinishRun"));
  throw EngineExit(1, std::move(lines));
}

}  // namespace

void PlaceChart(const std::string &path, ChartResult drawn) {
  if (drawn.status == kChartNotWritten) ChartNotWritten(path, std::move(drawn.lines));
  WriteEngineLines(drawn.lines);
}

// Under an address-space limit the charts are drawn one at a time: each
// checks its room before it draws, which concurrent charts would eat.
ChartQueue::ChartQueue(ThreadBudget threads) : spare_(AddressSpaceLimited() ? 0 : threads.Extra()) {}

ChartQueue::~ChartQueue() {
  for (Pending &c : started_) {
    // A chart not started yet is not drawn at all.
    if (c.result.valid() && c.result.wait_for(std::chrono::seconds(0)) != std::future_status::deferred)
      c.result.wait();
    if (!c.drawnAs.empty() && c.drawnAs != c.path) std::remove(c.drawnAs.c_str());
  }
}

void ChartQueue::Publish(Ticket t) {
  Pending &c = started_[t];
  ChartResult result = c.result.get();  // a deferred chart is drawn here
  if (result.status != kChartNotWritten && c.drawnAs != c.path) {
    // A chart deliberately not drawn leaves no file.
    if (access(c.drawnAs.c_str(), F_OK) == 0 && std::rename(c.drawnAs.c_str(), c.path.c_str()) != 0) {
      std::remove(c.drawnAs.c_str());
      ChartNotWritten(c.path, std::move(result.lines));
    }
    c.drawnAs.clear();
  }
  PlaceChart(c.path, std::move(result));
}

int ChartQueue::Running() const {
  int n = 0;
  for (const Pending &c : started_)
    if (c.result.valid() && c.result.wait_for(std::chrono::seconds(0)) == std::future_status::timeout) ++n;
  return n;
}

std::string ChartQueue::Unused(const std::string &path) {
  for (;;) {
    const std::string name = fenkio::OwnedTempName(path);
    if (access(name.c_str(), F_OK) != 0) return name;
  }
}

}  // namespace fenk

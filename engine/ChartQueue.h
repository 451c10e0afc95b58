// The charts of a run, drawn beside the rest of it.
//
// What: a chart is started as soon as its data are final, on a thread of the
// run's budget under a temporary name, and published at its place in the run:
// there the run waits for it, then renames it or, when it could not be
// written, ends as a run on one thread would at that point.
// Contract: the result files, the order in which they appear and the printed
// lines are those of a run on one thread. A chart's lines (ChartResult) are
// printed on the engine's output where it is published, so they come in the
// run's order whatever the threads' timing; a chart not published (the run
// ended before) says nothing and leaves no file. With no thread to spare a
// chart is drawn at its place under its own name. Every chart works on its own
// copy of its data.
// Notes: under an address-space limit the charts are drawn one at a time.
#ifndef FENK_CHARTQUEUE_H
#define FENK_CHARTQUEUE_H

#include <cstddef>
#include <future>
#include <string>
#include <system_error>
#include <vector>

#include "EngineExit.h"
#include "PlotUtilities.h"
#include "ThreadBudget.h"

namespace fenk {

// A chart's place in the run: its lines are printed on the engine's output;
// a chart not written throws EngineExit{1} carrying its lines, then "Cannot
// write file <path> - FinishRun". A chart deliberately not drawn (values out
// of range) does not end the run.
void PlaceChart(const std::string &path, ChartResult drawn);

// A chart drawn at its place.
template <class Plot, class... Args>
void DrawChartHere(const std::string &path, Plot plot, const Args &...args) {
  PlaceChart(path, plot(path.c_str(), args...));
}

class ChartQueue {
 public:
  using Ticket = size_t;
  explicit ChartQueue(ThreadBudget threads);
  ChartQueue(const ChartQueue &) = delete;
  ChartQueue &operator=(const ChartQueue &) = delete;
  // A run that ends early waits for its charts and leaves none of them.
  ~ChartQueue();

  // Starts plot(name, args...) on a spare thread, or defers it to Publish.
  template <class Plot, class... Args>
  Ticket Start(const std::string &path, Plot plot, const Args &...args) {
    if (Running() < spare_) {
      const std::string as = Unused(path);
      try {
        started_.push_back({path, as, std::async(std::launch::async, [as, plot, args...]() {
                              return plot(as.c_str(), args...);
                            })});
        return started_.size() - 1;
      } catch (const std::system_error &) {
        // No thread to be had: drawn at its place instead.
      }
    }
    started_.push_back({path, path, std::async(std::launch::deferred, [path, plot, args...]() {
                          return plot(path.c_str(), args...);
                        })});
    return started_.size() - 1;
  }

  // The chart's place in the run (see PlaceChart).
  void Publish(Ticket t);

  template <class Plot, class... Args>
  void Draw(const std::string &path, Plot plot, const Args &...args) {
    Publish(Start(path, plot, args...));
  }

 private:
  struct Pending {
    std::string path, drawnAs;
    std::future<ChartResult> result;
  };
  int Running() const;
  // A name beside `path` that no file has, marked as this process's.
  static std::string Unused(const std::string &path);
  const int spare_;
  std::vector<Pending> started_;
};

}  // namespace fenk

#endif

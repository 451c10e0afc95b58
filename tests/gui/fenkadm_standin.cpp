// Test-only stand-in of the admixture engine, started by the shell as
// ./fenkAdm through a link in the test's current directory. It does not
// model anything: it records the argument list it was given and behaves as
// the test asks, so the run batch can be tested without the real engine.
//
// Environment (inherited from the test, the shell sets none):
//   FENKADM_STANDIN_LOG    folder for the records (required). Invocation n
//                          (1, 2, ... counted by the records already there)
//                          writes its arguments to <n>.args, each argument
//                          followed by a zero byte, before anything else.
//   FENKADM_STANDIN_MODES  comma-separated modes, one per invocation; the
//                          last one holds for later invocations (default ok):
//     ok       prints two lines, writes the six result files, exits 0
//     fail     writes the six files, exits 1
//     missing  writes all but DIC.txt, exits 0
//     crash    writes the six files, then dies of SIGSEGV
//     chunks   prints "<b>part one</b> of a li", waits for <log>/go,
//              prints "ne\n", then as ok: one line, with text that looks
//              like HTML, that reaches the shell in two pieces
//     release  waits for <log>/release, then as ok
//     wait     writes LH.png and AL.txt, prints "waiting", then waits until
//              killed
// Result files: <data>LH.png, AL.txt, DIC.txt, COR.txt, AP.png, TR.txt in
// the -o folder, <data> from -F. The criteria name the invocation: AL.txt
// "-100.<n>" and a second line, DIC.txt "200.<n>", COR.txt "0.<n>" without a
// line break.
#include <dirent.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

bool exists(const std::string &path) { return access(path.c_str(), F_OK) == 0; }

int countRecords(const std::string &dir) {
  DIR *d = opendir(dir.c_str());
  if (!d) return -1;
  int n = 0;
  while (dirent *e = readdir(d)) {
    const std::string name = e->d_name;
    if (name.size() > 5 && name.compare(name.size() - 5, 5, ".args") == 0) ++n;
  }
  closedir(d);
  return n;
}

bool writeText(const std::string &path, const std::string &text) {
  FILE *f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
  return std::fclose(f) == 0 && ok;
}

void waitFor(const std::string &path) {
  while (!exists(path)) usleep(20000);
}

void say(const char *text) {
  std::fputs(text, stdout);
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char **argv) {
  const char *logEnv = std::getenv("FENKADM_STANDIN_LOG");
  if (!logEnv || !*logEnv) {
    std::fprintf(stderr, "fenkAdm stand-in: FENKADM_STANDIN_LOG is not set\n");
    return 2;
  }
  const std::string log = logEnv;
  const int n = countRecords(log) + 1;
  if (n < 1) {
    std::fprintf(stderr, "fenkAdm stand-in: cannot read %s\n", log.c_str());
    return 2;
  }
  std::string record;
  for (int k = 1; k < argc; ++k) record.append(argv[k]).push_back('\0');
  // Written under a temporary name: the test may count records while this runs.
  const std::string recordPath = log + "/" + std::to_string(n) + ".args";
  if (!writeText(recordPath + ".part", record) || std::rename((recordPath + ".part").c_str(), recordPath.c_str()) != 0)
    return 2;

  std::vector<std::string> modes;
  {
    const char *m = std::getenv("FENKADM_STANDIN_MODES");
    std::string all = m && *m ? m : "ok";
    size_t start = 0;
    for (;;) {
      const size_t comma = all.find(',', start);
      modes.push_back(all.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
      if (comma == std::string::npos) break;
      start = comma + 1;
    }
  }
  const std::string mode = modes[std::min<size_t>(n - 1, modes.size() - 1)];
  static const char *const known[] = {"ok", "fail", "missing", "crash", "chunks", "release", "wait"};
  bool isKnown = false;
  for (const char *k : known) isKnown = isKnown || mode == k;
  if (!isKnown) {
    std::fprintf(stdout, "fenkAdm stand-in: unknown mode %s\n", mode.c_str());
    return 6;
  }

  std::string out, data;
  for (int k = 1; k < argc; ++k) {
    if (std::strncmp(argv[k], "-o", 2) == 0) out = argv[k] + 2;
    if (std::strncmp(argv[k], "-F", 2) == 0) data = argv[k] + 2;
  }
  if (out.empty() || data.empty()) {
    say("fenkAdm stand-in: no -o or -F\n");
    return 3;
  }
  const std::string prefix = out + "/" + data;
  const std::string id = std::to_string(n);
  auto writeResults = [&](bool withDIC) {
    bool ok = writeText(prefix + "LH.png", "\x89PNG\r\n\x1a\n") && writeText(prefix + "AL.txt", "-100." + id + "\n7\n") &&
              writeText(prefix + "COR.txt", "0." + id) && writeText(prefix + "AP.png", "\x89PNG\r\n\x1a\n") &&
              writeText(prefix + "TR.txt", "K\n\n0.5 0.5\n");
    if (withDIC) ok = ok && writeText(prefix + "DIC.txt", "200." + id + "\n");
    if (!ok) say("fenkAdm stand-in: cannot write the results\n");
    return ok;
  };

  if (mode == "wait") {
    writeText(prefix + "LH.png", "\x89PNG\r\n\x1a\n");
    writeText(prefix + "AL.txt", "-1\n");
    say("waiting\n");
    for (;;) pause();
  }
  if (mode == "chunks") {
    say("<b>part one</b> of a li");
    waitFor(log + "/go");
    say("ne\n");
  }
  if (mode == "release") waitFor(log + "/release");
  say(("fenkAdm stand-in run " + id + "\nsampling done\n").c_str());
  if (mode == "missing") return writeResults(false) ? 0 : 4;
  if (!writeResults(true)) return 4;
  if (mode == "fail") return 1;
  if (mode == "crash") {
    const rlimit noCore = {0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
    signal(SIGSEGV, SIG_DFL);
    raise(SIGSEGV);
    return 5;  // not reached
  }
  return 0;
}

// The build check that keeps the core libraries (the engine first) from
// writing to the standard streams or ending the process
// (cmake/NoPrintInCore.cmake), run on one-file libraries: what it must refuse,
// naming the file and line, and the code and text it must let through.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "program_support.h"

namespace fs = std::filesystem;

namespace {

using program_test::Result;
using program_test::shellQuote;

class NoPrintCheckTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/fenk_no_print_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir = pattern;
  }
  void TearDown() override { fs::remove_all(dir); }

  // Runs the check on a library of one file holding `text`.
  Result check(const std::string &text) {
    const fs::path file = dir / "core.cpp";
    std::ofstream(file) << text;
    return program_test::runCommand(
        shellQuote(FENK_CMAKE_COMMAND) + " -DLIBRARY=fenkcore -DSTAMP=" + shellQuote((dir / "stamp").string()) +
        " -DFILES=" + shellQuote(file.string()) + " -P " + shellQuote(FENK_SOURCE_DIR "/cmake/NoPrintInCore.cmake"));
  }

  fs::path dir;
};

TEST_F(NoPrintCheckTest, RefusesPrintsAndExitsWithFileAndLine) {
  const char *const refused[] = {
      "  std::cout << x;",
      "  cerr << x << endl;",
      "  std::clog << 1;",
      "  std::wcout << L\"x\";",
      "  std::printf(\"%d\", 1);",
      "  printf (\"x\");",
      "  puts(\"x\");",
      "  perror(\"open\");",
      "  fprintf(stderr, \"x\");",
      "  std::fputs(\"x\", stdout);",
      "  fflush(stdout);",
      "  write(STDERR_FILENO, \"x\", 1);",
      "  exit(1);",
      "  std::exit(EXIT_FAILURE);",
      "  ::_exit(2);",
      "  std::_Exit(2);",
      "  std::quick_exit(0);",
      "  std::abort();",
      "  std::terminate ();",
      "  /* a note */ std::cout << 1;  /* another */",
      "  int half = a /* 1 */ / 2; std::cerr << half;",
  };
  for (const char *line : refused) {
    SCOPED_TRACE(line);
    const Result r = check(std::string("int a = 0;\nvoid f() {\n") + line + "\n}\n");
    EXPECT_NE(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("The fenkcore library must not write"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find((dir / "core.cpp").string() + ":3:"), std::string::npos) << r.out;
    EXPECT_FALSE(fs::exists(dir / "stamp"));
  }
}

// The engine's own names and its messages look like the calls it must not
// make; none of them is one.
TEST_F(NoPrintCheckTest, LetsThroughLookAlikesCommentsAndLiterals) {
  const char *const allowed[] = {
      "// std::cout << x; exit(1); abort();",
      "/* std::cerr << x;\n   exit(1);\n*/ int a = 0;",
      "const char *s = \"std::cout << exit(1); // not a comment\";",
      "const char *t = \"a \\\" std::cerr << x\";",
      "char q = '\"'; int n = 0;  // \"std::cout\"",
      "char r = '\\''; std::string u = \"exit(1)\";",
      "throw EngineExit(1, {OutLine(\"Choldc Failed! Exiting...\"), OutLine(\"exit\")});",
      "messageExit(\"x\"); usageExit();",
      "std::string whyAbandoned; bool exited = false; bool abortRequested();",
      "std::snprintf(buffer, sizeof buffer, \"%d\", 1); std::vsnprintf(b, 8, f, args);",
      "std::fprintf(file, \"%d\", 1); std::fputs(\"x\", file);",
      "job.abort(); worker->terminate(); e.abort = true; bool abort;",
      "std::ostream &out = EngineOut(); EngineErr() << \"x\";",
      "int v[2]; // [ ; \\",
  };
  for (const char *text : allowed) {
    SCOPED_TRACE(text);
    fs::remove(dir / "stamp");
    const Result r = check(std::string(text) + "\n");
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_TRUE(fs::exists(dir / "stamp"));
  }
}

// CMake reads the file through a list: ; [ ] and a trailing backslash must
// neither join nor split lines, or the line named would be wrong.
TEST_F(NoPrintCheckTest, NamesTheRightLineAfterListCharacters) {
  const Result r = check("int v[2]; // [ unmatched\nint w = 1; int x = 2; \\\n\nauto y = \"]\";\n"
                         "void f() { std::cout << 1; }\n");
  EXPECT_NE(r.status, 0);
  EXPECT_NE(r.out.find((dir / "core.cpp").string() + ":5: void f() { std::cout << 1; }"), std::string::npos)
      << r.out;
}

}  // namespace

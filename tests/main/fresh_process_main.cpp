// The main of every test program: each test runs in a copy of the program
// forked before any test ran, so it meets the system as a freshly powered-on
// PC does, with every module's tables as they were at start (the system has
// no way back to that state by design: processes never end, no table entry is
// ever removed). Running a test program directly thus gives each test what
// ctest gives it, one process of its own; a listing runs in this process.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// The full names of the tests the command line selects, as the listing gives
// them ("Suite." lines, then "  Name" lines, comments after '#').
std::vector<std::string> selected_tests() {
  int out[2];
  if (pipe(out) != 0) return {};
  const pid_t child = fork();
  if (child == 0) {
    close(out[0]);
    dup2(out[1], STDOUT_FILENO);
    GTEST_FLAG_SET(list_tests, true);
    const int result = RUN_ALL_TESTS();
    std::fflush(stdout);
    _exit(result);
  }
  close(out[1]);
  std::string listing;
  char chunk[4096];
  for (ssize_t n; (n = read(out[0], chunk, sizeof chunk)) > 0;) listing.append(chunk, static_cast<std::size_t>(n));
  close(out[0]);
  int status = 0;
  waitpid(child, &status, 0);

  std::vector<std::string> names;
  std::string suite;
  std::size_t start = 0;
  while (start < listing.size()) {
    std::size_t end = listing.find('\n', start);
    if (end == std::string::npos) end = listing.size();
    std::string line = listing.substr(start, end - start);
    start = end + 1;
    const std::size_t comment = line.find('#');
    if (comment != std::string::npos) line.erase(comment);
    while (!line.empty() && line.back() == ' ') line.pop_back();
    if (line.empty()) continue;
    if (line[0] != ' ') {
      suite = line;  // ends with its '.'
    } else {
      names.push_back(suite + line.substr(line.find_first_not_of(' ')));
    }
  }
  return names;
}

int run_one(const std::string& name) {
  const pid_t child = fork();
  if (child == 0) {
    GTEST_FLAG_SET(filter, name);
    _exit(RUN_ALL_TESTS());
  }
  int status = 0;
  if (waitpid(child, &status, 0) != child) return 1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  if (GTEST_FLAG_GET(list_tests)) return RUN_ALL_TESTS();
  const std::vector<std::string> names = selected_tests();
  if (names.size() <= 1) return RUN_ALL_TESTS();  // one test: this process is fresh already

  std::vector<std::string> failed;
  for (const std::string& name : names) {
    std::fflush(stdout);
    if (run_one(name) != 0) failed.push_back(name);
  }
  std::printf("\n%zu tests, each in a fresh process: %zu passed, %zu failed\n", names.size(),
              names.size() - failed.size(), failed.size());
  for (const std::string& name : failed) std::printf("FAILED %s\n", name.c_str());
  return failed.empty() ? 0 : 1;
}

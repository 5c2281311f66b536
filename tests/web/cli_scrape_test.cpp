// `orbin scrape` and `orbin serve-demo`, run as a user runs them.
#include "platform/site_server.h"
#include "tests/web/web_fixtures.h"

#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

struct Result {
  int status;
  std::string out;
};

// Runs orbin with the arguments; `env` is put before the command ("NAME=value ...").
Result RunOrbin(const std::string& args, const std::string& env = "") {
  std::string command = "env -u ORBIN_SOCIAL_ROOT -u ORBIN_LIBRARY_ROOT " + env +
                        std::string(ORBIN_BINARY) + " " + args + " 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  Result r{-1, ""};
  if (!pipe) return r;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) r.out.append(buffer, n);
  int raw = pclose(pipe);
  r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  return r;
}

std::string Site(const char* file) {
  return std::string("'") + ORBIN_SOURCE_DIR + "/data/demo-site/" + file + "'";
}

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The member's three pages, as the browser completes them.
std::string FlowArgs() {
  std::string root = kDemoRoot;
  return "--url '" + root + "home.php' " + Site("home.php") + " --url '" + root +
         "profile.php?id=1001' " + Site("profile/1001.html") + " --url '" + root +
         "friends/?id=1001' " + Site("friends/1001.html");
}

TEST(CliScrape, ScrapesSavedPagesInOrderAndSavesTheGraph) {
  TempDir temp;
  Result r = RunOrbin("scrape --social-root " + std::string(kDemoRoot) + " " + FlowArgs() + " -o " +
                      temp / "circle.txt");
  ASSERT_EQ(r.status, 0) << r.out;
  std::string root = kDemoRoot;
  EXPECT_EQ(r.out, "navigate " + root + "profile.php?id=1001\nnavigate " + root +
                       "friends?id=1001\nsaved 16 nodes and 15 links to " + temp / "circle.txt" +
                       "\n");
  std::string graph = ReadAll(temp / "circle.txt");
  EXPECT_NE(graph.find("1016"), std::string::npos);
  EXPECT_NE(graph.find(root + "friends/?id=1001"), std::string::npos);
  EXPECT_EQ(RunOrbin("info " + temp / "circle.txt").out, "nodes 16\nlinks 15\n");
}

// Navigation lines carry page text: nothing of it acts on the terminal. A control character
// makes the id name nobody; any other byte beyond printable ASCII is shown as \xNN.
TEST(CliScrape, PrintedNavigationIsEscaped) {
  TempDir temp;
  std::string home = ReadAll(std::string(ORBIN_SOURCE_DIR) + "/data/demo-site/home.php");
  const size_t id = home.find("id=1001&amp;");
  ASSERT_NE(id, std::string::npos);
  std::ofstream(temp / "eight-bit.html") << std::string(home).replace(id, 7,
                                                                      "id=a\x9b"
                                                                      "31m");
  std::ofstream(temp / "control.html") << std::string(home).replace(id, 7, "id=a\x1b[31m");
  std::string root = kDemoRoot;
  Result r = RunOrbin("scrape --social-root " + root + " --url " + root + "home.php " +
                      temp / "eight-bit.html" + " --url " + root + "home.php " +
                      temp / "control.html" + " -o " + temp / "g.txt");
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(r.out, "navigate " + root + "profile.php?id=a\\x9b31m\nsaved 1 nodes and 0 links to " +
                       temp / "g.txt" + "\n");
}

TEST(CliScrape, SiteRootsFromEnvironmentAndOptionsTheLastWinning) {
  TempDir temp;
  std::string out = " -o " + temp / "g.txt";
  // No settings file; the environment points elsewhere, so the demo pages are not the site's.
  std::string env =
      "XDG_CONFIG_HOME=" + temp.dir.string() + " ORBIN_SOCIAL_ROOT=http://elsewhere.example/ ";
  Result r = RunOrbin("scrape " + FlowArgs() + out, env);
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("saved 0 nodes"), std::string::npos) << r.out;

  // An option overrides the environment; of two options the last wins.
  r = RunOrbin("scrape --social-root http://x.example/ " + FlowArgs() + " --social-root " +
                   kDemoRoot + out,
               env);
  EXPECT_NE(r.out.find("saved 16 nodes and 15 links"), std::string::npos) << r.out;

  // The settings file is read too, below the environment.
  std::filesystem::create_directories(temp.dir / "Orbin");
  std::ofstream(temp / "Orbin/orbin.conf") << "socialSiteRoot=" << kDemoRoot << "\n";
  r = RunOrbin("scrape " + FlowArgs() + out, "XDG_CONFIG_HOME=" + temp.dir.string() + " ");
  EXPECT_NE(r.out.find("saved 16 nodes"), std::string::npos) << r.out;
  r = RunOrbin("scrape " + FlowArgs() + out, env);
  EXPECT_NE(r.out.find("saved 0 nodes"), std::string::npos) << r.out;
}

TEST(CliScrape, UsageAndFileErrors) {
  TempDir temp;
  EXPECT_EQ(RunOrbin("scrape --help").status, 0);
  EXPECT_NE(RunOrbin("scrape --help").out.find("--social-root URL"), std::string::npos);
  EXPECT_EQ(RunOrbin("scrape -o " + temp / "x.txt").status, 2);
  EXPECT_EQ(RunOrbin("scrape --url http://a/ -o " + temp / "x.txt").status, 2);
  EXPECT_EQ(RunOrbin("scrape " + FlowArgs()).status, 2);
  EXPECT_EQ(
      RunOrbin("scrape --social-root ftp://a/ " + FlowArgs() + " -o " + temp / "x.txt").status, 2);
  EXPECT_EQ(RunOrbin("scrape --bogus " + FlowArgs() + " -o " + temp / "x.txt").status, 2);
  Result missing =
      RunOrbin("scrape --url http://a/home.php " + temp / "none.html -o " + temp / "x.txt");
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.out.find("cannot read " + temp / "none.html: no such file"), std::string::npos)
      << missing.out;
  Result folder =
      RunOrbin("scrape --url http://a/home.php " + temp.dir.string() + " -o " + temp / "x.txt");
  EXPECT_EQ(folder.status, 1);
  EXPECT_NE(folder.out.find(temp.dir.string() + ": a directory"), std::string::npos) << folder.out;
  EXPECT_FALSE(std::filesystem::exists(temp / "x.txt"));
}

TEST(CliServeDemo, ServesTheSiteOnTheLoopback) {
  EXPECT_EQ(RunOrbin("serve-demo --help").status, 0);
  EXPECT_EQ(RunOrbin("serve-demo --port 70000").status, 2);
  EXPECT_EQ(RunOrbin("serve-demo --root /nonexistent/site --seconds 1").status, 1);

  // Started by hand so that it can be ended by its id once the test is done with it.
  int lines[2];
  ASSERT_EQ(pipe(lines), 0);
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    dup2(lines[1], 1);
    close(lines[0]);
    close(lines[1]);
    execl(ORBIN_BINARY, ORBIN_BINARY, "serve-demo", "--port", "0", "--seconds", "60", nullptr);
    _exit(127);
  }
  close(lines[1]);
  FILE* out = fdopen(lines[0], "r");
  char line[512] = {};
  bool gotLine = std::fgets(line, sizeof line, out) != nullptr;
  std::string first = line;
  size_t at = first.find("http://127.0.0.1:");
  int port = at == std::string::npos ? 0 : std::atoi(first.c_str() + at + 17);
  SiteReply reply;
  std::string error;
  bool got = port > 0 && SiteGet((uint16_t)port, "/profile.php?id=1002", &reply, &error);
  kill(pid, SIGTERM);
  int status = 0;
  waitpid(pid, &status, 0);
  fclose(out);
  ASSERT_TRUE(gotLine);
  ASSERT_GT(port, 0) << first;
  EXPECT_TRUE(got) << error;
  EXPECT_EQ(reply.status, 200);
  EXPECT_NE(reply.body.find("<title>Facebook | "), std::string::npos);
}

} // namespace

// `orbin scrape` and `orbin serve-demo`, run as a user runs them.
#include "platform/site_server.h"
#include "tests/web/web_fixtures.h"

#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The site roots of the test's own environment are not the demo's.
const std::vector<EnvChange> kNoSiteRoots = {{"ORBIN_SOCIAL_ROOT"}, {"ORBIN_LIBRARY_ROOT"}};

// Runs orbin with the arguments, the environment changed as given.
ProgramRun Orbin(const std::string& args, std::vector<EnvChange> env = {}) {
  env.insert(env.begin(), kNoSiteRoots.begin(), kNoSiteRoots.end());
  return ::RunOrbin(args, env);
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
  ProgramRun r = Orbin("scrape --social-root " + std::string(kDemoRoot) + " " + FlowArgs() +
                       " -o " + temp / "circle.txt");
  ASSERT_EQ(r.status, 0) << r.Both();
  std::string root = kDemoRoot;
  EXPECT_EQ(r.Both(), "navigate " + root + "profile.php?id=1001\nnavigate " + root +
                          "friends?id=1001\nsaved 16 nodes and 15 links to " + temp / "circle.txt" +
                          "\n");
  std::string graph = ReadAll(temp / "circle.txt");
  EXPECT_NE(graph.find("1016"), std::string::npos);
  EXPECT_NE(graph.find(root + "friends/?id=1001"), std::string::npos);
  EXPECT_EQ(Orbin("info " + temp / "circle.txt").Both(), "nodes 16\nlinks 15\n");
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
  ProgramRun r = Orbin("scrape --social-root " + root + " --url " + root + "home.php " +
                       temp / "eight-bit.html" + " --url " + root + "home.php " +
                       temp / "control.html" + " -o " + temp / "g.txt");
  ASSERT_EQ(r.status, 0) << r.Both();
  EXPECT_EQ(r.Both(), "navigate " + root +
                          "profile.php?id=a\\x9b31m\nsaved 1 nodes and 0 links to " +
                          temp / "g.txt" + "\n");
}

TEST(CliScrape, SiteRootsFromEnvironmentAndOptionsTheLastWinning) {
  TempDir temp;
  std::string out = " -o " + temp / "g.txt";
  // No settings file; the environment points elsewhere, so the demo pages are not the site's.
  const std::vector<EnvChange> env = {{"XDG_CONFIG_HOME", temp.Path()},
                                      {"ORBIN_SOCIAL_ROOT", "http://elsewhere.example/"}};
  ProgramRun r = Orbin("scrape " + FlowArgs() + out, env);
  EXPECT_EQ(r.status, 0) << r.Both();
  EXPECT_NE(r.Both().find("saved 0 nodes"), std::string::npos) << r.Both();

  // An option overrides the environment; of two options the last wins.
  r = Orbin("scrape --social-root http://x.example/ " + FlowArgs() + " --social-root " + kDemoRoot +
                out,
            env);
  EXPECT_NE(r.Both().find("saved 16 nodes and 15 links"), std::string::npos) << r.Both();

  // The settings file is read too, below the environment.
  std::filesystem::create_directories(temp.dir / "Orbin");
  std::ofstream(temp / "Orbin/orbin.conf") << "socialSiteRoot=" << kDemoRoot << "\n";
  r = Orbin("scrape " + FlowArgs() + out, {{"XDG_CONFIG_HOME", temp.Path()}});
  EXPECT_NE(r.Both().find("saved 16 nodes"), std::string::npos) << r.Both();
  r = Orbin("scrape " + FlowArgs() + out, env);
  EXPECT_NE(r.Both().find("saved 0 nodes"), std::string::npos) << r.Both();
}

TEST(CliScrape, UsageAndFileErrors) {
  TempDir temp;
  EXPECT_EQ(Orbin("scrape --help").status, 0);
  EXPECT_NE(Orbin("scrape --help").Both().find("--social-root URL"), std::string::npos);
  EXPECT_EQ(Orbin("scrape -o " + temp / "x.txt").status, 2);
  EXPECT_EQ(Orbin("scrape --url http://a/ -o " + temp / "x.txt").status, 2);
  EXPECT_EQ(Orbin("scrape " + FlowArgs()).status, 2);
  EXPECT_EQ(Orbin("scrape --social-root ftp://a/ " + FlowArgs() + " -o " + temp / "x.txt").status,
            2);
  EXPECT_EQ(Orbin("scrape --bogus " + FlowArgs() + " -o " + temp / "x.txt").status, 2);
  ProgramRun missing =
      Orbin("scrape --url http://a/home.php " + temp / "none.html -o " + temp / "x.txt");
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.Both().find("cannot read " + temp / "none.html: no such file"),
            std::string::npos)
      << missing.Both();
  ProgramRun folder =
      Orbin("scrape --url http://a/home.php " + temp.dir.string() + " -o " + temp / "x.txt");
  EXPECT_EQ(folder.status, 1);
  EXPECT_NE(folder.Both().find(temp.dir.string() + ": a directory"), std::string::npos)
      << folder.Both();
  EXPECT_FALSE(std::filesystem::exists(temp / "x.txt"));
}

TEST(CliServeDemo, ServesTheSiteOnTheLoopback) {
  EXPECT_EQ(Orbin("serve-demo --help").status, 0);
  EXPECT_EQ(Orbin("serve-demo --port 70000").status, 2);
  EXPECT_EQ(Orbin("serve-demo --root /nonexistent/site --seconds 1").status, 1);

  // Started by hand so that it can be ended by its id once the test is done with it.
  StartedProgram server({OrbinBinary(), "serve-demo", "--port", "0", "--seconds", "60"});
  std::string first;
  bool gotLine = server.ReadLine(&first, 60000);
  size_t at = first.find("http://127.0.0.1:");
  int port = at == std::string::npos ? 0 : std::atoi(first.c_str() + at + 17);
  SiteReply reply;
  std::string error;
  bool got = port > 0 && SiteGet((uint16_t)port, "/profile.php?id=1002", &reply, &error);
  server.Stop();
  ASSERT_TRUE(gotLine);
  ASSERT_GT(port, 0) << first;
  EXPECT_TRUE(got) << error;
  EXPECT_EQ(reply.status, 200);
  EXPECT_NE(reply.body.find("<title>Facebook | "), std::string::npos);
}

} // namespace

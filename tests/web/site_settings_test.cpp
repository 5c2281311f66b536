// Site settings: defaults, canonical roots, the key file and the environment. The options on top
// of them are the commands' (tests/app/command_args_test.cpp).
#include "web/site_settings.h"

#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

// Both tests run their steps on one settings object, so each check builds on what the earlier
// steps left in it.
TEST(SiteSettings, DefaultsAndCanonicalRoots) {
  SiteSettings s;
  EXPECT_EQ(s.socialSiteRoot.back(), '/');
  EXPECT_NE(s.libraryRoot.back(), '/');
  EXPECT_EQ(s.StartPage(), s.socialSiteRoot);

  EXPECT_TRUE(s.SetSocialSiteRoot("http://127.0.0.1:9000"));
  EXPECT_EQ(s.socialSiteRoot, "http://127.0.0.1:9000/");
  // The scheme matches in any letter case and is kept as typed. The library root loses both
  // trailing slashes, while the social root above gained one.
  EXPECT_TRUE(s.SetLibraryRoot("HTTPS://lib.example/thdl//"));
  EXPECT_EQ(s.libraryRoot, "HTTPS://lib.example/thdl");
  // No start page has been set yet, so this follows the new social root. Once SetStartPage
  // succeeds, its own value is returned.
  EXPECT_EQ(s.StartPage(), "http://127.0.0.1:9000/");
  EXPECT_TRUE(s.SetStartPage("http://127.0.0.1:9000/home.php"));
  EXPECT_EQ(s.StartPage(), "http://127.0.0.1:9000/home.php");

  // Only web addresses: the old value stays.
  for (const char* bad : {"", "file:///etc/", "javascript:alert(1)", "http://", "http:///x",
                          "http://a b/", "ftp://host/", "/"}) {
    EXPECT_FALSE(s.SetSocialSiteRoot(bad)) << bad;
    EXPECT_FALSE(s.SetLibraryRoot(bad)) << bad;
  }
  EXPECT_EQ(s.socialSiteRoot, "http://127.0.0.1:9000/");
  EXPECT_EQ(s.libraryRoot, "HTTPS://lib.example/thdl");
}

TEST(SiteSettings, KeyFileThenEnvironment) {
  TempDir temp;
  std::filesystem::create_directories(temp.dir / "Orbin");
  std::string path = (temp.dir / "Orbin" / "orbin.conf").string();
  // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
  // file before LoadKeyFile reads it.
  std::ofstream(path) << "# Orbin\n[Orbin]\ndevice=1\n"
                         "socialSiteRoot = http://file.example/\n"
                         "libraryRoot=http://lib.file.example/\n"
                         "startPage=not a url\n";
  ScopedEnv config("XDG_CONFIG_HOME", temp.dir.c_str());
  EXPECT_EQ(SettingsFilePath(), path);

  SiteSettings s;
  // One refused value does not fail the load: the result is still true and the other keys take
  // effect.
  EXPECT_TRUE(s.LoadKeyFile(SettingsFilePath().c_str()));
  EXPECT_EQ(s.socialSiteRoot, "http://file.example/");
  EXPECT_EQ(s.libraryRoot, "http://lib.file.example");
  EXPECT_EQ(s.StartPage(), "http://file.example/"); // the bad line was skipped

  ScopedEnv social("ORBIN_SOCIAL_ROOT", "http://env.example");
  ScopedEnv library("ORBIN_LIBRARY_ROOT", nullptr);
  // This runs after the key file, so the environment wins where it gives a value. The library root
  // has none and keeps the file's.
  s.LoadEnvironment();
  EXPECT_EQ(s.socialSiteRoot, "http://env.example/");
  EXPECT_EQ(s.libraryRoot, "http://lib.file.example");

  // A missing key file changes nothing.
  SiteSettings fresh;
  EXPECT_TRUE(fresh.LoadKeyFile((temp.dir / "none.conf").c_str()));
  EXPECT_EQ(fresh.socialSiteRoot, SiteSettings().socialSiteRoot);
}

} // namespace

// Site settings: defaults, canonical roots, the key file, the environment and the options.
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

TEST(SiteSettings, DefaultsAndCanonicalRoots) {
  SiteSettings s;
  EXPECT_EQ(s.socialSiteRoot.back(), '/');
  EXPECT_NE(s.libraryRoot.back(), '/');
  EXPECT_EQ(s.StartPage(), s.socialSiteRoot);

  EXPECT_TRUE(s.SetSocialSiteRoot("http://127.0.0.1:9000"));
  EXPECT_EQ(s.socialSiteRoot, "http://127.0.0.1:9000/");
  EXPECT_TRUE(s.SetLibraryRoot("HTTPS://lib.example/thdl//"));
  EXPECT_EQ(s.libraryRoot, "HTTPS://lib.example/thdl");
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

TEST(SiteSettings, KeyFileThenEnvironmentThenOptions) {
  TempDir temp;
  std::filesystem::create_directories(temp.dir / "Orbin");
  std::string path = (temp.dir / "Orbin" / "orbin.conf").string();
  std::ofstream(path) << "# Orbin\n[Orbin]\ndevice=1\n"
                         "socialSiteRoot = http://file.example/\n"
                         "libraryRoot=http://lib.file.example/\n"
                         "startPage=not a url\n";
  ScopedEnv config("XDG_CONFIG_HOME", temp.dir.c_str());
  EXPECT_EQ(SettingsFilePath(), path);

  SiteSettings s;
  EXPECT_TRUE(s.LoadKeyFile(SettingsFilePath().c_str()));
  EXPECT_EQ(s.socialSiteRoot, "http://file.example/");
  EXPECT_EQ(s.libraryRoot, "http://lib.file.example");
  EXPECT_EQ(s.StartPage(), "http://file.example/"); // the bad line was skipped

  ScopedEnv social("ORBIN_SOCIAL_ROOT", "http://env.example");
  ScopedEnv library("ORBIN_LIBRARY_ROOT", nullptr);
  s.LoadEnvironment();
  EXPECT_EQ(s.socialSiteRoot, "http://env.example/");
  EXPECT_EQ(s.libraryRoot, "http://lib.file.example");

  const char* args[] = {"--url",         "--social-root",     "http://a.example/", "x",
                        "--social-root", "http://b.example/", "--library-root",    "http://l/"};
  char* argv[8];
  for (int i = 0; i < 8; ++i) argv[i] = const_cast<char*>(args[i]);
  int argc = 8;
  std::string error;
  EXPECT_TRUE(s.TakeOptions(argc, argv, &error)) << error;
  ASSERT_EQ(argc, 2); // the options are taken out, the rest keeps its order
  EXPECT_STREQ(argv[0], "--url");
  EXPECT_STREQ(argv[1], "x");
  EXPECT_EQ(s.socialSiteRoot, "http://b.example/"); // the last one wins
  EXPECT_EQ(s.libraryRoot, "http://l");

  // A missing key file changes nothing.
  SiteSettings fresh;
  EXPECT_TRUE(fresh.LoadKeyFile((temp.dir / "none.conf").c_str()));
  EXPECT_EQ(fresh.socialSiteRoot, SiteSettings().socialSiteRoot);
}

TEST(SiteSettings, OptionErrors) {
  SiteSettings s;
  std::string error;
  char a0[] = "--library-root";
  char* missing[] = {a0};
  int argc = 1;
  EXPECT_FALSE(s.TakeOptions(argc, missing, &error));
  EXPECT_NE(error.find("needs a URL"), std::string::npos);

  char b0[] = "--social-root", b1[] = "file:///tmp/";
  char* refused[] = {b0, b1};
  argc = 2;
  EXPECT_FALSE(s.TakeOptions(argc, refused, &error));
  EXPECT_NE(error.find("file:///tmp/"), std::string::npos);
  EXPECT_EQ(s.socialSiteRoot, SiteSettings().socialSiteRoot);
}

} // namespace

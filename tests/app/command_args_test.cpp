// The commands' option parser: one table of arguments and what they give, the help made from a
// table, and the site options.
#include "app/command_args.h"
#include "app/site_options.h"
#include "web/site_settings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The values one parse fills in, with a table that has an option of every kind.
struct Parsed {
  bool plain = false;
  const char* output = nullptr;
  // Both -1 starts lie outside the ranges that Spec gives --frames (0 to 100) and --dt (0 to 0.1),
  // so a value nobody set can't be taken for a parsed one.
  long frames = -1;
  double dt = -1;
  int width = 0, height = 0;
  // The lists hold the pointers they are given, not copies of the text. Each --url adds its two
  // values to pages as separate entries, so two uses leave four.
  std::vector<const char*> pages, files;

  // The table points into this object, so the Parsed must stay alive and in place until its values
  // have been read. At least one file is required unless maxFiles is 0, which lowers the minimum
  // to 0 as well.
  CommandSpec Spec(int maxFiles = 2) {
    return {"test",
            "Tests the parser.",
            {{"--plain", nullptr, Flag(&plain), nullptr, "no colours"},
             OutputOption(&output, "OUT", "where to write"),
             {"--frames", nullptr, Whole(&frames, 0, 100), "N", "frames to run"},
             {"--dt", nullptr, Number(&dt, 0, 0.1), "S", "seconds per frame"},
             {"--size", nullptr, Size(&width, &height, 1, 100), "WxH", "the view"},
             {"--url", nullptr, Repeated(&pages, 2), "URL FILE", "a page", 0, "a URL and a FILE"}},
            {"FILE", "graph file", maxFiles == 0 ? 0 : 1, maxFiles, &files}};
  }
};

// Makes lists comparable by text: comparing const char* elements directly would compare addresses.
std::vector<std::string> Strings(const std::vector<const char*>& list) {
  return std::vector<std::string>(list.begin(), list.end());
}

// The arguments start at the first real one; no program name comes before them.
ArgsResult Parse(const CommandSpec& spec, const std::vector<const char*>& args,
                 std::string* error) {
  return ParseArgs(spec, (int)args.size(), args.data(), error);
}

// Most rows also give a file and -o, so that the error under test is the only one. Rows such as "a
// -x" leave -o out on purpose: the unknown option is reported, not the missing -o.
TEST(CommandArgs, ErrorsTable) {
  struct Case {
    std::vector<const char*> args;
    const char* error;
    // The limit on files also picks the message for a surplus one: with 2 it is "too many
    // arguments", with 1 "give one graph file", and with 0 "unknown argument 'a'".
    int maxFiles = 2;
  } cases[] = {
      {{"a", "--bogus", "-o", "x"}, "unknown option '--bogus'"},
      {{"a", "-x"}, "unknown option '-x'"},
      {{"a", "-o"}, "-o needs an output file"},
      {{"a", "--output"}, "--output needs an output file"},
      {{"a", "-o", "x", "--output", "y"}, "--output can be given only once"},
      {{"a", "-o", "x", "--url", "u"}, "--url needs a URL and a FILE"},
      {{"a", "-o", "x", "--frames"}, "--frames needs a whole number from 0 to 100"},
      {{"a", "-o", "x", "--frames", "1.5"}, "--frames needs a whole number from 0 to 100"},
      {{"a", "-o", "x", "--frames", ""}, "--frames needs a whole number from 0 to 100"},
      {{"a", "-o", "x", "--frames", " 5"}, "--frames needs a whole number from 0 to 100"},
      {{"a", "-o", "x", "--frames", "101"}, "--frames needs a whole number from 0 to 100"},
      {{"a", "-o", "x", "--frames", "-1"}, "--frames needs a whole number from 0 to 100"},
      {{"a", "-o", "x", "--frames", "9999999999999999999999"},
       "--frames needs a whole number from 0 to 100"},
      {{"a", "-o", "x", "--dt", "0.2"}, "--dt needs a number from 0 to 0.1"},
      {{"a", "-o", "x", "--dt", "nan"}, "--dt needs a number from 0 to 0.1"},
      {{"a", "-o", "x", "--dt", "0.05s"}, "--dt needs a number from 0 to 0.1"},
      {{"a", "-o", "x", "--size", "0x5"}, "--size needs WIDTHxHEIGHT from 1x1 to 100x100"},
      {{"a", "-o", "x", "--size", "10"}, "--size needs WIDTHxHEIGHT from 1x1 to 100x100"},
      {{"a", "-o", "x", "--size", "5x5x"}, "--size needs WIDTHxHEIGHT from 1x1 to 100x100"},
      {{"-o", "x"}, "no graph file given"},
      {{"a", "b", "c", "-o", "x"}, "too many arguments"},
      {{"a", "b", "-o", "x"}, "give one graph file", 1},
      {{"-o", "x", "a"}, "unknown argument 'a'", 0},
      {{"a"}, "-o is required"},
      {{"a", "--", "-o", "x"}, "too many arguments"}, // after "--" nothing is an option
  };
  for (const Case& c : cases) {
    // A new Parsed for each row, so that files and values from one row can't leak into the next.
    Parsed parsed;
    std::string error;
    EXPECT_EQ(Parse(parsed.Spec(c.maxFiles), c.args, &error), ArgsResult::kError) << c.error;
    EXPECT_EQ(error, c.error);
  }
}

TEST(CommandArgs, ValuesGoWhereTheTableSays) {
  Parsed p;
  std::string error;
  // --url takes two values each time, which uses up u1, f1, u2 and -f2, so "a" is the only
  // positional left for files.
  ASSERT_EQ(Parse(p.Spec(),
                  {"a", "--plain", "--frames", "5", "-o", "-", "--dt", "0.05", "--size", "40x30",
                   "--url", "u1", "f1", "--frames", "7", "--url", "u2", "-f2"},
                  &error),
            ArgsResult::kGo)
      << error;
  EXPECT_TRUE(p.plain);
  EXPECT_STREQ(p.output, "-"); // "-" alone is a value, not an option
  EXPECT_EQ(p.frames, 7);      // given again, the last value wins
  EXPECT_DOUBLE_EQ(p.dt, 0.05);
  EXPECT_EQ(p.width, 40);
  EXPECT_EQ(p.height, 30);
  // Repeated: every value in order; a value may look like an option.
  EXPECT_EQ(Strings(p.pages), (std::vector<std::string>{"u1", "f1", "u2", "-f2"}));
  EXPECT_EQ(Strings(p.files), (std::vector<std::string>{"a"}));

  // "--" ends the options: what follows are positionals, "--help" too.
  Parsed q;
  // -o takes the next argument whatever it looks like, so "--frames" becomes the output name and
  // is not an option lacking its number. The two arguments after "--" just fill the limit of two
  // files.
  ASSERT_EQ(Parse(q.Spec(), {"-o", "--frames", "--", "-", "--help"}, &error), ArgsResult::kGo)
      << error;
  EXPECT_STREQ(q.output, "--frames");
  EXPECT_EQ(Strings(q.files), (std::vector<std::string>{"-", "--help"}));
}

// The rows also lack a file or -o, have an unknown option before -h, or put --help where the value
// of -o belongs; help is still the result.
TEST(CommandArgs, HelpAnywhereWinsOverErrors) {
  for (const std::vector<const char*>& args : std::vector<std::vector<const char*>>{
           {"--help"}, {"-h"}, {"a", "-o", "x", "--help"}, {"--bogus", "-h"}, {"-o", "--help"}}) {
    Parsed p;
    std::string error;
    EXPECT_EQ(Parse(p.Spec(), args, &error), ArgsResult::kHelp) << args.size();
  }
}

TEST(CommandArgs, HelpAndUsageAreMadeFromTheTable) {
  Parsed p;
  // Only -o is required, so it is named in the usage line and the rest become [OPTIONS]. The
  // descriptions line up two spaces after the longest entry, "-o, --output OUT".
  EXPECT_EQ(CommandHelp(p.Spec()), "usage: orbin test FILE... -o OUT [OPTIONS]\n\n"
                                   "Tests the parser.\n\n"
                                   "Options:\n"
                                   "  --plain           no colours\n"
                                   "  -o, --output OUT  where to write\n"
                                   "  --frames N        frames to run\n"
                                   "  --dt S            seconds per frame\n"
                                   "  --size WxH        the view\n"
                                   "  --url URL FILE    a page\n"
                                   "  -h, --help        show this help\n");
  // Short enough, the optional options are named one by one; a repeated one says so.
  std::vector<const char*> list;
  // Nothing is parsed with this table, so its entries can share one list.
  const char* out = nullptr;
  bool flag = false;
  CommandSpec spec = {"x",
                      "",
                      {{"--url", nullptr, Repeated(&list, 2), "U F", "", kRequired},
                       {"--t", nullptr, Repeated(&list), "T", ""},
                       {"--quiet", nullptr, Flag(&flag), nullptr, ""},
                       OutputOption(&out, "OUT", "")},
                      {"FILE", "file", 0, kAnyCount, &list}};
  // A required repeated option appears once bare and once in brackets, an optional one only in
  // brackets. The options keep the table's order, and a minimum of 0 files puts FILE in brackets
  // too.
  EXPECT_EQ(CommandUsage(spec),
            "usage: orbin x [FILE...] --url U F [--url U F ...] [--t T ...] [--quiet] -o OUT\n");
  // A usage text of the spec's own replaces the generated line. Its second line is indented by
  // seven spaces, the width of "usage: ".
  spec.usage = "orbin x one\n       orbin x two";
  EXPECT_EQ(CommandUsage(spec), "usage: orbin x one\n       orbin x two\n");
}

// On top of what the key file and the environment set (tests/web/site_settings_test.cpp).
TEST(CommandArgs, SiteOptionsSetTheSettingsInOrder) {
  SiteSettings sites;
  // These stand for the settings made earlier, so the checks below show that the options override
  // them.
  ASSERT_TRUE(sites.SetSocialSiteRoot("http://env.example"));
  ASSERT_TRUE(sites.SetLibraryRoot("http://lib.file.example"));
  std::vector<const char*> rest;
  const CommandSpec spec = {
      "scrape", "", SiteOptions(&sites), {"FILE", "page", 0, kAnyCount, &rest}};
  std::string error;
  std::vector<const char*> args = {"--social-root",  "http://a.example/", "x",
                                   "--social-root",  "http://b.example",  "y",
                                   "--library-root", "http://l/"};
  ASSERT_EQ(Parse(spec, args, &error), ArgsResult::kGo) << error;
  EXPECT_EQ(sites.socialSiteRoot, "http://b.example/"); // the last one wins, made canonical
  // The two roots end differently: the social root gains a final slash, the library root loses the
  // one it was given.
  EXPECT_EQ(sites.libraryRoot, "http://l");
  EXPECT_EQ(Strings(rest), (std::vector<std::string>{"x", "y"})); // the rest keeps its order

  SiteSettings fresh;
  const CommandSpec other = {"scrape", "", SiteOptions(&fresh)};
  // A value that is present but refused gives the option's name, a colon and the reason, unlike
  // the "needs" message for a missing value below.
  EXPECT_EQ(Parse(other, {"--social-root", "file:///tmp/"}, &error), ArgsResult::kError);
  EXPECT_EQ(error, "--social-root: not an http or https address: file:///tmp/");
  EXPECT_EQ(fresh.socialSiteRoot, SiteSettings().socialSiteRoot)
      << "a refused root changes nothing";
  EXPECT_EQ(Parse(other, {"--start-page"}, &error), ArgsResult::kError);
  EXPECT_EQ(error, "--start-page needs a URL");
}

} // namespace

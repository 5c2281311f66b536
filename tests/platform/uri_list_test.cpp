// Dropped-file lists: which URIs are taken as local files and how their paths are decoded.
#include "platform/uri_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

TEST(UriListTest, LocalFileUrisAreDecodedAndOthersSkipped) {
  struct Case {
    const char* uri;
    bool local;
    const char* path;
  } cases[] = {
      {"file:///home/a/graph.txt", true, "/home/a/graph.txt"},
      {"file://localhost/home/a/g.txt", true, "/home/a/g.txt"},
      {"FILE://LocalHost/x", true, "/x"},
      {"file:/short/form.txt", true, "/short/form.txt"},
      {"file:///my%20graph%2Btwo.txt", true, "/my graph+two.txt"},
      // UTF-8 bytes of a name pass through as they are.
      {"file:///%E5%9C%96.txt", true, "/\xE5\x9C\x96.txt"},
      {"file:///a.txt?query#part", true, "/a.txt"},
      {"file://otherhost/share/g.txt", false, nullptr},
      {"file://localhost.evil/g.txt", false, nullptr},
      {"http://example.com/g.txt", false, nullptr},
      {"smb://server/g.txt", false, nullptr},
      {"file:relative/g.txt", false, nullptr},
      {"file://", false, nullptr},
      {"file:///bad%2", false, nullptr},
      {"file:///bad%zz", false, nullptr},
      {"file:///nul%00byte", false, nullptr},
  };
  for (const Case& c : cases) {
    std::string path = "untouched";
    EXPECT_EQ(LocalPathFromUri(c.uri, &path), c.local) << c.uri;
    if (c.local)
      EXPECT_EQ(path, c.path) << c.uri;
    else
      EXPECT_EQ(path, "untouched") << c.uri;
  }
  std::string longPath = "file:///" + std::string(kMaxDroppedPath, 'a');
  std::string path;
  EXPECT_FALSE(LocalPathFromUri(longPath, &path)) << "too long for a path";
}

TEST(UriListTest, ListKeepsOrderSkipsCommentsAndToleratesLineEnds) {
  const std::string list = "# dragged from a file manager\r\n"
                           "file:///one.txt\r\n"
                           "http://not.local/two.txt\r\n"
                           "\r\n"
                           "  file:///three%20.txt  \n"
                           "file:///four.txt"; // no line end after the last one
  std::vector<std::string> paths = LocalPathsFromUriList(list.data(), list.size());
  EXPECT_EQ(paths, (std::vector<std::string>{"/one.txt", "/three .txt", "/four.txt"}));
  // Only the bytes given are read: a cut list ends within its last URI.
  paths = LocalPathsFromUriList(list.data(), list.find("file:///four") + 12);
  EXPECT_EQ(paths.back(), "/four");
  // A trailing NUL (as some toolkits send) is no path.
  const char withNul[] = "file:///a.txt\r\n";
  EXPECT_EQ(LocalPathsFromUriList(withNul, sizeof withNul).size(), 1u);
  EXPECT_TRUE(LocalPathsFromUriList(nullptr, 10).empty());
}

// The bounded page searches, against the standard library's on texts made to have many near
// matches, in buffers of exactly their size (so a read past the end shows in the sanitizer build).
#include "web/page_search.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

// Checks FindMarker against string_view's own find on random texts; the fixed seed makes a failing
// round repeatable.
TEST(PageSearch, FindMarkerAgreesWithPlainFind) {
  std::mt19937 rng(7);
  // Four characters, so partial matches are frequent; the % 4 below keeps the array's closing zero
  // out.
  const char alphabet[] = "ab\\\"";
  for (int round = 0; round < 3000; ++round) {
    size_t size = rng() % 200;
    std::vector<char> text(size);
    for (char& c : text) c = alphabet[rng() % 4];
    size_t markerSize = 1 + rng() % 12;
    std::string marker;
    for (size_t i = 0; i < markerSize; ++i) marker += alphabet[rng() % 4];
    std::string_view view(text.data(), text.size());
    for (size_t from = 0; from <= size + 1; from += 1 + rng() % 7) {
      // A miss in find gives npos, so the comparison also requires kNotFound to equal it.
      size_t expected = from > size ? kNotFound : view.find(marker, from);
      ASSERT_EQ(FindMarker(view, from, marker), expected)
          << "text " << std::string(view) << " marker " << marker << " from " << from;
    }
  }
  // An empty marker is found at the start position itself, unless that lies past the end, as 4
  // does for three characters.
  EXPECT_EQ(FindMarker("abc", 0, ""), 0u);
  EXPECT_EQ(FindMarker("abc", 4, ""), kNotFound);
  EXPECT_EQ(FindMarker({}, 0, "a"), kNotFound);
}

TEST(PageSearch, WordsAndDelimitedTexts) {
  std::string_view text = "  12345) rest";
  size_t pos = 0;
  // Skips the two leading delimiters, takes indexes 2 to 6 and leaves pos on the ")" at 7, which
  // the next call skips.
  EXPECT_EQ(TakeWord(text, pos, " )"), "12345");
  EXPECT_EQ(pos, 7u);
  EXPECT_EQ(TakeWord(text, pos, " )"), "rest");
  EXPECT_EQ(TakeWord(text, pos, " )"), "");
  // A position past the end yields an empty word and is pulled back to the text's size, 13.
  pos = 100;
  EXPECT_EQ(TakeWord(text, pos, " )"), "");
  EXPECT_EQ(pos, text.size());

  std::string_view value;
  size_t end = 0;
  // The search starts after the opening quote at 2; end receives the closing quote's own index.
  EXPECT_TRUE(TakeUntil("a=\"x\"", 3, '"', &value, &end));
  EXPECT_EQ(value, "x");
  EXPECT_EQ(end, 4u);
  // Text that runs out before the delimiter is a failure, not a shorter value.
  EXPECT_FALSE(TakeUntil("a=\"x", 3, '"', &value, &end));
  EXPECT_FALSE(TakeUntil("a", 5, '"', &value, &end));
  EXPECT_TRUE(BeginsWithNoCase("HTTP://X/Home.php?a", "http://x/home.PHP"));
  // A text shorter than the prefix cannot match.
  EXPECT_FALSE(BeginsWithNoCase("http://x/", "http://x/home.php"));
}

} // namespace

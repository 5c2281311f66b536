// The digital library's tag search results: the query in the search box, then tag sections for
// people, places and other things, each tag with the number of documents that carry it.
#include "graph/orbin_mgr.h"
#include "web/page_search.h"
#include "web/scrapers.h"
#include "web/site_settings.h"
#include "web/text_convert.h"

#include <climits>
#include <string>

namespace {

// The program's own texts are code page 950: "文件搜尋" (document search), and the section
// titles "人名" (people), "地名" (places) and "其他" (other).
constexpr const char kSearchTitle[] = "\xA4\xE5\xA5\xF3\xB7\x6A\xB4\x4D";
constexpr const char kSectionPrefix[] =
    "<td class=\"TagInListTitle\" colspan=\"4\"><font size=\"-1\">";
constexpr const char* kSectionTitles[3] = {"\xA4\x48\xA6\x57", "\xA6\x61\xA6\x57",
                                           "\xA8\xE4\xA5\x4C"};
constexpr int32_t kSectionTypes[3] = {People, Place, Other};

constexpr std::string_view kTagLink = "class=\"TagLink\" title=";
constexpr std::string_view kQueryCall = "LongQueryFun";
constexpr std::string_view kSmallFont = "<font size=\"-1\">";

// A decimal number at `at` read as atoi does (blanks, a sign, digits), within the text and
// clamped to 32 bits. `end` is left behind its digits.
int32_t DecimalAt(std::string_view text, size_t at, size_t* end) {
  size_t i = at;
  while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  int64_t value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
    if (value <= INT32_MAX) value = value * 10 + (text[i] - '0');
  if (negative) value = -value;
  *end = i;
  return (int32_t)(value > INT32_MAX ? INT32_MAX : value < INT32_MIN ? INT32_MIN : value);
}

} // namespace

void ScrapeTags(ScrapeContext& ctx, std::string_view section, OrbinNode* queryNode, int32_t type) {
  OrbinMgr& mgr = ctx.mgr;
  size_t pos = 0;
  for (;;) {
    size_t at = FindMarker(section, pos, kTagLink);
    if (at == kNotFound) return;
    // The tag's name: the first run between parentheses behind the marker.
    size_t open = FindFirstOf(section, at + kTagLink.size(), "()");
    if (open == kNotFound) return;
    size_t close = FindFirstOf(section, open + 1, "()");
    if (close == kNotFound) return;
    OrbinNode* tag = mgr.FindOrAddNode(FromUtf8(mgr, section.substr(open + 1, close - open - 1)));
    if (tag) tag->type = type;

    size_t call = FindMarker(section, close, kQueryCall);
    if (call == kNotFound) return;
    size_t argEnd = call + kQueryCall.size() + 1; // the word and its "("
    std::string_view argument = TakeWord(section, argEnd, "(')");
    if (argument.empty()) return;
    pos = argEnd;
    if (!tag) continue; // a tag without a name is skipped
    tag->hyperLink.Set(
        (ctx.sites.libraryRoot + "/THDL/RetrieveDocs.php" + EncodeUrlBytes(mgr, argument)).c_str());

    // The count is in the second small-font cell behind the argument.
    OrbinLink* link = mgr.FindOrAddLink(tag, queryNode);
    size_t first = FindMarker(section, argEnd, kSmallFont);
    size_t second = first == kNotFound ? kNotFound : FindMarker(section, first + 1, kSmallFont);
    if (second != kNotFound) link->value = DecimalAt(section, second + kSmallFont.size(), &pos);
    tag->Refresh();
  }
}

void ScrapeLibrary(ScrapeContext& ctx, std::string_view html) {
  OrbinMgr& mgr = ctx.mgr;
  const std::string search = ToUtf8(mgr, kSearchTitle);
  size_t at = FindMarker(html, 0, search);
  if (at == kNotFound) return;
  static constexpr std::string_view kValue = "value=";
  size_t value = FindMarker(html, at + search.size(), kValue);
  if (value == kNotFound) return;
  // The query is the attribute value: between the next two double quotes.
  size_t open = FindByte(html, value, '"');
  std::string_view query;
  size_t close;
  if (open == kNotFound || !TakeUntil(html, open + 1, '"', &query, &close)) return;
  OrbinNode* queryNode = mgr.FindOrAddNode(FromUtf8(mgr, query));
  if (!queryNode) return;

  // Each section runs from one character into its title to the next title found, the last to
  // the end of the page; the titles are searched in order, each behind the one before.
  size_t starts[3];
  size_t pos = close + 1;
  for (int i = 0; i < 3; ++i) {
    const std::string marker = ToUtf8(mgr, std::string(kSectionPrefix) + kSectionTitles[i]);
    starts[i] = FindMarker(html, pos, marker);
    if (starts[i] != kNotFound) pos = starts[i] + 1;
  }
  for (int i = 0; i < 3; ++i) {
    if (starts[i] == kNotFound) continue;
    size_t end = html.size();
    for (int j = i + 1; j < 3; ++j)
      if (starts[j] != kNotFound) {
        end = starts[j];
        break;
      }
    ScrapeTags(ctx, html.substr(starts[i] + 1, end - starts[i] - 1), queryNode, kSectionTypes[i]);
  }

  queryNode->ScatterNeighbours();
  queryNode->Refresh();
  if (mgr.selected != queryNode) {
    mgr.selected = queryNode;
    queryNode->OnSelect();
    if (mgr.typeFilter + 1 >= 0 && mgr.typeFilter + 1 <= 3) mgr.ApplyFilter(mgr.typeFilter + 1);
  }
}

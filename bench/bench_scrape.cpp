// ScrapeFriends on a generated friends page of 5000 entries, against a baseline that only finds
// every marker of the same page with memmem, in the order the scraper looks for them.
#include "bench/bench_ratio.h"
#include "graph/orbin_mgr.h"
#include "web/scrape_page.h"
#include "web/scrapers.h"
#include "web/site_settings.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string.h>
#include <string>
#include <vector>

namespace {

constexpr int kEntries = 5000;
const char* const kRoot = "http://social.test/";

// A page in the friends list's shape: script-escaped entries with icon, picture, a name in
// unicode escapes and networks.
const std::string& FriendsPage() {
  // The page is built on the first call and kept, so every benchmark reads the same bytes. Each
  // caller fetches it before its timing loop, which keeps the building out of the figures.
  static std::string page;
  if (!page.empty()) return page;
  page = "<html><head><title>Facebook | Friends</title></head><body><div id=\"friends\"></div>"
         "<script>Friends.initialize({\"owner\":\"1\",\"html\":\"";
  static const char* const kNames[] = {"\\u6797\\u96c5\\u5a77", "\\u9673\\u5fd7\\u660e",
                                       "\\u738b\\u7f8e\\u73b2", "Amy Wu", "\\u5f35\\u5bb6\\u8c6a"};
  char entry[1024];
  for (int i = 0; i < kEntries; ++i) {
    // Ids run from 100000 to 104999: all distinct and none equal to the owner's "1", so a complete
    // scrape must end with exactly kEntries links.
    int id = 100000 + i;
    std::snprintf(entry, sizeof entry,
                  "<div class=\\\"friend\\\"><a href=\\\"#\\\" onclick=\\\"return "
                  "Friends.friendClick(this, event, %d);\\\"><img src=\\\"http:\\/\\/"
                  "social.test\\/pics\\/%d.png\\\" class=\\\"icon\\\"\\/><\\/a><br\\/><img "
                  "src=\\\"http:\\/\\/social.test\\/pics\\/%d_n.png\\\" alt=\\\"%s\\\" "
                  "class=\\\"photo\\\"\\/><table><tr><td>Networks:<\\/td><td>Taipei, "
                  "Taiwan<\\/td><\\/tr><\\/table><\\/div>",
                  id, id, id, kNames[i % 5]);
    page += entry;
  }
  page += "\"});</script></body></html>";
  return page;
}

// Does nothing on any call, so the timings hold no fetching and no waiting for a worker.
class QuietFetcher : public ScrapeFetcher {
public:
  void HoldWorker(OrbinMgr&) override {}
  void ReleaseWorker(OrbinMgr&) override {}
  void FetchNow(OrbinMgr&, const char*, OrbinPicture&) override {}
};

void ScrapeFriendsPage(benchmark::State& state) {
  const std::string& page = FriendsPage();
  SiteSettings sites;
  sites.socialSiteRoot = kRoot;
  QuietFetcher fetcher;
  for (auto _ : state) {
    // Each round needs an empty graph, since a second scrape into the same one would find its
    // nodes and links already there. Creating and deleting the graph stay outside the clock.
    state.PauseTiming();
    auto* mgr = new OrbinMgr;
    state.ResumeTiming();
    ScrapeContext ctx{*mgr, sites, fetcher};
    ScrapeFriends(ctx, page, "1");
    benchmark::DoNotOptimize(mgr->links.count);
    state.PauseTiming();
    // A scrape that stops early would look fast, so a wrong link count marks the run as failed
    // instead of giving a figure.
    if (mgr->links.count != kEntries) state.SkipWithError("not every friend was linked");
    delete mgr;
    state.ResumeTiming();
  }
  state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)page.size());
}

// The same page completed again (the user went back to it): every node and link exists.
void RescrapeFriendsPage(benchmark::State& state) {
  const std::string& page = FriendsPage();
  SiteSettings sites;
  sites.socialSiteRoot = kRoot;
  QuietFetcher fetcher;
  OrbinMgr mgr;
  ScrapeContext ctx{mgr, sites, fetcher};
  // This untimed first scrape creates the nodes and links that the timed ones then meet again.
  ScrapeFriends(ctx, page, "1");
  for (auto _ : state) ScrapeFriends(ctx, page, "1");
  // The count must still be 5000 after any number of rounds: a repeated scrape may not add a
  // second link for the same friend.
  if (mgr.links.count != kEntries) state.SkipWithError("not every friend was linked");
}

// Every marker the scraper finds, with memmem alone; gives the number of entries.
int FindAllMarkers(const std::string& page) {
  const char* begin = page.data();
  const char* end = begin + page.size();
  auto find = [&](const char* from, const char* marker, size_t n) -> const char* {
    return static_cast<const char*>(memmem(from, (size_t)(end - from), marker, n));
  };
  // In these literals \\\" stands for the two page bytes \" and sizeof - 1 leaves out the
  // terminating zero. The fixed steps below are marker lengths: 10 for kImage, 6 for kAlt, 2 for
  // kQuote and 19 for kNetworks.
  static const char kClick[] = "Friends.friendClick(this, event,";
  static const char kImage[] = "img src=\\\"";
  static const char kAlt[] = "alt=\\\"";
  static const char kQuote[] = "\\\"";
  static const char kNetworks[] = "Networks:<\\/td><td>";
  int found = 0;
  const char* p = find(begin, "Friends.initialize", 18);
  p = find(p, kClick, sizeof kClick - 1);
  while (p) {
    const char* entry = p + sizeof kClick - 1;
    // Searched from the current entry before its fields are read. For the last entry it runs to
    // the end of the page and gives null, so the loop stops after that entry is counted.
    const char* next = find(entry, kClick, sizeof kClick - 1);
    const char* icon = find(entry, kImage, sizeof kImage - 1);
    const char* q1 = static_cast<const char*>(memchr(icon + 10, '"', (size_t)(end - icon - 10)));
    const char* picture = find(icon + 10, kImage, sizeof kImage - 1);
    const char* q2 =
        static_cast<const char*>(memchr(picture + 10, '"', (size_t)(end - picture - 10)));
    const char* alt = find(picture + 10, kAlt, sizeof kAlt - 1);
    const char* name = find(alt + 6, kQuote, sizeof kQuote - 1);
    const char* networks = find(name + 2, kNetworks, sizeof kNetworks - 1);
    const char* lt =
        static_cast<const char*>(memchr(networks + 19, '<', (size_t)(end - networks - 19)));
    // Nothing else uses these three results, so without this the compiler could drop the searches
    // that produce them.
    benchmark::DoNotOptimize(q1);
    benchmark::DoNotOptimize(q2);
    benchmark::DoNotOptimize(lt);
    ++found;
    p = next;
  }
  return found;
}

void FindMarkersOnly(benchmark::State& state) {
  const std::string& page = FriendsPage();
  for (auto _ : state) benchmark::DoNotOptimize(FindAllMarkers(page));
  state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)page.size());
}

// The baseline and a first scrape in turn, in every round, so that a busy machine slows both
// alike; the figure is the median of the rounds' ratios.
double pairedRatio = 0;
void ScrapeAndMarkersInTurn(benchmark::State& state) {
  using Clock = std::chrono::steady_clock;
  const std::string& page = FriendsPage();
  SiteSettings sites;
  sites.socialSiteRoot = kRoot;
  QuietFetcher fetcher;
  std::vector<double> ratios, scrapes, markers;
  for (auto _ : state) {
    // The graph is created before t0 and deleted after t2, so neither interval includes it. The
    // benchmark's own time does include it, along with both measured parts, so the counters are
    // the figures to read.
    auto* mgr = new OrbinMgr;
    ScrapeContext ctx{*mgr, sites, fetcher};
    Clock::time_point t0 = Clock::now();
    benchmark::DoNotOptimize(FindAllMarkers(page));
    Clock::time_point t1 = Clock::now();
    ScrapeFriends(ctx, page, "1");
    Clock::time_point t2 = Clock::now();
    ratios.push_back(std::chrono::duration<double>(t2 - t1).count() /
                     std::chrono::duration<double>(t1 - t0).count());
    scrapes.push_back(std::chrono::duration<double, std::milli>(t2 - t1).count());
    markers.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
    if (mgr->links.count != kEntries) state.SkipWithError("not every friend was linked");
    delete mgr;
  }
  // Sorts in place and takes the element at size / 2, the upper of the two middle ones for an even
  // count: of four values it gives the third. No rounds give 0.
  auto median = [](std::vector<double>& v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
  };
  // The library may call this function several times while it settles the iteration count; each
  // call overwrites the value, and main prints the last one.
  pairedRatio = median(ratios);
  state.counters["ratio"] = pairedRatio;
  // These medians are taken separately and may come from different rounds, so their quotient need
  // not equal the ratio counter.
  state.counters["scrape_ms"] = median(scrapes);
  state.counters["markers_ms"] = median(markers);
}

// What the same scrape asks of the graph, with the texts already cut out: nodes with their
// fields, links, labels, the icon queue, rest lengths and scattering. Shows how much of
// ScrapeFriends is the page reading itself.
void GraphWorkOnly(benchmark::State& state) {
  struct Friend {
    std::string id, link, icon, picture, name;
  };
  // All texts are prepared before the timed loop, so string building and escape decoding don't
  // count as graph work.
  std::vector<Friend> friends;
  for (int i = 0; i < kEntries; ++i) {
    std::string id = std::to_string(100000 + i);
    friends.push_back({id, std::string(kRoot) + "friends/?id=" + id,
                       "http:\\\\social.test\\pics\\" + id + ".png",
                       "http:\\\\social.test\\pics\\" + id + "_n.png", "\xAA\x4C\xB6\xAE"});
  }
  for (auto _ : state) {
    state.PauseTiming();
    auto* mgr = new OrbinMgr;
    state.ResumeTiming();
    OrbinNode* owner = mgr->FindOrAddNode("1");
    for (const Friend& f : friends) {
      OrbinNode* n = mgr->FindOrAddNode(f.id.c_str());
      n->hyperLink.SetBytes(f.link.data(), (int32_t)f.link.size());
      n->icon.url.SetBytes(f.icon.data(), (int32_t)f.icon.size());
      n->picture.url.SetBytes(f.picture.data(), (int32_t)f.picture.size());
      n->info.SetBytes(f.name.data(), (int32_t)f.name.size());
      n->networks.SetBytes("Taipei, Taiwan", 14);
      mgr->FindOrAddLink(owner, n);
      n->Refresh();
      n->QueueIconFetch();
    }
    // Done once per page, after the last link is in place, not once per entry.
    mgr->RecomputeRestLengths();
    owner->ScatterNeighbours();
    owner->Refresh();
    state.PauseTiming();
    delete mgr;
    state.ResumeTiming();
  }
}

} // namespace

BENCHMARK(ScrapeFriendsPage)->Unit(benchmark::kMillisecond)->Repetitions(5);
BENCHMARK(RescrapeFriendsPage)->Unit(benchmark::kMillisecond)->Repetitions(5);
BENCHMARK(FindMarkersOnly)->Unit(benchmark::kMillisecond)->Repetitions(5);
BENCHMARK(GraphWorkOnly)->Unit(benchmark::kMillisecond)->Repetitions(5);
// Runs for a minimum time instead of five repetitions, because it takes its median over its own
// rounds.
BENCHMARK(ScrapeAndMarkersInTurn)->Unit(benchmark::kMillisecond)->MinTime(3);

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("friends page of %d entries, %zu bytes\n", kEntries, FriendsPage().size());
  reporter.PrintRatio("ScrapeFriends / memmem markers (limit 3):", "ScrapeFriendsPage",
                      "FindMarkersOnly");
  reporter.PrintRatio("the same page again / memmem markers:", "RescrapeFriendsPage",
                      "FindMarkersOnly");
  reporter.PrintRatio("graph work alone / memmem markers:", "GraphWorkOnly", "FindMarkersOnly");
  // Printed apart from the reporter's lines because the benchmark computes this ratio itself. It
  // stays 0 when a filter leaves that benchmark out.
  std::printf("%-44s %43s %.2f\n", "ScrapeFriends / markers, taken in turn:", "median ratio",
              pairedRatio);
  benchmark::Shutdown();
  return 0;
}

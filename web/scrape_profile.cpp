// A member's profile page: the member's full name from the page title, and on to the friends
// list.
#include "graph/orbin_mgr.h"
#include "web/page_search.h"
#include "web/scrapers.h"
#include "web/site_settings.h"
#include "web/text_convert.h"

#include <string>

void ScrapeProfile(ScrapeContext& ctx, std::string_view html, std::string_view id) {
  std::string name(id);
  OrbinNode* node = ctx.mgr.FindOrAddNode(name.c_str());
  if (!node) return;
  static constexpr std::string_view kTitle = "<title>Facebook | ";
  size_t at = FindMarker(html, 0, kTitle);
  std::string_view fullName;
  size_t end;
  if (at != kNotFound && TakeUntil(html, at + kTitle.size(), '<', &fullName, &end))
    node->info.Set(FromUtf8(ctx.mgr, fullName));
  node->hyperLink.Set((ctx.sites.socialSiteRoot + "friends/?id=" + name).c_str());
  node->Refresh();
  ctx.Navigate(ctx.sites.socialSiteRoot + "friends?id=" + name);
}

// The member's home page: who the member is (the id in the link of the menu title), the member's
// own picture, and on to the profile page.
#include "graph/orbin_mgr.h"
#include "web/page_search.h"
#include "web/scrapers.h"
#include "web/site_settings.h"

#include <string>

void ScrapeHome(ScrapeContext& ctx, std::string_view html) {
  const std::string marker =
      "<div class=\"fb_menu_title\"><a href=\"" + ctx.sites.socialSiteRoot + "profile.php?id=";
  size_t at = FindMarker(html, 0, marker);
  if (at == kNotFound) return;
  // The id runs to the first "&"; a page cut before it names nobody.
  std::string_view id;
  size_t idEnd;
  if (!TakeUntil(html, at + marker.size(), '&', &id, &idEnd)) return;
  id = MemberId(id);
  OrbinNode* node = ctx.mgr.FindOrAddNode(std::string(id).c_str());
  if (!node) return;
  node->Refresh();

  static constexpr std::string_view kPhoto = "class=\"home_status_editor_photo\"><img src=";
  size_t photo = FindMarker(html, idEnd, kPhoto);
  if (photo != kNotFound) {
    // The picture's address is the attribute value between the next two double quotes.
    size_t open = FindByte(html, photo + kPhoto.size(), '"');
    std::string_view url;
    size_t close;
    if (open != kNotFound && TakeUntil(html, open + 1, '"', &url, &close)) {
      node->icon.url.Set(std::string(url).c_str());
      ctx.fetcher.FetchNow(ctx.mgr, node->icon.url.GetText(), node->icon);
    }
  }
  ctx.Navigate(ctx.sites.socialSiteRoot + "profile.php?id=" + node->name.GetText());
}

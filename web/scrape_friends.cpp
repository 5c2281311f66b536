// A member's friends list. The list is a script call: behind "Friends.initialize" every friend is
// one entry that begins behind a "Friends.friendClick(this, event," call with the friend's id and
// holds, as script-escaped HTML, the icon, the picture with the name in its alt text (unicode
// escapes) and the friend's networks.
#include "graph/orbin_mgr.h"
#include "web/page_search.h"
#include "web/scrapers.h"
#include "web/site_settings.h"
#include "web/text_convert.h"

#include <string>

namespace {

constexpr std::string_view kInitialize = "Friends.initialize";
constexpr std::string_view kFriendClick = "Friends.friendClick(this, event,";
constexpr std::string_view kImage = "img src=\\\"";
constexpr std::string_view kAlt = "alt=\\\"";
constexpr std::string_view kEscapedQuote = "\\\"";
constexpr std::string_view kNetworks = "Networks:<\\/td><td>";

// The URL behind an image marker at `at` (up to the next double quote), unescaped into `slot`.
// False when the marker is missing; the slot is then left alone.
void SetText(KRSTR& field, std::string_view text) {
  field.SetBytes(text.data(), (int32_t)text.size());
}

bool TakeImage(OrbinMgr& mgr, std::string_view entry, size_t at, KRSTR& slot) {
  if (at == kNotFound) return false;
  std::string_view url;
  size_t end;
  if (TakeUntil(entry, at + kImage.size(), '"', &url, &end))
    SetText(slot, StripSlashesView(mgr, url));
  return true;
}

// `link` starts with the friends-list address up to the id; the id is put behind it.
void ScrapeEntry(ScrapeContext& ctx, OrbinNode* owner, std::string_view entry, std::string& link,
                 size_t linkPrefix) {
  OrbinMgr& mgr = ctx.mgr;
  size_t pos = 0;
  std::string_view id = MemberId(TakeWord(entry, pos, " )"));
  if (id.empty()) return; // no id (or no usable one): the entry is skipped
  link.resize(linkPrefix);
  link.append(id);
  OrbinNode* friendNode = mgr.FindOrAddNode(link.c_str() + linkPrefix);
  if (!friendNode) return;
  SetText(friendNode->hyperLink, link);

  size_t icon = FindMarker(entry, pos, kImage);
  if (TakeImage(mgr, entry, icon, friendNode->icon.url)) {
    pos = icon + kImage.size();
    size_t picture = FindMarker(entry, pos, kImage);
    if (TakeImage(mgr, entry, picture, friendNode->picture.url)) {
      pos = picture + kImage.size();
      size_t alt = FindMarker(entry, pos, kAlt);
      if (alt != kNotFound) {
        size_t begin = alt + kAlt.size();
        size_t end = FindMarker(entry, begin, kEscapedQuote);
        if (end != kNotFound) {
          SetText(friendNode->info,
                  DecodeUnicodeEscapesView(mgr, entry.substr(begin, end - begin)));
          pos = end + kEscapedQuote.size();
        }
      }
    }
  }
  // The networks of this friend only: the entry ends before the next friend's.
  size_t networks = FindMarker(entry, pos, kNetworks);
  std::string_view text;
  size_t end;
  if (networks != kNotFound && TakeUntil(entry, networks + kNetworks.size(), '<', &text, &end))
    SetText(friendNode->networks, text);

  mgr.FindOrAddLink(owner, friendNode);
  friendNode->Refresh();
  friendNode->QueueIconFetch();
}

} // namespace

void ScrapeFriends(ScrapeContext& ctx, std::string_view html, std::string_view id) {
  OrbinMgr& mgr = ctx.mgr;
  OrbinNode* owner = mgr.FindOrAddNode(std::string(id).c_str());
  if (!owner) return;
  // The queue changes below; the worker must not walk it meanwhile.
  ctx.fetcher.HoldWorker(mgr);

  size_t init = FindMarker(html, 0, kInitialize);
  size_t click =
      init == kNotFound ? kNotFound : FindMarker(html, init + kInitialize.size(), kFriendClick);
  if (click != kNotFound) {
    std::string link = ctx.sites.socialSiteRoot + "friends/?id=";
    const size_t linkPrefix = link.size();
    size_t start = click + kFriendClick.size();
    for (;;) {
      size_t next = FindMarker(html, start, kFriendClick);
      if (next == kNotFound) {
        ScrapeEntry(ctx, owner, html.substr(start), link, linkPrefix);
        break;
      }
      // The entry ends one character before the next call.
      size_t end = next > start ? next - 1 : start;
      ScrapeEntry(ctx, owner, html.substr(start, end - start), link, linkPrefix);
      start = next + kFriendClick.size();
    }
  }

  mgr.RecomputeRestLengths();
  owner->ScatterNeighbours();
  owner->Refresh();
  ctx.fetcher.ReleaseWorker(mgr);
}

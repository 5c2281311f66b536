// The four page scrapers, each on a bounded view of its page (see scrape_page.h for how a page
// reaches them). A page without its first marker changes nothing; a marker missing further on
// ends that step and leaves the fields it would have set unchanged.
#pragma once

#include "web/scrape_page.h"

#include <cstdint>
#include <string_view>

class OrbinNode;

// The member's home page: the member's node and own picture, then the profile page is opened.
void ScrapeHome(ScrapeContext& ctx, std::string_view html);
// A member's profile page: the member's full name, then the friends list is opened.
void ScrapeProfile(ScrapeContext& ctx, std::string_view html, std::string_view id);
// A member's friends list: a node and a link for every friend, their pictures queued for
// fetching while the fetch worker is held.
void ScrapeFriends(ScrapeContext& ctx, std::string_view html, std::string_view id);
// The digital library's tag search results: the query node linked to every tag of the people,
// place and other sections; the query becomes the selection.
void ScrapeLibrary(ScrapeContext& ctx, std::string_view html);
// The tags of one section of a results page, each linked to the query node with its count.
void ScrapeTags(ScrapeContext& ctx, std::string_view section, OrbinNode* queryNode, int32_t type);

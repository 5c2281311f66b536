/*
 * Steps through a finder's matches: the first Go after a search selects the current match, and
 * later ones move on before selecting.
 */
#include "app/find_box.h"

void CFindBox::Open(const std::string& utf8) {
  finder.Reset();
  Search(utf8);
}

void CFindBox::Search(const std::string& utf8) {
  hasText = !utf8.empty();
  finder.SearchUtf8(utf8.c_str());
  visited = false;
}

bool CFindBox::Go(bool forward) {
  if (finder.MatchCount() == 0) return false;
  if (visited) {
    if (forward)
      finder.Next();
    else
      finder.Previous();
  }
  visited = true;
  return finder.SelectCurrent();
}

std::string CFindBox::Status() const {
  if (!hasText) return "";
  if (finder.MatchCount() == 0) return "no match";
  // The index counts from zero, so index 0 of 5 reads as 1 of 5.
  return std::to_string(finder.CurrentIndex() + 1) + " of " + std::to_string(finder.MatchCount());
}

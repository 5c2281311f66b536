/*
 * Keeps the button's message handling and overrides SetDown, so the releases it sends leave the
 * checked state alone.
 */
#include "engine/ui/kr_uicheck.h"

krUIWin* krUICheck::Clone() {
  auto* copy = new krUICheck(mgr);
  copy->CopyCheck(this);
  copy->CloneChildren(this);
  return copy;
}

void krUICheck::SetDown(bool on) {
  if (!on) return;
  down = down ? 0 : 1;
  Refresh();
  OnClick();
  PlaySound(down ? soundDown : soundUp);
}

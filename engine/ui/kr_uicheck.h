// krUICheck ("Check"): a button that toggles. A press flips `down` (the checked state) and clicks
// at once; a release does nothing. A double click arrives as a second press and flips it back.
// It reads and writes the button's keywords.
#pragma once

#include "engine/ui/kr_uibutton.h"

class krUICheck : public krUIButton {
public:
  explicit krUICheck(krUIMgr* manager = nullptr) : krUIButton(manager) {}

  const char* GetClassName() override { return "Check"; }
  krUIWin* Clone() override;
  // A press toggles, refreshes, clicks and plays soundDown (now checked) or soundUp.
  void SetDown(bool on) override;

  virtual void CopyCheck(krUICheck* other) { CopyButton(other); }
};

// krUIWin: the window base of the widget system. Widgets derive from it and override the virtual
// operations they need; the graph manager derives from it too, so that it can be the target of the
// UI manager's click hook without being placed in the widget tree.
#pragma once

class krUIWin {
public:
  krUIWin() = default;
  krUIWin(const krUIWin&) = delete;
  krUIWin& operator=(const krUIWin&) = delete;
  virtual ~krUIWin() = default;

  // Per-frame step.
  virtual void Update(float /*dt*/) {}
  // Re-layout after a size or content change.
  virtual void Refresh() {}
};

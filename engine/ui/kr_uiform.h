// krUIForm ("Form"): a movable, resizable frame with a caption bar, an optional icon on the
// caption and a close button that deletes the form.
//
// The caption takes neither hover nor clicks, so a press on it (or on the form's free area)
// grabs the form, which the window base then drags, or resizes by its border. The close button's
// click hands the form to the manager's deferred deletion: it goes when the message is done.
//
// Built-in parts are reached from files by "Param Caption", "Param Icon" and "Param Close".
// Save writes the caption as its Param block; the icon, the caption's children and the close
// button are not written (a reloaded form makes its own).
#pragma once

#include "engine/ui/kr_uipanel.h"

class krUIButton;
class krUIImage;

class krUIForm : public krUIPanel {
public:
  krUIPanel* caption = nullptr;      // a child of the form
  krUIImage* icon = nullptr;         // made by SetIcon, a child of the caption
  krUIButton* closeButton = nullptr; // a child of the caption

  explicit krUIForm(krUIMgr* manager = nullptr);

  const char* GetClassName() override { return "Form"; }
  int32_t Command(char* word, krReader& reader) override;
  void ParamChild(const char* childName, krReader& reader) override;
  krUIWin* Clone() override;
  void Save(std::FILE* file) override;

  // The panel copy, then the caption's, the icon's (when both have one) and the close button's.
  virtual void CopyForm(krUIForm* other);
  // Clones of the other's children other than its caption; this form keeps its own caption.
  virtual void CloneFormChildren(krUIForm* other);
  // An icon on the caption's left, once: a second call does nothing.
  virtual void SetIcon(const char* imageName);
  virtual void SetCaption(const char* value);
  // Deletes the form when the current message is done (nothing without a manager: nobody could
  // tell when deleting it is safe).
  virtual void Close();
};

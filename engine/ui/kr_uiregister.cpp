/*
 * Maps class names to window factories and builds windows through them. Register stores a factory
 * as an untyped pointer under its name, and Create casts it back to the same function type before
 * calling it with the manager. GetUIRegister hands out one shared instance that already holds the
 * widget classes.
 */
#include "engine/ui/kr_uiregister.h"

#include "engine/ui/kr_uianim.h"
#include "engine/ui/kr_uibutton.h"
#include "engine/ui/kr_uicheck.h"
#include "engine/ui/kr_uiconsole.h"
#include "engine/ui/kr_uiedit.h"
#include "engine/ui/kr_uiform.h"
#include "engine/ui/kr_uiimage.h"
#include "engine/ui/kr_uilist.h"
#include "engine/ui/kr_uimemo.h"
#include "engine/ui/kr_uipanel.h"
#include "engine/ui/kr_uiscroll.h"
#include "engine/ui/kr_uiwin.h"

#include <cstring>

namespace {

// The widget classes in registration order. Each widget class adds its line when it lands.
void RegisterWidgets(krUIRegister& reg) {
  reg.Register("Panel", &krUIRegister::Make<krUIPanel>);
  reg.Register("Image", &krUIRegister::Make<krUIImage>);
  reg.Register("Ani", &krUIRegister::Make<krUIAni>);
  reg.Register("Button", &krUIRegister::Make<krUIButton>);
  reg.Register("Check", &krUIRegister::Make<krUICheck>);
  reg.Register("ScrollW", &krUIRegister::Make<krUIScrollW>);
  reg.Register("ScrollH", &krUIRegister::Make<krUIScrollH>);
  reg.Register("Edit", &krUIRegister::Make<krUIEdit>);
  reg.Register("Memo", &krUIRegister::Make<krUIMemo>);
  reg.Register("Console", &krUIRegister::Make<krUIConsole>);
  reg.Register("List", &krUIRegister::Make<krUIList>);
  reg.Register("Form", &krUIRegister::Make<krUIForm>);
}

} // namespace

void krUIRegister::Register(const char* name, WindowFactory factory) {
  if (!name || !*name || !factory) return;
  // The base keeps factories as plain function pointers; ours take the manager.
  void* known = nullptr;
  // A known name only gets its factory exchanged; adding it to names again would list the class
  // twice.
  if (factories.Find(name, &known)) {
    factories.Set(name, reinterpret_cast<void*>(factory));
    return;
  }
  factories.Set(name, reinterpret_cast<void*>(factory));
  // The list gets its own copy, so the entry outlives the caller's string.
  names.Add(strdup(name));
}

krUIWin* krUIRegister::Create(const char* name, krUIMgr* mgr) {
  if (!name) return nullptr;
  void* factory = nullptr;
  if (!factories.Find(name, &factory) || !factory) return nullptr;
  return reinterpret_cast<WindowFactory>(factory)(mgr);
}

krUIRegister& GetUIRegister() {
  static krUIRegister instance;
  // A static initialiser runs once, so later calls skip the filling. RegisterWidgets must use the
  // reference it is given: calling GetUIRegister from there would re-enter this initialisation.
  static const bool filled = (RegisterWidgets(instance), true);
  (void)filled;
  return instance;
}

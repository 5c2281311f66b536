// krUIRegister: the class names of .ui files mapped to window factories taking the manager.
// Names match exactly, letter case included ("Panel" is a class, "panel" is not). The plain
// window ("Win") is not registered and cannot be named in a file.
//
// The widget classes are listed in kr_uiregister.cpp in their registration order (Panel, Image,
// Ani, Button, Check, ScrollW, ScrollH, Edit, Memo, Console, List, Form): a new widget class adds
// its line there. Tests and programs may register more classes at run time.
#pragma once

#include "engine/core/kr_register.h"

class krUIMgr;
class krUIWin;

class krUIRegister : public krRegister {
public:
  using WindowFactory = krUIWin* (*)(krUIMgr* mgr);

  // Registers a class (a later registration of the same name replaces the factory).
  void Register(const char* name, WindowFactory factory);
  // A new window of the class for the manager, or none when the name is unknown.
  krUIWin* Create(const char* name, krUIMgr* mgr);

  // The factory of one class, for a widget's own line: krUIRegister::Make<krUIPanel>.
  template <typename T> static krUIWin* Make(krUIMgr* mgr) { return new T(mgr); }
};

// The one register, filled with the widget classes on first use.
krUIRegister& GetUIRegister();

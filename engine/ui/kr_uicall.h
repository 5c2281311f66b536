// krUICall: a bound callback of the widget system, a target object plus one of its operations.
// Program code binds it; nothing in .ui files does. Calling an unbound one does nothing.
//
//   mgr->onClick.Bind<&OrbinMgr::OnCommand>(&graph);   // void OrbinMgr::OnCommand(krUIWin*)
//   win->onRelease.Bind(state, &MyFreeFunction);       // void MyFreeFunction(void*, krUIWin*, int)
//
// The operation is called with the window concerned and one number, which only the manager's
// onCreate uses (the line number of the object's "Object" line); member operations may take
// (krUIWin*), (krUIWin*, int32_t) or nothing.
#pragma once

#include <cstdint>
#include <type_traits>

class krUIWin;

class krUICall {
public:
  using Function = void (*)(void* target, krUIWin* window, int32_t value);

  void* target = nullptr;      // the bound object (may be none for a plain function)
  Function function = nullptr; // none: unbound

  bool IsBound() const { return function != nullptr; }
  // Bound with a target object (the manager's onCreate is called from inside blocks only then).
  bool HasTarget() const { return function != nullptr && target != nullptr; }

  void Bind(void* object, Function fn) {
    target = object;
    function = fn;
  }
  // A member operation of T, fixed at compile time.
  template <auto Method, typename T> void Bind(T* object) {
    target = object;
    function = &Thunk<Method, T>;
  }
  void Clear() {
    target = nullptr;
    function = nullptr;
  }

  void operator()(krUIWin* window, int32_t value = 0) const {
    if (function) function(target, window, value);
  }

private:
  template <auto Method, typename T> static void Thunk(void* object, krUIWin* window, int32_t v) {
    T* self = static_cast<T*>(object);
    if constexpr (std::is_invocable_v<decltype(Method), T*, krUIWin*, int32_t>) {
      (self->*Method)(window, v);
    } else if constexpr (std::is_invocable_v<decltype(Method), T*, krUIWin*>) {
      (void)v;
      (self->*Method)(window);
    } else {
      (void)window;
      (void)v;
      (self->*Method)();
    }
  }
};

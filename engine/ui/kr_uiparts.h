// Writing a widget whose built-in children are written as Param blocks (the scrolled text
// widgets, the list, the form): "Object <class>", "{", its SaveParams, then each child in order,
// a built-in part as "Param <name>", "{", the part's SaveParams, "}", any other child as its own
// Object block, and last "}".
#pragma once

#include "engine/ui/kr_uiwin.h"

#include <cstdio>
#include <initializer_list>

struct defUIPart {
  krUIWin* window;
  const char* name;
};

void SaveWithParts(krUIWin& widget, std::FILE* file, std::initializer_list<defUIPart> parts);

// Takes the parts out of the widget's children, deletes the other children, adds clones of the
// source's children that are none of `sourceParts`, then adds the parts back in their order.
void CloneChildrenKeeping(krUIWin& widget, krUIWin* source, std::initializer_list<krUIWin*> parts,
                          std::initializer_list<krUIWin*> sourceParts);

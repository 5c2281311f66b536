/*
 * Writes and copies widgets whose built-in children need other treatment than ordinary ones,
 * telling the two apart by comparing pointers with the caller's lists.
 */
#include "engine/ui/kr_uiparts.h"

void SaveWithParts(krUIWin& widget, std::FILE* file, std::initializer_list<defUIPart> parts) {
  if (!file) return;
  std::fprintf(file, "Object %s\r\n", widget.GetClassName());
  std::fputs("{\r\n", file);
  widget.SaveParams(file);
  for (int32_t i = 0; i < widget.children.count; ++i) {
    krUIWin* child = widget.children[i];
    const char* partName = nullptr;
    for (const defUIPart& part : parts)
      if (part.window == child) partName = part.name;
    if (!partName) {
      child->Save(file);
      continue;
    }
    std::fprintf(file, "Param %s\r\n{\r\n", partName);
    child->SaveParams(file);
    std::fputs("}\r\n", file);
  }
  std::fputs("}\r\n", file);
}

void CloneChildrenKeeping(krUIWin& widget, krUIWin* source, std::initializer_list<krUIWin*> parts,
                          std::initializer_list<krUIWin*> sourceParts) {
  // The parts leave the child list first, or the delete loop below would destroy them. That loop
  // ends only because a deleted child takes itself out of the list.
  for (krUIWin* part : parts) {
    if (!part) continue;
    widget.children.Remove(part);
    part->parent = nullptr;
  }
  while (widget.children.count > 0) delete widget.children[widget.children.count - 1];
  // A widget given as its own source gets no clones, since its other children have just been
  // deleted.
  if (source && source != &widget) {
    for (int32_t i = 0; i < source->children.count; ++i) {
      krUIWin* child = source->children[i];
      bool isPart = false;
      for (krUIWin* part : sourceParts) isPart = isPart || part == child;
      if (!isPart) widget.AddChild(child->Clone());
    }
  }
  for (krUIWin* part : parts)
    if (part) widget.AddChild(part);
}

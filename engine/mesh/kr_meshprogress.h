// The progress callback of the mesh tools: a step's text and how far it is, 0 to 100.
#pragma once

#include <functional>

using krMeshProgress = std::function<void(const char* text, int percent)>;

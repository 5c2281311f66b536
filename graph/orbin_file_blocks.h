// The values of graph file blocks as read, before they are given to a node or a link. Both graph
// loaders (graph/orbin_file.cpp reads a text in one pass, graph/orbin_file_parallel.cpp splits a
// large one between threads) read blocks with these, so that they read exactly alike.
#pragma once

#include "engine/core/kr_math.h"

#include <cstdint>

class krReader;
class OrbinLink;
class OrbinNode;

struct OrbinNodeFields {
  // The rest of each key line as read ("" for a key without a value), pointing into the reader's
  // text; none: the block does not give the key. A key given twice keeps its last value.
  const char* hyperLink = nullptr;
  const char* info = nullptr;
  const char* networks = nullptr;
  const char* icon = nullptr;
  const char* picture = nullptr;
  bool hasType = false, hasPos = false;
  int32_t type = 0;
  KRVEC3 pos;
};

// Reads the statements of a node block up to its "}" line. False when the text ended first.
bool ReadNodeFields(krReader& reader, OrbinNodeFields& out);
// Gives the node what the block gave; texts are unescaped when the file is `escaped`.
void ApplyNodeFields(OrbinNode& node, const OrbinNodeFields& fields, bool escaped);

// The values a link block gives; absent keys leave the link's own.
struct OrbinLinkValues {
  bool hasK = false, hasValue = false;
  float k = 0;
  int32_t value = 0;
};

// Reads the statements of a link block up to its "}" line. False when the text ended first.
bool ReadLinkValues(krReader& reader, OrbinLinkValues& out);
void ApplyLinkValues(OrbinLink& link, const OrbinLinkValues& values);

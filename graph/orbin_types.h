// Node types of the social graph.
#pragma once

#include <cstdint>

enum OrbinNodeType : int32_t { People = 0, Place = 1, Other = 2 };
constexpr int32_t kNodeTypeCount = 3;

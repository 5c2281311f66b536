/*
 * Pins kNodeTypeCount at 3, so a changed count fails here.
 */
#include "graph/orbin_types.h"

#include <gtest/gtest.h>

TEST(GraphTypes, ThreeTypes) { EXPECT_EQ(kNodeTypeCount, 3); }

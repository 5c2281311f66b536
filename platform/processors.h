// How many processors this process may run on: the machine's, less what its CPU affinity (for
// example taskset or a container's limit) leaves out. At least 1.
#pragma once

#include <cstdint>

int32_t UsableProcessors();

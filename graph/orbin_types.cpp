#include "graph/orbin_types.h"

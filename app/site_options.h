// The site options of the commands that reach the two sites: --social-root, --library-root and
// --start-page, each URL set on the settings as it is read, so that the last one given wins.
#pragma once

#include "app/command_args.h"

#include <vector>

struct SiteSettings;

std::vector<CommandOption> SiteOptions(SiteSettings* sites);

#pragma once
// Tabs whose own code is not in the program yet: each has its class name, action table,
// capability set and file key, and does nothing. A tab that gets its real class removes its
// block here and in frame_placeholders.cpp, and family_configurator.cpp includes its header.
#include "frame_base.h"

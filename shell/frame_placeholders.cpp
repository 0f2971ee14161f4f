#include "frame_placeholders.h"

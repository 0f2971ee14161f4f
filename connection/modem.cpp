#include "com.h"

// The dial-up modem transport is not built yet; its keyword parses and stands for a port that
// cannot be opened.
TPort* CreateModemPort(const QString&) { return new TUnknownPort; }

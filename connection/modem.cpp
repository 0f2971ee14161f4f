#include "com.h"

// The dial-up modem transport of the "Модем" keyword plugs in here (a TPort over an inner
// TRS232, see TRS232(const TComSettings&) and TCom::GetModemStatus). Until it exists the
// keyword parses and stands for a port that cannot be opened.
TPort* CreateModemPort(const QString&) { return new TUnknownPort; }

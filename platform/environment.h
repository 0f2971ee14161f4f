#pragma once
#include <QString>

namespace platform {

// The program's directory with a trailing '/': VELMAR_PROGRAM_DIR when set (tests run in
// temporary folders), otherwise the directory of the executable.
QString ProgramDir();

// Lets the application serve its pending events; does nothing without an application object.
void ProcessMessages();

}  // namespace platform

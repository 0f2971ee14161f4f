#pragma once
#include <QString>

namespace platform {

// The program's directory with a trailing '/': VELMAR_PROGRAM_DIR when set (tests run in
// temporary folders), otherwise the directory of the executable.
QString ProgramDir();

// Lets the application serve its pending events; does nothing without an application object.
// Input held back by ProcessMessagesButInput is served too.
void ProcessMessages();
// Serves pending events but the user's input (mouse, keys, a window's close), which stays queued.
void ProcessMessagesButInput();
// Has the input held back so far served by the next turn of any event loop.
void ServeHeldInput();

}  // namespace platform

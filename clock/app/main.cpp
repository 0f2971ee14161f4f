// horlane: sets the PC clock from an NTP server.
#include "app.h"

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, LPWSTR, int) {
  horlane::SyncApp app;
  return app.Run(instance);
}

#include "line_hold.h"

#include "environment.h"

namespace {
bool LineTaken = false;
}

TLineHold::TLineHold() {
  if (LineTaken) return;
  LineTaken = true;
  FHeld = true;
}

TLineHold::~TLineHold() {
  if (!FHeld) return;
  LineTaken = false;
  // What the user did meanwhile is carried out now.
  platform::ServeHeldInput();
}

bool TLineHold::Taken() { return LineTaken; }

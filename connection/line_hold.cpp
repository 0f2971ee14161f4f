#include "line_hold.h"

namespace {
bool LineTaken = false;
}

TLineHold::TLineHold() {
  if (LineTaken) return;
  LineTaken = true;
  FHeld = true;
}

TLineHold::~TLineHold() {
  if (FHeld) LineTaken = false;
}

bool TLineHold::Taken() { return LineTaken; }

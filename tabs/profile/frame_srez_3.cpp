/*
 * Adds nothing to the base beyond passing on the owner.
 */
#include "frame_srez_3.h"

TFrameSrez_3::TFrameSrez_3(QWidget* owner) : TFrameSrezBase(owner) {}

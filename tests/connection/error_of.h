#pragma once
// The text of the exception a call raises; empty when it raises none.
#include "exception.h"

#include <QString>

#include <functional>

inline QString ErrorOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const Exception& e) {
    return e.Message();
  }
  return QString();
}

/*
 * Makes the listed operations fail loudly by throwing from one shared helper, while base
 * operations not overridden here, such as Transit and ClearEx, still do nothing.
 */
#include "frame_placeholders.h"

#include "exception.h"

namespace {
// Declared noreturn because it leaves only by the exception.
[[noreturn]] void NotBuilt() {
  throw Exception(QStringLiteral("Эта закладка пока не поддерживается программой: операция не выполнена"));
}
}  // namespace

void TFramePlaceholder::Read() { NotBuilt(); }
void TFramePlaceholder::AutoRead() { NotBuilt(); }
void TFramePlaceholder::Write() { NotBuilt(); }
void TFramePlaceholder::SaveToFile(const QString&) { NotBuilt(); }
void TFramePlaceholder::SaveToXLS(const QString&) { NotBuilt(); }
void TFramePlaceholder::LoadFromFile(const QString&) { NotBuilt(); }
void TFramePlaceholder::PrintChart() { NotBuilt(); }
void TFramePlaceholder::PrintTable() { NotBuilt(); }
void TFramePlaceholder::Special() { NotBuilt(); }

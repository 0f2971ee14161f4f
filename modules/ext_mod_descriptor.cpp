/*
 * Copies the 14-byte descriptor between the meter's bytes and its struct, and gives its
 * identification and kind as text.
 */
#include "ext_mod_descriptor.h"

#include "codepage.h"

#include <QByteArray>

#include <cstring>

TExtModDescriptor TExtModDescriptor::FromBytes(const std::uint8_t* data) {
  TExtModDescriptor d;
  // Works because every field is a byte or a byte array in record order, with no padding or byte
  // order to handle.
  std::memcpy(&d, data, Size);
  return d;
}

void TExtModDescriptor::ToBytes(std::uint8_t* out) const { std::memcpy(out, this, Size); }

QString TExtModDescriptor::IdText() const {
  return platform::FromAnsi(QByteArray(reinterpret_cast<const char*>(Id), sizeof Id));
}

QString TExtModDescriptor::KindText(int kind, bool emptyForNone) {
  if (kind == 0 && emptyForNone) return QString();
  return QStringLiteral("MOD%1").arg(kind);
}

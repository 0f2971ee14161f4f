#pragma once
// The extension-module descriptor: the 14 bytes of meter parameter 68, sub-index 0. Shared by
// the extension-module dialog, the configuration tab and the GSM tab; no widgets here.
#include <QString>

#include <cstdint>

struct TExtModDescriptor {
  static constexpr int Size = 14;
  static constexpr std::uint8_t Param = 68;

  std::uint8_t Id[8] = {};           // identification text, not NUL-terminated
  std::uint8_t Items = 0;            // serial-port module: ports and relays; GSM module: bit 0 port 1
  std::uint8_t GsmServices = 0;      // bit 0 SMS, bit 1 GPRS, bit 2 ROUTER
  std::uint8_t Unused[2] = {};
  std::uint8_t ConfiguredKind = 0;   // 0 none, 1 serial-port module, 2 GSM modem, 3 Ethernet module
  std::uint8_t InstalledKind = 0;    // 0 none, else as ConfiguredKind

  enum : std::uint8_t { KindNone = 0, KindSerial = 1, KindGsm = 2, KindEthernet = 3 };
  // Items bits of the serial-port module.
  enum : std::uint8_t { ItemPort1 = 0x01, ItemPort2 = 0x02, ItemRelay1 = 0x10, ItemRelay2 = 0x20, ItemRelay3 = 0x40 };
  enum : std::uint8_t { ServiceSms = 0x01, ServiceGprs = 0x02, ServiceRouter = 0x04 };

  // The record from the meter's answer bytes (at least Size of them).
  static TExtModDescriptor FromBytes(const std::uint8_t* data);
  void ToBytes(std::uint8_t* out) const;

  // The 8 identification bytes as text (Windows-1251), unchanged.
  QString IdText() const;
  // "MOD" and the kind in decimal; empty for kind 0 when `emptyForNone`.
  static QString KindText(int kind, bool emptyForNone = false);
};
static_assert(sizeof(TExtModDescriptor) == TExtModDescriptor::Size);

#pragma once
// Records of the extension modules and their text forms: the serial-port module's interface
// records, the Ethernet module's network block, time-outs and link state, the octet and address
// parsers of the dialog's edits and ".mod" files. No widgets here.
#include <QString>

#include <array>
#include <cstdint>

namespace extmod {

// Meter parameters and sub-indexes of the module records.
constexpr std::uint8_t PrmExtPort = 23;       // sub-index 2 and 3: extra interfaces 1 and 2
constexpr std::uint8_t PrmModule = 69;
constexpr std::uint8_t SubLanBlock = 0x6F;
constexpr std::uint8_t SubTimeouts = 0x89;
constexpr std::uint8_t SubLinkState = 0x9B;
constexpr std::uint8_t SubRestart = 0xF0;

// One extra serial interface of the serial-port module, 6 bytes.
struct TExtPortRecord {
  static constexpr int Size = 6;
  std::uint16_t Baud = 0;
  std::uint8_t InterfaceType = 0;  // 0 RS232, 1 RS485, 2 MBUS, 3 none; written back as read
  std::uint8_t Kept = 0;           // written back as read
  std::uint8_t Parity = 0;         // 0 none, 1 odd, 2 even
  std::uint8_t StopBits = 1;       // 1 or 2

  static TExtPortRecord FromBytes(const std::uint8_t* data);
  std::array<std::uint8_t, Size> ToBytes() const;
};

// The baud rates the module offers, in the order of its list.
extern const int ExtPortBauds[9];
// The list texts.
extern const char* const ExtPortInterfaceTexts[4];  // UTF-8
extern const char* const ExtPortParityTexts[3];     // UTF-8

// The Ethernet module's network block, 27 bytes.
struct TModLanBlock {
  static constexpr int Size = 27;
  std::array<std::uint8_t, 6> Mac{};
  std::array<std::uint8_t, 4> Ip{};
  std::array<std::uint8_t, 4> Mask{};
  std::array<std::uint8_t, 4> Gate{};
  std::array<std::uint16_t, 4> Port{};  // 0: link off
  std::uint8_t Route = 0;               // bit i: link i+1 routed to the main interface; bits 4-7 are 0

  static TModLanBlock FromBytes(const std::uint8_t* data);
  std::array<std::uint8_t, Size> ToBytes() const;
  bool operator==(const TModLanBlock&) const = default;
};

// The module time-outs, eight little-endian words; the dialog edits words 1 and 2.
struct TModuleTimeouts {
  static constexpr int Size = 16;
  std::array<std::uint16_t, 8> Words{};

  static TModuleTimeouts FromBytes(const std::uint8_t* data);
  std::array<std::uint8_t, Size> ToBytes() const;
};

// How a state shape looks: its colour and hint.
enum class TShapeColor { BtnFace, Red, Green, Lime, White, Black, Cream, Yellow, Aqua, Fuchsia };
struct TShapeLook {
  TShapeColor Color = TShapeColor::BtnFace;
  QString Hint;
  bool operator==(const TShapeLook&) const = default;
};
// The module state and the four link states of the 5-byte link-state record.
struct TLinkStateLooks {
  static constexpr int Size = 5;
  TShapeLook Module;
  std::array<TShapeLook, 4> Links;
};
TLinkStateLooks LinkStateLooks(const std::uint8_t* record);

// An octet of the MAC edits: blanks trimmed, empty is 0, otherwise hexadecimal digits whose
// running value stays within `limit`; -1 when not.
int ParseHexOctet(const QString& text, int limit);
// A decimal number from 0 to `limit`; -1 for no number, a negative one or one above the limit.
int ParseDecimal(const QString& text, int limit);
// An address text: six hexadecimal groups separated by ':' or '-' when `separator` is ':',
// four decimal groups separated by '.' otherwise. A malformed text, or one with another count of
void ParseAddressText(const QString& text, std::uint8_t* out, std::uint8_t fill, char separator);

QString MacText(const std::array<std::uint8_t, 6>& mac);   // "00:1A:..."
QString DottedText(const std::array<std::uint8_t, 4>& a);  // "192.168.0.1"

// The settings of a ".mod" file ([LAN], [LINK], [TIMEOUT]).
struct TModFileSettings {
  std::array<std::uint8_t, 6> Mac{};
  std::array<std::uint8_t, 4> Ip{};
  std::array<std::uint8_t, 4> Mask{};
  std::array<std::uint8_t, 4> Gate{};
  std::array<int, 4> Port{};
  std::array<bool, 4> Route{};
  int ExchangeTimeout = 10;  // too
  int RecoverTimeout = 10;   // tpm
};
// Both throw Exception naming the file and the reason: a file that cannot be written, or one that
// is there and cannot be read (never written over, never loaded as defaults).
void WriteModFile(const QString& fileName, const TModFileSettings& s);
TModFileSettings ReadModFile(const QString& fileName);

}  // namespace extmod

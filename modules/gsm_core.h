#pragma once
// The GSM modem module's settings: the records of parameter 69 and their codecs, the version
// gates, the time-out corrections, the send-profile bits, the profile rows of the tab's grid,
// the password scrambling and the module's status texts. No widgets here.
#include "ext_mod_core.h"

#include <QByteArray>
#include <QString>

#include <array>
#include <cstdint>

namespace gsm {

constexpr std::uint8_t PrmModule = 69;
constexpr std::uint8_t SubSmtpServer = 0x80;
constexpr std::uint8_t SubSmtpUser = 0x81;
constexpr std::uint8_t SubSmtpPassword = 0x82;
constexpr std::uint8_t SubSenderName = 0x83;
constexpr std::uint8_t SubSenderAddress = 0x84;
constexpr std::uint8_t SubApn = 0x85;
constexpr std::uint8_t SubApnUser = 0x86;
constexpr std::uint8_t SubApnPassword = 0x87;
constexpr std::uint8_t SubServerPort = 0x88;
constexpr std::uint8_t SubTimeouts = 0x89;
constexpr std::uint8_t SubNtpServer = 0x8A;
constexpr std::uint8_t SubUtcOffset = 0x8B;
constexpr std::uint8_t SubRestart = 0xF0;
constexpr std::uint8_t SubChannelFlags = 0xFD;
constexpr std::uint8_t SubClockState = 0xFE;
constexpr std::uint8_t SubTransmitState = 0xFF;
constexpr std::uint8_t StartTimeSync = 0xCC;

// A text record: Windows-1251 bytes, at most 80, NUL-ended, the rest zero.
constexpr int TextMax = 80;
constexpr int SlotSize = 82;
using TTextSlot = std::array<std::uint8_t, SlotSize>;

// The text converted to Windows-1251 first (characters it cannot hold become '?'), then cut to
// `maxBytes`, into a zeroed slot.
TTextSlot TextToSlot(const QString& text, int maxBytes = TextMax);
QString SlotText(const TTextSlot& slot);
// A slot from an answer: `taken` bytes copied, byte `nulAt` forced to NUL.
TTextSlot SlotFromAnswer(const std::uint8_t* data, int taken, int nulAt);

// Word 0 bits of a send profile.
enum : std::uint32_t {
  BitProfileEnabled = 1u << 8,
  BitIncomingSms = 1u << 9,
  BitRouter = 1u << 13,
  BitNtp = 1u << 20,
  BitModem = 1u << 21,
  BitDirectionPlus = 1u << 24,
  DirectionBits = 0xFu << 24,
  ModuleSwitchBits = BitIncomingSms | BitRouter | BitNtp | BitModem,
};

// The send profile: seven words (0: items and switches, 1..6: interval .. year); bytes 28-29 of
// the 30-byte record stay zero.
struct TSendProfile {
  static constexpr int Size = 30;
  std::array<std::uint32_t, 7> Words{};

  static TSendProfile FromBytes(const std::uint8_t* data);
  std::array<std::uint8_t, Size> ToBytes() const;
  bool operator==(const TSendProfile&) const = default;
};

// Which records and fields the meter knows, by version v and meter kind k.
struct TGsmGates {
  bool Services = false;  // v >= 351 or k = 5
  bool Time = false;      // v >= 357 or k = 5
  bool Restart = false;   // v >= 360 or k = 5
  static TGsmGates For(int version, int kind);
};

// The tab's in-memory copy of the module settings. Numbers are kept as typed so that a value
// out of its record's range is refused before write access is opened, never cut.
struct TGsmModel {
  QByteArray FSerialText;  // first 10 bytes of parameter 18
  int FSmtpPort = 25;
  TTextSlot FSmtpServer{}, FSmtpUser{}, FSmtpPassword{}, FSenderName{}, FSenderAddress{}, FApn{}, FApnUser{},
      FApnPassword{};
  int FServerPort = 0;
  std::array<int, 8> FTimeouts{300, 0, 0, 10, 24, 1, 60, 0};
  int FNtpPort = 123;
  TTextSlot FNtpServer{};
  int FUtcOffset = 3;
  std::array<TTextSlot, 4> FRecipients{};
  std::array<TSendProfile, 4> FProfiles{};
  int FSpecialMode = 0;  // 0 nothing, 1 test transmission, 2 NTP time sync
  // A password record goes to the meter only when one was typed since the last Read or Write.
  bool FSmtpPasswordTyped = false;
  bool FApnPasswordTyped = false;
};

// The time-out corrections of Write: the repeat time-out at least 60 s, the exchange and
// restart time-outs 0 or at least 10 s, and with the time gate the clock bounds made sane.
void CorrectTimeouts(std::array<int, 8>& words, bool timeGate);
// The 0x89 record: words 0-3, and 4-6 with the time gate; the rest zero.
extmod::TModuleTimeouts TimeoutsRecord(const std::array<int, 8>& words, bool timeGate);
// Before write access is opened: every number that goes to the meter must fit its record.
// Throws Exception naming the field.
void CheckRanges(const TGsmModel& m, const TGsmGates& gates);

// "+3", "0" -> "+0", "-5".
QString UtcText(int offset);
// A number edit's text: its value, or `fallback` when it holds no number.
int NumberOr(const QString& text, int fallback);

// The password record (81 bytes): the 80 text bytes combined with the serial-number key and a
// position byte; byte 80 stays 0.
enum class TPasswordKind { Smtp, Apn };
std::array<std::uint8_t, 81> ScramblePassword(const TTextSlot& password, const QByteArray& serialText,
                                              TPasswordKind kind);

// One grid row of the profile editor.
enum TProfileColumn { ColEvent = 1, ColInterval, ColHalfHour, ColHour, ColDay, ColMonth, ColYear };
struct TProfileRow {
  const char* Text;      // UTF-8; a title begins with three blanks
  std::uint8_t Columns;  // bit c: column c offered (1 event .. 7 year); 0 for a title
  std::uint8_t Bit;      // 0xFF: always selected, no bit
};
constexpr std::uint8_t AlwaysSelected = 0xFF;
extern const TProfileRow ProfileRows[];
extern const int ProfileRowCount;  // grid rows below the titles' row
extern const char* const ProfileColumnTitles[8];
bool RowIsTitle(const TProfileRow& r);
bool RowOffers(const TProfileRow& r, int column);
// The tick of a cell (false where the row does not offer the column); always-selected rows
// are ticked.
bool CellTicked(const TSendProfile& p, const TProfileRow& r, int column);
// A click: the row's bit inverted in the column's word; nothing for a title, a fixed row or a
// column the row does not offer. True when it changed.
bool ToggleCell(TSendProfile& p, const TProfileRow& r, int column);

// The module's status texts.
QString StatusText(int code);
// The monitor's name of a profile number; empty above 5.
QString ProfileName(int number);

// The monitor's view of the transmit, clock and channel records.
struct TGsmTransmitState {
  static constexpr int Size = 6;
  std::uint8_t Step = 0, Test = 0;
  std::uint16_t Profile = 0;
  std::int16_t Detail = 0;
  static TGsmTransmitState FromBytes(const std::uint8_t* d);
};
struct TGsmClockState {
  static constexpr int Size = 20;
  std::uint8_t LastSuccess = 0, LastAttempt = 0;
  std::array<std::uint8_t, 6> AttemptTime{}, Before{}, After{};
  static TGsmClockState FromBytes(const std::uint8_t* d);
};
enum class TPanelColor { BtnFace, Red, Yellow, Lime, Aqua };
struct TPanelLook {
  TPanelColor Color = TPanelColor::BtnFace;
  QString Caption;  // empty: unchanged
  bool operator==(const TPanelLook&) const = default;
};
struct TChannelLooks {
  TPanelColor Stat = TPanelColor::BtnFace;
  TPanelLook Csd, Tcp, Sms, Ntp, Send;
};
constexpr int ChannelFlagsSize = 2;
TChannelLooks ChannelLooks(const std::uint8_t* flags);

// The monitor's edit texts of one turn.
struct TMonitorTexts {
  QString Profile, ProfileDesc, CurKod, CurDescr, TestKod, TestDescr;
  QString SyncKod, SyncDescr, SuccessSyncKod, SuccessSyncDescr, SuccessTime;  // "-" without the time gate
};
TMonitorTexts MonitorTexts(const TGsmTransmitState& t, const TGsmClockState* clock, bool servicesGate);

}  // namespace gsm

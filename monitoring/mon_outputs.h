#pragma once
// The meter's eight outputs (meter parameter 0x43): their row texts and the manual requests.
#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>

constexpr int MonOutputCount = 8;
constexpr int MonRelayCols = 5;

// Bits of an output's state byte.
enum : uint8_t {
  moOn = 0x01,
  moBusy = 0x02,
  moUsed = 0x08,
  moManual = 0x10,  // after a read: a pending request of ours
  moLevel1 = 0x20,
  moExists = 0x40,
  moActive1 = 0x80,
};

struct TMonRelayColumn {
  const char* Title;  // UTF-8
  int Width;
};
extern const std::array<TMonRelayColumn, MonRelayCols> MonRelayColumns;

// "Состояние", "Уровень" and "Время, с" of an output answer {state, seconds}.
QStringList MonOutputTexts(uint8_t state, uint8_t seconds);
// One click on "Изменить на": the state's next pending request and the texts of columns 3 and
// 4 ("Время, с" is left as it is when the click only changes the level).
void MonStepRequest(uint8_t& state, QString& changeTo, QString& seconds);
// The seconds of a request as typed: a whole number, 3 when not one or negative, at most 255.
uint8_t MonRequestSeconds(const QString& text);

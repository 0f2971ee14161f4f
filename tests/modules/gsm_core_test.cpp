// The GSM module's records without a meter: time-out corrections, profile bits and rows, UTC
// texts, text records at their byte limits, scrambling, status texts and the monitor's looks.
#include "gsm_core.h"

#include "exception.h"

#include <gtest/gtest.h>

namespace {

using namespace gsm;

TEST(GsmCore, TimeoutCorrections) {
  const struct {
    std::array<int, 8> in;
    bool timeGate;
    std::array<int, 8> out;
  } cases[] = {
      {{30, 5, 0, 10, 24, 0, 60, 0}, true, {60, 10, 0, 10, 24, 1, 60, 0}},     // 30 -> 60, 5 -> 10, 0 stays
      {{300, 0, 7, 10, 24, 5, 0, 0}, true, {300, 0, 10, 10, 24, 5, 5, 0}},     // upper bound below lower
      {{59, 10, 9, 10, 24, 0, 0, 0}, false, {60, 10, 10, 10, 24, 0, 0, 0}},    // no time gate: bounds untouched
      {{60, 11, 10, 1, 1, 3, 100, 0}, true, {60, 11, 10, 1, 1, 3, 100, 0}},    // nothing to correct
  };
  for (const auto& c : cases) {
    auto w = c.in;
    CorrectTimeouts(w, c.timeGate);
    EXPECT_EQ(w, c.out) << c.in[0] << " " << c.timeGate;
  }
  const auto rec = TimeoutsRecord({300, 1, 2, 3, 4, 5, 6, 7}, false).ToBytes();
  EXPECT_EQ(rec[6], 3);
  EXPECT_EQ(rec[8], 0);  // words 4-6 only with the time gate, word 7 never
  const auto full = TimeoutsRecord({300, 1, 2, 3, 4, 5, 6, 7}, true).ToBytes();
  EXPECT_EQ(full[0] | full[1] << 8, 300);
  EXPECT_EQ(full[12], 6);
  EXPECT_EQ(full[14], 0);
}

TEST(GsmCore, Gates) {
  const struct {
    int version, kind;
    bool services, time, restart;
  } cases[] = {
      {350, 1, false, false, false}, {351, 1, true, false, false}, {357, 1, true, true, false},
      {360, 1, true, true, true},    {300, 5, true, true, true},
  };
  for (const auto& c : cases) {
    const TGsmGates g = TGsmGates::For(c.version, c.kind);
    EXPECT_EQ(g.Services, c.services) << c.version;
    EXPECT_EQ(g.Time, c.time) << c.version;
    EXPECT_EQ(g.Restart, c.restart) << c.version;
  }
}

TEST(GsmCore, UtcTextsAndNumbers) {
  EXPECT_EQ(UtcText(3), QStringLiteral("+3"));
  EXPECT_EQ(UtcText(0), QStringLiteral("+0"));
  EXPECT_EQ(UtcText(-5), QStringLiteral("-5"));
  EXPECT_EQ(NumberOr(QStringLiteral("+3"), 3), 3);
  EXPECT_EQ(NumberOr(QStringLiteral("-5"), 3), -5);
  EXPECT_EQ(NumberOr(QStringLiteral("UTC"), 3), 3);
  EXPECT_EQ(NumberOr(QString(), 123), 123);
}

TEST(GsmCore, RangesAreCheckedByGate) {
  TGsmModel m;
  const TGsmGates none = TGsmGates::For(350, 1), all = TGsmGates::For(360, 1);
  m.FNtpPort = 70000;
  m.FUtcOffset = 200;
  EXPECT_NO_THROW(CheckRanges(m, none));  // neither goes to such a meter
  EXPECT_THROW(CheckRanges(m, all), Exception);
  m = {};
  m.FTimeouts[0] = -1;
  EXPECT_THROW(CheckRanges(m, all), Exception);
  m = {};
  m.FSmtpPort = 65536;
  EXPECT_THROW(CheckRanges(m, none), Exception);
}

TEST(GsmCore, TextSlotsAtTheirByteLimit) {
  // Cyrillic is one byte in Windows-1251: 80 characters fill the record, the 81st is cut.
  const QString cyr = QString(81, QChar(0x0416));  // Ж
  const TTextSlot slot = TextToSlot(cyr);
  EXPECT_EQ(slot[79], 0xC6);
  EXPECT_EQ(slot[80], 0);
  EXPECT_EQ(SlotText(slot), QString(80, QChar(0x0416)));
  // Converted first, then cut: a character without a code becomes '?' and counts one byte.
  const TTextSlot mixed = TextToSlot(QStringLiteral("a€b") + QString(3, QChar(0x4E2D)), 5);
  EXPECT_EQ(SlotText(mixed), QStringLiteral("a€b??"));  // the euro sign has a code (0x88)
  EXPECT_EQ(mixed[1], 0x88);
  // An answer filled to the end is cut where the record says.
  std::uint8_t answer[84];
  std::fill(std::begin(answer), std::end(answer), 'x');
  EXPECT_EQ(SlotText(SlotFromAnswer(answer, 82, 80)), QString(80, QLatin1Char('x')));
  EXPECT_EQ(SlotText(SlotFromAnswer(answer, 81, 81)), QString(81, QLatin1Char('x')));
}

TEST(GsmCore, ProfileRowsAndBits) {
  ASSERT_EQ(ProfileRowCount, 51);
  TSendProfile p;
  const auto row = [](const char* text, int from = 0) {
    for (int i = from; i < ProfileRowCount; ++i)
      if (QString::fromUtf8(ProfileRows[i].Text) == QString::fromUtf8(text)) return ProfileRows[i];
    ADD_FAILURE() << text;
    return ProfileRows[0];
  };
  // Always-selected rows are ticked in "Событие" and cannot change.
  for (const char* fixed : {"Тип", "Заводской номер", "Дата и время"}) {
    EXPECT_TRUE(CellTicked(p, row(fixed), ColEvent)) << fixed;
    EXPECT_FALSE(ToggleCell(p, row(fixed), ColEvent)) << fixed;
  }
  EXPECT_FALSE(ToggleCell(p, row("   Архив"), ColEvent));
  // Period rows: the same bit in the word of each column the row offers.
  EXPECT_TRUE(ToggleCell(p, row("Ток"), ColHour));
  EXPECT_EQ(p.Words[3], 1u << 1);
  EXPECT_FALSE(ToggleCell(p, row("На начало суток"), ColMonth));  // only "День"
  EXPECT_TRUE(ToggleCell(p, row("На начало суток"), ColDay));
  EXPECT_EQ(p.Words[4], 1u << 17);
  // Word 0 rows.
  EXPECT_TRUE(ToggleCell(p, row("Q-, R-"), ColEvent));
  EXPECT_TRUE(ToggleCell(p, row("Тариф H"), ColEvent));
  EXPECT_TRUE(ToggleCell(p, row("Приращение за год", 29), ColYear));  // losses
  EXPECT_EQ(p.Words[0], (1u << 27) | (1u << 7));
  EXPECT_EQ(p.Words[6], 1u << 12);
  EXPECT_TRUE(CellTicked(p, row("Q-, R-"), ColEvent));
  EXPECT_TRUE(ToggleCell(p, row("Q-, R-"), ColEvent));
  EXPECT_FALSE(CellTicked(p, row("Q-, R-"), ColEvent));
  // The record: seven little-endian words, bytes 28 and 29 zero.
  p.Words[6] = 0x01020304;
  const auto bytes = p.ToBytes();
  EXPECT_EQ(bytes[24], 4);
  EXPECT_EQ(bytes[27], 1);
  EXPECT_EQ(bytes[28], 0);
  EXPECT_EQ(TSendProfile::FromBytes(bytes.data()), p);
}

TEST(GsmCore, ScramblingUsesTheSerialKeyAndAStartPerPassword) {
  const QByteArray serial("12345678  ");
  const TTextSlot empty{};
  const auto smtp = ScramblePassword(empty, serial, TPasswordKind::Smtp);
  const auto apn = ScramblePassword(empty, serial, TPasswordKind::Apn);
  EXPECT_NE(smtp, apn);
  EXPECT_EQ(smtp[80], 0);
  EXPECT_EQ(apn[80], 0);
  // Each byte is the text byte combined with the same key: scrambling twice gives the text.
  const TTextSlot pass = TextToSlot(QStringLiteral("пароль"));
  const auto once = ScramblePassword(pass, serial, TPasswordKind::Apn);
  for (int i = 0; i < 80; ++i) EXPECT_EQ(once[size_t(i)] ^ apn[size_t(i)], pass[size_t(i)]) << i;
  // The key repeats every 8 bytes: character i mod 8 of the serial number.
  const auto other = ScramblePassword(empty, QByteArray("92345678  "), TPasswordKind::Apn);
  for (int i = 0; i < 80; ++i) EXPECT_EQ(other[size_t(i)] == apn[size_t(i)], i % 8 != 0) << i;
}

TEST(GsmCore, StatusTexts) {
  EXPECT_EQ(StatusText(0xA8), QStringLiteral("(ОШИБКА) Установка адреса получателя"));
  EXPECT_EQ(StatusText(128), QStringLiteral("Успешно выполнено"));
  EXPECT_EQ(StatusText(101), QStringLiteral("Время скорректировано успешно"));
  for (int undefined : {4, 130, 131, 133, 136, 229, 255})  // 133: 128 + "Готовность", which has no error form
    EXPECT_EQ(StatusText(undefined), QStringLiteral("Неопределенный код!")) << undefined;
  EXPECT_EQ(ProfileName(4), QStringLiteral("Входящие SMS"));
  EXPECT_EQ(ProfileName(0), QStringLiteral("Профиль 0"));
  EXPECT_EQ(ProfileName(6), QString());
}

TEST(GsmCore, MonitorTexts) {
  const std::uint8_t transmit[6] = {0x05, 0xA8, 0x02, 0x00, 0xF9, 0xFF};
  const std::uint8_t clock[20] = {101, 0xE3, 5, 4, 3, 2, 1, 26, 0, 0, 10, 17, 12, 26, 2, 0, 10, 17, 12, 26};
  const TGsmClockState c = TGsmClockState::FromBytes(clock);
  TMonitorTexts t = MonitorTexts(TGsmTransmitState::FromBytes(transmit), &c, true);
  EXPECT_EQ(t.Profile, QStringLiteral("02"));
  EXPECT_EQ(t.ProfileDesc, QStringLiteral("Профиль 2"));
  EXPECT_EQ(t.CurKod, QStringLiteral("0005"));
  EXPECT_EQ(t.CurDescr, QStringLiteral("Готовность"));
  EXPECT_EQ(t.TestKod, QStringLiteral("00A8"));
  EXPECT_EQ(t.TestDescr, QStringLiteral("(ОШИБКА) Установка адреса получателя (-7)"));
  EXPECT_EQ(t.SyncKod, QStringLiteral("00E3"));
  EXPECT_EQ(t.SyncDescr, QStringLiteral("[02-01-2026 03:04:05] (ОШИБКА) Запрос времени NTP"));
  EXPECT_EQ(t.SuccessSyncDescr, QStringLiteral("Время скорректировано успешно"));
  EXPECT_EQ(t.SuccessTime, QStringLiteral("[17-12-2026 10:00:00]  =>  [17-12-2026 10:00:02]"));
  t = MonitorTexts(TGsmTransmitState::FromBytes(transmit), nullptr, false);
  EXPECT_EQ(t.TestDescr, QStringLiteral("(ОШИБКА) Установка адреса получателя"));  // no detail without services
  EXPECT_EQ(t.SuccessTime, QStringLiteral("-"));
}

TEST(GsmCore, ChannelLooks) {
  const auto looks = [](std::uint8_t b0, std::uint8_t b1) {
    const std::uint8_t f[2] = {b0, b1};
    return ChannelLooks(f);
  };
  TChannelLooks l = looks(0x18, 0);  // CSD and TCP present, no connection
  EXPECT_EQ(l.Csd.Color, TPanelColor::Yellow);
  EXPECT_EQ(l.Tcp.Color, TPanelColor::Yellow);
  EXPECT_EQ(l.Send, TPanelLook{});
  l = looks(0x03 | 0x04, 0);  // TCP connection, alarm
  EXPECT_EQ(l.Stat, TPanelColor::Red);
  EXPECT_EQ(l.Tcp.Color, TPanelColor::Lime);
  EXPECT_EQ(l.Csd.Color, TPanelColor::BtnFace);
  l = looks(0x01 | 0x10 | 0x60, 0x05);  // CSD connection, SMS, NTP; sending by e-mail
  EXPECT_EQ(l.Csd.Color, TPanelColor::Lime);
  EXPECT_EQ(l.Tcp.Color, TPanelColor::Yellow);
  EXPECT_EQ(l.Sms.Color, TPanelColor::Lime);
  EXPECT_EQ(l.Ntp.Color, TPanelColor::Lime);
  EXPECT_EQ(l.Send, (TPanelLook{TPanelColor::Lime, QStringLiteral("SEND EMAIL")}));
  EXPECT_EQ(looks(0x80, 0x10).Send, (TPanelLook{TPanelColor::Aqua, QStringLiteral("TEST FTP")}));
  EXPECT_EQ(looks(0x80, 0x00).Send, (TPanelLook{TPanelColor::Aqua, QStringLiteral("TEST")}));
}

}  // namespace

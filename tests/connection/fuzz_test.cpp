// Bounded random runs: answers of any bytes and length, malformed connection strings and
// settings lists. Nothing may crash or point outside the receive buffer.
#include "com.h"
#include "exception.h"
#include "fake_port.h"
#include "link.h"

#include <gtest/gtest.h>

#include <random>

namespace {

// Each round gives a fresh connection random link state, sends one random request through a
// scripted port and accepts two outcomes: an answer that lies inside the receive buffer, or an
// Exception with a text. The seed is fixed, so a failing round can be repeated.
TEST(Fuzz, ArbitraryAnswersStayInsideTheBuffer) {
  std::mt19937 rng(20261217);
  auto byte = [&] { return static_cast<std::uint8_t>(rng() & 0xFF); };
  for (int round = 0; round < 20000; ++round) {
    TConnection c;
    auto* port = new FakePort;
    c.UsePort(port);
    c.FNetAddress = byte();
    c.FProtocol = static_cast<int>(rng() % 2);
    c.FAddressBySerial = rng() % 2;
    c.FAttempts = static_cast<int>(rng() % 2);
    const bool fixed = rng() % 4 == 0;
    port->Answer = [&](const Bytes& req) {
      std::deque<Bytes> pieces;
      const int count = 1 + static_cast<int>(rng() % 3);
      for (int p = 0; p < count; ++p) {
        Bytes b;
        const int mode = static_cast<int>(rng() % 4);
        if (mode == 0) {
          // The request with a few bytes changed and a valid CRC: passes the CRC, fails later.
          b.assign(req.begin(), req.end() - 2);
          for (int k = 0; k < 3; ++k) b[rng() % b.size()] = byte();
          // In a prefixed frame byte 3 is the length byte, so half of these answers get a random
          // one under a valid CRC.
          if (b.size() > 3 && rng() % 2) b[3] = byte();
          b = WithCrc(b, b.size() > 1 && b[0] == 0xFF);
        } else {
          // Lengths run from 0 to 299, so an answer may be empty or longer than the 256-byte
          // buffer.
          const int len = static_cast<int>(rng() % 300);
          for (int k = 0; k < len; ++k) b.push_back(byte());
          // Two bytes are dropped before the CRC is added, so the length stays as drawn. Modes 2
          // and 3 keep their raw bytes.
          if (mode == 1 && b.size() >= 2) b = WithCrc(Bytes(b.begin(), b.end() - 2), rng() % 2);
        }
        pieces.push_back(b);
      }
      return pieces;
    };
    Bytes req(1 + rng() % 40);
    for (auto& b : req) b = byte();
    TMeterRequest r;
    r.Data = req.data();
    r.Length = static_cast<std::uint8_t>(req.size());
    r.AnswerLength = byte();
    try {
      const std::uint8_t status = fixed ? c.ExchangeFixed(r) : c.Exchange(r);
      (void)status;
      ASSERT_GE(r.Answer, c.FRxBuffer);
      ASSERT_GE(r.DataLength, 0);
      // Four header bytes, the data and the two CRC bytes must end within the 256 bytes.
      ASSERT_LE(r.Answer + 4 + r.DataLength + 2, c.FRxBuffer + 256);
      // The byte after the data is zero, so callers can read the data as a C string.
      ASSERT_EQ(r.Answer[4 + r.DataLength], 0);
    } catch (const Exception& e) {
      ASSERT_FALSE(e.Message().isEmpty());
    }
  }
}

// Joining fragments of the real grammar gets deeper into the parser than random characters would.
TEST(Fuzz, MalformedConnectionStringsAndSettings) {
  std::mt19937 rng(1217);
  const QStringList pieces = {QStringLiteral("Opto"), QStringLiteral("RS232"), QStringLiteral("RS485"),
                              QStringLiteral("MBUS"), QStringLiteral("Модем"), QStringLiteral("PLCModem"),
                              QStringLiteral("CL"),   QStringLiteral("XPort"), QStringLiteral("["),
                              QStringLiteral("]"),    QStringLiteral("("),     QStringLiteral(")"),
                              QStringLiteral(","),    QStringLiteral("="),     QStringLiteral("0"),
                              QStringLiteral("3"),    QStringLiteral("255"),   QStringLiteral("99999999999"),
                              QStringLiteral("-1"),   QStringLiteral("even"),  QStringLiteral("togle"),
                              QStringLiteral("?"),    QStringLiteral("é"),     QStringLiteral(" ")};
  for (int round = 0; round < 20000; ++round) {
    QString s;
    const int n = static_cast<int>(rng() % 12);
    for (int k = 0; k < n; ++k) s += pieces[static_cast<int>(rng() % pieces.size())];
    TConnectionValues v;
    try {
      // The caller owns the returned port. Deleting it at once keeps 20000 rounds from leaking.
      delete TConnection::ParseConnectionString(s, v);
    } catch (const Exception& e) {
      ASSERT_FALSE(e.Message().isEmpty());
    }
    // The addresses run from -20 to 279, so both refused ends are reached.
    const QString moved = TConnection::SetAddressIn(s, static_cast<int>(rng() % 300) - 20);
    // A rewritten string has a "=" even without a name, as in "=Opto[0]"; a refused one comes back
    // unchanged.
    ASSERT_TRUE(moved == s || moved.contains(QLatin1Char('=')));
    try {
      // Cutting off up to five characters lets lists start in the middle of a word. A list that is
      // accepted must still hold a usable port and speed.
      const TComSettings r = ParseComSettings(TOpto::DefaultSettings(), s.mid(static_cast<int>(rng() % 6)));
      ASSERT_NE(r.Port, 0u);
      ASSERT_GE(r.BaudRate, 100u);
      ASSERT_LE(r.BaudRate, 38400u);
    } catch (const Exception& e) {
      ASSERT_FALSE(e.Message().isEmpty());
    }
  }
}

}  // namespace

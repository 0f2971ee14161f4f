#pragma once
// A scripted transport: every written frame goes to a handler that returns the answer as
// pieces, one per Read.
#include "port_face.h"

#include <QByteArray>

#include <deque>
#include <functional>
#include <vector>

using Bytes = std::vector<std::uint8_t>;

class FakePort : public TPort {
 public:
  std::function<std::deque<Bytes>(const Bytes& request)> Answer;
  std::vector<Bytes> Written;
  std::vector<int> ReadSizes, ReadTimeouts;
  int ShortWrites = 0;  // the next this many writes come back short
  std::deque<Bytes> Pending;
  int Purges = 0;
  std::uint8_t TypeCode = 3;
  int MaxFrame = 128;

  int Open() override { return 0; }
  int Write(const std::uint8_t* data, int n) override {
    Written.emplace_back(data, data + n);
    if (ShortWrites > 0) {
      --ShortWrites;
      return n - 1;
    }
    Pending = Answer ? Answer(Written.back()) : std::deque<Bytes>{};
    return n;
  }
  int Read(std::uint8_t* buffer, int n, int timeoutMs) override {
    ReadSizes.push_back(n);
    ReadTimeouts.push_back(timeoutMs);
    if (Pending.empty()) return 0;
    Bytes piece = Pending.front();
    Pending.pop_front();
    const int k = std::min<int>(n, static_cast<int>(piece.size()));
    std::copy(piece.begin(), piece.begin() + k, buffer);
    return k;
  }
  void Purge() override {
    ++Purges;
    Pending.clear();
  }
  int GetMaxFrameSize() const override { return MaxFrame; }
  std::uint8_t GetTypeCode() const override { return TypeCode; }
  bool SameSettings(const TPort*) const override { return true; }
};

// CRC-16/MODBUS written out bit by bit, independent of the table form under test.
inline std::uint16_t RefCrc16(const Bytes& b, size_t n) {
  std::uint16_t c = 0xFFFF;
  for (size_t i = 0; i < n; ++i) {
    c ^= b[i];
    for (int k = 0; k < 8; ++k) c = (c & 1) ? (c >> 1) ^ 0xA001 : c >> 1;
  }
  return c;
}

// Appends the CRC high byte first; complemented for the header form.
inline Bytes WithCrc(Bytes b, bool header = false) {
  std::uint16_t c = RefCrc16(b, b.size());
  if (header) c = static_cast<std::uint16_t>(~c);
  b.push_back(static_cast<std::uint8_t>(c >> 8));
  b.push_back(static_cast<std::uint8_t>(c & 0xFF));
  return b;
}

#include <QString>
#include <ostream>

inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

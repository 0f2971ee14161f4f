#pragma once
// A meter in memory for the tabs' read loops: answers by parameter and index bytes, refusals by
// status code, and a log of the requests.
#include "device.h"
#include "tab_meter.h"

#include <QByteArray>
#include <QDateTime>

#include <cstring>

#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

class TFakeMeter : public TTabMeter {
 public:
  using Key = std::tuple<int, int, int, int>;
  struct Answer {
    QByteArray data;
    int status = 0;
  };
  std::map<Key, Answer> answers;            // exact index bytes
  std::map<int, Answer> byParam;            // any index bytes
  std::vector<Key> log;
  int version = 400;
  QByteArray buffer;

  TFakeMeter() { SetTabMeter(this); }
  ~TFakeMeter() override { SetTabMeter(nullptr); }

  void Set(int p, int a, int b, int c, QByteArray data) { answers[{p, a, b, c}] = {std::move(data), 0}; }
  void Refuse(int p, int a, int b, int c, int status) { answers[{p, a, b, c}] = {{}, status}; }
  void SetAny(int p, QByteArray data) { byParam[p] = {std::move(data), 0}; }
  void RefuseAny(int p, int status) { byParam[p] = {{}, status}; }
  int Count(int param) const {
    int n = 0;
    for (const auto& k : log) n += std::get<0>(k) == param;
    return n;
  }

  TMeterAnswer ReadParam(uint8_t param, int) override { return ReadParamEx(param, 0, 0, 0, 0); }
  TMeterAnswer ReadParamEx(uint8_t p, uint8_t a, uint8_t b, uint8_t c, int) override {
    log.emplace_back(p, a, b, c);
    const Answer* found = nullptr;
    if (auto it = answers.find({p, a, b, c}); it != answers.end()) found = &it->second;
    else if (auto jt = byParam.find(p); jt != byParam.end()) found = &jt->second;
    if (!found) throw TDeviceException(2);
    if (found->status) throw TDeviceException(found->status);
    buffer = found->data;
    return {reinterpret_cast<const uint8_t*>(buffer.constData()), int(buffer.size())};
  }
  struct Written {
    int param;
    QByteArray data;
    int timeout;
    int sub = -1;  // -1: WriteParam
  };
  std::vector<Written> writes;
  std::map<std::pair<int, int>, int> writeStatus;  // (param, sub) -> refusal
  std::vector<std::string> session;               // "open 5", "write 30 13", "close" in order
  int kind = 1;
  void WriteParam(uint8_t p, const void* data, uint8_t n, int timeout) override {
    writes.push_back({p, QByteArray(static_cast<const char*>(data), n), timeout});
  }
  void WriteParamEx(uint8_t p, uint8_t sub, const void* data, uint8_t n, int timeout) override {
    session.push_back("write " + std::to_string(p) + " " + std::to_string(sub));
    if (auto it = writeStatus.find({p, sub}); it != writeStatus.end()) throw TDeviceException(it->second);
    writes.push_back({p, QByteArray(static_cast<const char*>(data), n), timeout, sub});
  }
  void OpenAccess(uint8_t flags) override { session.push_back("open " + std::to_string(flags)); }
  void CloseSession() override { session.push_back("close"); }
  int GetVersion() override { return version; }
  int GetDeviceType() override { return kind; }
};

inline QByteArray MeterTime(const QDateTime& t) {
  const TMeterDateTime m = MeterTimeToBytes(t);
  return QByteArray(reinterpret_cast<const char*>(&m), sizeof m);
}

inline QByteArray Le32(std::initializer_list<int64_t> values) {
  QByteArray out;
  for (int64_t v : values)
    for (int i = 0; i < 4; ++i) out.append(char(uint32_t(v) >> (8 * i)));
  return out;
}

// IEEE single floats, little-endian.
inline QByteArray F32(std::initializer_list<float> values) {
  QByteArray out;
  for (float v : values) {
    uint32_t bits;
    std::memcpy(&bits, &v, 4);
    for (int i = 0; i < 4; ++i) out.append(char(bits >> (8 * i)));
  }
  return out;
}

// Bytes as the answer a decoder gets.
inline TMeterAnswer AnswerOf(const QByteArray& bytes) {
  return {reinterpret_cast<const uint8_t*>(bytes.constData()), int(bytes.size())};
}

// Parameter 52 or 34 record; `floats` chooses the ratio form.
inline QByteArray DisplayRecord(bool floats, float ki, float ku, std::initializer_list<int> tail) {
  QByteArray out;
  for (float r : {ki, ku}) {
    uint32_t bits;
    if (floats) std::memcpy(&bits, &r, 4);
    else bits = uint32_t(r);
    for (int i = 0; i < 4; ++i) out.append(char(bits >> (8 * i)));
  }
  for (int b : tail) out.append(char(b));
  return out;
}

inline QByteArray ArhivBytes(const QDateTime& t, uint16_t events, uint8_t detail) {
  QByteArray out = MeterTime(t);
  out.append(char(events & 0xFF));
  out.append(char(events >> 8));
  out.append(char(detail));
  out.append(char(0));
  return out;
}

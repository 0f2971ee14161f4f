#pragma once
// One meter's model: answers by command, parameter and index bytes, passwords and access,
// the clock. No I/O and no locking here; MeterSim serialises every call.
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <QDateTime>

#include "profile.h"

namespace metersim {

using Bytes = std::vector<uint8_t>;

struct AnswerEntry {
  uint8_t command = 3;
  uint8_t parameter = 0;
  Bytes index;  // leading index bytes that must match; the rest match anything
  uint8_t status = 0;
  Bytes data;
};

// Answers that change from one read to the next (module fixtures): each read of the parameter
// and leading index bytes answers the next entry, wrapping around.
struct Rotation {
  uint8_t parameter = 0;
  Bytes index;
  std::vector<Bytes> answers;
  size_t next = 0;
};

struct MeterModel {
  std::string serial = "00000000";
  uint8_t address = 0;
  std::string passwords[2] = {"47158263", "47158263"};
  int access = -1;  // -1 none, 0 main, 1 additional
  int64_t clockOffset = 0;
  std::vector<AnswerEntry> answers;
  std::map<uint8_t, std::vector<uint8_t>> clears;     // what -> parameters it zeroes
  std::set<uint8_t> additionalWritable = {21, 23, 35};  // writable with the additional password
  std::set<std::pair<uint8_t, int>> openWrites;        // (parameter, sub or -1): no access needed
  std::map<std::pair<uint8_t, int>, uint8_t> writeStatus;  // forced status of a write
  ProfileGenerator profile;  // load-profile slices computed on request (profile.h)
  std::vector<Rotation> rotations;                         // module_model.cpp

  MeterModel();

  // The entry a request hits, or nullptr.
  const AnswerEntry* Find(uint8_t command, uint8_t parameter, const Bytes& args) const;
  void Set(const AnswerEntry& e);  // replaces an entry with the same key
  // Status and data for one request. `now` is the meter clock.
  std::pair<uint8_t, Bytes> Handle(uint8_t command, uint8_t parameter, const Bytes& args,
                                   const QDateTime& clockSource);
  QDateTime Clock(const QDateTime& source) const { return source.addSecs(clockOffset); }
};

// Six bytes [s][m][h][D][M][Y-2000].
Bytes MeterTimeBytes(const QDateTime& t);
// The meter's clock knows no summer time: its times are date and time fields with the UTC
// timespec, stepped without the PC's zone rules. Invalid when the date or time is.
QDateTime MeterWallTime(const QDate& date, const QTime& time);
QDateTime MeterWallTime(const QDateTime& when);  // the same fields, whatever the timespec
QDateTime MeterTimeFromBytes(const uint8_t* b);  // invalid QDateTime when no valid date

// Fixture text into a model (see fixtures/README). False with "line N: reason" in *error.
// `now` resolves "clock at ...".
bool ParseFixture(const std::string& text, MeterModel& model, std::string* error,
                  const QDateTime& now);
// One data list ("01 02 u16:300 \"text\" ...") into bytes.
bool ParseData(const std::string& text, Bytes& out, std::string* error);

std::string PadPassword(const std::string& text);  // cut or blank-padded to 8

}  // namespace metersim

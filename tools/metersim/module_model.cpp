/*
 * Answers the requests whose result needs more than a fixed fixture entry: rotating reads, the
 * battery command and writes of certain records. ParseRotation fills the model's rotations and
 * HandleModuleRequest serves them, moving the position on, so a read changes the model. An empty
 * optional passes the request on, while a status and data pair ends it. The battery command also
 * leans on fixture answers: parameter 20 decides its access rule and parameter 18 supplies the
 * bytes under the guard.
 */
#include "module_model.h"

#include "gsm_model.h"

#include <cstdlib>

namespace metersim {

namespace {

constexpr uint8_t kOk = 0;
constexpr uint8_t kNoArgument = 3;
constexpr uint8_t kUnauthorised = 4;
constexpr uint8_t kCmdWrite = 16;
constexpr uint8_t kCmdBattery = 0x69;
constexpr uint8_t kPrmModule = 69;
constexpr uint8_t kSubLinkState = 0x9B;
constexpr uint8_t kSubRestart = 0xF0;

// Base 0 lets strtol take decimal, 0x hex and leading-zero octal, so "010" is 8. Trailing
// characters or a value outside 0..255 fail and leave v untouched.
bool Byte(const std::string& s, uint8_t& v) {
  char* end = nullptr;
  const long n = std::strtol(s.c_str(), &end, 0);
  if (s.empty() || *end || n < 0 || n > 255) return false;
  v = static_cast<uint8_t>(n);
  return true;
}

// Record lengths the meter takes for a write: (parameter, sub-index) -> bytes.
struct RecordLength {
  uint8_t parameter;
  int sub;  // -1: any
  size_t length;
};
// Lengths leave out the sub-index byte, so a write of parameter 23, sub-index 2 needs seven
// argument bytes.
const RecordLength RecordLengths[] = {
    {23, 2, 6}, {23, 3, 6}, {kPrmModule, 0x6F, 27}, {kPrmModule, 0x89, 16}, {kPrmModule, kSubRestart, 0}, {67, -1, 2},
};

// CRC-8/MAXIM of the serial number, the guard byte of the battery command.
uint8_t GuardCrc(const Bytes& data) {
  uint8_t crc = 0;
  for (uint8_t b : data) {
    crc ^= b;
    for (int i = 0; i < 8; ++i) crc = (crc & 1) ? static_cast<uint8_t>((crc >> 1) ^ 0x8C) : static_cast<uint8_t>(crc >> 1);
  }
  return crc;
}

bool Matches(const Bytes& index, const Bytes& args) {
  if (index.size() > args.size()) return false;
  for (size_t i = 0; i < index.size(); ++i)
    if (index[i] != args[i]) return false;
  return true;
}

// Software version from parameter 20 ("3.24" -> 324).
int Version(const MeterModel& m) {
  // Without an entry the version stays 0, which the battery command treats as older than 302. The
  // dot uses up one of the four characters read.
  const AnswerEntry* e = m.Find(3, 20, {});
  int v = 0, digits = 0;
  if (e)
    for (uint8_t c : e->data) {
      if (digits == 4 || c == 0) break;
      if (c >= '0' && c <= '9') v = v * 10 + (c - '0');
      ++digits;
    }
  return v;
}

Bytes SerialAnswer(const MeterModel& m) {
  if (const AnswerEntry* e = m.Find(3, 18, {}); e && e->status == 0) return e->data;
  Bytes s(m.serial.begin(), m.serial.end());
  s.resize(10, ' ');
  return s;
}

}  // namespace

bool ParseRotation(const std::vector<std::string>& words, const std::string& rhs, MeterModel& m, std::string* error) {
  Rotation r;
  if (words.size() < 2 || !Byte(words[1], r.parameter) || rhs.empty()) {
    *error = "rotate PARAMETER [INDEX...] = DATA | DATA ...";
    return false;
  }
  for (size_t k = 2; k < words.size(); ++k) {
    uint8_t b;
    if (!Byte(words[k], b)) {
      *error = "bad index bytes";
      return false;
    }
    r.index.push_back(b);
  }
  size_t from = 0;
  for (;;) {
    const size_t bar = rhs.find('|', from);
    Bytes data;
    if (!ParseData(rhs.substr(from, bar == std::string::npos ? std::string::npos : bar - from), data, error))
      return false;
    r.answers.push_back(data);
    if (bar == std::string::npos) break;
    from = bar + 1;
  }
  // The model changes only after every answer has parsed, so a bad line leaves it as it was. At
  // least one answer has been pushed by now, which the modulo in HandleModuleRequest relies on.
  std::erase_if(m.rotations, [&](const Rotation& x) { return x.parameter == r.parameter && x.index == r.index; });
  m.rotations.push_back(r);
  return true;
}

std::optional<std::pair<uint8_t, Bytes>> HandleModuleRequest(MeterModel& m, uint8_t command, uint8_t parameter,
                                                             const Bytes& args) {
  if (command == 3 || command == 4) {
    Rotation* best = nullptr;
    // The longest matching index wins: with rotations for 69 and for 69 0x9B, a read starting with
    // 0x9B takes the second.
    for (Rotation& r : m.rotations)
      if (r.parameter == parameter && Matches(r.index, args) && (!best || r.index.size() > best->index.size()))
        best = &r;
    if (!best) return std::nullopt;
    const Bytes answer = best->answers[best->next];
    best->next = (best->next + 1) % best->answers.size();
    return std::make_pair(kOk, answer);
  }

  if (command == kCmdBattery) {
    // A fixture entry matters here only with a nonzero status, which then comes before the access
    // and guard checks.
    if (const AnswerEntry* forced = m.Find(command, parameter, args); forced && forced->status)
      return std::make_pair(forced->status, Bytes{});
    // [0x69][0][guard][value u32]: the older meters want the main password open.
    if (Version(m) < 302 && m.access != 0) return std::make_pair(kUnauthorised, Bytes{});
    // Five bytes are the guard and a four-byte value; the value itself is not examined.
    if (args.size() != 5 || args[0] != GuardCrc(SerialAnswer(m))) return std::make_pair(kNoArgument, Bytes{});
    return std::make_pair(kOk, Bytes{});
  }

  if (command == kCmdWrite && !args.empty()) {
    const uint8_t sub = args[0];
    // Without access the general model refuses; with it a record of the wrong length is refused.
    if (m.access != 0 && !(m.access == 1 && m.additionalWritable.count(parameter))) return std::nullopt;
    if (parameter == kPrmModule && sub == kSubLinkState) return std::make_pair(kNoArgument, Bytes{});
    if (parameter == kPrmModule)
      if (auto gsm = HandleGsmWrite(m, sub, Bytes(args.begin() + 1, args.end()))) return gsm;
    for (const RecordLength& r : RecordLengths) {
      if (r.parameter != parameter || (r.sub >= 0 && r.sub != sub)) continue;
      // A record of the right length, other than the restart, gets no answer here: the loop runs
      // out and the general model takes the write.
      if (args.size() - 1 != r.length) return std::make_pair(kNoArgument, Bytes{});
      if (parameter == kPrmModule && sub == kSubRestart) {
        // The module restarts: its link states begin their sequence again.
        for (Rotation& x : m.rotations)
          if (x.parameter == kPrmModule && Matches(x.index, Bytes{kSubLinkState})) x.next = 0;
        return std::make_pair(kOk, Bytes{});
      }
    }
  }
  return std::nullopt;
}

}  // namespace metersim

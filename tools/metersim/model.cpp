/*
 * Turns a fixture text into a MeterModel and answers requests from that model. ParseFixture works
 * line by line, with ParseData turning data tokens into bytes, and fills the answer list,
 * passwords, write rules and clock offset. Handle takes a command, parameter and arguments,
 * searches or changes that same state, and returns a status with data. A plain write lands in the
 * entries that reads are served from, so a later read shows it. The clock is kept as an offset
 * from a source time, which the caller passes with each request. Access gained by a password check
 * stays in the model until an end-of-session request.
 */
#include "model.h"

#include "module_model.h"
#include "outputs.h"

#include <algorithm>
#include <cstring>
#include <sstream>

#include <QString>
#include <QStringList>

#include "codepage.h"
#include "tariffs.h"

namespace metersim {

namespace {

// Status values Handle returns by itself; a fixture may make an entry answer with other nonzero
// ones. A nonzero status goes out without data.
constexpr uint8_t kStatusOk = 0;
constexpr uint8_t kNoFunction = 1;
constexpr uint8_t kNoParameter = 2;
constexpr uint8_t kNoArgument = 3;
constexpr uint8_t kUnauthorised = 4;

std::string Trim(const std::string& s) {
  size_t b = s.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return {};
  size_t e = s.find_last_not_of(" \t\r\n");
  return s.substr(b, e - b + 1);
}

std::vector<std::string> Words(const std::string& s) {
  std::istringstream in(s);
  std::vector<std::string> w;
  std::string t;
  while (in >> t) w.push_back(t);
  return w;
}

// Base 0 lets the prefix choose the base: "0x10" is 16, but "010" is octal 8. Digits followed by
// other characters ("12x") are refused by the length check, while overflow or no digits at all
// make stoll throw, which also ends as false.
bool ParseNumber(const std::string& s, long long& v) {
  if (s.empty()) return false;
  try {
    size_t used = 0;
    v = std::stoll(s, &used, 0);
    return used == s.size();
  } catch (...) {
    return false;
  }
}

bool ParseByte(const std::string& s, uint8_t& v) {
  long long n;
  if (!ParseNumber(s, n) || n < 0 || n > 255) return false;
  v = static_cast<uint8_t>(n);
  return true;
}

bool IsHex(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }

// Low byte first; only the low n bytes are kept, so 0x010203 with n = 3 gives 03 02 01 and a
// negative value comes out in two's complement (-1 in one byte is FF).
void PutLE(Bytes& out, uint64_t v, int n) {
  for (int i = 0; i < n; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void PutBE(Bytes& out, uint64_t v, int n) {
  for (int i = n - 1; i >= 0; --i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

bool ParseDateTime(const std::string& text, QDateTime& t) {
  // 2026-12-17T10:00:00 or 2026-12-17 10:00:00, on the meter's wall clock: read in the PC's
  // zone, a time in its spring gap would be refused.
  std::string s = text;
  std::replace(s.begin(), s.end(), ' ', 'T');
  const QStringList parts = QString::fromStdString(s).split(QLatin1Char('T'));
  // Exactly one separator is accepted: a date alone gives one part and a doubled space gives
  // three, and both are refused.
  if (parts.size() != 2) return false;
  t = MeterWallTime(QDate::fromString(parts[0], Qt::ISODate), QTime::fromString(parts[1], Qt::ISODate));
  return t.isValid();
}

}  // namespace

// Cuts or fills with spaces to exactly 8 bytes, the length of the password field in a request, so
// stored and received passwords compare byte for byte. An empty text becomes 8 spaces.
std::string PadPassword(const std::string& text) {
  std::string s = text.substr(0, std::min<size_t>(8, text.size()));
  s.resize(8, ' ');
  return s;
}

// Plain binary fields, seconds first and the year counted from 2000: 2026-12-17 10:00:00 gives 00
// 00 0A 11 0C 1A. MeterTimeFromBytes reads the same order back, so the two must change together.
Bytes MeterTimeBytes(const QDateTime& t) {
  const QDate d = t.date();
  const QTime tm = t.time();
  return {static_cast<uint8_t>(tm.second()), static_cast<uint8_t>(tm.minute()),
          static_cast<uint8_t>(tm.hour()),   static_cast<uint8_t>(d.day()),
          static_cast<uint8_t>(d.month()),   static_cast<uint8_t>(d.year() - 2000)};
}

// UTC serves here only as a scale without clock changes: each valid date and time exists exactly
// once, and secsTo between two such values counts wall-clock seconds. An invalid date or time
// gives an invalid QDateTime for the caller to test.
QDateTime MeterWallTime(const QDate& date, const QTime& time) {
  if (!date.isValid() || !time.isValid()) return {};
  return QDateTime(date, time, Qt::UTC);
}

// Takes over the date and time fields, not the instant: 10:00 in a local zone becomes 10:00 on the
// meter's scale, with no conversion.
QDateTime MeterWallTime(const QDateTime& when) { return MeterWallTime(when.date(), when.time()); }

// Reads six bytes, so the caller must have checked the length. Fields out of range, such as month
// 13, give an invalid result instead of being carried over.
QDateTime MeterTimeFromBytes(const uint8_t* b) {
  return MeterWallTime(QDate(2000 + b[5], b[4], b[3]), QTime(b[2], b[1], b[0]));
}

// Appends to out without clearing it. On a bad token it returns false, with the bytes of the
// earlier tokens already in out.
bool ParseData(const std::string& text, Bytes& out, std::string* error) {
  auto fail = [&](const std::string& why) {
    if (error) *error = why;
    return false;
  };
  size_t i = 0;
  const size_t n = text.size();
  while (i < n) {
    if (std::isspace(static_cast<unsigned char>(text[i]))) {
      ++i;
      continue;
    }
    if (text[i] == '#') break;
    if (text[i] == '"') {
      std::string s;
      ++i;
      bool closed = false;
      while (i < n) {
        char c = text[i++];
        if (c == '"') {
          closed = true;
          break;
        }
        if (c == '\\' && i < n) {
          char e = text[i++];
          // "\0" stands for a zero byte; a backslash before another character just yields that
          // character, which is how a quote gets into a text.
          s += e == '0' ? '\0' : e;
        } else {
          s += c;
        }
      }
      if (!closed) return fail("unterminated text");
      // Meter texts are Windows-1251; the fixture is UTF-8. Escaped zero bytes pass as they are.
      size_t start = 0;
      // The bound includes start == s.size(), so an empty text or one ending in "\0" gets a last
      // pass with an empty part and leaves by the break. "A\0B" gives 41 00 42.
      while (start <= s.size()) {
        size_t z = s.find('\0', start);
        std::string part = s.substr(start, z == std::string::npos ? std::string::npos : z - start);
        const QByteArray a = platform::ToAnsi(QString::fromUtf8(part.data(), qsizetype(part.size())));
        out.insert(out.end(), a.begin(), a.end());
        if (z == std::string::npos) break;
        out.push_back(0);
        start = z + 1;
      }
      continue;
    }
    size_t j = i;
    while (j < n && !std::isspace(static_cast<unsigned char>(text[j]))) ++j;
    const std::string tok = text.substr(i, j - i);
    i = j;
    // Only the first colon separates the kind, so "dt:2026-12-17T10:00:00" keeps the colons of its
    // time. As tokens end at white space, a date here needs the "T" form.
    const size_t colon = tok.find(':');
    if (colon == std::string::npos) {
      // Without a colon the token is a run of hex pairs: "0A1B" gives the two bytes 0A 1B, and an
      // odd number of digits is refused.
      if (tok.size() % 2 != 0 || !std::all_of(tok.begin(), tok.end(), IsHex))
        return fail("bad byte token '" + tok + "' (hex pairs expected)");
      for (size_t k = 0; k < tok.size(); k += 2)
        out.push_back(static_cast<uint8_t>(std::stoul(tok.substr(k, 2), nullptr, 16)));
      continue;
    }
    const std::string kind = tok.substr(0, colon);
    const std::string val = tok.substr(colon + 1);
    long long v = 0;
    if (kind == "f32") {
      float f;
      try {
        f = std::stof(val);
      } catch (...) {
        return fail("bad float '" + val + "'");
      }
      // The float's bit pattern is copied as an integer and sent low byte first: f32:1.0 gives 00
      // 00 80 3F.
      uint32_t u;
      std::memcpy(&u, &f, 4);
      PutLE(out, u, 4);
    } else if (kind == "dt") {
      QDateTime t;
      if (!ParseDateTime(val, t)) return fail("bad date-time '" + val + "'");
      Bytes b = MeterTimeBytes(t);
      out.insert(out.end(), b.begin(), b.end());
    } else if (kind == "zeros" || kind == "ff") {
      if (!ParseNumber(val, v) || v < 0 || v > 4096) return fail("bad count '" + val + "'");
      out.insert(out.end(), static_cast<size_t>(v), kind == "ff" ? 0xFF : 0x00);
    } else {
      if (!ParseNumber(val, v)) return fail("bad number '" + val + "'");
      if (kind == "u8" || kind == "i8") PutLE(out, uint64_t(v), 1);
      else if (kind == "u16" || kind == "i16") PutLE(out, uint64_t(v), 2);
      else if (kind == "u24") PutLE(out, uint64_t(v), 3);
      else if (kind == "u32" || kind == "i32") PutLE(out, uint64_t(v), 4);
      else if (kind == "u16be") PutBE(out, uint64_t(v), 2);
      else if (kind == "u32be") PutBE(out, uint64_t(v), 4);
      else return fail("unknown token kind '" + kind + "'");
    }
  }
  return true;
}

MeterModel::MeterModel() {
  // What each clear request zeroes (energy since reset, yearly, monthly, daily increments,
  // load-profile slices, monthly maxima); fixtures may say otherwise.
  clears = {{1, {1, 42, 43, 44}}, {4, {4}}, {3, {3}}, {2, {2}}, {36, {36, 40}}, {7, {7}}};
}

// Returns the matching entry with the longest index, or null. An entry without an index matches
// any arguments, and arguments not sent count as 0: index {0} matches an empty request, index {1}
// does not. The pointer goes into answers, so it must not be kept across an insertion.
const AnswerEntry* MeterModel::Find(uint8_t command, uint8_t parameter, const Bytes& args) const {
  const AnswerEntry* best = nullptr;
  for (const AnswerEntry& e : answers) {
    if (e.command != command || e.parameter != parameter) continue;
    bool match = true;
    for (size_t k = 0; k < e.index.size(); ++k) {
      const uint8_t a = k < args.size() ? args[k] : 0;
      if (a != e.index[k]) {
        match = false;
        break;
      }
    }
    if (match && (!best || e.index.size() >= best->index.size())) best = &e;
  }
  return best;
}

// Replaces the whole entry with the same command, parameter and index, or adds a new one. Entries
// stored this way stay unique by that key, so setting an answer again overrides the earlier one.
void MeterModel::Set(const AnswerEntry& e) {
  for (AnswerEntry& x : answers) {
    if (x.command == e.command && x.parameter == e.parameter && x.index == e.index) {
      x = e;
      return;
    }
  }
  answers.push_back(e);
}

std::pair<uint8_t, Bytes> MeterModel::Handle(uint8_t command, uint8_t parameter, const Bytes& args,
                                             const QDateTime& source) {
  // The module request handler sees the request first; if it gives an answer, none of the rules
  // below apply, forced statuses included.
  if (auto answer = HandleModuleRequest(*this, command, parameter, args)) return *answer;
  const uint8_t sub = args.empty() ? 0 : args[0];
  // Returns the status for a write of parameter p, sub-index s, where 0 means allowed. Open writes
  // are looked up first and need no password; -1 in place of the sub-index opens the whole
  // parameter.
  auto mayWrite = [&](uint8_t p, int s) -> uint8_t {
    if (openWrites.count({p, s}) || openWrites.count({p, -1})) return kStatusOk;
    if (access == 0) return kStatusOk;
    if (access == 1 && additionalWritable.count(p)) return kStatusOk;
    // The additional level may change its own password, never the main one.
    if (access == 1 && p == 37 && s == 1) return kStatusOk;
    return kUnauthorised;
  };

  switch (command) {
    case 31: {  // password check: [31][0][level][8 characters]
      // A fixture can force a refusal: "status 31 0 1 = 3" fails checks of level 1 only, since the
      // level is the first index byte. An entry with status 0 is ignored and the real check runs.
      if (const AnswerEntry* forced = Find(31, parameter, args); forced && forced->status)
        return {forced->status, {}};
      // The level is tested before it indexes passwords; nine bytes are the level and the 8
      // characters.
      if (sub > 1 || args.size() < 9) return {kNoArgument, {}};
      const std::string given(args.begin() + 1, args.begin() + 9);
      if (given != PadPassword(passwords[sub])) return {kNoArgument, {}};
      // Main access already held is not lowered by a correct check of the additional password.
      if (access != 0) access = sub;
      return {kStatusOk, {}};
    }
    case 32:  // end of session
      access = -1;
      return {kStatusOk, {}};
    case 30: {  // clear: [30][what][argument]
      if (const AnswerEntry* forced = Find(30, parameter, args); forced && forced->status)
        return {forced->status, {}};
      if (access != 0) return {kUnauthorised, {}};
      auto c = clears.find(parameter);
      // Only the bytes are zeroed; each entry keeps its length, so later reads have the same size.
      // A request not listed in clears still answers OK and changes nothing.
      if (c != clears.end())
        for (AnswerEntry& e : answers)
          if ((e.command == 3 || e.command == 4) &&
              std::find(c->second.begin(), c->second.end(), e.parameter) != c->second.end())
            std::fill(e.data.begin(), e.data.end(), 0);
      return {kStatusOk, {}};
    }
    case 16: {  // write: [16][parameter][sub-index][data]
      // A status set for this sub-index wins over one for the whole parameter. Both come before
      // the access check, so they apply without a password, and a status of 0 answers OK without
      // storing anything.
      for (auto key : {std::pair<uint8_t, int>{parameter, sub}, {parameter, -1}}) {
        auto it = writeStatus.find(key);
        if (it != writeStatus.end()) return {it->second, {}};
      }
      if (uint8_t st = mayWrite(parameter, sub)) return {st, {}};
      // The first argument is the sub-index and is not stored; with no arguments there is nothing
      // to skip, and sub counts as 0.
      const Bytes data(args.begin() + (args.empty() ? 0 : 1), args.end());
      if (uint8_t st = 0; HandleOutputWrite(*this, parameter, sub, data, st)) return {st, {}};
      if (parameter == 32) {
        if (data.size() < 6) return {kNoArgument, {}};
        const QDateTime t = MeterTimeFromBytes(data.data());
        if (!t.isValid()) return {kNoArgument, {}};
        // Setting the clock stores only the difference: source 10:00:00 and written 10:05:00 give
        // 300. Both must be on the MeterWallTime scale, or a zone's UTC offset would enter the
        // result.
        clockOffset = source.secsTo(t);
        return {kStatusOk, {}};
      }
      if (auto tariff = HandleTariffWrite(*this, parameter, sub, data)) return *tariff;
      if (parameter == 37) {
        if (sub > 1 || data.size() < 8) return {kNoArgument, {}};
        passwords[sub] = std::string(data.begin(), data.begin() + 8);
        return {kStatusOk, {}};
      }
      AnswerEntry* target = nullptr;
      // Sub-index 0 is stored under the empty index, the form a fixture's "read P = ..." uses;
      // sub-index 2 is stored under {2}.
      const Bytes key = sub == 0 ? Bytes{} : Bytes{sub};
      for (AnswerEntry& e : answers)
        if (e.command == 3 && e.parameter == parameter && e.index == key) target = &e;
      // A fixture may also have written the entry as "read P 0"; it is then updated in place, as a
      // new entry without an index would be hidden from reads by the longer {0}.
      if (!target && sub == 0)
        for (AnswerEntry& e : answers)
          if (e.command == 3 && e.parameter == parameter && e.index == Bytes{0}) target = &e;
      if (!target) {
        answers.push_back({3, parameter, key, 0, {}});
        target = &answers.back();
      }
      target->status = 0;
      // The entry grows but never shrinks: writing AA BB over 01 02 03 04 leaves AA BB 03 04.
      if (target->data.size() < data.size()) target->data.resize(data.size());
      std::copy(data.begin(), data.end(), target->data.begin());
      return {kStatusOk, {}};
    }
    default:
      break;
  }

  const AnswerEntry* e = Find(command, parameter, args);
  // Command 4 uses the read entries of command 3 where it has no matching entry of its own.
  if (!e && command == 4) e = Find(3, parameter, args);
  // The time is computed at each request, so data stored for parameter 32 is not used; only an
  // entry with a nonzero status takes precedence.
  if ((command == 3 || command == 4) && parameter == 32 && (!e || e->status == 0))
    return {kStatusOk, MeterTimeBytes(Clock(source))};
  if (e) return {e->status, e->status ? Bytes{} : e->data};
  // Reached only when no entry matched, so a fixture can override the serial answer. The field is
  // 10 bytes, filled with spaces on the right.
  if ((command == 3 || command == 4) && parameter == 18) {
    std::string s = serial;
    s.resize(10, ' ');
    return {kStatusOk, Bytes(s.begin(), s.end())};
  }
  if (auto slices = ProfileAnswer(*this, command, parameter, args, Clock(source))) return *slices;
  if (command == 3 || command == 4) return {kNoParameter, {}};
  // A command that has some entry is known, so only the parameter is missing; a command with none
  // is reported as no function.
  for (const AnswerEntry& x : answers)
    if (x.command == command) return {kNoParameter, {}};
  return {kNoFunction, {}};
}

// Applies each line to m as soon as it is read, so later lines override earlier ones, and after a
// failure the lines before the bad one remain in m. "now" serves "clock at" and must be on the
// MeterWallTime scale.
bool ParseFixture(const std::string& text, MeterModel& m, std::string* error,
                  const QDateTime& now) {
  std::istringstream in(text);
  std::string line;
  int lineNo = 0;
  auto fail = [&](const std::string& why) {
    if (error) *error = "line " + std::to_string(lineNo) + ": " + why;
    return false;
  };
  while (std::getline(in, line)) {
    ++lineNo;
    // A "#" outside quotes starts a comment.
    bool inText = false;
    for (size_t k = 0; k < line.size(); ++k) {
      if (line[k] == '"' && (k == 0 || line[k - 1] != '\\')) inText = !inText;
      if (line[k] == '#' && !inText) {
        line.resize(k);
        break;
      }
    }
    std::string t = Trim(line);
    if (t.empty()) continue;
    std::string head = t, rhs;
    bool hasRhs = false;
    // The first "=" outside quotes splits the key from the data.
    bool quoted = false;
    for (size_t k = 0; k < t.size(); ++k) {
      if (t[k] == '"') quoted = !quoted;
      if (t[k] == '=' && !quoted) {
        head = Trim(t.substr(0, k));
        rhs = Trim(t.substr(k + 1));
        hasRhs = true;
        break;
      }
    }
    std::vector<std::string> w = Words(head);
    const std::string& kw = w[0];
    auto bytesFrom = [&](size_t from, Bytes& out) {
      for (size_t k = from; k < w.size(); ++k) {
        uint8_t b;
        if (!ParseByte(w[k], b)) return false;
        out.push_back(b);
      }
      return true;
    };

    if (kw == "serial") {
      if (w.size() != 2) return fail("serial SERIAL");
      // Cut or filled on the right to 8 characters: "1234" becomes "12340000".
      m.serial = w[1].substr(0, 8);
      m.serial.resize(8, '0');
    } else if (kw == "address") {
      if (w.size() != 2 || !ParseByte(w[1], m.address)) return fail("address 0..255");
    } else if (kw == "password") {
      uint8_t level;
      if (w.size() < 2 || !ParseByte(w[1], level) || level > 1) return fail("password 0|1 TEXT");
      m.passwords[level] = PadPassword(w.size() > 2 ? w[2] : std::string());
    } else if (kw == "version") {
      if (w.size() != 2) return fail("version TEXT");
      Bytes d(w[1].begin(), w[1].end());
      d.push_back(0);
      m.Set({3, 20, {}, 0, d});
    } else if (kw == "clock") {
      if (w.size() >= 3 && w[1] == "offset") {
        long long v;
        if (!ParseNumber(w[2], v)) return fail("clock offset SECONDS");
        m.clockOffset = v;
      } else if (w.size() >= 3 && w[1] == "at") {
        QDateTime at;
        // The date and time may come as two words, joined again here, or as one word in the "T"
        // form.
        std::string s = w[2] + (w.size() > 3 ? " " + w[3] : std::string());
        if (!ParseDateTime(s, at)) return fail("clock at YYYY-MM-DD hh:mm:ss");
        m.clockOffset = now.secsTo(at);
      } else {
        return fail("clock offset N | clock at DATE TIME");
      }
    } else if (kw == "additional") {
      // The line replaces the whole set, so a bare "additional" leaves the additional password no
      // parameters from it; "open-write" lines add up instead.
      m.additionalWritable.clear();
      Bytes ps;
      if (!bytesFrom(1, ps)) return fail("additional PARAMETER...");
      m.additionalWritable.insert(ps.begin(), ps.end());
    } else if (kw == "open-write") {
      uint8_t p;
      if (w.size() < 2 || !ParseByte(w[1], p)) return fail("open-write PARAMETER [SUB]");
      uint8_t s = 0;
      if (w.size() > 2 && !ParseByte(w[2], s)) return fail("open-write PARAMETER [SUB]");
      // "open-write 5" stores -1 and opens every sub-index, while "open-write 5 0" opens sub-index
      // 0 only.
      m.openWrites.insert({p, w.size() > 2 ? int(s) : -1});
    } else if (kw == "write-status") {
      uint8_t p, s = 0, st;
      if (w.size() < 2 || !ParseByte(w[1], p) || (w.size() > 2 && !ParseByte(w[2], s)) ||
          !hasRhs || !ParseByte(rhs, st))
        return fail("write-status PARAMETER [SUB] = STATUS");
      m.writeStatus[{p, w.size() > 2 ? int(s) : -1}] = st;
    } else if (kw == "clear") {
      uint8_t what;
      if (w.size() != 2 || !ParseByte(w[1], what) || !hasRhs) return fail("clear WHAT = PARAMETER...");
      std::vector<std::string> ps = Words(rhs);
      std::vector<uint8_t> list;
      for (auto& p : ps) {
        uint8_t b;
        if (!ParseByte(p, b)) return fail("clear WHAT = PARAMETER...");
        list.push_back(b);
      }
      // Replaces the default list for this request; an empty right side makes the clear answer OK
      // and zero nothing.
      m.clears[what] = list;
    } else if (kw == "rotate") {
      std::string why;
      if (!ParseRotation(w, hasRhs ? rhs : std::string(), m, &why)) return fail(why);
    } else if (kw == "read" || kw == "answer" || kw == "status") {
      AnswerEntry e;
      size_t first = 1;
      if (kw != "read") {
        if (w.size() < 3 || !ParseByte(w[1], e.command)) return fail(kw + " COMMAND PARAMETER [INDEX...] = ...");
        first = 2;
      } else {
        if (w.size() < 2) return fail("read PARAMETER [INDEX...] = DATA");
        e.command = 3;
      }
      if (!ParseByte(w[first], e.parameter)) return fail("bad parameter '" + w[first] + "'");
      if (!bytesFrom(first + 1, e.index) || e.index.size() > 3) return fail("bad index bytes");
      if (!hasRhs) return fail("'=' expected");
      if (kw == "status") {
        // Status 0 is refused because such an entry would count as a normal answer with empty
        // data.
        if (!ParseByte(rhs, e.status) || e.status == 0) return fail("status 1..255 expected");
      } else {
        std::string why;
        if (!ParseData(rhs, e.data, &why)) return fail(why);
      }
      m.Set(e);
    } else if (kw == "profile") {
      std::string why;
      if (!ParseProfileLine(w, m.profile, &why)) return fail(why);
    } else {
      return fail("unknown keyword '" + kw + "'");
    }
  }
  return true;
}

}  // namespace metersim

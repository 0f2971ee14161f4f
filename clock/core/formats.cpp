#include "formats.h"

namespace horlane {

bool FormatSeconds(int64_t value, const WString& unit, WString& out) {
  const int64_t ms = value / 10000;  // truncated toward zero
  WString t;
  uint64_t a = ms < 0 ? uint64_t(0) - uint64_t(ms) : uint64_t(ms);
  if (ms < 0 && !t.AppendChar(u'-')) return false;
  if (!FormatDecimal64(t, a / 1000) || !t.AppendChar(u'.') || !FormatUnsigned(t, 3, a % 1000, 10) ||
      !t.AppendString(unit, u' '))
    return false;
  return out.Assign(t);
}

bool FormatPrecision(int8_t precision, const WString& unit, WString& out) {
  WString t(u"2^");
  const int p = precision;
  if (p < 0 && !t.AppendChar(u'-')) return false;
  if (!FormatDecimal64(t, static_cast<uint64_t>(p < 0 ? -p : p)) || !t.AppendString(unit, u' ')) return false;
  return out.Assign(t);
}

bool FormatReferenceId(uint8_t stratum, uint32_t referenceId, WString& out) {
  const uint8_t b[4] = {uint8_t(referenceId >> 24), uint8_t(referenceId >> 16), uint8_t(referenceId >> 8),
                        uint8_t(referenceId)};
  WString t;
  if (stratum <= 1) {
    size_t n = 0;
    while (n < 4 && b[n] >= 32 && b[n] <= 126) ++n;
    bool letters = n > 0;
    for (size_t i = n; i < 4; ++i) letters = letters && b[i] == 0;
    if (letters) {
      for (size_t i = 0; i < n; ++i)
        if (!t.AppendChar(b[i])) return false;
      return out.Assign(t);
    }
  }
  for (int i = 0; i < 4; ++i) {
    if (i && !t.AppendChar(u'.')) return false;
    if (!FormatDecimal64(t, b[i])) return false;
  }
  return out.Assign(t);
}

bool GetFirstArgument(const WChar* commandLine, WString& argument) {
  argument.Clear();
  const WChar* p = commandLine ? commandLine : u"";
  for (int token = 0;; ++token) {
    while (*p == u' ' || *p == u'\t') ++p;
    if (!*p) return true;
    const WChar* start;
    const WChar* end;
    if (*p == u'"') {
      start = ++p;
      while (*p && *p != u'"') ++p;
      if (!*p) return true;  // unterminated: the scan ends
      end = p++;
    } else {
      start = p;
      while (*p && *p != u' ' && *p != u'\t') ++p;
      end = p;
    }
    if (token == 1) return argument.AssignText(start, end - start);
  }
}

}  // namespace horlane

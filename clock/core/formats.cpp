/*
 * Turns protocol values into display text, sorts refused replies into user-facing failures, and
 * handles message placeholders and the command line. The formatters build their text in a local
 * string and assign it to the output at the end, so a failed append leaves the caller's string as
 * it was.
 */
#include "formats.h"

namespace horlane {

bool FormatSeconds(int64_t value, const WString& unit, WString& out) {
  const int64_t ms = value / 10000;  // truncated toward zero
  WString t;
  // Negated as unsigned, which is defined even for the most negative value. For -12345678, ms is
  // -1234 and a is 1234, giving -1.234; for -9999, ms is 0 and no minus appears.
  uint64_t a = ms < 0 ? uint64_t(0) - uint64_t(ms) : uint64_t(ms);
  if (ms < 0 && !t.AppendChar(u'-')) return false;
  if (!FormatDecimal64(t, a / 1000) || !t.AppendChar(u'.') || !FormatUnsigned(t, 3, a % 1000, 10) ||
      !t.AppendString(unit, u' '))
    return false;
  return out.Assign(t);
}

bool FormatPrecision(int8_t precision, const WString& unit, WString& out) {
  WString t(u"2^");
  // Widened to int so that -128 can be negated to 128.
  const int p = precision;
  if (p < 0 && !t.AppendChar(u'-')) return false;
  if (!FormatDecimal64(t, static_cast<uint64_t>(p < 0 ? -p : p)) || !t.AppendString(unit, u' ')) return false;
  return out.Assign(t);
}

namespace {
// Printable ASCII letters, then zeros only.
bool ReferenceLetters(uint32_t referenceId, WString& out) {
  // The top byte comes first: 0x47505300 gives G, P, S and a zero, so n stops at 3 and the text is
  // GPS.
  const uint8_t b[4] = {uint8_t(referenceId >> 24), uint8_t(referenceId >> 16), uint8_t(referenceId >> 8),
                        uint8_t(referenceId)};
  size_t n = 0;
  while (n < 4 && b[n] >= 32 && b[n] <= 126) ++n;
  if (n == 0) return false;
  // Anything but zeros after the letters rejects the id, so 0x47005300 is not read as G.
  for (size_t i = n; i < 4; ++i)
    if (b[i] != 0) return false;
  WString t;
  for (size_t i = 0; i < n; ++i)
    if (!t.AppendChar(b[i])) return false;
  return out.Assign(t);
}
}  // namespace

bool FormatReferenceId(uint8_t stratum, uint32_t referenceId, WString& out) {
  // An id without valid letters, zero included, falls through to dotted numbers even at stratum 0
  // or 1.
  if (stratum <= 1 && ReferenceLetters(referenceId, out)) return true;
  WString t;
  for (int i = 0; i < 4; ++i) {
    if (i && !t.AppendChar(u'.')) return false;
    if (!FormatDecimal64(t, (referenceId >> (24 - 8 * i)) & 0xFF)) return false;
  }
  return out.Assign(t);
}

bool KissCode(uint32_t referenceId, WString& out) { return ReferenceLetters(referenceId, out); }

SyncFailure DescribeRefusal(ReplyCheck check, uint32_t referenceId, WString& code) {
  // Cleared up front, so code is empty for each outcome except ServerRefused.
  code.Clear();
  switch (check) {
    case ReplyCheck::Ok:
      return SyncFailure::NoServer;
    case ReplyCheck::KissOfDeath:
      // Without a code, stratum 0 is a server that lost its own time.
      return KissCode(referenceId, code) ? SyncFailure::ServerRefused : SyncFailure::ServerUnsynchronised;
    case ReplyCheck::BadStratum:
    case ReplyCheck::Unsynchronised:
      return SyncFailure::ServerUnsynchronised;
    case ReplyCheck::ZeroTransmit:
    case ReplyCheck::ZeroOriginate:
    case ReplyCheck::ZeroReceive:
      return SyncFailure::BadTimestamp;
    case ReplyCheck::BadLength:
    case ReplyCheck::BadVersion:
    case ReplyCheck::BadMode:
      return SyncFailure::NotServerReply;
  }
  // Covers a value outside the enumeration; each named case has returned by now.
  return SyncFailure::NotServerReply;
}

bool InsertArgument(WString& text, const WString& value) {
  const WChar* t = text.Text();
  const size_t n = text.Length();
  // Comparing i + 1 with n keeps t[i + 1] inside the text and makes the loop skip an empty one.
  for (size_t i = 0; i + 1 < n; ++i) {
    if (t[i] != u'%' || t[i + 1] != u'1') continue;
    WString out;
    // In "No %1!" the match is at 3, so the head is "No " and the tail starts at 5. Returning at
    // once means a "%1" inside value is not replaced. Text without a placeholder stays unchanged
    // and counts as success.
    return out.AssignText(t, ptrdiff_t(i)) && out.AppendString(value) && out.Append(t + i + 2) && text.Assign(out);
  }
  return true;
}

bool GetFirstArgument(const WChar* commandLine, WString& argument) {
  argument.Clear();
  const WChar* p = commandLine ? commandLine : u"";
  // Token 0 is the program path, token 1 the wanted argument. Quotes count only at the start of a
  // token, and the closing quote ends it.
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
    // An empty pair of quotes is a token too and yields an empty argument.
    if (token == 1) return argument.AssignText(start, end - start);
  }
}

}  // namespace horlane

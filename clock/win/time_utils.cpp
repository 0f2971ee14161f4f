/*
 * Converts between calendar fields and 64-bit file times, and shifts the system clock by a signed
 * offset in 100 ns units. A shift reads the time, adds the offset and passes the target to a
 * replaceable setter. The default setter writes the shift to a log instead when an environment
 * variable names one.
 */
#include "time_utils.h"

#include "settings.h"
#include "thread.h"

namespace horlane {
namespace {

bool AppendToLog(const wchar_t* path, int64_t shift) {
  HANDLE f = CreateFileW(path, FILE_APPEND_DATA, FILE_SHARE_READ, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (f == INVALID_HANDLE_VALUE) return false;
  char line[48] = "shift=";
  char digits[24];
  int n = 0;
  // Negated as unsigned, so that the lowest int64_t value does not overflow.
  uint64_t a = shift < 0 ? uint64_t(0) - uint64_t(shift) : uint64_t(shift);
  do {
    // Digits come out last first and are reversed below: -250 is written as "shift=-250" and a
    // line end, 12 bytes.
    digits[n++] = char('0' + a % 10);
    a /= 10;
  } while (a);
  int p = 6;
  if (shift < 0) line[p++] = '-';
  while (n) line[p++] = digits[--n];
  line[p++] = '\r';
  line[p++] = '\n';
  DWORD written = 0;
  const bool ok = WriteFile(f, line, DWORD(p), &written, nullptr) && written == DWORD(p);
  return CloseHandle(f) && ok;
}

bool DefaultSetter(const SYSTEMTIME& st, int64_t shift) {
  wchar_t path[MAX_PATH];
  // Clears an old error code, so an empty variable is not taken for a missing one.
  SetLastError(0);
  const DWORD n = GetEnvironmentVariableW(L"HORLANE_CLOCK_LOG", path, MAX_PATH);
  if (n > 0 && n < MAX_PATH) return AppendToLog(path, shift);
  // Set but empty or too long: still never the real clock.
  if (n != 0 || GetLastError() != ERROR_ENVVAR_NOT_FOUND) return false;
  return SetSystemTime(&st) != FALSE;
}

ClockSetter g_setter = DefaultSetter;

}  // namespace

bool GetUtcTime(SYSTEMTIME& st) {
  GetSystemTime(&st);
  return true;
}

bool ToFileTime(const SYSTEMTIME& st, uint64_t& ft) {
  FILETIME f;
  if (!SystemTimeToFileTime(&st, &f)) return false;
  ft = (uint64_t(f.dwHighDateTime) << 32) | f.dwLowDateTime;
  return true;
}

bool ToSystemTime(uint64_t ft, SYSTEMTIME& st) {
  FILETIME f{DWORD(ft), DWORD(ft >> 32)};
  return FileTimeToSystemTime(&f, &st) != FALSE;
}

bool ToLocalFileTime(uint64_t& ft) {
  FILETIME f{DWORD(ft), DWORD(ft >> 32)}, local;
  if (!FileTimeToLocalFileTime(&f, &local)) return false;
  ft = (uint64_t(local.dwHighDateTime) << 32) | local.dwLowDateTime;
  return true;
}

uint64_t UtcNow100ns() {
  SYSTEMTIME st;
  uint64_t ft = 0;
  // Returns 0 on failure. The source counts milliseconds, so the result is a multiple of 10,000.
  if (!GetUtcTime(st) || !ToFileTime(st, ft)) return 0;
  return ft;
}

bool SetUtcTime(const SYSTEMTIME& st, int64_t shift) { return g_setter(st, shift); }

void SetClockSetter(ClockSetter setter) { g_setter = setter ? setter : DefaultSetter; }

bool ShiftSystemClock(int64_t offset) {
  PriorityBoost boost;
  // Raised priority keeps the time between reading and setting the clock short.
  boost.Begin();
  SYSTEMTIME st;
  uint64_t ft;
  if (!GetUtcTime(st) || !ToFileTime(st, ft)) return false;
  const uint64_t shifted = ft + static_cast<uint64_t>(offset);
  // A shift that leaves the range of file times is refused.
  if ((offset < 0 && shifted > ft) || (offset > 0 && shifted < ft)) return false;
  SYSTEMTIME target;
  // The target keeps whole milliseconds only: an offset of 12,345 (1.2345 ms) moves it by 1 ms.
  if (!ToSystemTime(shifted, target)) return false;
  return SetUtcTime(target, offset);
}

bool CurrentLocalSeconds(uint64_t& seconds) {
  SYSTEMTIME st;
  GetLocalTime(&st);
  return LocalSecondsFromFields(st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute, st.wSecond, seconds);
}

}  // namespace horlane

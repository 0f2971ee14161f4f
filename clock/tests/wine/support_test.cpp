/*
 * Checks the Win32 support layer against the real system: libraries bound by name, counted sharing
 * of a binding, Winsock wrappers, threads, events, locks, thread priority, clock shifts and text.
 * The tests walk each object through its life and check that calls out of order return false.
 * Counts held by SharedLibrary outlive a test, so each test gives back the references it takes.
 * The clock test routes the write through FakeSetter, which leaves the system clock alone.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "library.h"
#include "thread.h"
#include "time_utils.h"
#include "winsock.h"
#include "wine_util.h"

using namespace horlane;
using horlane::test::S;

namespace {

// The position of a name is its slot number, so Fn<PidFn>(1) calls GetCurrentProcessId.
const char* const kGoodNames[2] = {"GetTickCount", "GetCurrentProcessId"};
// The unknown name stands in the middle, so names that do exist lie on both sides of it.
const char* const kMissingNames[3] = {"GetTickCount", "NoSuchFunctionHere", "GetCurrentProcessId"};

struct GoodBinding : Binding<2> {
  GoodBinding() : Binding<2>(L"kernel32.dll", kGoodNames) {}
};
struct MissingBinding : Binding<3> {
  MissingBinding() : Binding<3>(L"kernel32.dll", kMissingNames) {}
};

}  // namespace

TEST(DynamicLibrary, BindsEveryNameOrNothing) {
  GoodBinding good;
  ASSERT_TRUE(good.Load());
  // A second Load on a bound library is refused, not counted; counting belongs to SharedLibrary.
  EXPECT_FALSE(good.Load());
  using PidFn = DWORD(WINAPI*)();
  EXPECT_EQ(good.Fn<PidFn>(1)(), GetCurrentProcessId());
  EXPECT_TRUE(good.Unload());
  EXPECT_EQ(good.Slot(0), nullptr);

  MissingBinding missing;
  EXPECT_FALSE(missing.Load());
  EXPECT_FALSE(missing.IsLoaded());
  // GetTickCount alone would resolve, so a null slot 0 shows that a failed load leaves no partial
  // binding.
  for (unsigned i = 0; i < 3; ++i) EXPECT_EQ(missing.Slot(i), nullptr);
}

TEST(SharedLibrary, LoadsWithTheFirstReferenceAndUnloadsWithTheLast) {
  using Shared = SharedLibrary<GoodBinding>;
  EXPECT_EQ(Shared::Get(), nullptr);
  // A Release without a reference fails instead of taking the count below zero.
  EXPECT_FALSE(Shared::Release());
  ASSERT_TRUE(Shared::Acquire());
  ASSERT_TRUE(Shared::Acquire());
  EXPECT_EQ(Shared::Count(), 2u);
  ASSERT_NE(Shared::Get(), nullptr);
  EXPECT_TRUE(Shared::Release());
  EXPECT_NE(Shared::Get(), nullptr);
  EXPECT_TRUE(Shared::Release());
  EXPECT_EQ(Shared::Get(), nullptr);

  using Broken = SharedLibrary<MissingBinding>;
  EXPECT_FALSE(Broken::Acquire());  // the failed load gives the reference back
  EXPECT_EQ(Broken::Count(), 0u);
}

TEST(Winsock, WrappersFailWhileNotBound) {
  // A reference left over from an earlier test would bind the wrappers and void the checks below.
  ASSERT_EQ(WinsockLibrary::Count(), 0u);
  EXPECT_EQ(ws::Socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP, 0), INVALID_SOCKET);
  EXPECT_EQ(ws::LastError(), WSAEFAULT);
  ASSERT_TRUE(WinsockLibrary::Acquire());
  const SOCKET s = ws::Socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP, WSA_FLAG_OVERLAPPED);
  EXPECT_NE(s, INVALID_SOCKET);
  // The socket is closed before Release, because the wrappers fail again once the last reference
  // is gone.
  EXPECT_EQ(ws::CloseSocket(s), 0);
  EXPECT_TRUE(WinsockLibrary::Release());
  EXPECT_EQ(WinsockLibrary::Count(), 0u);
}

namespace {
// Set code and raise before Start, since Run reads them on the new thread. The flags are plain
// bools, so read threw and ended only after the wait on the thread handle has succeeded.
struct CodeThread : Thread {
  DWORD code = 0;
  bool threw = false, ended = false, raise = false;
  DWORD Run() override {
    if (raise) throw std::runtime_error("boom");
    return code;
  }
  void Ended(bool t) override {
    threw = t;
    ended = true;
  }
};
}  // namespace

TEST(Thread, ExitCodeAndEscapingException) {
  CodeThread t;
  t.code = 7;
  ASSERT_TRUE(t.Start());
  EXPECT_FALSE(t.Start());
  ASSERT_EQ(WaitForSingleObject(t.Handle(), 5000), WAIT_OBJECT_0);
  DWORD code = 0;
  ASSERT_TRUE(t.GetExitCode(code));
  EXPECT_EQ(code, 7u);
  EXPECT_TRUE(t.ended);
  EXPECT_FALSE(t.threw);
  EXPECT_TRUE(t.Close());
  EXPECT_FALSE(t.Close());

  CodeThread bad;
  bad.code = 5;
  bad.raise = true;
  ASSERT_TRUE(bad.Start());
  ASSERT_EQ(WaitForSingleObject(bad.Handle(), 5000), WAIT_OBJECT_0);
  ASSERT_TRUE(bad.GetExitCode(code));
  // Run throws before it can return 5, so the exit code is 0 and only threw tells this from a
  // normal end with 0.
  EXPECT_EQ(code, 0u);
  EXPECT_TRUE(bad.threw);
}

TEST(EventAndLock, Rules) {
  Event e;
  EXPECT_FALSE(e.Set());
  ASSERT_TRUE(e.Create());
  EXPECT_FALSE(e.Create());
  // A timeout of 0 polls without blocking; a new event starts unsignalled.
  EXPECT_EQ(WaitForSingleObject(e.Handle(), 0), WAIT_TIMEOUT);
  EXPECT_TRUE(e.Set());
  EXPECT_EQ(WaitForSingleObject(e.Handle(), 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(e.Handle(), 0), WAIT_OBJECT_0);  // manual reset
  EXPECT_TRUE(e.Close());

  CriticalSection cs;
  EXPECT_FALSE(cs.Enter());
  EXPECT_FALSE(cs.Delete());
  ASSERT_TRUE(cs.Init());
  EXPECT_FALSE(cs.Init());
  EXPECT_TRUE(cs.Enter());
  EXPECT_TRUE(cs.Leave());
  EXPECT_TRUE(cs.Delete());
  EXPECT_FALSE(cs.Leave());
}

TEST(PriorityBoost, RaisesAndRestores) {
  const int before = GetThreadPriority(GetCurrentThread());
  {
    // The inner block ends the life of b, so the priority must be back before the last check.
    PriorityBoost b;
    b.Begin();
    EXPECT_EQ(GetThreadPriority(GetCurrentThread()), THREAD_PRIORITY_TIME_CRITICAL);
  }
  EXPECT_EQ(GetThreadPriority(GetCurrentThread()), before);
}

namespace {
// The setter has no context argument, so it reports through globals. g_calls is not reset, which
// lets the final count of 1 show that the refused shift never reached the setter.
int64_t g_shift = 0;
uint64_t g_target = 0;
int g_calls = 0;
bool FakeSetter(const SYSTEMTIME& st, int64_t shift) {
  ++g_calls;
  g_shift = shift;
  return ToFileTime(st, g_target);
}
}  // namespace

TEST(Clock, ShiftGoesThroughTheSeam) {
  SetClockSetter(FakeSetter);
  const uint64_t before = UtcNow100ns();
  ASSERT_TRUE(ShiftSystemClock(-36000000000ll));  // one hour back
  const uint64_t after = UtcNow100ns();
  SetClockSetter(nullptr);
  EXPECT_EQ(g_calls, 1);
  EXPECT_EQ(g_shift, -36000000000ll);
  // One hour is 3600 s of 10000000 units. Adding it back to g_target gives the time
  // ShiftSystemClock read, less up to 9999 units lost below the millisecond, hence the slack of
  // 10000.
  EXPECT_GE(g_target + 36000000000ull, before - 10000);  // SYSTEMTIME keeps milliseconds
  EXPECT_LE(g_target + 36000000000ull, after);
  SetClockSetter(FakeSetter);
  EXPECT_FALSE(ShiftSystemClock(INT64_MIN));  // before 1601: refused
  SetClockSetter(nullptr);
  EXPECT_EQ(g_calls, 1);
}

TEST(Clock, TimeHelpers) {
  // SYSTEMTIME puts the day of the week before the day, so 6, 1 means Saturday the 1st, not the
  // 6th.
  SYSTEMTIME st{2000, 1, 6, 1, 0, 0, 0, 0};
  uint64_t ft = 0;
  ASSERT_TRUE(ToFileTime(st, ft));
  EXPECT_EQ(ft, 125911584000000000ull);
  SYSTEMTIME back;
  ASSERT_TRUE(ToSystemTime(ft + 10000, back));
  EXPECT_EQ(back.wMilliseconds, 1);
  uint64_t secs = 0;
  EXPECT_TRUE(CurrentLocalSeconds(secs));
  // A count of seconds from 1601, where FILETIME starts, would stay far below this bound.
  EXPECT_GT(secs, 63113904000ull);  // after 2000
}

TEST(WindowsText, CompareAndAnsi) {
  EXPECT_TRUE(WString(u"AuTo").Equals(u"auto", -1, true));
  EXPECT_FALSE(WString(u"AuTo").Equals(u"auto", -1, false));
  WString a;
  ASSERT_TRUE(a.FromAnsi("horlane 2.3"));
  EXPECT_EQ(S(a), u"horlane 2.3");
  // Empty input counts as success and replaces the earlier text.
  ASSERT_TRUE(a.FromAnsi(""));
  EXPECT_TRUE(a.Empty());
}

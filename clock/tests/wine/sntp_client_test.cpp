/*
 * Runs the time sync worker against a UDP responder on loopback, a real server or a fake Winsock
 * library. A test fills a request, starts the worker, waits for its end message at the sink, and
 * then compares the message, the exit code, the shared result slot and the refusal handed over on
 * release. The later tests hold the worker inside a slow name look-up to see how it is abandoned,
 * how its heap use is counted and how the process ends around it. The slot and the sink belong to
 * the fixture, so they outlive the workers that are stopped normally.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "sntp_client.h"
#include "time_utils.h"
#include "winsock.h"
#include "wine_util.h"

using namespace horlane;
using horlane::test::Env;
using horlane::test::LoopbackUdp;
using horlane::test::MessageSink;

namespace {

using horlane::test::Datagram;
using horlane::test::Responder;

// A well-formed reply: server one second ahead of us.
Datagram Reply(const uint8_t* request, uint8_t head = 0x24) {
  // The head byte packs leap (2 bits), version (3) and mode (3): 0x24 is 00 100 100, so leap 0,
  // version 4, mode 4. The bad replies below change one of these groups, such as 0x14 for version
  // 2.
  return horlane::test::ServerReply(request, {.head = head});
}

// What one sync left behind. The fields start at values such as 99 that a finished sync is not
// expected to give, so a field that was never filled in shows up in the checks.
struct Outcome {
  bool started = false;
  bool posted = false;
  WPARAM wParam = 99;
  DWORD exitCode = 99;
  int slot = 0;
  SyncResult result{};
  // Starts as a refusal, so a later Ok proves that Release wrote it.
  SyncRefusal refusal{ReplyCheck::BadLength, 99};
  DWORD elapsedMs = 0;
};

class SyncTest : public testing::Test {
protected:
  void SetUp() override { ASSERT_TRUE(slot.Init()); }
  void TearDown() override {
    slot.Delete();
    EXPECT_EQ(WinsockLibrary::Count(), 0u);
  }

  // Runs one sync from start to release and gathers its traces. The end message is awaited before
  // Stop, so the worker finishes by itself and Stop only collects the exit code. If Start refuses
  // the request, the wait is skipped and the fields keep their starting values.
  Outcome Run(const char16_t* host, uint16_t port, uint16_t attempt = 2000, uint16_t localPort = 0) {
    Outcome o;
    SyncRequest req;
    req.slot = &slot;
    req.host.AssignText(host);
    req.serverPort = port;
    req.localPort = localPort;
    req.attemptTime = attempt;
    req.notify = sink.Handle();
    SyncThread* t = SyncThread::Create();
    const DWORD start = GetTickCount();
    o.started = t->Start(req);
    if (o.started) {
      o.posted = sink.Wait(kMsgSyncEnded, 15000, o.wParam);
      o.elapsedMs = GetTickCount() - start;
      t->Stop(&o.exitCode);
    }
    // Release comes after Stop and also sets the pointer to null, so the worker can't be used past
    // this line.
    SyncThread::Release(t, &o.refusal);
    o.slot = slot.Get(o.result);
    return o;
  }

  SyncResultSlot slot;
  MessageSink sink;
};

}  // namespace

// One thread object serves all four attempts, because a refused Start must leave it without a
// handle and ready to be tried again. Each attempt repairs the previous fault before adding the
// next: attempt time 10000, port 0, empty host, null slot.
TEST_F(SyncTest, StartChecksTheRequest) {
  SyncRequest req;
  req.slot = &slot;
  req.host.AssignText(u"127.0.0.1");
  req.attemptTime = 10000;
  SyncThread* t = SyncThread::Create();
  EXPECT_FALSE(t->Start(req));
  req.attemptTime = 9999;
  req.serverPort = 0;
  EXPECT_FALSE(t->Start(req));
  req.serverPort = 123;
  req.host.Clear();
  EXPECT_FALSE(t->Start(req));
  req.host.AssignText(u"127.0.0.1");
  req.slot = nullptr;
  EXPECT_FALSE(t->Start(req));
  EXPECT_EQ(t->Handle(), nullptr);
  SyncThread::Release(t);
  EXPECT_EQ(t, nullptr);
}

TEST_F(SyncTest, GoodReplyGivesOffsetAndDelay) {
  Responder r([](const uint8_t* req) { return std::vector<Datagram>{Reply(req)}; });
  const Outcome o = Run(u"127.0.0.1", r.Port());
  ASSERT_TRUE(o.started);
  ASSERT_TRUE(o.posted);
  EXPECT_EQ(o.wParam, 1u);
  EXPECT_EQ(o.exitCode, 1u);
  ASSERT_EQ(o.slot, 1);
  // Offsets count units of 100 ns: 10,000,000 is one second and 200,000 is 20 ms.
  EXPECT_NEAR(double(o.result.offset), 10000000.0, 200000.0);  // one second, within 20 ms
  EXPECT_GE(o.result.delay, 0);
  EXPECT_EQ(o.result.stratum, 2);
  EXPECT_EQ(o.result.version, 4);
  EXPECT_EQ(o.result.poll, 6);
  EXPECT_EQ(o.result.precision, -20);
  EXPECT_EQ(o.result.referenceId, 0x7F000001u);
  EXPECT_EQ(o.refusal.check, ReplyCheck::Ok);
}

// Each refused reply fails the sync and leaves its reason for the message.
TEST_F(SyncTest, BadRepliesFail) {
  using horlane::test::ServerReply;
  // Seconds in 365 days and in 30 days.
  const int64_t year = 31536000, month = 2592000;
  struct Case {
    const char* name;
    std::function<Datagram(const uint8_t*)> make;
    ReplyCheck refusal;  // Ok: failed before the check
    uint32_t referenceId;
  } cases[] = {
      {"47 bytes", [](const uint8_t* q) { return Reply(q).substr(0, 47); }, ReplyCheck::Ok, 0},
      {"49 bytes", [](const uint8_t* q) { return Reply(q) + '\0'; }, ReplyCheck::Ok, 0},
      {"version 2", [](const uint8_t* q) { return Reply(q, 0x14); }, ReplyCheck::BadVersion, 0x7F000001},
      {"version 5", [](const uint8_t* q) { return Reply(q, 0x2C); }, ReplyCheck::BadVersion, 0x7F000001},
      {"mode 3", [](const uint8_t* q) { return Reply(q, 0x23); }, ReplyCheck::BadMode, 0x7F000001},
      {"leap 3", [](const uint8_t* q) { return Reply(q, 0xE4); }, ReplyCheck::Unsynchronised, 0x7F000001},
      {"zero transmit",
       [](const uint8_t* q) {
         Datagram d = Reply(q);
         // Bytes 40 to 47 of an NTP packet hold the transmit timestamp.
         std::memset(&d[40], 0, 8);
         return d;
       },
       ReplyCheck::ZeroTransmit, 0x7F000001},
      {"RATE a year ahead",
       [&](const uint8_t* q) {
         // The reference id spells RATE in ASCII. The head also says leap 3, which alone gives
         // Unsynchronised, so this case shows that the kiss code takes precedence.
         return ServerReply(q, {.head = 0xE4, .stratum = 0, .referenceId = 0x52415445, .aheadSeconds = year});
       },
       ReplyCheck::KissOfDeath, 0x52415445},
      {"stratum 16 a month behind",
       [&](const uint8_t* q) { return ServerReply(q, {.stratum = 16, .aheadSeconds = -month}); },
       ReplyCheck::BadStratum, 0x7F000001},
      {"zero receive", [](const uint8_t* q) { return ServerReply(q, {.zeroReceive = true}); },
       ReplyCheck::ZeroReceive, 0x7F000001},
  };
  for (const auto& c : cases) {
    Responder r([&](const uint8_t* req) { return std::vector<Datagram>{c.make(req)}; });
    const Outcome o = Run(u"127.0.0.1", r.Port(), 1500);
    ASSERT_TRUE(o.posted) << c.name;
    EXPECT_EQ(o.wParam, 0u) << c.name;
    EXPECT_EQ(o.exitCode, 0u) << c.name;
    EXPECT_EQ(o.slot, 2) << c.name;
    EXPECT_EQ(r.Requests(), 1) << c.name;  // no retries
    EXPECT_EQ(o.refusal.check, c.refusal) << c.name;
    // A reply of the wrong length fails before its fields are examined, so no reference id is kept
    // for it.
    EXPECT_EQ(o.refusal.referenceId, c.refusal == ReplyCheck::Ok ? 0u : c.referenceId) << c.name;
  }
}

TEST_F(SyncTest, ForeignReplyIsDroppedAndTheRightOneAccepted) {
  Responder r([](const uint8_t* req) {
    Datagram wrong = Reply(req);
    // Bytes 24 to 31 hold the originate timestamp, in which a server echoes the client's transmit
    // time. Changing its last byte makes the reply look like an answer to some other request; here
    // the good reply follows it in the same batch.
    wrong[31] ^= 0x5A;
    return std::vector<Datagram>{wrong, Reply(req)};
  });
  const Outcome o = Run(u"127.0.0.1", r.Port());
  EXPECT_EQ(o.wParam, 1u);
  EXPECT_EQ(o.slot, 1);
}

TEST_F(SyncTest, OnlyForeignRepliesEndAtTheDeadline) {
  Responder r([](const uint8_t* req) {
    Datagram wrong = Reply(req);
    // The first byte of the same echoed timestamp; a single flipped bit must be enough to drop the
    // reply.
    wrong[24] ^= 0x01;
    return std::vector<Datagram>{wrong};
  });
  const Outcome o = Run(u"127.0.0.1", r.Port(), 400);
  ASSERT_TRUE(o.posted);
  EXPECT_EQ(o.wParam, 0u);
  // Slightly under the 400 ms asked for, because GetTickCount advances in coarse steps.
  EXPECT_GE(o.elapsedMs, 350u);
  EXPECT_LT(o.elapsedMs, 3000u);
}

TEST_F(SyncTest, SilentServerFailsWithinTheAttemptTime) {
  Responder r([](const uint8_t*) { return std::vector<Datagram>{}; });
  const Outcome o = Run(u"127.0.0.1", r.Port(), 500);
  ASSERT_TRUE(o.posted);
  EXPECT_EQ(o.wParam, 0u);
  EXPECT_EQ(o.slot, 2);
  EXPECT_GE(o.elapsedMs, 450u);
  EXPECT_LT(o.elapsedMs, 3000u);
}

TEST_F(SyncTest, CancelEndsTheWaitAtOnceAndStillPosts) {
  Responder r([](const uint8_t*) { return std::vector<Datagram>{}; });
  SyncRequest req;
  req.slot = &slot;
  req.host.AssignText(u"127.0.0.1");
  req.serverPort = r.Port();
  req.notify = sink.Handle();
  SyncThread* t = SyncThread::Create();
  ASSERT_TRUE(t->Start(req));  // 9999 ms attempt
  // Waits up to 2 s for the request to arrive, so that Stop interrupts the wait for a reply and
  // not the start-up.
  for (int i = 0; i < 200 && r.Requests() == 0; ++i) Sleep(10);
  const DWORD start = GetTickCount();
  DWORD code = 99;
  EXPECT_TRUE(t->Stop(&code));
  // Far below the 9999 ms attempt, so the worker can't merely have run out its time.
  EXPECT_LT(GetTickCount() - start, 3000u);
  EXPECT_EQ(code, 0u);
  SyncThread::Release(t);
  WPARAM wp = 99;
  ASSERT_TRUE(sink.Wait(kMsgSyncEnded, 1000, wp));
  EXPECT_EQ(wp, 0u);
}

TEST_F(SyncTest, LocalPortIsBoundOnlyWhenGiven) {
  Responder r([](const uint8_t* req) { return std::vector<Datagram>{Reply(req)}; });
  Outcome o = Run(u"127.0.0.1", r.Port(), 2000, 0);
  EXPECT_EQ(o.wParam, 1u);
  EXPECT_NE(r.LastClientPort(), 0u);
  // The responder occupies its own port, so the client is given the next one.
  const uint16_t local = uint16_t(r.Port() + 1);
  o = Run(u"127.0.0.1", r.Port(), 2000, local);
  EXPECT_EQ(o.wParam, 1u);
  EXPECT_EQ(r.LastClientPort(), local);
}

TEST_F(SyncTest, UnresolvableHostFails) {
  // The .invalid top-level domain is reserved and never resolves.
  const Outcome o = Run(u"no-such-host.invalid", 123, 500);
  ASSERT_TRUE(o.posted);
  EXPECT_EQ(o.wParam, 0u);
}

// chronyd on loopback, started by the test script (HORLANE_TEST_NTP=port).
TEST_F(SyncTest, RealServerOnLoopback) {
  const std::wstring port = Env(L"HORLANE_TEST_NTP");
  if (port.empty()) GTEST_SKIP() << "HORLANE_TEST_NTP not set";
  const Outcome o = Run(u"127.0.0.1", uint16_t(_wtoi(port.c_str())));
  ASSERT_TRUE(o.posted);
  ASSERT_EQ(o.wParam, 1u);
  ASSERT_EQ(o.slot, 1);
  EXPECT_LT(std::llabs(o.result.offset), 500000);  // same clock: under 50 ms
  EXPECT_GE(o.result.delay, 0);
  EXPECT_LT(o.result.delay, 500000);
  EXPECT_EQ(o.result.version, 4);
  EXPECT_EQ(o.result.stratum, 8);  // "local stratum 8"
}

// Name look-ups through a stand-in library bound in place of ws2_32.
class LookupTest : public SyncTest {
protected:
  // The file name is set before a worker starts, as the library is bound by that name. It is a
  // static setting that outlives the fixture, which is why TearDown resets it.
  void SetUp() override {
    SyncTest::SetUp();
    WinsockLibrary::SetFileName(L"fake_ws2.dll");
  }
  void TearDown() override {
    WinsockLibrary::SetFileName(nullptr);
    SyncTest::TearDown();
  }
  // A worker that sits 7 s in a name look-up ("slow.test"); null if it
  // did not start.
  SyncThread* StartInSlowLookup() {
    SyncRequest req;
    req.slot = &slot;
    req.host.AssignText(u"slow.test");
    req.serverPort = 123;
    req.notify = sink.Handle();
    SyncThread* t = SyncThread::Create();
    // On success the caller owns the worker and has to release it.
    if (t->Start(req)) return t;
    SyncThread::Release(t);
    return nullptr;
  }
};

TEST_F(LookupTest, HostNameIsLookedUpWithTheUdpServiceClass) {
  HMODULE fake = LoadLibraryW(L"fake_ws2.dll");  // keeps its record of the query
  ASSERT_NE(fake, nullptr);
  Responder r([](const uint8_t* req) { return std::vector<Datagram>{Reply(req)}; });
  const Outcome o = Run(u"ntp.test", r.Port());
  ASSERT_TRUE(o.posted);
  EXPECT_EQ(o.wParam, 1u);
  // The type must match the exported function, as GetProcAddress checks nothing. The call has to
  // come before FreeLibrary, since the pointer leads into the DLL.
  auto last = reinterpret_cast<void (*)(GUID*, DWORD*)>(reinterpret_cast<void*>(GetProcAddress(fake, "FakeLastQuery")));
  ASSERT_NE(last, nullptr);
  GUID cls{};
  DWORD flags = 0;
  last(&cls, &flags);
  FreeLibrary(fake);
  // The low 16 bits of the class carry the port: port 123 would give 0x000A007B.
  EXPECT_EQ(cls.Data1, 0x000A0000u + r.Port());
  EXPECT_EQ(cls.Data4[0], 0xC0);
  EXPECT_EQ(cls.Data4[7], 0x46);
  EXPECT_EQ(flags, 0x108u);
}

TEST_F(LookupTest, NumericOnlyDoesNotLookNamesUp) {
  Responder r([](const uint8_t* req) { return std::vector<Datagram>{Reply(req)}; });
  SyncRequest req;
  req.slot = &slot;
  req.host.AssignText(u"ntp.test");
  req.serverPort = r.Port();
  req.numericOnly = 1;
  req.notify = sink.Handle();
  SyncThread* t = SyncThread::Create();
  ASSERT_TRUE(t->Start(req));
  WPARAM wp = 99;
  ASSERT_TRUE(sink.Wait(kMsgSyncEnded, 10000, wp));
  EXPECT_EQ(wp, 0u);
  SyncThread::Release(t);
  EXPECT_EQ(r.Requests(), 0);
}

// A worker stuck in a look-up is not killed: it is left to end by itself,
// then neither stores nor posts, and frees itself.
TEST_F(LookupTest, WorkerThatWillNotStopIsLeftToEndByItself) {
  SyncThread* t = StartInSlowLookup();
  ASSERT_NE(t, nullptr);
  // Gives the worker time to get into the look-up.
  Sleep(200);
  EXPECT_FALSE(SyncThread::Release(t));  // waits 5 s, then leaves it
  EXPECT_EQ(t, nullptr);
  EXPECT_EQ(SyncThread::AbandonedCount(), 1);
  // Of the 7 s look-up about 0.2 + 5 s have passed, so some 1.8 s remain; the loop allows 5 s.
  for (int i = 0; i < 100 && SyncThread::AbandonedCount() != 0; ++i) Sleep(50);
  EXPECT_EQ(SyncThread::AbandonedCount(), 0);
  WPARAM wp = 99;
  EXPECT_FALSE(sink.Wait(kMsgSyncEnded, 300, wp));
  EXPECT_EQ(slot.State(), 2);
  // The lock it could have held is free.
  EXPECT_TRUE(slot.Clear());
}

namespace {
// Heap use by other threads while no abandoned worker is counted.
std::atomic<bool> g_watchHeap{false};
// Atomic because the worker adds to it while the test thread reads it.
std::atomic<int> g_uncountedHeapUse{0};
DWORD g_testThread = 0;
const HeapTable* g_innerHeap = nullptr;
void NoteHeapUse() {
  // The test thread is left out, since its own allocations are legitimate at a count of zero.
  if (g_watchHeap && GetCurrentThreadId() != g_testThread && SyncThread::AbandonedCount() == 0) ++g_uncountedHeapUse;
}
void* WatchAlloc(void*, size_t n) {
  NoteHeapUse();
  // Passing on to the previous table with its own context keeps blocks in one heap, so memory
  // obtained before the switch can be freed after it and the other way round.
  return g_innerHeap->alloc(g_innerHeap->ctx, n);
}
void* WatchRealloc(void*, void* p, size_t n) {
  NoteHeapUse();
  return g_innerHeap->realloc(g_innerHeap->ctx, p, n);
}
bool WatchFree(void*, void* p) {
  NoteHeapUse();
  return g_innerHeap->free(g_innerHeap->ctx, p);
}
}  // namespace

// The program destroys its heap at exit once no abandoned worker is
// counted: such a worker must be counted until its last free.
TEST_F(LookupTest, AbandonedWorkerIsCountedUntilItsLastHeapUse) {
  g_innerHeap = &CurrentHeapTable();
  g_testThread = GetCurrentThreadId();
  const HeapTable watch{WatchAlloc, WatchRealloc, WatchFree, nullptr};
  SetHeapTable(&watch);
  // Declared after the watch table and so destroyed before it: the previous table is back in place
  // before the local one goes away, even when an ASSERT leaves the test early.
  struct Restore {
    ~Restore() {
      g_watchHeap = false;
      SetHeapTable(g_innerHeap);
    }
  } restore;
  SyncThread* t = StartInSlowLookup();
  ASSERT_NE(t, nullptr);
  Sleep(200);
  EXPECT_FALSE(SyncThread::Release(t));  // the worker is still in its look-up
  ASSERT_EQ(SyncThread::AbandonedCount(), 1);
  // Switched on only once the count is 1. Earlier, the worker's ordinary heap use would be noted,
  // because a worker that is not abandoned isn't counted.
  g_watchHeap = true;
  for (int i = 0; i < 100 && SyncThread::AbandonedCount() != 0; ++i) Sleep(50);
  // Keeps watching after the count reaches zero, to catch a free that comes too late.
  Sleep(200);
  g_watchHeap = false;
  EXPECT_EQ(SyncThread::AbandonedCount(), 0);
  EXPECT_EQ(g_uncountedHeapUse, 0);
}

// A run whose clean-up fails reports failure and leaves no result behind.
TEST_F(LookupTest, FailedCleanUpLeavesNoResult) {
  HMODULE fake = LoadLibraryW(L"fake_ws2.dll");
  ASSERT_NE(fake, nullptr);
  auto failShutdown =
      reinterpret_cast<void (*)(BOOL)>(reinterpret_cast<void*>(GetProcAddress(fake, "FakeFailShutdown")));
  ASSERT_NE(failShutdown, nullptr);
  // The switch lives in the DLL. The test's own reference keeps it loaded, so the setting lasts
  // through the worker's use of the library until it is turned off below.
  failShutdown(TRUE);
  Responder r([](const uint8_t* req) { return std::vector<Datagram>{Reply(req)}; });
  const Outcome o = Run(u"127.0.0.1", r.Port());
  failShutdown(FALSE);
  FreeLibrary(fake);
  ASSERT_TRUE(o.posted);
  // One request arrived, so the exchange took place and the failure comes from the clean-up.
  EXPECT_EQ(r.Requests(), 1);
  EXPECT_EQ(o.wParam, 0u);
  EXPECT_EQ(o.exitCode, 0u);
  EXPECT_EQ(o.slot, 2);
}

// Run only as the child of ProcessEndDoesNotUnloadWinsockUnderAWorker: a
// worker is inside a look-up when the process ends.
TEST_F(LookupTest, DISABLED_EndProcessDuringLookup) {
  ASSERT_NE(StartInSlowLookup(), nullptr);
  Sleep(300);
  // std::exit runs static destructors but doesn't unwind this function, so neither TearDown nor
  // Release gets to wait for the worker.
  std::exit(0);  // exit-time routines run while the worker sleeps in the library
}

// Starts this same executable again with a filter for the one disabled test, because the end of a
// process can only be judged from outside it.
TEST(ProcessEnd, DoesNotUnloadWinsockUnderAWorker) {
  wchar_t self[MAX_PATH];
  ASSERT_GT(GetModuleFileNameW(nullptr, self, MAX_PATH), 0u);
  std::wstring cmd = L"\"" + std::wstring(self) +
                     L"\" --gtest_also_run_disabled_tests --gtest_filter=LookupTest.DISABLED_EndProcessDuringLookup";
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  // CreateProcessW may write to its command line, so it gets the string's own buffer and not a
  // literal.
  ASSERT_TRUE(CreateProcessW(nullptr, cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));
  // Well above the 7 s look-up, so a child that waits for its worker still ends in time.
  ASSERT_EQ(WaitForSingleObject(pi.hProcess, 20000), WAIT_OBJECT_0);
  DWORD code = 99;
  GetExitCodeProcess(pi.hProcess, &code);
  CloseHandle(pi.hProcess);
  CloseHandle(pi.hThread);
  EXPECT_EQ(code, 0u) << "3: ws2_32 (the stand-in) was unloaded under the worker";
}

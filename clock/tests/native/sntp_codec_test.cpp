/*
 * Checks the SNTP client's packet work: building the request, converting between NTP stamps and
 * 100 ns file times, judging a reply and computing offset and delay from it. Packets are handled
 * as twelve 32-bit words in host order and turned into 48 network bytes where a function works on
 * bytes. MakeReply builds an acceptable reply from ReplyFields, so a case names only the fields it
 * spoils. The expected results also fix the order in which the rejection rules apply, since
 * several cases break more than one rule.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "formats.h"
#include "sntp_codec.h"

using namespace horlane;

TEST(SntpCodec, RequestLayout) {
  uint32_t w[kSntpWords];
  BuildRequest(w, 0x0123456789ABCDEFull);
  uint8_t b[kSntpPacketSize];
  WordsToNetwork(w, b);
  // 0x23 is leap 0, version 4, mode 3 (client). Apart from it only the transmit stamp in bytes 40
  // to 47 is set, most significant byte first.
  EXPECT_EQ(b[0], 0x23);
  for (int i = 1; i < 40; ++i) EXPECT_EQ(b[i], 0) << i;
  const uint8_t ts[8] = {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF};
  EXPECT_EQ(std::memcmp(b + 40, ts, 8), 0);
  uint32_t back[kSntpWords];
  WordsFromNetwork(b, back);
  EXPECT_EQ(std::memcmp(back, w, sizeof w), 0);
}

TEST(SntpCodec, TimestampConversion) {
  // 1900-01-01 in 100 ns since 1601.
  EXPECT_EQ(NtpToFileTime(0), kNtpEpochIn100ns);
  // The high word counts seconds and the low word is a binary fraction, so 0x80000000 is half a
  // second and the sum is 1.5 s, or 15000000 units of 100 ns.
  EXPECT_EQ(NtpToFileTime((1ull << 32) | 0x80000000u), kNtpEpochIn100ns + 15000000ull);
  EXPECT_EQ(FileTimeToNtp(kNtpEpochIn100ns + 15000000ull), (1ull << 32) | 0x80000000u);
  const uint64_t ft = 133000000000000000ull + 1234567;  // 2022
  // The subtraction is unsigned: a round trip may lose one unit, but one that came back larger
  // would wrap to a huge number and fail.
  EXPECT_LE(ft - NtpToFileTime(FileTimeToNtp(ft)), 1u);
}

TEST(SntpCodec, EraOfTheServerFollowsTheLocalClock) {
  // The 32-bit seconds of an NTP stamp wrap after 2^32 s. The local time here lies 50000 s past
  // the wrap, so the server's field reads about 50001 and means nothing without an era. The local
  // clock supplies it, and the result must land one second ahead instead of 136 years back.
  const uint64_t eraSpan = (1ull << 32) * 10000000ull;
  const uint64_t local2037 = kNtpEpochIn100ns + eraSpan + 50000000ull * 10000000ull / 1000;
  const uint64_t server = FileTimeToNtp(local2037 + 10000000);  // one second ahead, wrapped
  EXPECT_LT(server >> 32, 1000000u);
  EXPECT_NEAR(double(NtpToFileTimeNear(server, local2037) - local2037), 10000000.0, 2.0);
  // Within era 0 nothing changes.
  const uint64_t now = 134000000000000000ull;
  const uint64_t ntp = FileTimeToNtp(now);
  EXPECT_EQ(NtpToFileTimeNear(ntp, now), NtpToFileTime(ntp));
  // A local clock five seconds behind the server must still choose the same era.
  EXPECT_EQ(NtpToFileTimeNear(ntp, now - 5 * 10000000ull), NtpToFileTime(ntp));
}

TEST(SntpCodec, OffsetAndDelay) {
  // The offset is ((t2 - t1) + (t3 - t4)) / 2 and the delay (t4 - t1) - (t3 - t2). In the first
  // case that is (10200000 + 9800000) / 2 = 10000000, with a delay of 400000. Halving rounds
  // towards minus infinity, unlike C++ division, which would turn -13 into -6. The last delay
  // would be 200 - 800 = -600 and is raised to 0.
  struct Case {
    uint64_t t1, t2, t3, t4;
    int64_t offset, delay;
  } cases[] = {
      {0, 10200000, 10200000, 400000, 10000000, 400000},  // server 1 s ahead, 20 ms each way
      {10, 5, 6, 14, -7, 3},                                 // -13 rounds down
      {0, 0, 0, 3, -2, 3},                                  // sum -3 rounds down to -2
      {1000, 1100, 1900, 1200, 400, 0},                     // server slower than the round trip: 0
  };
  for (const auto& c : cases) {
    int64_t off, del;
    ComputeOffsetDelay(c.t1, c.t2, c.t3, c.t4, off, del);
    EXPECT_EQ(off, c.offset);
    EXPECT_EQ(del, c.delay);
  }
}

// A reply as servers send it: T1 echoed, T2 and T3 the server's time.
struct ReplyFields {
  // 0x24 is leap 0, version 4, mode 4 (server). The defaults together form a reply that passes,
  // one second ahead of the request.
  uint8_t head = 0x24;  // LI/VN/mode
  uint8_t stratum = 2;
  uint32_t referenceId = 0x7F000001;
  uint64_t originate = 0xE000000000000000ull;
  uint64_t receive = 0xE000000100000000ull;
  uint64_t transmit = 0xE000000100001000ull;
};

static void MakeReply(uint8_t b[48], const ReplyFields& f) {
  uint32_t w[kSntpWords] = {};
  // The first word packs head, stratum, poll and precision, one byte each. The cast keeps the
  // negative precision to its low byte; sign extension would overwrite the other three.
  w[0] = (uint32_t(f.head) << 24) | (uint32_t(f.stratum) << 16) | (6u << 8) | uint8_t(-20);
  w[3] = f.referenceId;
  w[6] = uint32_t(f.originate >> 32);
  w[7] = uint32_t(f.originate);
  w[8] = uint32_t(f.receive >> 32);
  w[9] = uint32_t(f.receive);
  w[10] = uint32_t(f.transmit >> 32);
  w[11] = uint32_t(f.transmit);
  WordsToNetwork(w, b);
}

TEST(SntpCodec, ReplyRejectionRules) {
  const uint64_t t1 = 0xE000000000000000ull;
  const uint64_t ahead1000 = t1 + (1000ull << 32), yearAhead = t1 + (31536000ull << 32),
                 monthBehind = t1 - (2592000ull << 32);
  // Cases that break two rules show which one wins. With leap 3, stratum 0 is still reported as a
  // kiss of death and stratum 16 as a bad stratum, so the stratum is judged before the leap bits.
  // How far the server's time is from ours is no reason to refuse: 1000 s ahead passes.
  struct Case {
    const char* name;
    ReplyFields reply;
    uint32_t length;
    ReplyCheck expected;
  } cases[] = {
      {"v4 server", {}, 48, ReplyCheck::Ok},
      {"v3 server", {.head = 0x1C}, 48, ReplyCheck::Ok},
      {"leap 1", {.head = 0x64}, 48, ReplyCheck::Ok},
      {"stratum 1", {.stratum = 1, .referenceId = 0x47505300}, 48, ReplyCheck::Ok},
      {"stratum 15", {.stratum = 15}, 48, ReplyCheck::Ok},
      {"1000 s ahead", {.receive = ahead1000, .transmit = ahead1000 + 0x1000}, 48, ReplyCheck::Ok},
      {"47 bytes", {}, 47, ReplyCheck::BadLength},
      {"49 bytes", {}, 49, ReplyCheck::BadLength},
      {"v2", {.head = 0x14}, 48, ReplyCheck::BadVersion},
      {"v5", {.head = 0x2C}, 48, ReplyCheck::BadVersion},
      {"client", {.head = 0x23}, 48, ReplyCheck::BadMode},
      {"broadcast", {.head = 0x25}, 48, ReplyCheck::BadMode},
      {"zero transmit", {.transmit = 0}, 48, ReplyCheck::ZeroTransmit},
      {"leap 3", {.head = 0xE4}, 48, ReplyCheck::Unsynchronised},
      {"RATE a year ahead", {.head = 0xE4, .stratum = 0, .referenceId = 0x52415445, .receive = yearAhead,
                             .transmit = yearAhead},
       48, ReplyCheck::KissOfDeath},
      {"DENY, stamps echoed", {.head = 0xE4, .stratum = 0, .referenceId = 0x44454E59, .receive = t1,
                               .transmit = t1},
       48, ReplyCheck::KissOfDeath},
      {"stratum 0 unsynchronised", {.head = 0xE4, .stratum = 0, .referenceId = 0}, 48, ReplyCheck::KissOfDeath},
      {"stratum 16 a month behind", {.stratum = 16, .receive = monthBehind, .transmit = monthBehind},
       48, ReplyCheck::BadStratum},
      {"stratum 16 leap 3", {.head = 0xE4, .stratum = 16, .referenceId = 0x494E4954}, 48, ReplyCheck::BadStratum},
      {"stratum 255", {.stratum = 255}, 48, ReplyCheck::BadStratum},
      {"zero receive", {.receive = 0}, 48, ReplyCheck::ZeroReceive},
      {"zero originate", {.originate = 0}, 48, ReplyCheck::ZeroOriginate},
  };
  for (const auto& c : cases) {
    // Larger than a packet, so that the 49-byte case still describes memory that exists.
    uint8_t b[64] = {};
    MakeReply(b, c.reply);
    EXPECT_EQ(CheckReplyBytes(b, c.length), c.expected) << c.name;
  }
}

// Replies as servers send them to our request of 2026-12-17 12:10:10.123 UTC
// (originate EECE4FA2.1F7CED91), 12 ms later: every reply that came but is
// refused tells the user why, never that the server could not be reached.
TEST(SntpCodec, RefusedRepliesAreToldForWhatTheyAre) {
  // The words are in host order; word 3 is the reference id, which carries the kiss code. Several
  // checks share one message: bad mode and bad version are both told as not a server's reply, leap
  // 3 and stratum 16 both as an unsynchronised server.
  struct Case {
    const char* name;
    uint32_t words[kSntpWords];
    ReplyCheck check;
    SyncFailure told;
    const char16_t* code;
  } cases[] = {
      {"good reply: a failure without a refusal is the connection's",
       {0x240306E9, 0x00000A3D, 0x00000F5C, 0xC0A80001, 0xEECE4D12, 0x8F5C28F6, 0xEECE4FA2, 0x1F7CED91, 0xEECE4FA2,
        0x22B020C4, 0xEECE4FA2, 0x22B2BFDB},
       ReplyCheck::Ok, SyncFailure::NoServer, u""},
      {"leap 3 from a server on its own local clock",
       {0xDC0107E9, 0x00000000, 0x000A0000, 0x4C4F434C, 0xEECDFB20, 0x00000000, 0xEECE4FA2, 0x1F7CED91, 0xEECE4FA2,
        0x22B020C4, 0xEECE4FA2, 0x22B2BFDB},
       ReplyCheck::Unsynchronised, SyncFailure::ServerUnsynchronised, u""},
      {"zero transmit stamp",
       {0x240306E9, 0x00000A3D, 0x00000F5C, 0xC0A80001, 0xEECE4D12, 0x8F5C28F6, 0xEECE4FA2, 0x1F7CED91, 0xEECE4FA2,
        0x22B020C4, 0x00000000, 0x00000000},
       ReplyCheck::ZeroTransmit, SyncFailure::BadTimestamp, u""},
      {"symmetric passive mode",
       {0x220206E9, 0x000005C3, 0x00000A8F, 0x0A000001, 0xEECE4F0B, 0x3D70A3D7, 0xEECE4FA2, 0x1F7CED91, 0xEECE4FA2,
        0x22B020C4, 0xEECE4FA2, 0x22B2BFDB},
       ReplyCheck::BadMode, SyncFailure::NotServerReply, u""},
      {"version 2 server",
       {0x140206E9, 0x000005C3, 0x00000A8F, 0x0A000001, 0xEECE4F0B, 0x3D70A3D7, 0xEECE4FA2, 0x1F7CED91, 0xEECE4FA2,
        0x22B020C4, 0xEECE4FA2, 0x22B2BFDB},
       ReplyCheck::BadVersion, SyncFailure::NotServerReply, u""},
      {"kiss code RATE",
       {0xE40006E9, 0x00000000, 0x00000000, 0x52415445, 0x00000000, 0x00000000, 0xEECE4FA2, 0x1F7CED91, 0xEECE4FA2,
        0x1F7CED91, 0xEECE4FA2, 0x1F7CED91},
       ReplyCheck::KissOfDeath, SyncFailure::ServerRefused, u"RATE"},
      {"stratum 16 still starting",
       {0xE41006E9, 0x00000000, 0x00000000, 0x494E4954, 0x00000000, 0x00000000, 0xEECE4FA2, 0x1F7CED91, 0xEECE4FA2,
        0x22B020C4, 0xEECE4FA2, 0x22B2BFDB},
       ReplyCheck::BadStratum, SyncFailure::ServerUnsynchronised, u""},
  };
  for (const auto& c : cases) {
    uint8_t b[kSntpPacketSize];
    WordsToNetwork(c.words, b);
    const ReplyCheck check = CheckReplyBytes(b, sizeof b);
    EXPECT_EQ(check, c.check) << c.name;
    // The marker must disappear in each case: the code is emptied unless the refusal carries one.
    WString code(u"old");
    EXPECT_EQ(DescribeRefusal(check, c.words[3], code), c.told) << c.name;
    EXPECT_EQ(std::u16string(code.Text(), code.Length()), c.code) << c.name;
  }
}

TEST(SntpCodec, OriginateMustEchoOurTransmit) {
  uint8_t req[48] = {}, rep[48] = {};
  // The server copies the transmit stamp of the request, bytes 40 to 47, into the originate field
  // of the reply, bytes 24 to 31.
  for (int i = 0; i < 8; ++i) req[40 + i] = rep[24 + i] = uint8_t(i + 1);
  EXPECT_TRUE(OriginateMatches(rep, req));
  // A single changed bit in the last byte is enough, so the stamps are compared exactly and not
  // within a tolerance.
  rep[31] ^= 1;
  EXPECT_FALSE(OriginateMatches(rep, req));
}

TEST(SntpCodec, ResultFromReply) {
  const uint64_t t1 = 134000000000000000ull;
  uint32_t w[kSntpWords] = {};
  w[0] = (0x24u << 24) | (3u << 16) | (6u << 8) | uint8_t(-23);
  w[3] = 0x47505300;
  // The server is one second ahead with 10 ms each way: T2 and T3 are t1 + 10100000, and T4 is t1
  // + 200000. The offset is (10100000 + 9900000) / 2 = 10000000 and the delay 200000.
  const uint64_t o = FileTimeToNtp(t1), r = FileTimeToNtp(t1 + 10000000 + 100000),
                 x = FileTimeToNtp(t1 + 10000000 + 100000), ref = FileTimeToNtp(t1 - 640000000);
  w[4] = uint32_t(ref >> 32), w[5] = uint32_t(ref);
  w[6] = uint32_t(o >> 32), w[7] = uint32_t(o);
  w[8] = uint32_t(r >> 32), w[9] = uint32_t(r);
  w[10] = uint32_t(x >> 32), w[11] = uint32_t(x);
  // Only the arrival time is passed in; the other three times come from the words of the reply.
  const SyncResult res = ComputeResult(w, t1 + 200000);
  // Each stamp may lose a unit on its way through NTP format, hence the tolerance of 2.
  EXPECT_NEAR(double(res.offset), 10000000.0, 2.0);
  EXPECT_NEAR(double(res.delay), 200000.0, 2.0);
  EXPECT_EQ(res.stratum, 3);
  EXPECT_EQ(res.version, 4);
  EXPECT_EQ(res.poll, 6);
  // The precision byte has to be read back as signed, or -23 would become 233.
  EXPECT_EQ(res.precision, -23);
  EXPECT_EQ(res.referenceId, 0x47505300u);
  EXPECT_NEAR(double(res.referenceTime), double(t1 - 640000000), 2.0);
}

TEST(SntpCodec, SplitHostPort) {
  // The split is at the last colon, so "a:b:7" keeps "a:b" as host. Without a colon the port is
  // left alone, which the 99 shows. A port that is not all digits fails and changes neither
  // output. 65659 is 65536 + 123, so its low 16 bits give 123.
  struct Case {
    const char16_t* in;
    bool ok;
    const char16_t* host;
    uint16_t port;
  } cases[] = {
      {u"ntp.example", true, u"ntp.example", 99},
      {u"127.0.0.1:123", true, u"127.0.0.1", 123},
      {u"host:65659", true, u"host", 123},  // low 16 bits
      {u"host:", false, u"host:", 99},
      {u"host:12x", false, u"host:12x", 99},
      {u"host:+1", false, u"host:+1", 99},
      {u"a:b:7", true, u"a:b", 7},
  };
  for (const auto& c : cases) {
    WString h(c.in);
    uint16_t port = 99;
    EXPECT_EQ(SplitHostPort(h, port), c.ok);
    EXPECT_EQ(std::u16string(h.Text(), h.Length()), std::u16string(c.host));
    EXPECT_EQ(port, c.port);
  }
}

#pragma once
// SNTP packet layout, timestamp conversion and the offset/delay arithmetic.
#include <cstdint>

#include "wstring.h"

namespace horlane {

constexpr uint32_t kSntpPacketSize = 48;
constexpr uint32_t kSntpWords = 12;
// 100 ns units between 1601-01-01 and 1900-01-01.
constexpr uint64_t kNtpEpochIn100ns = 94354848000000000ull;
constexpr uint64_t kNtpEpochSeconds = 9435484800ull;

struct SyncResult {
  int64_t offset;          // 100 ns to add to the local clock
  int64_t delay;           // 100 ns, never negative
  uint8_t stratum;
  uint8_t version;
  int8_t precision;
  int8_t poll;
  uint32_t referenceId;
  uint64_t referenceTime;  // 100 ns since 1601-01-01 UTC
};
static_assert(sizeof(SyncResult) == 32);

// Era 0 conversions: the seconds count from 1900-01-01.
uint64_t NtpToFileTime(uint64_t ntp);
uint64_t FileTimeToNtp(uint64_t fileTime);
// The era is chosen that puts the timestamp nearest to reference (100 ns since
// 1601), so a server past the 2036 wrap still gives a bounded offset.
uint64_t NtpToFileTimeNear(uint64_t ntp, uint64_t reference);

// Words are in host order; word 0 holds bytes 0-3 of the packet.
void BuildRequest(uint32_t words[kSntpWords], uint64_t transmitNtp);
void WordsToNetwork(const uint32_t words[kSntpWords], uint8_t bytes[kSntpPacketSize]);
void WordsFromNetwork(const uint8_t bytes[kSntpPacketSize], uint32_t words[kSntpWords]);

// KissOfDeath: stratum 0, the server's refusal (its code is the reference id)
// or, without a code, an unsynchronised server; BadStratum: above 15.
enum class ReplyCheck {
  Ok,
  BadLength,
  BadVersion,
  BadMode,
  Unsynchronised,
  ZeroTransmit,
  KissOfDeath,
  BadStratum,
  ZeroOriginate,
  ZeroReceive
};
ReplyCheck CheckReply(const uint32_t words[kSntpWords]);
ReplyCheck CheckReplyBytes(const uint8_t* bytes, uint32_t length);
// Raw network-order comparison of the reply's originate (24-31) with the
// request's transmit timestamp (40-47).
bool OriginateMatches(const uint8_t reply[kSntpPacketSize], const uint8_t request[kSntpPacketSize]);

uint64_t PacketTimestamp(const uint32_t words[kSntpWords], unsigned byteOffset);

void ComputeOffsetDelay(uint64_t t1, uint64_t t2, uint64_t t3, uint64_t t4, int64_t& offset,
                        int64_t& delay);
// t4 is the arrival time in 100 ns units since 1601.
SyncResult ComputeResult(const uint32_t words[kSntpWords], uint64_t t4);

// "host:port": the digits after the last colon become the port (low 16 bits).
bool SplitHostPort(WString& host, uint16_t& port);

}  // namespace horlane

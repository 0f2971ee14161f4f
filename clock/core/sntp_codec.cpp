/*
 * Turns clock readings into SNTP requests and server replies into a clock offset, with no I/O of
 * its own. A request goes through BuildRequest and then WordsToNetwork; a reply must pass
 * CheckReplyBytes and OriginateMatches before ComputeResult, which validates nothing itself.
 * Fields are picked out of host-order words, and the arithmetic runs on 100 ns counts since 1601.
 * SplitHostPort stands apart and only parses a server address.
 */
#include "sntp_codec.h"

namespace horlane {

uint64_t NtpToFileTime(uint64_t ntp) {
  const uint64_t seconds = ntp >> 32;
  const uint64_t fraction = ntp & 0xFFFFFFFFull;
  // A fraction of 0x80000000 is half a second and gives 5000000. The product stays below 2^56, so
  // it cannot overflow.
  return (seconds + kNtpEpochSeconds) * 10000000ull + ((fraction * 10000000ull) >> 32);
}

uint64_t FileTimeToNtp(uint64_t fileTime) {
  const uint64_t x = fileTime - kNtpEpochIn100ns;
  // The mask drops the era. Both directions round down: a remainder of 1 becomes fraction 429,
  // which converts back to 0.
  const uint64_t seconds = (x / 10000000ull) & 0xFFFFFFFFull;
  const uint64_t fraction = ((x % 10000000ull) << 32) / 10000000ull;
  return (seconds << 32) | fraction;
}

uint64_t NtpToFileTimeNear(uint64_t ntp, uint64_t reference) {
  const uint64_t era0 = NtpToFileTime(ntp);
  const uint64_t eraSpan = (1ull << 32) * 10000000ull;
  // Number of eras between era 0 and the reference, rounded to the nearest.
  if (reference <= era0) return era0;
  const uint64_t ahead = reference - era0;
  // Adding half an era rounds to the nearest: 0.6 of an era ahead gives 1, 0.4 gives 0.
  const uint64_t eras = (ahead + eraSpan / 2) / eraSpan;
  return era0 + eras * eraSpan;
}

void BuildRequest(uint32_t words[kSntpWords], uint64_t transmitNtp) {
  for (unsigned i = 0; i < kSntpWords; ++i) words[i] = 0;
  words[0] = 0x23u << 24;  // LI 0, version 4, mode 3 (client)
  words[10] = static_cast<uint32_t>(transmitNtp >> 32);
  words[11] = static_cast<uint32_t>(transmitNtp);
}

void WordsToNetwork(const uint32_t words[kSntpWords], uint8_t bytes[kSntpPacketSize]) {
  for (unsigned i = 0; i < kSntpWords; ++i) {
    bytes[i * 4] = static_cast<uint8_t>(words[i] >> 24);
    bytes[i * 4 + 1] = static_cast<uint8_t>(words[i] >> 16);
    bytes[i * 4 + 2] = static_cast<uint8_t>(words[i] >> 8);
    bytes[i * 4 + 3] = static_cast<uint8_t>(words[i]);
  }
}

void WordsFromNetwork(const uint8_t bytes[kSntpPacketSize], uint32_t words[kSntpWords]) {
  for (unsigned i = 0; i < kSntpWords; ++i) {
    words[i] = (uint32_t(bytes[i * 4]) << 24) | (uint32_t(bytes[i * 4 + 1]) << 16) |
               (uint32_t(bytes[i * 4 + 2]) << 8) | uint32_t(bytes[i * 4 + 3]);
  }
}

ReplyCheck CheckReply(const uint32_t words[kSntpWords]) {
  // A first byte of 0x24 splits into leap 0, version 4 and mode 4 (server).
  const uint32_t head = words[0] >> 24;
  const unsigned leap = head >> 6, version = (head >> 3) & 7, mode = head & 7;
  if (version != 3 && version != 4) return ReplyCheck::BadVersion;
  if (mode != 4) return ReplyCheck::BadMode;
  // Stratum before the leap bits: a refusal and an unsynchronised server
  // also carry leap 3, and the stratum tells them apart.
  const unsigned stratum = (words[0] >> 16) & 0xFF;
  if (stratum == 0) return ReplyCheck::KissOfDeath;
  if (stratum > 15) return ReplyCheck::BadStratum;
  if (words[10] == 0 && words[11] == 0) return ReplyCheck::ZeroTransmit;
  if (leap == 3) return ReplyCheck::Unsynchronised;
  if (words[6] == 0 && words[7] == 0) return ReplyCheck::ZeroOriginate;
  if (words[8] == 0 && words[9] == 0) return ReplyCheck::ZeroReceive;
  return ReplyCheck::Ok;
}

ReplyCheck CheckReplyBytes(const uint8_t* bytes, uint32_t length) {
  if (!bytes || length != kSntpPacketSize) return ReplyCheck::BadLength;
  uint32_t words[kSntpWords];
  WordsFromNetwork(bytes, words);
  return CheckReply(words);
}

bool OriginateMatches(const uint8_t reply[kSntpPacketSize], const uint8_t request[kSntpPacketSize]) {
  for (unsigned i = 0; i < 8; ++i)
    if (reply[24 + i] != request[40 + i]) return false;
  return true;
}

uint64_t PacketTimestamp(const uint32_t words[kSntpWords], unsigned byteOffset) {
  // byteOffset must be a multiple of 4 and at most 40, since the following word is read too.
  const unsigned w = byteOffset / 4;
  return (uint64_t(words[w]) << 32) | words[w + 1];
}

void ComputeOffsetDelay(uint64_t t1, uint64_t t2, uint64_t t3, uint64_t t4, int64_t& offset,
                        int64_t& delay) {
  // With t1=100, t2=160, t3=170, t4=130 the sum is 60 + 40, so the offset is 50, and the delay is
  // 30 - 10 = 20. The casts turn a wrapped unsigned difference into a negative one.
  const int64_t sum = static_cast<int64_t>(t2 - t1) + static_cast<int64_t>(t3 - t4);
  offset = sum >> 1;  // arithmetic: an odd negative sum rounds down
  const int64_t d = static_cast<int64_t>(t4 - t1) - static_cast<int64_t>(t3 - t2);
  delay = d < 0 ? 0 : d;
}

SyncResult ComputeResult(const uint32_t words[kSntpWords], uint64_t t4) {
  const uint64_t t1 = NtpToFileTimeNear(PacketTimestamp(words, 24), t4);
  const uint64_t t2 = NtpToFileTimeNear(PacketTimestamp(words, 32), t4);
  const uint64_t t3 = NtpToFileTimeNear(PacketTimestamp(words, 40), t4);
  SyncResult r{};
  ComputeOffsetDelay(t1, t2, t3, t4, r.offset, r.delay);
  const uint32_t head = words[0];
  r.stratum = static_cast<uint8_t>(head >> 16);
  r.version = static_cast<uint8_t>((head >> 27) & 7);
  r.poll = static_cast<int8_t>(head >> 8);
  r.precision = static_cast<int8_t>(head);
  r.referenceId = words[3];
  const uint64_t ref = PacketTimestamp(words, 16);
  // A zero reference time keeps its fixed 1900 value; the nearest-era choice would move it to 2036
  // for a present-day t4.
  r.referenceTime = ref ? NtpToFileTimeNear(ref, t4) : NtpToFileTime(ref);
  return r;
}

bool SplitHostPort(WString& host, uint16_t& port) {
  const WChar* t = host.Text();
  const size_t n = host.Length();
  size_t colon = n;
  for (size_t i = n; i > 0; --i) {
    if (t[i - 1] == u':') {
      colon = i - 1;
      break;
    }
  }
  if (colon == n) return true;
  const size_t digits = n - colon - 1;
  if (digits == 0) return false;
  uint64_t v = 0;
  for (size_t i = colon + 1; i < n; ++i) {
    if (t[i] < u'0' || t[i] > u'9') return false;
    v = v * 10 + static_cast<uint64_t>(t[i] - u'0');  // only the low 16 bits matter
  }
  // Erased only after every digit has passed, so a bad port leaves host and port unchanged. A
  // number above 65535 wraps: 65659 gives port 123.
  if (!host.Erase(colon)) return false;
  port = static_cast<uint16_t>(v);
  return true;
}

}  // namespace horlane

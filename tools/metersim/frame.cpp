/*
 * Finds request frames in a byte buffer, splits them into fields and builds the answers in the
 * same form. Two forms exist: a short one that starts with an address byte, and one with the
 * header FF 7F whose CRC is complemented. FrameLength cuts a frame off the stream, DecodeRequest
 * parses it, and the builders reuse the request's head, so that an answer carries the same flags
 * and addressing. Garble then merges the answers of several meters.
 */
#include "frame.h"

#include <algorithm>

namespace metersim {

namespace {

constexpr size_t kMinFrame = 6;  // [address][command][parameter][byte] and the CRC

// The CRC travels high byte first: 12 34 is 0x1234. n must be at least 2.
uint16_t FrameCrc(const uint8_t* p, size_t n) { return uint16_t((p[n - 2] << 8) | p[n - 1]); }

void AppendCrc(Bytes& f, bool complement) {
  uint16_t c = Crc16(f.data(), f.size());
  if (complement) c = uint16_t(~c);
  f.push_back(uint8_t(c >> 8));
  f.push_back(uint8_t(c & 0xFF));
}

bool IsHeader(const Bytes& f) { return f.size() >= 3 && f[0] == 0xFF && f[1] == 0x7F; }

// Bytes of the head up to the command byte, in the request's form.
Bytes Head(const DecodedRequest& req, const std::string& serial, bool bit7) {
  Bytes f;
  if (!req.headerForm) {
    f.push_back(req.address);
    return f;
  }
  f = {0xFF, uint8_t(bit7 ? 0xFF : 0x7F), req.flags};
  if (req.extended) {
    f.push_back(0);  // length, set at the end
    f.push_back(req.sequence);
  }
  if (req.bySerial) {
    std::string s = serial;
    s.resize(8, '0');
    f.insert(f.end(), s.begin(), s.end());
  } else {
    f.push_back(0x00);
    f.push_back(req.address);
  }
  return f;
}

}  // namespace

uint16_t Crc16(const uint8_t* data, size_t n) {
  uint16_t crc = 0xFFFF;
  for (size_t i = 0; i < n; ++i) {
    crc ^= data[i];
    for (int b = 0; b < 8; ++b) crc = (crc & 1) ? uint16_t((crc >> 1) ^ 0xA001) : uint16_t(crc >> 1);
  }
  return crc;
}

std::optional<DecodedRequest> DecodeRequest(const Bytes& f) {
  const size_t n = f.size();
  if (n < kMinFrame) return std::nullopt;
  const uint16_t crc = Crc16(f.data(), n - 2);
  DecodedRequest r;
  // Header bytes with a plain CRC fall through to the short form, where 0xFF is the address and
  // 0x7F the command.
  if (IsHeader(f) && uint16_t(~crc) == FrameCrc(f.data(), n)) {
    r.headerForm = true;
    r.flags = f[2];
    r.extended = (f[2] & 1) != 0;
    r.bySerial = (f[2] & 2) == 0;
    size_t pos = 3;
    if (r.extended) {
      if (n < 5 || f[3] != n) return std::nullopt;
      r.sequence = f[4];
      pos = 5;
    }
    if (r.bySerial) {
      // Eight serial characters, command, parameter and CRC must still follow: 15 bytes in all, or
      // 17 with length and sequence.
      if (n < pos + 8 + 2 + 2) return std::nullopt;
      r.serialMask.assign(f.begin() + long(pos), f.begin() + long(pos + 8));
      pos += 8;
    } else {
      if (n < pos + 2 + 2 + 2) return std::nullopt;
      r.address = f[pos + 1];
      pos += 2;
    }
    r.command = f[pos];
    r.parameter = f[pos + 1];
    r.args.assign(f.begin() + long(pos + 2), f.end() - 2);
    return r;
  }
  if (crc != FrameCrc(f.data(), n)) return std::nullopt;
  r.address = f[0];
  r.command = f[1];
  r.parameter = f[2];
  r.args.assign(f.begin() + 3, f.end() - 2);
  return r;
}

size_t FrameLength(const Bytes& buf) {
  const size_t n = buf.size();
  if (n >= 4 && IsHeader(buf) && (buf[2] & 1)) {
    // Extended protocol: the length byte says where the frame ends.
    const size_t len = buf[3];
    // A frame whose length byte is too small, or which does not decode, goes on to the search
    // below; an incomplete one waits for more bytes.
    if (len >= kMinFrame && n >= len) {
      Bytes f(buf.begin(), buf.begin() + long(len));
      if (DecodeRequest(f)) return len;
    }
    if (len >= kMinFrame && n < len) return 0;
  }
  // Without a usable length, the shortest prefix with a matching CRC is taken as the frame.
  for (size_t k = kMinFrame; k <= n; ++k) {
    const uint16_t crc = Crc16(buf.data(), k - 2);
    const uint16_t got = FrameCrc(buf.data(), k);
    if (got == crc || (IsHeader(buf) && got == uint16_t(~crc))) return k;
  }
  return 0;
}

// Missing mask characters count as '?' and missing serial characters as '0', so mask 12 matches
// 12345678.
bool SerialMatches(const std::string& mask, const std::string& serial) {
  for (size_t i = 0; i < 8; ++i) {
    const char m = i < mask.size() ? mask[i] : '?';
    const char s = i < serial.size() ? serial[i] : '0';
    if (m != '?' && m != s) return false;
  }
  return true;
}

Bytes BuildAnswer(const DecodedRequest& req, const std::string& serial, uint8_t status,
                  const Bytes& data, bool bit7, uint8_t sequenceDelta) {
  Bytes f = Head(req, serial, bit7 && req.headerForm);
  f.push_back(uint8_t(req.command | (bit7 ? 0x80 : 0)));
  f.push_back(req.parameter);
  f.push_back(status);
  f.insert(f.end(), data.begin(), data.end());
  if (req.extended) {
    // The length counts the whole frame, and the two CRC bytes are still to come.
    f[3] = uint8_t(f.size() + 2);
    f[4] = uint8_t(req.sequence + sequenceDelta);
  }
  AppendCrc(f, req.headerForm);
  return f;
}

Bytes BuildShortAnswer(const DecodedRequest& req, const std::string& serial) {
  Bytes f = Head(req, serial, false);
  f.push_back(req.command);
  f.push_back(req.parameter);
  if (req.extended) f[3] = uint8_t(f.size() + 2);
  AppendCrc(f, req.headerForm);
  return f;
}

Bytes Garble(const std::vector<Bytes>& answers) {
  if (answers.empty()) return {};
  if (answers.size() == 1) return answers[0];
  size_t len = 0;
  for (const Bytes& a : answers) len = std::max(len, a.size());
  // Open-collector style collision: the line carries the AND of the senders' bits (a 0 wins).
  Bytes out(len, 0xFF);
  for (const Bytes& a : answers)
    for (size_t i = 0; i < a.size(); ++i) out[i] &= a[i];
  auto accepted = [&](const Bytes& f) {
    if (f.size() < 2) return false;
    const uint16_t c = Crc16(f.data(), f.size() - 2);
    const uint16_t got = FrameCrc(f.data(), f.size());
    return got == c || got == uint16_t(~c);
  };
  // Identical answers merge into a valid frame. Changing the last byte leaves a CRC that differs
  // by 0x5A, which fits neither the plain nor the complemented value.
  if (accepted(out)) out.back() ^= 0x5A;
  return out;
}

}  // namespace metersim

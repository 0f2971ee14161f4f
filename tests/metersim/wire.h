#pragma once
// Request frames built by hand from the frame layouts, with a CRC of the test's own, and small
// blocking helpers for the client end of a link. Every wait is bounded.
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace wire {

using Bytes = std::vector<uint8_t>;

// CRC-16/MODBUS, bit by bit (the meter side uses its own code).
inline uint16_t Crc(const Bytes& b, size_t n) {
  uint16_t c = 0xFFFF;
  for (size_t i = 0; i < n; ++i) {
    c ^= b[i];
    for (int k = 0; k < 8; ++k) c = (c & 1) ? (c >> 1) ^ 0xA001 : c >> 1;
  }
  return c;
}

inline Bytes WithCrc(Bytes f, bool header) {
  uint16_t c = Crc(f, f.size());
  if (header) c = uint16_t(~c);
  f.push_back(uint8_t(c >> 8));
  f.push_back(uint8_t(c));
  return f;
}

// [address][command][parameter][rest...][CRC]
inline Bytes Plain(uint8_t address, Bytes body) {
  body.insert(body.begin(), address);
  return WithCrc(body, false);
}

// FF 7F flags [length sequence] (serial mask | 00 address) body ~CRC
inline Bytes Header(const Bytes& body, bool extended, const std::string& mask, uint8_t address,
                    uint8_t sequence = 0) {
  Bytes f{0xFF, 0x7F, uint8_t((extended ? 1 : 0) | (mask.empty() ? 2 : 0))};
  if (extended) {
    f.push_back(0);
    f.push_back(sequence);
  }
  if (mask.empty()) {
    f.push_back(0);
    f.push_back(address);
  } else {
    f.insert(f.end(), mask.begin(), mask.end());
  }
  f.insert(f.end(), body.begin(), body.end());
  if (extended) f[3] = uint8_t(f.size() + 2);
  return WithCrc(f, true);
}

inline bool CrcOk(const Bytes& f, bool header) {
  if (f.size() < 3) return false;
  uint16_t c = Crc(f, f.size() - 2);
  if (header) c = uint16_t(~c);
  return f[f.size() - 2] == (c >> 8) && f.back() == uint8_t(c);
}

inline bool Send(int fd, const Bytes& b) {
  return write(fd, b.data(), b.size()) == ssize_t(b.size());
}

// Reads until `want` bytes came, the peer closed, or `ms` passed. *closed tells a closed peer.
inline Bytes Receive(int fd, size_t want, int ms, bool* closed = nullptr) {
  Bytes got;
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  if (closed) *closed = false;
  while (got.size() < want) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count();
    if (left <= 0) break;
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, int(left)) <= 0) break;
    uint8_t buf[512];
    const ssize_t n = read(fd, buf, std::min(sizeof buf, want - got.size()));
    if (n <= 0) {
      if (closed) *closed = true;
      break;
    }
    got.insert(got.end(), buf, buf + n);
  }
  return got;
}

// Every chunk as it arrived, until `want` bytes in all or `ms` passed.
inline std::vector<Bytes> ReceiveChunks(int fd, size_t want, int ms) {
  std::vector<Bytes> chunks;
  size_t total = 0;
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (total < want) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count();
    if (left <= 0) break;
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, int(left)) <= 0) break;
    uint8_t buf[512];
    const ssize_t n = read(fd, buf, sizeof buf);
    if (n <= 0) break;
    chunks.emplace_back(buf, buf + n);
    total += size_t(n);
  }
  return chunks;
}

}  // namespace wire

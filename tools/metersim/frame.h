#pragma once
// The meter's side of the frame: recognising a request in a byte stream, decoding it and
// building the answer in the request's form.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace metersim {

using Bytes = std::vector<uint8_t>;

uint16_t Crc16(const uint8_t* data, size_t n);

struct DecodedRequest {
  bool headerForm = false;
  bool extended = false;
  bool bySerial = false;
  uint8_t flags = 0;
  uint8_t address = 0;
  std::string serialMask;
  uint8_t sequence = 0;
  uint8_t command = 0;
  uint8_t parameter = 0;
  Bytes args;
};

// A whole frame (CRC included) into its parts; nullopt when the CRC or the layout is wrong.
std::optional<DecodedRequest> DecodeRequest(const Bytes& frame);

// The length of the first whole frame at the start of `buf`, or 0 when more bytes are needed.
size_t FrameLength(const Bytes& buf);

bool SerialMatches(const std::string& mask, const std::string& serial);

// The answer frame to `req` from a meter with this serial number.
// bit7: set bit 7 of the command byte (and of 0x7F); sequenceDelta: added to the sequence.
Bytes BuildAnswer(const DecodedRequest& req, const std::string& serial, uint8_t status,
                  const Bytes& data, bool bit7 = false, uint8_t sequenceDelta = 0);
// The answer cut after [head][command][parameter], with a correct CRC.
Bytes BuildShortAnswer(const DecodedRequest& req, const std::string& serial);

// Several answers on one line at once: a frame no checker accepts.
Bytes Garble(const std::vector<Bytes>& answers);

}  // namespace metersim

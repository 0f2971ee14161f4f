#pragma once
// An answer's data bytes as the link received them; decoders check the length before reading.
#include <QString>

#include <cstdint>

struct TMeterAnswer {
  const uint8_t* Data = nullptr;
  int Length = 0;
};

// Throws Exception naming the parameter when fewer than `need` bytes arrived.
void RequireAnswerLength(const TMeterAnswer& answer, int need, int param);

// Parameter 24's energy constant (the meter constant): unsigned 16 bits at byte 4.
uint16_t DecodeEnergyConstant(const TMeterAnswer& answer);

/*
 * Checks an answer's length before decoding; a null pointer counts as zero bytes.
 */
#include "meter_answer.h"

#include "device.h"
#include "exception.h"

void RequireAnswerLength(const TMeterAnswer& answer, int need, int param) {
  const int got = answer.Data ? answer.Length : 0;
  if (got < need) throw Exception(ShortAnswerText(param, got, need));
}

uint16_t DecodeEnergyConstant(const TMeterAnswer& answer) {
  RequireAnswerLength(answer, 6, 24);
  // Low byte first: 0x10, 0x27 give 10000.
  return uint16_t(answer.Data[4] | answer.Data[5] << 8);
}

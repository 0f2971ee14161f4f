/*
 * Checks a tariff write against a table of lengths and index limits, then stores it as the read
 * answer for that index. The fixture's readable entries decide which of the parameters exist, so
 * that test precedes those on index and length.
 */
#include "tariffs.h"

namespace metersim {

namespace {

constexpr uint8_t kNoParameter = 2;
constexpr uint8_t kNoArgument = 3;
constexpr uint8_t kCommit = 255;

// Data length and the highest index of each tariff parameter.
struct TariffParameter {
  uint8_t parameter;
  size_t length;
  uint8_t lastIndex;
};
constexpr TariffParameter kParameters[] = {
    {30, 48, 24}, {31, 48, 24}, {54, 31, 24}, {55, 6, 1}, {71, 31, 12}, {72, 48, 7}, {73, 48, 7},
};

bool HasParameter(const MeterModel& model, uint8_t parameter) {
  for (const AnswerEntry& e : model.answers)
    if (e.command == 3 && e.parameter == parameter && e.status == 0) return true;
  return false;
}

}  // namespace

std::optional<std::pair<uint8_t, Bytes>> HandleTariffWrite(MeterModel& model, uint8_t parameter, uint8_t sub,
                                                           const Bytes& data) {
  const TariffParameter* p = nullptr;
  for (const TariffParameter& x : kParameters)
    if (x.parameter == parameter) p = &x;
  if (!p) return std::nullopt;
  if (!HasParameter(model, parameter)) return std::make_pair(kNoParameter, Bytes{});
  // Must come before the range check, because 255 lies above every lastIndex and would be refused
  // there. A commit stores nothing.
  if ((parameter == 71 || parameter == 72) && sub == kCommit)
    return data.empty() ? std::make_pair(uint8_t(0), Bytes{}) : std::make_pair(kNoArgument, Bytes{});
  if (sub < 1 || sub > p->lastIndex || data.size() != p->length) return std::make_pair(kNoArgument, Bytes{});
  // Set replaces the entry with the same key, so rewriting an index leaves a single answer for it.
  model.Set({3, parameter, Bytes{0, 0, sub}, 0, data});
  return std::make_pair(uint8_t(0), Bytes{});
}

}  // namespace metersim

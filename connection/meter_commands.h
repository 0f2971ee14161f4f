#pragma once
// Every command and parameter number the program sends to the meter.
#include <cstdint>

namespace meter {

enum Command : std::uint8_t {
  CmdRead = 3,
  CmdReadStatus = 4,  // second reader: status with phase faults
  CmdWrite = 16,
  CmdClear = 30,
  CmdCheckPassword = 31,
  CmdEndSession = 32,
  CmdLedMode = 33,     // LED outputs and mode, from version 300
  CmdMeterMode = 100,  // meter mode, below version 300
  CmdBattery = 105,
  CmdRatedValues = 107,
};

enum Parameter : std::uint8_t {
  PrmMeterKind = 0,
  PrmEnergyTotal = 1,
  PrmEnergyDay = 2,
  PrmEnergyMonth = 3,
  PrmEnergyYear = 4,
  PrmAveragePower5 = 5,  // average power (both)
  PrmAveragePower6 = 6,
  PrmMonthlyMaximum = 7,
  PrmActivePower = 8,
  PrmReactivePower = 9,
  PrmVoltage = 10,
  PrmCurrent = 11,
  PrmPowerFactor = 12,
  PrmFrequency = 13,
  PrmNetworkArchive = 14,
  PrmErrorArchive = 15,
  PrmInfluenceArchive = 16,
  PrmType = 17,
  PrmSerial = 18,
  PrmReleaseDate = 19,
  PrmVersion = 20,
  PrmNetAddress = 21,
  PrmUserNumber = 22,
  PrmInterface = 23,
  PrmConstants = 24,
  PrmSummerDate = 27,
  PrmWinterDate = 28,
  PrmHolidays = 29,
  PrmTariff30 = 30,  // tariff zones, season calendar, reserve date: 30, 31, 54, 55
  PrmTariff31 = 31,
  PrmClock = 32,
  PrmStatus = 33,
  PrmDisplayFormat = 34,
  PrmDisplayMask = 35,
  PrmProfileSlice = 36,
  PrmPasswords = 37,
  PrmProfileBlock = 40,
  PrmOptions = 41,
  PrmEnergyDayStart = 42,
  PrmEnergyMonthStart = 43,
  PrmEnergyYearStart = 44,
  PrmTemperature = 45,
  PrmDisplayFormatOld = 52,  // versions 324 to 499
  PrmTariff54 = 54,
  PrmTariff55 = 55,
  PrmPhaseAngles = 56,
  PrmLossesDay = 61,
  PrmLossesMonth = 62,
  PrmLossesYear = 63,
  PrmLossScale = 64,
  PrmMonitoringTask = 65,
  PrmMonitoringArchive = 66,
  PrmOutputs = 67,
  PrmModuleDescriptor = 68,
  PrmModuleRecords = 69,
  PrmHolidays500 = 70,  // versions 500 to 599
  PrmTariff71 = 71,  // tariff variant of versions 500 to 599: 71, 72, 73
  PrmTariff72 = 72,
  PrmTariff73 = 73,
};

}  // namespace meter

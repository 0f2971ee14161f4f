#pragma once
// Per-phase meter values (voltages, angles, currents, powers, power factors, frequency) as the
// physical value for the vector diagram, the value in the display unit for the chart, and the
// grid text. One formatter per answer, built from its bytes and the tab's display format.
#include "display_format.h"

#include <QString>

#include <cstdint>

class TPhasesValue {
 public:
  virtual ~TPhasesValue() = default;
  // i = 1..3 phases A, B, C; 0 the total or mean.
  virtual float Value(int i) const = 0;
  virtual float DisplayValue(int i) const = 0;
  virtual QString Text(int i) const = 0;
  // Decimal places of the texts: one step of the format is 10^-Decimals.
  virtual int Decimals() const = 0;

 protected:
  TPhasesValue(const uint8_t* answer, int bytes, const TDisplayFormat& format);
  float Raw(int k) const;  // k-th float of the answer
  float Mean() const;      // of the three phases
  float Sum() const;
  TDisplayFormat FFormat;

 private:
  uint8_t FBuffer[16] = {};
};

class TPhasesValueU : public TPhasesValue {
 public:
  static constexpr int Bytes = 12;
  TPhasesValueU(const uint8_t* answer, const TDisplayFormat& f) : TPhasesValue(answer, Bytes, f) {}
  float Value(int i) const override;
  float DisplayValue(int i) const override;
  QString Text(int i) const override;
  int Decimals() const override;
};

class TPhasesValueAngleU : public TPhasesValue {
 public:
  static constexpr int Bytes = 12;
  TPhasesValueAngleU(const uint8_t* answer, const TDisplayFormat& f) : TPhasesValue(answer, Bytes, f) {}
  float Value(int i) const override;
  float DisplayValue(int i) const override { return Value(i); }
  QString Text(int i) const override;
  int Decimals() const override;
};

class TPhasesValueI : public TPhasesValue {
 public:
  static constexpr int Bytes = 12;
  TPhasesValueI(const uint8_t* answer, const TDisplayFormat& f) : TPhasesValue(answer, Bytes, f) {}
  float Value(int i) const override;
  float DisplayValue(int i) const override;
  QString Text(int i) const override;
  int Decimals() const override;
};

class TPhasesValueP : public TPhasesValue {
 public:
  static constexpr int Bytes = 16;
  TPhasesValueP(const uint8_t* answer, const TDisplayFormat& f) : TPhasesValue(answer, Bytes, f) {}
  float Value(int i) const override;
  float DisplayValue(int i) const override;
  QString Text(int i) const override;
  int Decimals() const override;

 protected:
  virtual int UnitGroup() const { return dgActivePower; }
};

class TPhasesValueQ : public TPhasesValueP {
 public:
  TPhasesValueQ(const uint8_t* answer, const TDisplayFormat& f) : TPhasesValueP(answer, f) {}

 protected:
  int UnitGroup() const override { return dgReactivePower; }
};

class TPhasesValuePF : public TPhasesValue {
 public:
  static constexpr int Bytes = 12;
  TPhasesValuePF(const uint8_t* answer, const TDisplayFormat& f) : TPhasesValue(answer, Bytes, f) {}
  float Value(int i) const override;
  float DisplayValue(int i) const override { return Value(i); }
  QString Text(int i) const override;
  int Decimals() const override;
};

class TPhasesValueF : public TPhasesValue {
 public:
  static constexpr int Bytes = 4;
  TPhasesValueF(const uint8_t* answer, const TDisplayFormat& f) : TPhasesValue(answer, Bytes, f) {}
  float Value(int) const override { return Raw(0); }
  float DisplayValue(int i) const override { return Value(i); }
  QString Text(int i) const override;
  int Decimals() const override;
};

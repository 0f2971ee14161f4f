#pragma once
// Runs a scope in a given time zone; the zone before is restored at its end. Berlin's is the
// usual one: 29 March 2026 has no 02:00-03:00 and 25 October 2026 has it twice.
#include <QByteArray>
#include <QtGlobal>

#include <ctime>

class TZoneTime {
 public:
  explicit TZoneTime(const char* zone) : FOld(qgetenv("TZ")), FHadOld(qEnvironmentVariableIsSet("TZ")) {
    qputenv("TZ", zone);
    tzset();
  }
  ~TZoneTime() {
    if (FHadOld)
      qputenv("TZ", FOld);
    else
      qunsetenv("TZ");
    tzset();
  }
  TZoneTime(const TZoneTime&) = delete;
  TZoneTime& operator=(const TZoneTime&) = delete;

 private:
  QByteArray FOld;
  bool FHadOld;
};

class TBerlinTime : public TZoneTime {
 public:
  TBerlinTime() : TZoneTime("Europe/Berlin") {}
};

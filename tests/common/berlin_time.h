#pragma once
// Runs a scope in Berlin's time zone, where 29 March 2026 has no 02:00-03:00 and 25 October
// 2026 has it twice; the zone before is restored at its end.
#include <QByteArray>
#include <QtGlobal>

#include <ctime>

class TBerlinTime {
 public:
  TBerlinTime() : FOld(qgetenv("TZ")), FHadOld(qEnvironmentVariableIsSet("TZ")) {
    qputenv("TZ", "Europe/Berlin");
    tzset();
  }
  ~TBerlinTime() {
    if (FHadOld)
      qputenv("TZ", FOld);
    else
      qunsetenv("TZ");
    tzset();
  }
  TBerlinTime(const TBerlinTime&) = delete;
  TBerlinTime& operator=(const TBerlinTime&) = delete;

 private:
  QByteArray FOld;
  bool FHadOld;
};

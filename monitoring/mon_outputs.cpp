/*
 * Turns the state byte and seconds of an output into row texts, and steps a pending manual request
 * through a three-click cycle kept in the moManual and moLevel1 bits of that same byte.
 */
#include "mon_outputs.h"

#include <QRegularExpression>

const std::array<TMonRelayColumn, MonRelayCols> MonRelayColumns = {{
    {"Реле", 100},
    {"Состояние", 80},
    {"Уровень", 80},
    {"Изменить на", 80},
    {"Время, с", 80},
}};

QStringList MonOutputTexts(uint8_t state, uint8_t seconds) {
  if (!(state & moUsed)) return {QStringLiteral("-"), QString(), QString()};
  const QString one = QStringLiteral("'1'"), zero = QStringLiteral("'0'");
  if (state & moManual) return {QStringLiteral("вручную"), (state & moLevel1) ? one : zero, QString::number(seconds)};
  if (state & moOn) return {QStringLiteral("включено"), (state & moActive1) ? one : zero, QString()};
  // While moOn is clear the level shown is the opposite of moActive1: state 0x88 reads '0' and
  // 0x08 reads '1'.
  return {QStringLiteral("выключено"), (state & moActive1) ? zero : one, QString()};
}

void MonStepRequest(uint8_t& state, QString& changeTo, QString& seconds) {
  if (!(state & moManual)) {
    state |= moManual | moLevel1;
    changeTo = QStringLiteral("'1'");
    seconds = QStringLiteral("3");
  } else if (state & moLevel1) {
    state &= uint8_t(~moLevel1);
    changeTo = QStringLiteral("'0'");
  } else {
    state &= uint8_t(~(moManual | moLevel1));
    changeTo.clear();
    seconds.clear();
  }
}

uint8_t MonRequestSeconds(const QString& text) {
  static const QRegularExpression whole(QStringLiteral("^\\s*[+-]?\\d+\\s*$"));
  if (!whole.match(text).hasMatch()) return 3;
  bool ok = false;
  const qlonglong v = text.trimmed().toLongLong(&ok);
  // Digits that overflow 64 bits still saturate by their sign: 3 for a minus, 255 otherwise.
  if (!ok) return text.trimmed().startsWith(QLatin1Char('-')) ? 3 : 255;  // too long a number
  if (v < 0) return 3;
  return uint8_t(std::min<qlonglong>(v, 255));
}

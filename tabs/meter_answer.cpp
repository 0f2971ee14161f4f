/*
 * Throws an exception with a readable text when an answer is shorter than needed; null Data counts
 * as 0 bytes, longer answers pass.
 */
#include "meter_answer.h"

#include "exception.h"

QString ShortAnswerText(int param, int got, int need) {
  return QStringLiteral("Короткий ответ счетчика на запрос параметра %1: получено байт %2, ожидалось %3")
      .arg(param)
      .arg(got)
      .arg(need);
}

void RequireAnswerLength(const TMeterAnswer& answer, int need, int param) {
  const int got = answer.Data ? answer.Length : 0;
  if (got < need) throw Exception(ShortAnswerText(param, got, need));
}

/*
 * Splits "name=settings" strings, finds names and positions for new items, and formats exchange
 * counters and hints as text. The functions keep no state: the caller holds the list and passes it
 * in. ConnectionName decides what counts as a name, and the caption, settings and proposal
 * functions build on it, so changing it changes all of them. Loading and saving pass straight to
 * the platform layer.
 */
#include "main_core.h"

#include "link.h"
#include "text_lines.h"

QString ConnectionName(const QString& item) {
  const int eq = item.indexOf(QLatin1Char('='));
  // A leading "=" also gives an empty name, so "=x" is shown and used whole.
  return eq < 0 ? QString() : item.left(eq);
}

QString ConnectionCaption(const QString& item) {
  const QString name = ConnectionName(item);
  return name.isEmpty() ? item : name;
}

QString ConnectionSettings(const QString& item) {
  if (ConnectionName(item).isEmpty()) return item;
  // Only the first "=" splits, so "A=x=1" gives "x=1".
  return item.mid(item.indexOf(QLatin1Char('=')) + 1);
}

QString ProposeConnectionName(const QStringList& items) {
  QStringList names;
  for (const QString& item : items) names << ConnectionName(item);
  // Ends because a finite list leaves some number free: with 1 and 3 taken, it returns 2.
  for (int n = 1;; ++n) {
    const QString name = QStringLiteral("Подключение_%1").arg(n);
    if (!names.contains(name)) return name;
  }
}

int SortedInsertIndex(const QStringList& items, const QString& item) {
  // Stops at the first greater item, so the list must already be in this case-insensitive order.
  int i = 0;
  while (i < items.size() && QString::compare(items[i], item, Qt::CaseInsensitive) <= 0) ++i;
  return i;
}

QStringList LoadConnectionFile(const QString& fileName) { return platform::ReadAnsiLines(fileName); }

void SaveConnectionFile(const QString& fileName, const QStringList& items) {
  platform::WriteAnsiLines(fileName, items);
}

QString StatisticsText(const TExchangeStatistics& s, QChar decimalSeparator) {
  const auto fmt = [&](double v) {
    // QString::number writes "." in any locale, so one replace is enough.
    return QString::number(v, 'f', 2).replace(QLatin1Char('.'), decimalSeparator);
  };
  // 200 requests with 150 good answers give 25.00.
  const double errorPercent =
      s.Requests == 0 ? 0.0 : (static_cast<double>(s.Requests) - s.GoodAnswers) * 100.0 / s.Requests;
  qint64 seconds = 0;
  // Whole seconds only: 1999 ms counts as 1, and under 1000 ms the speed shows as zero.
  if (s.FirstExchange.isValid() && s.LastGoodAnswer.isValid())
    seconds = s.FirstExchange.msecsTo(s.LastGoodAnswer) / 1000;
  // A last answer before the first exchange (or none yet) has no speed to show.
  const double speed =
      seconds <= 0 ? 0.0 : (static_cast<double>(s.BytesSent) + static_cast<double>(s.BytesReceived)) / seconds;
  QString text;
  text += QStringLiteral("\n\nОбщее количество транзакций:\t") + QString::number(s.Requests);
  text += QStringLiteral("\nТранзакции без ошибок:\t\t") + QString::number(s.GoodAnswers);
  text += QStringLiteral("\nТранзакции с ошибкой передачи:\t") + QString::number(s.TransmitErrors);
  text += QStringLiteral("\nТранзакции с ошибкой приема:\t") + QString::number(s.NoAnswers);
  text += QStringLiteral("\nТранзакции с ошибкой CRC:\t\t") + QString::number(s.BadAnswers);
  text += QStringLiteral("\nТранзакции с эхом:\t\t\t") + QString::number(s.Echoes);
  text += QStringLiteral("\nКоличество переданных байт:\t") + QString::number(s.BytesSent);
  text += QStringLiteral("\nКоличество принятых байт:\t\t") + QString::number(s.BytesReceived);
  text += QStringLiteral("\n% транзакций с ошибками:\t\t") + fmt(errorPercent);
  text += QStringLiteral("\nСредняя скорость обмена(байт/с):\t") + fmt(speed);
  text += QStringLiteral("\n\nОбнулить счетчики ?");
  return text;
}

QString GetLongHint(const QString& hint) {
  const int bar = hint.indexOf(QLatin1Char('|'));
  // Later bars stay in the long part: "a|b|c" gives "b|c".
  return bar < 0 ? hint : hint.mid(bar + 1);
}

QString GetShortHint(const QString& hint) {
  const int bar = hint.indexOf(QLatin1Char('|'));
  return bar < 0 ? hint : hint.left(bar);
}

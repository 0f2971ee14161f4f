#pragma once
// The main window's rules without widgets: the connection list and its file, the statistics
// text and the hint text.
#include <QString>
#include <QStringList>

struct TExchangeStatistics;

// The name part of a connection item: the text before the first "=" (empty without one).
QString ConnectionName(const QString& item);
// What the list shows for an item: its name part, or the whole item when that is empty.
QString ConnectionCaption(const QString& item);
// The settings of an item for a new one: the text after "=" when it has a name, else the item.
QString ConnectionSettings(const QString& item);
// "Подключение_" and the smallest n >= 1 that no item uses as its name.
QString ProposeConnectionName(const QStringList& items);
// Where a sorted list puts a new item (after items that compare equal, case ignored).
int SortedInsertIndex(const QStringList& items, const QString& item);

// The lines of "connection.cfg" (Windows-1251, or UTF-8 from a Linux editor); none when it is
// missing. One that cannot be read throws, and is not written over in this run.
QStringList LoadConnectionFile(const QString& fileName);
// Writes the items one per line with CR LF, through a new file that then replaces the old one.
// Throws Exception when the file cannot be written.
void SaveConnectionFile(const QString& fileName, const QStringList& items);

// The text of the exchange statistics box.
QString StatisticsText(const TExchangeStatistics& s, QChar decimalSeparator);

// The long part of a hint: the text after the first "|", or the whole hint without one.
QString GetLongHint(const QString& hint);
QString GetShortHint(const QString& hint);

#pragma once
// A grid exported as a workbook: sheet "Отчет" with the title, the meter identity and the grid
// from row 8. The workbook is Office Open XML; a name ending in ".xls" is written as ".xlsx" so
// that the extension says what the file holds.
#include "grid_text.h"

#include <QDateTime>
#include <QString>

class QTableWidget;

// The name the workbook is written under: ".xls" (any case) becomes ".xlsx", others stay.
QString WorkbookFileName(const QString& fileName);

// Writes the workbook and returns the name it was written under; throws Exception with the
// library's message when it cannot be written.
QString SaveTableToXlsFile(const QString& fileName, const QString& title, const TMeterIdentity& identity,
                           const TStringTable& table, const QDateTime& exported);
// The same for a grid, with the hourglass shown and the current time.
QString SaveGridToXlsFile(const QString& fileName, const QString& title, const TMeterIdentity& identity,
                          const QTableWidget* grid);

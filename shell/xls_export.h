#pragma once
// A grid exported as a workbook: sheet "Отчет" with the title, the meter identity and the grid
// from row 8. The workbook is Office Open XML and goes under exactly the name given, ".xls"
// included: that is the file the dialog asked about overwriting and the one a macro names.
#include "grid_text.h"

#include <QDateTime>
#include <QString>

#include <functional>

class QTableWidget;
struct lxw_workbook;

// Every workbook is saved this way: `build` fills the book, which goes to a new file that
// replaces fileName by platform::TFileReplacement once complete; a failure throws Exception
// naming the file.
void WriteWorkbookFile(const QString& fileName, const std::function<void(lxw_workbook*)>& build);

// Writes the workbook; throws Exception when it cannot be written.
void SaveTableToXlsFile(const QString& fileName, const QString& title, const TMeterIdentity& identity,
                        const TStringTable& table, const QDateTime& exported);
// The same for a grid, with the hourglass shown and the current time.
void SaveGridToXlsFile(const QString& fileName, const QString& title, const TMeterIdentity& identity,
                       const QTableWidget* grid);

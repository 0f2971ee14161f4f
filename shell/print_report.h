#pragma once
// The standard printouts of the tabs: a table report and a chart on a landscape page.
#include "grid_text.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

class QChart;
class QTableWidget;
class TBand;

// "Тип прибора:=..." and the other three lines of the printed header.
QStringList ReportPropertyLines(const TMeterIdentity& identity, const QDateTime& printed);
// The band chain of a table report; `lines` must outlive it.
TBand* BuildGridsReport(const QString& title, const QStringList* lines, const QTableWidget* grid,
                        const QTableWidget* grid2);
// Prints title, identity (with the current time) and the grids; throws Exception "Ошибка печати".
void PrintGridsReport(const QString& title, const TMeterIdentity& identity, const QTableWidget* grid,
                      const QTableWidget* grid2);

// Prints the chart alone on a landscape page under the given title, then puts the chart's title
// and the printer's orientation back. Throws "Данные для печати графика отсутствуют !" when the
// first series is empty and "Ошибка печати !" when printing fails.
void PrintChartTitled(const QString& title, QChart* chart);

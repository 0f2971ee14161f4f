/*
 * Adds the three phases and their sum to the common tab and shows one read of the meter on it.
 * Read collects the answers in a local struct and hands them to Present even when the request
 * threw, so a partial result reaches the screen before the exception goes on. Present leaves early
 * at an answer it needs and lacks; the chart point comes last and is therefore added only after a
 * complete read. A modified click on the date box switches it between clock and temperature.
 */
#include "frame_main_3.h"

#include "advanced_string_grid.h"
#include "configurator.h"
#include "device.h"
#include "ini_file.h"
#include "main.h"
#include "meter_clock.h"
#include "phase_values.h"
#include "vector_diagram.h"

#include <QComboBox>
#include <QDateTimeAxis>
#include <QValueAxis>
#include <QLabel>
#include <QLineEdit>
#include <QLineSeries>
#include <QMouseEvent>
#include <QChart>
#include <QChartView>
#include <QLegend>

#include <cmath>

namespace {

const char* const KindText =
    "Эта программа предназначена для работы с 3-х фазными счетчиками\nВозможна неправильная интерпретация данных !";

// The series has no parent here; QChart::addSeries in the constructor takes ownership of it.
QLineSeries* NewSeries(const QString& name, const QColor& color) {
  auto* s = new QLineSeries;
  s->setName(name);
  s->setColor(color);
  return s;
}

}  // namespace

TFrameMain_3::TFrameMain_3(QWidget* owner) : TFrameMainBase(owner) {
  asgMomentary->SetCell(0, 1, QStringLiteral("Фаза A"));
  asgMomentary->SetCell(0, 2, QStringLiteral("Фаза B"));
  asgMomentary->SetCell(0, 3, QStringLiteral("Фаза C"));
  asgMomentary->SetCell(0, 4, QStringLiteral("Сумма"));
  SeriesB = NewSeries(QStringLiteral("Фаза B"), Qt::blue);
  SeriesC = NewSeries(QStringLiteral("Фаза С"), QColor(255, 128, 0));
  SeriesSum = NewSeries(QStringLiteral("Сумма"), Qt::black);
  // The order must match the series numbers of TTrend, because ApplyChartType and AddChartPoint
  // use one index for both.
  FSeries = {SeriesA, SeriesB, SeriesC, SeriesSum};
  QChart* chart = Chart->chart();
  for (QLineSeries* s : FSeries) {
    // A series can be attached only to an axis of its own chart, so it joins the chart first; the
    // base constructor has already added the axes.
    chart->addSeries(s);
    s->attachAxis(AxisX());
    s->attachAxis(AxisY());
  }
  chart->legend()->setVisible(true);
  cbChartType->addItems(ChartTypeItems());
  cbChartType->setCurrentIndex(5);
  FShowExt = uint16_t(CreateConfigIni()->ReadInteger(QStringLiteral("common"), QStringLiteral("show_ext"), 7));
  VectorDiagram->SetPhaseCount(3);
  leDateTime->installEventFilter(this);
}

// Tariff 0 gives "A " and tariff 2 gives "C "; the trailing space keeps the names apart, since
// TariffList joins them without a separator.
QString TFrameMain_3::GetTariffName(int tariff) { return QString(QChar(u'A' + tariff)) + QLatin1Char(' '); }

void TFrameMain_3::Read() {
  TMainAnswers answers;
  try {
    ReadMainAnswers(answers, FShowTemperature, FShowExt);
  } catch (...) {
    Present(answers);  // what the read had reached stays shown
    throw;
  }
  Present(answers);
}

void TFrameMain_3::Present(const TMainAnswers& a) {
  if (a.HasTime && !FShowTemperature)
    leDateTime->setText(a.Time.toString(QStringLiteral("dd.MM.yyyy H:mm:ss")));
  if (a.HasErrors) ShowErrors(a.ErrorWord, a.Message);
  // Version is still 0 when the read broke off before asking for it, and the box then keeps its
  // text. A known version without a temperature empties the box.
  if (FShowTemperature && a.Version) leDateTime->setText(a.HasTemperature ? FormatFixed(a.Temperature, 0) : QString());
  if (!a.HasStatus) return;
  ShowStatus(a.Status);
  // ShowStatus has just filled both boxes, so the clearing has to come after it.
  if (a.Version500()) {
    leKwadrant->clear();
    leBattery->clear();
  }
  if (a.KindMismatch) {
    // An auto-read would repeat the box at every tick: it stops after showing it once.
    if (FAutoReading && MainForm && MainForm->sbAuto->isChecked()) {
      MainForm->sbAuto->setChecked(false);
      MainForm->AutoExecute();
    }
    // Thrown after the status but before the chart type is applied, so grid, diagram and chart
    // keep their earlier contents.
    throw Exception(QString::fromUtf8(KindText));
  }
  // Has to run before AddChartPoint below: it selects the active series, and a changed type
  // empties the trend.
  ApplyChartType();
  if (!a.HasFormat) return;

  TAdvancedStringGrid* g = asgMomentary;
  // A slot number is the grid column minus one and also the result of ChartTypeQuantity. A null
  // slot means that the answer is missing.
  std::array<std::unique_ptr<TPhasesValue>, 5> values;  // U, I, P, Q, PF
  if (a.HasU) values[0] = std::make_unique<TPhasesValueU>(a.U.data(), a.Format);
  if (a.HasI) values[1] = std::make_unique<TPhasesValueI>(a.I.data(), a.Format);
  if (a.HasP) values[2] = std::make_unique<TPhasesValueP>(a.P.data(), a.Format);
  if (a.HasQ) values[3] = std::make_unique<TPhasesValueQ>(a.Q.data(), a.Format);
  if (a.HasPF) values[4] = std::make_unique<TPhasesValuePF>(a.PF.data(), a.Format);
  for (int col = 1; col <= 3; ++col)
    if (values[col - 1])
      for (int i = 1; i <= 3; ++i) g->SetCell(col, i, values[col - 1]->Text(i));
  // Index 0 is the sum, shown in row 4; indexes 1 to 3 are the phases.
  if (values[2]) g->SetCell(3, 4, values[2]->Text(0));
  if (a.Version500()) {
    for (int r = 1; r <= 4; ++r) g->SetCell(4, r, QString());
    for (int r = 1; r <= 3; ++r) g->SetCell(5, r, QString());
  } else {
    if (values[3]) {
      for (int i = 1; i <= 3; ++i) g->SetCell(4, i, values[3]->Text(i));
      g->SetCell(4, 4, values[3]->Text(0));
    }
    if (values[4])
      for (int i = 1; i <= 3; ++i) g->SetCell(5, i, values[4]->Text(i));
  }
  // The diagram needs all three quantities together. If one is missing, the angles, the frequency
  // and the chart also stay as they were; a missing reactive power counts as 0.
  if (!values[0] || !values[1] || !values[2]) return;
  for (int p = 0; p < 3; ++p)
    VectorDiagram->SetPhaseValues(p, values[0]->Value(p + 1), values[1]->Value(p + 1), values[2]->Value(p + 1),
                                  values[3] && !a.Version500() ? values[3]->Value(p + 1) : 0.0f);
  VectorDiagram->Redraw();

  if (a.AnglesVersion()) {
    if (!a.HasAngles) return;
    const TPhasesValueAngleU angles(a.Angles.data(), a.Format);
    // Angles push the frequency from column 6 to column 7. FrameResize must follow the new column
    // count, because it divides the width by that count.
    g->SetColCount(8);
    g->SetCell(6, 0, QStringLiteral("Углы U"));
    g->SetCell(6, 1, QStringLiteral("0°"));
    g->SetCell(6, 2, angles.Text(3));
    g->SetCell(6, 3, angles.Text(1));
    g->SetCell(6, 4, QString());
    g->SetCell(7, 0, QStringLiteral("Частота"));
    FrameResize();
    VectorDiagram->SetPhaseAngles(angles.Value(1), angles.Value(2), angles.Value(3));
  } else {
    g->SetColCount(7);
    g->SetCell(6, 0, QStringLiteral("Частота"));
    for (int r = 1; r <= 3; ++r) g->SetCell(6, r, QString());
    FrameResize();
    // Other versions are not asked for angles, so the diagram gets fixed ones.
    VectorDiagram->SetPhaseAngles(240, 120, 120);
  }
  if (a.Version500()) {
    g->SetCell(6, 4, QString());
  } else {
    if (!a.HasF) return;
    // Versions from 500 up took the branch above, so 400 or more means the eight-column grid here:
    // 450 writes to column 7 and 399 to column 6.
    g->SetCell(a.Version >= 400 ? 7 : 6, 4, TPhasesValueF(a.F.data(), a.Format).Text(4));
  }

  const int quantity = ChartTypeQuantity(cbChartType->currentIndex());
  // From version 500 up, slots 3 and 4 are empty: a chart of reactive power or power factor gets
  // no point, but its time axis still moves on.
  if (const TPhasesValue* v = values[quantity].get()) {
    // The sum goes last to match the series order. The step is one unit of the last decimal shown:
    // 2 decimals give 0.01.
    AddChartPoint(LocalAxisTime(a.Time), {v->DisplayValue(1), v->DisplayValue(2), v->DisplayValue(3), v->DisplayValue(0)},
                  std::pow(10.0, -v->Decimals()), MainForm ? MainForm->CurrentConnection() : QString());
  }
  SetAxisRange(LocalAxisTime(a.Time));
}

// Changes only the mode, the caption and the now empty box; the next read fills in the new value.
void TFrameMain_3::leDateTimeMouseDown(Qt::MouseButton button, Qt::KeyboardModifiers modifiers) {
  if (button != Qt::LeftButton || !(modifiers & Qt::ControlModifier) || !(modifiers & Qt::AltModifier)) return;
  FShowTemperature = !FShowTemperature;
  lbDateTime->setText(FShowTemperature ? QStringLiteral("Температура") : QStringLiteral("Дата и время"));
  leDateTime->clear();
}

bool TFrameMain_3::eventFilter(QObject* watched, QEvent* event) {
  if (watched == leDateTime && event->type() == QEvent::MouseButtonPress) {
    auto* m = static_cast<QMouseEvent*>(event);
    leDateTimeMouseDown(m->button(), m->modifiers());
  }
  return TFrameMainBase::eventFilter(watched, event);
}

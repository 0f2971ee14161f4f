/*
 * Shows, prints and saves the vector diagram from one TVectorState held by the widget. Each output
 * builds its own display list with the text metrics of its device and replays it through
 * PaintDisplayList. Painting on the screen also refreshes the legend's hit areas, which a double
 * click compares with the last mouse position to pick a colour. The setters for phase count,
 * values and angles only store, so the caller finishes with Redraw; those for direction and zero
 * angle repaint by themselves.
 */
#include "vector_diagram.h"

#include "exception.h"
#include "grid_text.h"
#include "hourglass.h"
#include "print_target.h"
#include "prompter.h"
#include "xls_export.h"

#include <QBuffer>
#include <QColorDialog>
#include <QFileInfo>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QPrinter>

#include <xlsxwriter.h>

namespace {

// The metrics are taken for the target device, because a font sized in points covers more pixels
// on a printer than on the screen.
TMeasure MeasureWith(const QFont& font, QPaintDevice* device) {
  return [metrics = QFontMetrics(font, device)](const QString& text) {
    return QSize(metrics.horizontalAdvance(text), metrics.height());
  };
}

}  // namespace

QFont DiagramFont() {
  QFont f;
  f.setPointSize(10);
  f.setBold(true);
  return f;
}

// The painter must already carry the font the list was measured with, since text boxes come from
// those sizes. Pen, brush and hints are restored at the end; the empty brush keeps the frame and
// circle from being filled.
void PaintDisplayList(QPainter& painter, const TDisplayList& list) {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, true);
  painter.setBrush(Qt::NoBrush);
  for (const TDrawOp& op : list) {
    QPen pen(op.Color, op.PenWidth, op.Style);
    pen.setCapStyle(Qt::RoundCap);
    painter.setPen(pen);
    switch (op.Kind) {
      case TDrawOp::Rect: painter.drawRect(op.Box); break;
      case TDrawOp::Circle: painter.drawEllipse(op.Box); break;
      case TDrawOp::Line: painter.drawLine(op.A, op.B); break;
      // drawArc counts in sixteenths of a degree, so 90° is passed as 1440.
      case TDrawOp::Arc: painter.drawArc(op.Box, int(std::lround(op.StartDeg * 16)), int(std::lround(op.SpanDeg * 16))); break;
      case TDrawOp::Text: painter.drawText(op.Box, Qt::AlignLeft | Qt::AlignTop | Qt::TextDontClip, op.Label); break;
    }
  }
  painter.restore();
}

TVectorDiagram::TVectorDiagram(QWidget* owner) : QWidget(owner) {
  setObjectName(QStringLiteral("VectorDiagram"));
  // Without tracking, moves would arrive only while a button is held and FMouse would go stale.
  setMouseTracking(true);
  resize(320, 240);
  FLegend.fill(QRect(QPoint(-1, -1), QPoint(-1, -1)));
}

void TVectorDiagram::SetPhaseCount(int n) { FState.PhaseCount = n == 3 ? 3 : 1; }

// A phase outside the current count is dropped, so SetPhaseCount(3) has to come before the values
// of phases 1 and 2.
void TVectorDiagram::SetPhaseValues(int phase, float u, float i, float p, float q) {
  if (phase < 0 || phase >= FState.PhaseCount) return;
  FState.U[phase] = u, FState.I[phase] = i, FState.P[phase] = p, FState.Q[phase] = q;
}

void TVectorDiagram::SetPhaseAngles(float ac, float bc, float ab) {
  FState.AngleAC = ac, FState.AngleBC = bc, FState.AngleAB = ab;
}

void TVectorDiagram::SetAngleDirection(bool counterClockwise) {
  FState.CounterClockwise = counterClockwise;
  Redraw();
}

void TVectorDiagram::SetZeroAngle(int degrees) {
  FState.ZeroAngle = degrees;
  Redraw();
}

void TVectorDiagram::Redraw() { update(); }

void TVectorDiagram::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), palette().window());
  painter.setFont(DiagramFont());
  // The diagram is a square at the left, sized by the shorter side: 320 × 240 gives r = 120.
  const int r = qMin(width(), height()) / 2;
  PaintDisplayList(painter, BuildVectorDiagram(FState, 1, QPoint(r, r), MeasureWith(DiagramFont(), this), &FLegend));
}

void TVectorDiagram::mouseMoveEvent(QMouseEvent* e) { ImageMouseMove(e->position().toPoint()); }

void TVectorDiagram::mouseDoubleClickEvent(QMouseEvent* e) {
  // The position is stored first, so the hit test uses the clicked point even if no move came
  // before.
  ImageMouseMove(e->position().toPoint());
  ImageDblClick(e->modifiers() & Qt::ControlModifier);
}

void TVectorDiagram::ImageDblClick(bool ctrl) {
  for (int i = 0; i < 6; ++i) {
    // Skips entries that a single-phase diagram does not show, whose areas may remain from a
    // three-phase paint until the next one.
    if (FState.PhaseCount != 3 && i != 0 && i != 3) continue;
    if (!FLegend[i].contains(FMouse)) continue;
    if (ctrl) {
      FState.Colors[i] = TVectorState::DefaultColors()[i];
    } else {
      // The dialog is created on first use and reused; as a child it is deleted with the widget.
      // Cancelling leaves the colour unchanged.
      if (!ColorDialog) ColorDialog = new QColorDialog(this);
      ColorDialog->setCurrentColor(QColor::fromRgb(FState.Colors[i]));
      if (platform::ExecDialog(*ColorDialog) != QDialog::Accepted) return;
      FState.Colors[i] = ColorDialog->currentColor().rgb();
    }
    Redraw();
    return;
  }
}

void TVectorDiagram::Print() {
  QPrinter& printer = Printer();
  TPdfOutput pdf;
  if (!PreparePrintTarget(printer, pdf)) return;
  QPainter painter;
  if (!painter.begin(&printer)) throw Exception(QStringLiteral("Ошибка печати: принтер недоступен"));
  // Page units are device pixels; k = 10 as the drawing expects a printer's resolution.
  const QRect page = printer.pageLayout().paintRectPixels(printer.resolution());
  // The 1400 pixels hold the legend, whose arrows end at 2r + 1350 when k = 10. A page 4600 wide
  // and 6700 high gives r = 1600 and arrow tips at 4550.
  const int r = qMin(page.height(), page.width() - 1400) / 2;
  QFont font = DiagramFont();
  painter.setFont(font);
  PaintDisplayList(painter, BuildVectorDiagram(FState, 10, QPoint(r, r), MeasureWith(font, &printer)));
  // Ending the painter completes the print job, so it has to come before Save.
  painter.end();
  pdf.Save();
}

QImage TVectorDiagram::Picture() {
  // The size follows the printer's resolution; with no printer installed a PDF printer gives it.
  QPrinter printer(QPrinter::HighResolution);
  const QRect page = printer.pageLayout().fullRectPixels(printer.resolution());
  const int w = page.width() / 8;
  int h = page.height() / 8;
  // An upright page is cut to the height of the diagram, with 170 pixels left for the legend: w =
  // 1200 gives h = 1030 and r = 515.
  if (w < h) h = w - 170;
  QImage image(w, h, QImage::Format_RGB32);
  // A new QImage holds uninitialised pixels, so the background must be filled before drawing.
  image.fill(Qt::white);
  QPainter painter(&image);
  painter.setFont(DiagramFont());
  const int r = qMin(w - 170, h) / 2;
  PaintDisplayList(painter, BuildVectorDiagram(FState, 1, QPoint(r, r), MeasureWith(DiagramFont(), &image)));
  return image;
}

void TVectorDiagram::SavePicture(const QString& fileName, bool workbook) {
  const QImage image = Picture();
  if (!workbook) {
    WriteFileAtomically(fileName, [&](QIODevice& file) {
      if (!image.save(&file, "BMP")) throw Exception(QStringLiteral("Не удалось записать файл ") + fileName);
    });
    return;
  }
  THourglass hourglass;
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  WriteWorkbookFile(fileName, [&](lxw_workbook* book) {
    lxw_worksheet* sheet = workbook_add_worksheet(book, "Векторная диаграмма");
    // A missing sheet is turned into an error code, so both failures leave through the same throw.
    const lxw_error err = sheet ? worksheet_insert_image_buffer(sheet, 0, 0,
                                                                reinterpret_cast<const unsigned char*>(png.constData()),
                                                                size_t(png.size()))
                                : LXW_ERROR_MEMORY_MALLOC_FAILED;
    if (err != LXW_NO_ERROR) throw Exception(QString::fromUtf8(lxw_strerror(err)));
  });
}

void TVectorDiagram::SaveToFile() {
  platform::FileDialogRequest r;
  r.save = true;
  r.title = QStringLiteral("Сохранение векторной диаграммы");
  r.fileName = QStringLiteral("diagram.bmp");
  r.filter = QStringLiteral("Файл в формате BMP (*.bmp)|*.BMP|Файл в формате Excel (*.xls)|*.XLS");
  r.defaultExt = QStringLiteral("BMP");
  int filter = 1;
  r.chosenFilter = &filter;
  QString name;
  if (!platform::FileDialog(r, name)) return;
  // The picture goes in the form the chosen filter names; an explicit .bmp or .xls wins.
  const QString ext = QFileInfo(name).suffix().toLower();
  // The filter number counts from 1. "a.bmp" stays a BMP under filter 2, "a.xls" becomes a
  // workbook under filter 1, and "a.dat" follows the filter.
  const bool workbook = ext == QLatin1String("xls") || ext == QLatin1String("xlsx") ||
                        (ext != QLatin1String("bmp") && filter == 2);
  SavePicture(name, workbook);
}

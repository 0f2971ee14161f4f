/*
 * Prints a report by walking a linked list of bands: each draws its part and then calls Print on
 * Next. TReporter::Print sets up the page area, points CurrentReporter and PrinterCanvas at itself
 * and its painter, and starts the first band. Bands reach the page only through these two globals,
 * so they can print only inside that call. The canvas font is shared state as well: what one band
 * leaves there decides measurements in some of the bands that follow.
 */
#include "band.h"

#include "hourglass.h"
#include "exception.h"
#include "print_target.h"

#include <QApplication>
#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <QPen>
#include <QPrinter>
#include <QTableWidget>
#include <QVariant>

#include <algorithm>

TReporter* CurrentReporter = nullptr;
QPainter* PrinterCanvas = nullptr;

namespace {

int TextHeight(QPainter& canvas) { return canvas.fontMetrics().height(); }

// A word wider than the rectangle is cut with an ellipsis, as the platform's word ellipsis does.
QString ElideWords(const QString& text, const QFontMetrics& metrics, int width) {
  // Splitting and joining at single spaces keeps runs of spaces, since two spaces in a row yield
  // an empty word between them.
  QStringList words = text.split(QLatin1Char(' '));
  for (QString& w : words)
    if (metrics.horizontalAdvance(w) > width) w = metrics.elidedText(w, Qt::ElideRight, width);
  return words.join(QLatin1Char(' '));
}

}  // namespace

void DrawText(QPainter& canvas, const QString& text, const TRect& rect, unsigned format) {
  // TakeStrip answers a request it cannot meet with an empty rectangle; bands pass it on unchecked
  // and rely on this return.
  if (rect.Width() <= 0 || rect.Height() <= 0) return;
  int flags = Qt::AlignTop | ((format & DT_CENTER) ? Qt::AlignHCenter : Qt::AlignLeft);
  QString shown = text;
  if (format & DT_WORDBREAK) flags |= Qt::TextWordWrap;
  if (format & DT_WORD_ELLIPSIS) shown = ElideWords(text, canvas.fontMetrics(), rect.Width());
  canvas.drawText(rect.ToQRect(), flags, shown);
}

int GridTag(const QTableWidget* grid) { return grid->property("Tag").toInt(); }
void SetGridTag(QTableWidget* grid, int tag) { grid->setProperty("Tag", tag); }

// ---- bands ----

TBand::TBand(TBand* next) : Next(next), Font(new QFont(QStringLiteral("CourierNew"))), Format(DT_LEFT) {
  Font->setPointSize(8);
}

// Deleting Next in turn deletes the rest of the chain, so a band must come from new and belong to
// one chain only.
TBand::~TBand() {
  delete Font;
  delete Next;
}

void TBand::SelectFont() { PrinterCanvas->setFont(*Font); }

void TBand::PrintNext() {
  if (Next) Next->Print();
}

void TBand::Print() {
  SelectFont();
  PrintNext();
}

TIndentBand::TIndentBand(int height, TBand* next) : TBand(next), Height(height) {}

// Draws nothing, but still puts its font on the canvas, because a grid band that follows takes its
// row height from it.
void TIndentBand::Print() {
  SelectFont();
  CurrentReporter->TakeStrip(Height);
  PrintNext();
}

TStringBand::TStringBand(const QString& text, TBand* next) : TBand(next), Text(text) {}

void TStringBand::Print() {
  SelectFont();
  // The font has to be selected before this line, as the strip's height is measured from it.
  const TRect strip = CurrentReporter->TakeStrip(TextHeight(*PrinterCanvas));
  DrawText(*PrinterCanvas, Text, strip, Format);
  PrintNext();
}

THeaderBand::THeaderBand(const QString& text, TBand* next) : TStringBand(text, next) {
  Format = DT_CENTER;
  Font->setPointSize(12);
  Font->setBold(true);
  Font->setUnderline(true);
}

TPropertyListBand::TPropertyListBand(const QStringList* lines, TBand* next) : TBand(next), Lines(lines) {}

// Works in two passes: the first finds the longest name to fix the width of the name column, the
// second draws one strip per line.
void TPropertyListBand::Print() {
  // Keeps the font the canvas has, only at size 8.
  QFont font = PrinterCanvas->font();
  font.setPointSize(8);
  PrinterCanvas->setFont(font);

  auto nameOf = [](const QString& line) {
    const qsizetype eq = line.indexOf(QLatin1Char('='));
    // A line without "=" is all name, and its value is drawn empty.
    return eq < 0 ? line : line.left(eq);
  };
  auto valueOf = [&](const QString& name) {
    for (const QString& line : *Lines) {
      const qsizetype eq = line.indexOf(QLatin1Char('='));
      // Only the first "=" separates, so "A=B=C" has the name "A" and the value "B=C".
      if (eq >= 0 && line.left(eq) == name) return line.mid(eq + 1);
    }
    return QString();
  };

  QString longest;
  for (const QString& line : *Lines)
    if (nameOf(line).size() > longest.size()) longest = nameOf(line);
  const QFontMetrics metrics = PrinterCanvas->fontMetrics();
  const int w = metrics.horizontalAdvance(longest);
  const int h = metrics.height();
  // Rows get a tenth more than the font height, rounded down: 51 gives 56.
  const int rowHeight = static_cast<int>(h * 1.1);
  const int nameWidth = w + 20;

  for (const QString& line : *Lines) {
    const QString name = nameOf(line);
    const TRect strip = CurrentReporter->TakeStrip(rowHeight);
    TRect nameRect = strip, valueRect = strip;
    // The name column never passes the strip's right edge; when it fills the strip, the value
    // rectangle is empty and nothing is drawn in it.
    nameRect.Right = std::min(strip.Left + nameWidth, strip.Right);
    valueRect.Left = nameRect.Right;
    DrawText(*PrinterCanvas, name, nameRect, Format);
    DrawText(*PrinterCanvas, valueOf(name), valueRect, Format);
  }
  PrintNext();
}

TStringGridBand::TStringGridBand(const QTableWidget* grid, TBand* next) : TBand(next), Grid(grid) {
  Font->setPointSize(7);
  if (GridTag(grid) & 2) Format = DT_CENTER;
}

void TStringGridBand::Print() {
  // The row height follows the font the previous band left on the canvas.
  const int r = static_cast<int>(1.4 * TextHeight(*PrinterCanvas));
  const int tag = GridTag(Grid);

  // A strip of height 0 gives the page width without using up any of the page.
  const int pageWidth = CurrentReporter->TakeStrip(0).Width();
  int controlWidth = Grid->width();
  // A grid never laid out (its tab never shown) still has Qt's default width of 100 px: its
  // columns then stand for the whole width.
  if (controlWidth <= 0 || !Grid->testAttribute(Qt::WA_Resized)) {
    controlWidth = 0;
    for (int c = 0; c < Grid->columnCount(); ++c) controlWidth += Grid->columnWidth(c);
  }
  // Maps screen pixels to printer dots: a page 4400 wide and a grid 550 wide give 8, so a 64 pixel
  // column prints 512 wide.
  const double scale = controlWidth > 0 ? static_cast<double>(pageWidth) / controlWidth : 1.0;

  QPen framePen(Qt::black);
  // Width 0 makes a cosmetic pen, one device pixel wide whatever the painter's scale.
  framePen.setWidth(0);
  for (int row = 0; row < Grid->rowCount(); ++row) {
    // A fresh copy for each row, so the header's bold and italic don't carry over to the rows
    // below.
    QFont font = *Font;
    int height = r;
    unsigned format = Format;
    int indent = 20;
    if (tag & 2) {
      format |= DT_CENTER;
      indent = 0;
    }
    if (row == 0) {
      height = (tag & 1) ? 2 * r : r;
      indent = 0;
      // Replaces the format chosen above, so the header row is centred and wrapped whatever the
      // tag says.
      format = DT_CENTER | DT_WORDBREAK | DT_WORD_ELLIPSIS;
      font.setBold(true);
      font.setItalic(true);
    }
    PrinterCanvas->setFont(font);
    const TRect strip = CurrentReporter->TakeStrip(height);
    // A row taller than a whole page is left out, and printing goes on with the next one.
    if (strip.Width() <= 0 || strip.Height() <= 0) continue;

    int left = strip.Left;
    for (int col = 0; col < Grid->columnCount() && left < strip.Right; ++col) {
      // The last column that fits is cut at the strip's edge. Widths are rounded down, so the
      // table may end slightly short of it.
      const int width = std::min(static_cast<int>(Grid->columnWidth(col) * scale), strip.Right - left);
      if (width <= 0) continue;
      const TRect cell{left, strip.Top, left + width, strip.Bottom};
      PrinterCanvas->setPen(framePen);
      PrinterCanvas->setBrush(Qt::NoBrush);
      // An outline drawn with a one pixel pen covers one pixel more than its rectangle, so 1 is
      // taken off to keep the frame inside the cell.
      PrinterCanvas->drawRect(QRect(cell.Left, cell.Top, cell.Width() - 1, cell.Height() - 1));
      const QTableWidgetItem* item = Grid->item(row, col);
      if (item && !item->text().isEmpty()) {
        TRect textRect{cell.Left + indent, cell.Top + 10, cell.Right, cell.Bottom + 10};
        DrawText(*PrinterCanvas, item->text(), textRect, format);
      }
      left += width;
    }
  }
  PrintNext();
}

// ---- reporter ----

TReporter::TReporter(TBand* firstBand) : FirstBand(firstBand) {}

TReporter::~TReporter() {
  // The global is cleared only if it still points here, so another reporter's entry survives.
  if (CurrentReporter == this) CurrentReporter = nullptr;
  delete FirstBand;
}

// Strips are cut from the top of FreeRect. With 30 left and 50 asked for, a new page starts and
// the strip is its first 50; the 30 stay blank. If even a full page is too low, the result is an
// empty rectangle, but the page has already been changed.
TRect TReporter::TakeStrip(int height) {
  if (FreeRect.Height() < height) NewPage();
  if (FreeRect.Height() < height) return TRect{};
  const TRect strip{FreeRect.Left, FreeRect.Top, FreeRect.Right, FreeRect.Top + height};
  FreeRect.Top += height;
  return strip;
}

void TReporter::NewPage() {
  if (FPrinter) FPrinter->newPage();
  FreeRect = PageRect;
}

void TReporter::Print() {
  THourglass hourglass;
  QPrinter& printer = Printer();
  QPainter painter;
  bool failed = false;
  TPdfOutput pdf;
  try {
    // Comes before the sizes are read below, because orientation swaps the page's width and
    // height.
    printer.setPageOrientation(Orientation == 0 ? QPageLayout::Portrait : QPageLayout::Landscape);
    if (!PreparePrintTarget(printer, pdf)) return;  // the user gave no file for the job
    CurrentReporter = this;
    FPrinter = &printer;
    if (!painter.begin(&printer)) throw Exception(QStringLiteral("Ошибка печати"));

    PageRect = TRect{0, 0, printer.width(), printer.height()};
    // Whole dots per millimetre, rounded down: 4800 dots over 203 mm give 23, so the 15 mm left
    // margin is 345 dots. The lower bound of 1 prevents a division by zero.
    const int horz = printer.width() / std::max(printer.widthMM(), 1);
    const int vert = printer.height() / std::max(printer.heightMM(), 1);
    PageRect.Left += 15 * horz;
    PageRect.Right -= 3 * horz;
    PageRect.Top += 10 * vert;
    PageRect.Bottom -= 3 * vert;
    FreeRect = PageRect;

    PrinterCanvas = &painter;
    if (FirstBand) FirstBand->Print();
    PrinterCanvas = nullptr;
    if (!painter.end()) throw Exception(QStringLiteral("Ошибка печати"));
  } catch (...) {
    // Only the fact of failure is kept; whatever was thrown, the caller gets the one exception
    // raised below, after the globals and the painter are dealt with.
    failed = true;
  }
  PrinterCanvas = nullptr;
  FPrinter = nullptr;
  if (failed) {
    // A job broken off is dropped rather than left half printed.
    if (painter.isActive()) {
      printer.abort();
      painter.end();
    }
    throw Exception(QStringLiteral("Ошибка печати"));
  }
  // Reached only when the painter has ended without failure, so a broken job is not saved.
  pdf.Save();
}

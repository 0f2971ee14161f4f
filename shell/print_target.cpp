/*
 * Chooses where a print job goes and sets up the one shared printer for it. A PDF job passes
 * through TPdfOutput: Open hands the printer a path in memory, and Save copies the finished bytes
 * to the real file once painting has ended. A job sent to a real printer leaves TPdfOutput
 * unopened.
 */
#include "print_target.h"

#include "exception.h"
#include "file_write.h"
#include "prompter.h"

#include <QCoreApplication>
#include <QPageLayout>
#include <QPageSize>
#include <QPrinter>
#include <QPrinterInfo>
#include <QString>

namespace {

QPrinter* g_printer = nullptr;

void DeletePrinter() {
  delete g_printer;
  // Cleared so that a later call of Printer() would not return a deleted object.
  g_printer = nullptr;
}

// A PDF page as a laser printer of the program's time gave it: A4 at 600 dpi, the whole sheet
// printable (the report keeps its own margins).
void UsePdf(QPrinter& printer, TPdfOutput& pdf, const QString& path) {
  printer.setOutputFormat(QPrinter::PdfFormat);
  printer.setOutputFileName(pdf.Open(path));
  printer.setResolution(600);
  printer.setPageSize(QPageSize(QPageSize::A4));
  printer.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
  printer.setFullPage(false);
}

}  // namespace

QPrinter& Printer() {
  if (!g_printer) {
    g_printer = new QPrinter(QPrinter::HighResolution);
    // Runs when the application object is destroyed, so the printer does not outlive it.
    qAddPostRoutine(DeletePrinter);
  }
  return *g_printer;
}

QString PrintPdfOverride() { return qEnvironmentVariable("VELMAR_PRINT_PDF"); }

QString TPdfOutput::Open(const QString& fileName) {
  FFileName = fileName;
  FMemory = std::make_unique<platform::TMemoryFile>();
  return FMemory->Path();
}

void TPdfOutput::Save() {
  // Open was not called: the job went to a printer or was cancelled.
  if (!FMemory) return;
  QByteArray data;
  try {
    data = FMemory->ReadAll();
  } catch (const Exception& e) {
    throw Exception(CannotWriteFileText(FFileName, e.Message()));
  }
  platform::WriteFileWhole(FFileName, data);
}

// Defined here because the header only declares TMemoryFile, and unique_ptr needs the full type to
// delete it.
TPdfOutput::TPdfOutput() = default;
TPdfOutput::~TPdfOutput() = default;

bool PreparePrintTarget(QPrinter& printer, TPdfOutput& pdf) {
  const QString override = PrintPdfOverride();
  if (!override.isEmpty()) {
    UsePdf(printer, pdf, override);
    return true;
  }
  QPrinterInfo info = QPrinterInfo::defaultPrinter();
  if (info.isNull() && !QPrinterInfo::availablePrinters().isEmpty()) info = QPrinterInfo::availablePrinters().front();
  if (!info.isNull()) {
    printer.setOutputFormat(QPrinter::NativeFormat);
    // The printer is shared, so the file name of an earlier PDF job has to be cleared.
    printer.setOutputFileName(QString());
    printer.setPrinterName(info.printerName());
    return true;
  }
  platform::FileDialogRequest request;
  request.save = true;
  request.title = QStringLiteral("Печать в файл PDF");
  request.fileName = QStringLiteral("report.pdf");
  request.filter = QStringLiteral("Документ PDF (*.pdf)|*.pdf");
  request.defaultExt = QStringLiteral("pdf");
  request.missing = QStringLiteral("Нет принтера: принтер не установлен, и файл PDF не задан (VELMAR_PRINT_PDF)");
  QString path;
  // Cancelled before UsePdf, so the printer keeps its settings and pdf stays unopened.
  if (!platform::FileDialog(request, path)) return false;
  UsePdf(printer, pdf, path);
  return true;
}

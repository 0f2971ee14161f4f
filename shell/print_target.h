#pragma once
// The program's one printer and where its jobs go: the file named by VELMAR_PRINT_PDF, else the
// default printer, else (no printer installed) a PDF file the user names.
#include <QString>

#include <memory>

class QPrinter;
namespace platform {
class TMemoryFile;
}

// A job's PDF file: the printer writes the document into memory, and Save() puts the finished
// document in place by platform::WriteFileWhole, so a failed write is told (naming the file) and
// an earlier file stays whole. Nothing to save when the job went to a printer.
class TPdfOutput {
 public:
  TPdfOutput();
  ~TPdfOutput();
  // The name the printer is to write to for the PDF file fileName.
  QString Open(const QString& fileName);
  void Save();

 private:
  QString FFileName;
  std::unique_ptr<platform::TMemoryFile> FMemory;
};

// Lives as long as the application, so its orientation lasts from job to job.
QPrinter& Printer();

// Points the printer at this job's target; false when the user cancelled the PDF file dialog.
// After the painter has ended, the job calls pdf.Save().
bool PreparePrintTarget(QPrinter& printer, TPdfOutput& pdf);

// The PDF file VELMAR_PRINT_PDF names, empty when it is not set.
QString PrintPdfOverride();

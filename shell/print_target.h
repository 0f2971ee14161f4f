#pragma once
// The program's one printer and where its jobs go: the file named by VELMAR_PRINT_PDF, else the
// default printer, else (no printer installed) a PDF file the user names.
class QPrinter;
class QString;

// Lives as long as the application, so its orientation lasts from job to job.
QPrinter& Printer();

// Points the printer at this job's target; false when the user cancelled the PDF file dialog.
bool PreparePrintTarget(QPrinter& printer);

// The PDF file VELMAR_PRINT_PDF names, empty when it is not set.
QString PrintPdfOverride();

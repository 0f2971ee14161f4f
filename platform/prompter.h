#pragma once
// Every message box, input box, file dialog and modal dialog goes through one replaceable
// prompter, so tests can answer them and an unattended run can answer with the defaults.
#include <QString>
#include <QStringList>

class QDialog;
class QWidget;

namespace platform {

// The Windows flag values, so a call reads like the box it shows.
enum : unsigned {
  MB_OK = 0x0,
  MB_OKCANCEL = 0x1,
  MB_ABORTRETRYIGNORE = 0x2,
  MB_YESNOCANCEL = 0x3,
  MB_YESNO = 0x4,
  MB_RETRYCANCEL = 0x5,
  MB_ICONERROR = 0x10,
  MB_ICONQUESTION = 0x20,
  MB_ICONWARNING = 0x30,
  MB_ICONINFORMATION = 0x40,
  MB_DEFBUTTON1 = 0x000,
  MB_DEFBUTTON2 = 0x100,
  MB_DEFBUTTON3 = 0x200,
  MB_SYSTEMMODAL = 0x1000,
};
enum { IDOK = 1, IDCANCEL = 2, IDABORT = 3, IDRETRY = 4, IDIGNORE = 5, IDYES = 6, IDNO = 7 };

// The buttons a flag set shows, left to right, and the one its MB_DEFBUTTONn picks.
QList<int> BoxButtons(unsigned flags);
int DefaultButton(unsigned flags);

struct FileDialogRequest {
  bool save = false;
  QString title;
  QString fileName;      // proposed name
  QString filter;        // "Описание|*.txt|Описание 2|*.vlz", as the Windows dialogs take it
  int filterIndex = 1;   // 1-based
  QString defaultExt;    // without the dot
  QString initialDir;    // empty: the process's current directory
  int* chosenFilter = nullptr;  // when given, receives the 1-based index of the filter chosen
  QString missing;       // what an unattended run lacks when nobody can answer; empty: the file name
};

class Prompter {
 public:
  virtual ~Prompter() = default;
  virtual int MessageBox(QWidget* parent, const QString& caption, const QString& text, unsigned flags) = 0;
  // Runs a modal dialog; returns QDialog::Accepted or QDialog::Rejected.
  virtual int ExecDialog(QDialog& dialog) = 0;
  // A one-line input box; false when cancelled.
  virtual bool InputQuery(QWidget* parent, const QString& caption, const QString& prompt, QString& value) = 0;
  // false when cancelled; on success `path` holds the chosen file.
  virtual bool FileDialog(QWidget* parent, const FileDialogRequest& request, QString& path) = 0;
};

// The prompter in force: the one set by SetPrompter, otherwise the widget one, or the
// unattended one when VELMAR_NONINTERACTIVE=1.
Prompter& CurrentPrompter();
// nullptr restores the default. The caller keeps ownership.
void SetPrompter(Prompter* prompter);
bool NonInteractive();

int MessageBox(QWidget* parent, const QString& caption, const QString& text, unsigned flags);
int MessageBox(const QString& caption, const QString& text, unsigned flags);
int ExecDialog(QDialog& dialog);
bool InputQuery(const QString& caption, const QString& prompt, QString& value);
bool FileDialog(const FileDialogRequest& request, QString& path);

// Writes "caption: text" to standard error, line breaks inside shown as "\n".
void WriteBoxLine(const QString& caption, const QString& text);

// Unattended, a dialog is cancelled because nobody is there to answer it; the text naming what
// was missing is kept until taken, so the action that asked can fail instead of counting as done.
// Empty when no dialog went unanswered since the last take.
QString TakeUnanswered();
void NoteUnanswered(const QString& text);

}  // namespace platform

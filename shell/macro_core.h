#pragma once
// The macro language without widgets: line splitting, the loop and repeat bookkeeping and the
// ForConnection argument rules, so they are checked without a window.
#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

// State of the running macro, one inside the main window.
struct TMacroContext {
  QString Arg;
  QStringList Lines;
  int CurLine = 0;
  int ConnIndex = -1;
  int LoopStart = -1;
  uint32_t RepeatCount = 0;

  // Leaves Arg and Lines alone.
  void Reset() {
    CurLine = 0;
    ConnIndex = -1;
    LoopStart = -1;
    RepeatCount = 0;
  }
};

// Blanks and control characters off both ends, as the line reader takes them.
QString MacroTrim(const QString& line);

// One line of a macro file. False for an empty line or a comment; otherwise the action name and
// its argument. Throws Exception "Неправильная команда: <line>" for a bracket without its pair.
bool ParseMacroLine(const QString& rawLine, QString& name, QString& arg);

// The macro file's lines (Windows-1251, or UTF-8 from a Linux editor). False when the file
// cannot be read whole (missing, a folder, no permission, a read error); `error` then names the
// file and the system's reason, and `lines` is left alone.
bool LoadMacroLines(const QString& fileName, QStringList& lines, QString* error = nullptr);

// Why a command line names no macro that can be run (empty when it names one): nothing given,
// a name without the ".vlq" extension, or a file that cannot be read.
QString CommandLineMacroError(const QString& commandLine);

// Whether a command line names a macro file to run: an existing file whose extension, from its
// last '.', is ".vlq" exactly.
bool IsCommandLineMacro(const QString& commandLine);

// A delimited list as the string lists split it: the delimiter and blanks separate, double
// quotes group (a doubled quote inside is one quote).
QStringList SplitDelimited(const QString& text, QChar delimiter = QLatin1Char(';'), QChar quote = QLatin1Char('"'));

// Integer text as the Delphi conversion reads it; throws Exception "'<text>' is not a valid
// integer value" otherwise.
int StrToInt(const QString& text);
// The same, with a default for text that is no integer.
int StrToIntDef(const QString& text, int def);

// A connection template may hold at most two integer conversions ("%%" is a plain percent).
bool ValidConnectionTemplate(const QString& tmpl);
// The template with every conversion fed with v; the template must be valid.
QString FormatConnectionTemplate(const QString& tmpl, int v);

QString ForConnectionArgumentError(const QString& arg);

// The ForConnection argument: one part (a single connection string) or template;from;to.
struct TForConnectionArg {
  bool Empty = false;   // loop over the existing list
  bool Single = false;  // the template is the only connection
  QString Template;
  int From = 0;
  int To = 0;
};
// Throws the argument message (or the integer conversion's) for a malformed argument.
TForConnectionArg ParseForConnectionArg(const QString& arg);

// Connections for from..to upwards.
QStringList ForConnectionList(const QString& arg, const TForConnectionArg& parsed);
// Connections for the range dialog: first..last in either direction, only the ticked positions.
// Throws the argument message for a range over 255 and the list index error for a short tick list.
QStringList ForConnectionWalk(const QString& arg, const QString& tmpl, int first, int last,
                              const std::vector<bool>& ticked);

// NextConnection: throws the loop-logic message without an open loop. Returns the connection to
// select, or -1 when the loop is done and the macro goes on after the command.
int MacroNextConnection(TMacroContext& macro, int connectionCount);

// Repeat: restarts the macro from its first line unless the pass count is reached.
void MacroRepeat(TMacroContext& macro);

// Pause: seconds to wait, 0 for an argument that asks for no wait.
int MacroPauseSeconds(const QString& arg);

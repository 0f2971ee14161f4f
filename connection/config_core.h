#pragma once
// The widget-free rules of the connection settings dialog and the meter search: edit texts,
// masks, refusals of fields the connection string cannot carry, serial-number list files, and
// the search's candidate and progress arithmetic.
#include "prompter.h"

#include <QString>
#include <QStringList>

// An address or repeat count edit: empty, no number or above 255 becomes "0".
QString ByteEditText(const QString& text);
// The decimal number of a text, or `fallback` when it is none.
int NumberOr(const QString& text, int fallback);
// Padded with "?" to 8 characters and cut to 8.
QString PadMask(const QString& mask);
// Padded with `fill` to 8 characters and cut to 8 (the search bounds).
QString PadBound(const QString& text, QChar fill);

// The settings list and the bracket list have no escaping. Returns why these fields cannot go
// into a connection string unchanged, or an empty text when they can.
struct TConnectionFields {
  QString Name;
  bool BySerial = false;
  QString Mask;
  bool Modem = false;
  QString Phone;
  QString InitString;
  bool Tcp = false;
  QStringList TcpTexts;
  QString Settings;  // the settings text the page writes
};
QString ConnectionFieldsError(const TConnectionFields& f);

// Program folder files of the serial-number lists.
QString SerialSaveFileName();  // sn_save.cfg
QString SerialListDir();       // LIST_SN
// The open or save dialog of a serial-number list: *.snlst, starting in LIST_SN.
platform::FileDialogRequest SerialListDialog(bool save);
// One serial number a line (Windows-1251); blank lines are skipped. Missing file: empty.
QStringList ReadSerialList(const QString& fileName);
// Writes one number a line, CR LF, through a new file; raises when it cannot be written.
void WriteSerialList(const QString& fileName, const QStringList& serials);

// Why a search bound (as typed or stored) cannot be searched with: anything but decimal digits.
// Empty when it can; `field` is the label the message names.
QString SearchBoundError(const QString& text, const QString& field);
// Advances the character at 1-based position p of the mask: "?" becomes the lower bound's
// character, digits run on into capital letters; false when it is at (or past) the upper
// bound's character, or when the mask would not change.
bool NextCandidate(QString& mask, int p, const QString& lo, const QString& hi);
// The mask read as a decimal number, characters above "9" (so "?") as 9, below "0" as 0.
int MaskProgress(const QString& mask);

#pragma once
// The meter search window: finds the serial numbers of every meter on a shared line by masked
// requests over a link of its own.
#include <QDialog>
#include <QString>
#include <QStringList>

class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QProgressBar;
class QPushButton;
class QSpinBox;
class QTimer;
class TConnection;

class TFindCC : public QDialog {
  Q_OBJECT
 public:
  explicit TFindCC(QWidget* parent = nullptr);
  ~TFindCC() override;

  // The search itself over FConnection (opened by the caller); false when it was cancelled.
  bool Search(const QString& lo, const QString& hi);
  // One masked request; sets FFound. False when no meter answered.
  bool Probe();
  QStringList FoundSerials() const;

  void Button3Click();  // "Найти"
  void Button1Click();  // "Сохранить"

  QLabel* Label2;
  QLineEdit* LoSN;
  QLineEdit* HiSN;
  QLineEdit* Edit1;
  QSpinBox* UpDown1;
  QLineEdit* Edit2;
  QSpinBox* UpDown2;
  QPushButton* Button3;
  QPushButton* Button1;
  QPushButton* Button2;
  QGroupBox* GroupBox1;
  QListWidget* ListBox1;
  QProgressBar* ProgressBar1;

  bool FFound = false;
  QString FConnectionString;
  TConnection* FConnection;
  // Probes sent by the last search.
  int FProbes = 0;
  // The last search found meters and kept its link to its end (or to the user's stop): only then
  // is the list handed back to the settings dialog.
  bool FSearched = false;

  void done(int result) override;
  // A search has the line, from the main link's close to its own.
  bool Searching() const { return FSearching; }

 private:
  bool FSearching = false;
  // Polls for the line while a search waits for another user to give it up.
  QTimer* FLineWait;
  QList<QWidget*> Inputs() const;
  void EndLineWait();
  void ReadSettings();
  void WriteSettings();
};

// Created at start-up, lives for the whole run.
extern TFindCC* FindCC;

#pragma once
// The connection settings dialog: a common panel and one page per transport type.
#include "com.h"
#include "modem.h"

#include <QDialog>
#include <QString>
#include <QStringList>
#include <QWidget>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTabWidget;

// A component with its form name.
template <class W>
W* Named(W* w, const char* name) {
  w->setObjectName(QLatin1String(name));
  return w;
}

// An up-down beside a number edit, as the edits of these dialogs have.
QSpinBox* AttachUpDown(QLineEdit* edit, int min, int max, int step = 1);

class TPortFace : public QWidget {
  Q_OBJECT
 public:
  explicit TPortFace(std::uint8_t typeCode, QWidget* parent = nullptr);
  virtual QString GetCaption() const = 0;
  // The settings part of the connection string; empty = none.
  virtual QString GetSettingsText() const = 0;
  virtual QString GetKeyword() const = 0;
  // Copies the controls into the page's settings record; raises on a number that is none.
  virtual void ApplyControls() = 0;
  std::uint8_t TypeCode() const { return FTypeCode; }

  bool FMatchesPort = false;

 protected:
  std::uint8_t FTypeCode;
};

class TComFace : public TPortFace {
  Q_OBJECT
 public:
  // `ports` is the COM port list the first page filled.
  TComFace(std::uint8_t typeCode, const TPort* port, const QStringList& ports, QWidget* parent = nullptr);
  virtual TComSettings GetDefaultSettings() const = 0;
  QString GetSettingsText() const override;
  void ApplyControls() override;

  QComboBox* cbNumPort;
  QComboBox* cbBaudrate;
  QComboBox* cbParity;
  QComboBox* cbNumStop;
  QComboBox* cbHandshake;
  QLineEdit* eTimeout;
  QLineEdit* eTimeInterval;
  QCheckBox* cbEchoPresent;
  TComSettings FSettings;

 protected:
  // Fills the controls from the record (after the derived page knows its defaults).
  void ShowSettings(const TPort* port);
  QWidget* FSerialBox;
};

class TOptoFace : public TComFace {
  Q_OBJECT
 public:
  TOptoFace(const TPort* port, const QStringList& ports, QWidget* parent = nullptr);
  QString GetCaption() const override { return QStringLiteral("Опто"); }
  QString GetKeyword() const override { return QStringLiteral("Opto"); }
  TComSettings GetDefaultSettings() const override { return TOpto::DefaultSettings(); }
};

class TRS232Face : public TComFace {
  Q_OBJECT
 public:
  TRS232Face(const TPort* port, const QStringList& ports, QWidget* parent = nullptr);
  QString GetCaption() const override { return QStringLiteral("RS232"); }
  QString GetKeyword() const override { return QStringLiteral("RS232"); }
  TComSettings GetDefaultSettings() const override { return TRS232::DefaultSettings(); }
};

class TRS485Face : public TComFace {
  Q_OBJECT
 public:
  TRS485Face(const TPort* port, const QStringList& ports, QWidget* parent = nullptr);
  QString GetCaption() const override { return QStringLiteral("RS485"); }
  QString GetKeyword() const override { return QStringLiteral("RS485"); }
  TComSettings GetDefaultSettings() const override { return TRS485::DefaultSettings(); }
};

class TPLCModemFace : public TComFace {
  Q_OBJECT
 public:
  TPLCModemFace(const TPort* port, const QStringList& ports, QWidget* parent = nullptr);
  QString GetCaption() const override { return QStringLiteral("PLCМодем"); }
  QString GetKeyword() const override { return QStringLiteral("PLCModem"); }
  TComSettings GetDefaultSettings() const override { return TPLCModem::DefaultSettings(); }
};

class TModemFace : public TPortFace {
  Q_OBJECT
 public:
  TModemFace(const TPort* port, const QStringList& ports, QWidget* parent = nullptr);
  QString GetCaption() const override { return QStringLiteral("Модем"); }
  QString GetKeyword() const override { return QStringLiteral("Модем"); }
  QString GetSettingsText() const override { return FormatModemPrm(FPrm); }
  void ApplyControls() override;

  QComboBox* cbNumPort;
  QComboBox* cbBaudrate;
  QComboBox* cbTypeDial;
  QLineEdit* edTelNumber;
  QLineEdit* edInitString;
  QLineEdit* edWaitConnect;
  QLineEdit* eTimeout;
  QCheckBox* useRLSD;
  TModemPrm FPrm;
};

class TXPortFace : public TComFace {
  Q_OBJECT
 public:
  TXPortFace(const TPort* port, const QStringList& ports, QWidget* parent = nullptr);
  QString GetCaption() const override { return QStringLiteral("TCP/IP"); }
  QString GetKeyword() const override { return QStringLiteral("XPort"); }
  TComSettings GetDefaultSettings() const override { return TComSettings{}; }
  QString GetSettingsText() const override;
  void ApplyControls() override;

  QLineEdit* LabeledEdit1;
  QLineEdit* LabeledEdit2;
  QLineEdit* LabeledEdit3;
  QLineEdit* LabeledEdit4;
  QLineEdit* LabeledEdit5;
  QStringList FTexts;  // host, port, reply time-out, byte interval, open time-out
};

class TConfigDlg : public QDialog {
  Q_OBJECT
 public:
  explicit TConfigDlg(QWidget* parent = nullptr);

  // The connection string of the dialog's current state; empty when no page is shown.
  QString GetConnectionString();
  // Fills the pages and the common panel from a connection string (an unparsable one shows
  // the Opto page with its defaults).
  void Load(const QString& connectionString);
  TPortFace* CurrentFace() const;

  QLineEdit* eNameConnect;
  QLineEdit* eNetAdr;
  QSpinBox* UpDown1;
  QLineEdit* eNumAttempts;
  QSpinBox* udAttempts;
  QCheckBox* cbProtocol;
  QCheckBox* SNCheck;
  QLabel* SNLabel;
  QComboBox* SNEdit;
  QPushButton* SNFind;
  QPushButton* SNLoad;
  QTabWidget* pcFaces;
  QPushButton* OKBtn;
  QPushButton* CancelBtn;

  void SNCheckClick();
  void SNFindClick();
  void SNLoadClick();
  void OKBtnClick();

 private:
  void SetSerialControls(bool on);
};

// (title, connection string) -> new string, empty when cancelled.
QString ExecConfigDlg(const QString& title, const QString& connectionString);
// Makes TConnection::EditDialog open this dialog.
void InstallConnectionDialog();

// The connection settings dialog with real widgets, offscreen, answered by the scripted prompter.
#include "config_core.h"
#include "config_dlg.h"
#include "device.h"
#include "ini_file.h"
#include "link.h"
#include "scripted_prompter.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

namespace {

// Drives the real widgets of the connection dialog and checks the connection string that comes
// back, the error boxes shown and the files it reads. Edit queues a callback on the scripted
// prompter, which receives the dialog in place of a user, applies the case's change, clicks OK and
// returns the result. Settings come from a temporary program directory. One prompter serves a
// whole test, so boxes and titles pile up across the cases of a loop unless cleared. The mask and
// number rules are checked at the end as plain functions, without a dialog.
class ConfigDlgTest : public ::testing::Test {
 protected:
  void SetUp() override {
    qputenv("VELMAR_PROGRAM_DIR", dir.path().toUtf8());
    // COM1 to COM3 exist on this "machine".
    TIniFile ini(dir.path() + QStringLiteral("/velmar.cfg"));
    // The ports are empty ordinary files. Creating them is enough, since these tests choose ports
    // but do not open a line.
    for (int n = 1; n <= 3; ++n) {
      const QString dev = dir.filePath(QStringLiteral("tty%1").arg(n));
      QFile f(dev);
      ASSERT_TRUE(f.open(QIODevice::WriteOnly));
      ini.WriteString(QStringLiteral("ports"), QStringLiteral("COM%1").arg(n), dev);
    }
  }
  void TearDown() override { qunsetenv("VELMAR_PROGRAM_DIR"); }

  // Opens the dialog on `connection`, lets `edit` change it, presses OK; the dialog's answer.
  QString Edit(const QString& connection, const std::function<void(TConfigDlg&)>& edit = {}) {
    // The lambda holds references to Edit's own arguments. That is sound because the dialog runs
    // and finishes inside ExecConfigDlg, before Edit returns.
    prompter.dialogAnswers.push_back([&](QDialog& d) {
      auto& dlg = dynamic_cast<TConfigDlg&>(d);
      // Taken before the edit, because an edit may switch to another page; shownCaption thus tells
      // which page the connection string itself opened.
      shownCaption = dlg.pcFaces->tabText(dlg.pcFaces->currentIndex());
      if (edit) edit(dlg);
      dlg.OKBtn->click();
      // When OK is refused the dialog has not been accepted, so this result counts as a Cancel and
      // Edit returns an empty string.
      return dlg.result();
    });
    return ExecConfigDlg(QStringLiteral("Редактирование"), connection);
  }
  // Finds the page by its widget type and also makes it current, and it is the current page that
  // decides which transport the result names. Returns null if the dialog has no such page; the
  // cases use the pointer unchecked, so Face must be one of the dialog's page types.
  template <class Face>
  static Face* Page(TConfigDlg& dlg) {
    for (int i = 0; i < dlg.pcFaces->count(); ++i)
      if (auto* f = qobject_cast<Face*>(dlg.pcFaces->widget(i))) {
        dlg.pcFaces->setCurrentIndex(i);
        return f;
      }
    return nullptr;
  }
  QStringList Boxes() const {
    QStringList l;
    for (const auto& b : prompter.boxes) l << b.caption + QStringLiteral(": ") + b.text;
    return l;
  }

  QTemporaryDir dir;
  platform::ScriptedPrompter prompter;
  QString shownCaption;
};

TEST_F(ConfigDlgTest, OkGivesEveryTransportsStringBack) {
  const struct {
    const char16_t* connection;
    const char16_t* caption;
  } cases[] = {
      {u"Opto(2)", u"Опто"},
      {u"Opto", u"Опто"},
      {u"Счетчик 5=RS485[5,2,,0](3)", u"RS485"},
      {u"RS232[1,0,,1](2,19200,even,hard,2,1000,5,1)", u"RS232"},
      {u"PLCModem[7,0,,0](3,1200,,,,2500)", u"PLCМодем"},
      {u"M=Модем[0,3,1234????,0](T1234,3,&F,60,5,2400,0)", u"Модем"},
      {u"Модем(P77,2)", u"Модем"},
      {u"XPort(127.0.0.1,10001,400,0,2000)", u"TCP/IP"},
  };
  // An unchanged dialog must return the string character for character. Gaps count too:
  // PLCModem[7,0,,0](3,1200,,,,2500) has three empty fields between the speed and the timeout, and
  // they must neither vanish nor be filled with defaults.
  for (const auto& c : cases) {
    const QString connection = QString::fromUtf16(c.connection);
    EXPECT_EQ(Edit(connection), connection);
    EXPECT_EQ(shownCaption, QString::fromUtf16(c.caption)) << connection.toStdString();
  }
  EXPECT_TRUE(prompter.boxes.empty());
  EXPECT_EQ(prompter.dialogTitles.front(), "Редактирование");
}

TEST_F(ConfigDlgTest, EditingEachPage) {
  using Dlg = TConfigDlg;
  // A change to one common field brings out the whole bracket group, with the rest at their
  // defaults: ticking cbProtocol turns Opto(2) into Opto[0,0,,1](2). Port fields left at their
  // defaults stay empty, and trailing ones are dropped.
  const struct {
    const char16_t* from;
    std::function<void(Dlg&)> edit;
    const char16_t* result;
  } cases[] = {
      {u"Opto(2)", [](Dlg& d) { d.cbProtocol->setChecked(true); }, u"Opto[0,0,,1](2)"},
      {u"Opto(2)",
       [](Dlg& d) {
         d.SNCheck->click();
         d.SNEdit->setEditText(QStringLiteral("1234"));
       },
       u"Opto[0,0,1234????,0](2)"},
      {u"Opto(2)", [](Dlg& d) { QTest::keyClicks(d.eNetAdr, QStringLiteral("5")); }, u"Opto[5,0,,0](2)"},
      {u"Opto", [](Dlg& d) { d.eNameConnect->setText(QStringLiteral("Щит 1")); }, u"Щит 1=Opto"},
      // Switching tabs: the RS-485 page shows its own defaults, which are not written.
      {u"Opto", [](Dlg& d) { Page<TRS485Face>(d); }, u"RS485"},
      {u"Opto",
       [](Dlg& d) {
         // The echo flag is the eighth field, so the four untouched fields before it are written
         // as empty places to keep its position: (3,4800,odd,,,,,1).
         auto* p = Page<TRS232Face>(d);
         p->cbNumPort->setCurrentText(QStringLiteral("COM3"));
         p->cbBaudrate->setCurrentText(QStringLiteral("4800"));
         p->cbParity->setCurrentIndex(1);
         p->cbEchoPresent->setChecked(true);
       },
       u"RS232(3,4800,odd,,,,,1)"},
      {u"Opto",
       [](Dlg& d) {
         // An emptied timeout is written as 0, not left out as a default would be.
         auto* p = Page<TPLCModemFace>(d);
         p->eTimeout->setText(QString());
         p->cbNumStop->setCurrentIndex(1);
       },
       u"PLCModem(,,,,2,0)"},
      {u"Opto",
       [](Dlg& d) {
         // The dial type and the number share the first field, here T and 5551234. The cleared
         // RLSD box gives the closing 0.
         auto* p = Page<TModemFace>(d);
         p->edTelNumber->setText(QStringLiteral("5551234"));
         p->edInitString->setText(QStringLiteral("&F"));
         p->edWaitConnect->setText(QString());  // no number: 15
         p->useRLSD->setChecked(false);
       },
       u"Модем(T5551234,,&F,15,,,0)"},
      {u"Модем(T1234,3)",
       [](Dlg& d) {
         // Index 0 turns the leading T into P. The unreadable speed falls back to the default, so
         // no speed field is written.
         auto* p = Page<TModemFace>(d);
         p->cbTypeDial->setCurrentIndex(0);
         p->cbBaudrate->setCurrentText(QStringLiteral("x"));  // no number: 9600
       },
       u"Модем(P1234,3)"},
      {u"Opto",
       [](Dlg& d) {
         // Only the host changes, yet the remaining TCP fields are written out as well, unlike the
         // defaults of the serial pages.
         auto* p = Page<TXPortFace>(d);
         p->LabeledEdit1->setText(QStringLiteral("10.0.0.7"));
       },
       u"XPort(10.0.0.7,10001,200,0,2000)"},
      // No page for MBUS and CL: the Opto page with its defaults.
      {u"MBUS[3](2)", {}, u"Opto[3,0,,0]"},
      {u"garbage", {}, u"Opto"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Edit(QString::fromUtf16(c.from), c.edit), QString::fromUtf16(c.result)) << QString::fromUtf16(c.result).toStdString();
  // Unreadable numbers and unknown transports in these cases are replaced silently, without a box.
  EXPECT_TRUE(prompter.boxes.empty()) << Boxes().join('\n').toStdString();
}

TEST_F(ConfigDlgTest, AddressAndRepeatsAboveAByteBecomeZero) {
  TConfigDlg dlg;
  dlg.Load(QStringLiteral("Opto"));
  // Keys arrive one by one, so the limit is tested after each: 30 is still allowed, and the last
  // zero makes 300, which is above 255 and turns the field into 0.
  QTest::keyClicks(dlg.eNetAdr, QStringLiteral("300"));
  EXPECT_EQ(dlg.eNetAdr->text(), "0");
  dlg.eNumAttempts->clear();
  QTest::keyClicks(dlg.eNumAttempts, QStringLiteral("25x"));
  EXPECT_EQ(dlg.eNumAttempts->text(), "025");  // emptied to "0", then typed on
  // Setting the text from code passes through the same limit as typing.
  dlg.eNumAttempts->setText(QStringLiteral("256"));
  EXPECT_EQ(dlg.eNumAttempts->text(), "0");
  // With address and repeats both at 0 there is nothing to write, so no bracket group appears.
  EXPECT_EQ(dlg.GetConnectionString(), "Opto");
}

TEST_F(ConfigDlgTest, FieldsTheStringCannotCarryAreRefused) {
  using Dlg = TConfigDlg;
  const QString modemChars =
      QStringLiteral("Ошибка: Номер телефона и строка инициализации не могут содержать символы \",\" и \")\"");
  const QString maskChars = QStringLiteral("Ошибка: Маска S/N не может содержать символы \",\", \"]\" и \"=\"");
  const struct {
    std::function<void(Dlg&)> edit;
    QString box;
  } cases[] = {
      {[](Dlg& d) { Page<TModemFace>(d)->edTelNumber->setText(QStringLiteral("8,495")); }, modemChars},
      {[](Dlg& d) { Page<TModemFace>(d)->edInitString->setText(QStringLiteral("S0=1)")); }, modemChars},
      {[](Dlg& d) {
         // The init string may hold "=" as long as a name stands in front. With the name cleared,
         // the first "=" would be the one in S0=1, and the next parse would take the text before
         // it for a name.
         d.eNameConnect->clear();
         Page<TModemFace>(d)->edInitString->setText(QStringLiteral("S0=1"));
       },
       QStringLiteral("Ошибка: Параметры порта содержат символ \"=\": задайте название подключения")},
      {[](Dlg& d) { Page<TXPortFace>(d)->LabeledEdit1->setText(QStringLiteral("10.0.0.1,5")); },
       QStringLiteral("Ошибка: Параметры TCP/IP не могут содержать символы \",\" и \")\"")},
      {[](Dlg& d) { d.eNameConnect->setText(QStringLiteral("a=b")); },
       QStringLiteral("Ошибка: Название подключения не может содержать символ \"=\"")},
      {[](Dlg& d) { d.SNEdit->setEditText(QStringLiteral("12,4")); }, maskChars},
      {[](Dlg& d) { d.SNEdit->setEditText(QStringLiteral("12]4")); }, maskChars},
      // With or without a name, "=" would end a name on the next parse.
      {[](Dlg& d) { d.SNEdit->setEditText(QStringLiteral("12=4")); }, maskChars},
      {[](Dlg& d) {
         d.eNameConnect->clear();
         d.SNEdit->setEditText(QStringLiteral("=1234"));
       },
       maskChars},
      {[](Dlg& d) { Page<TRS232Face>(d)->cbBaudrate->setCurrentText(QStringLiteral("57600")); },
       QStringLiteral("Ошибка: Ошибка задания параметров последовательного порта")},
      {[](Dlg& d) { Page<TRS485Face>(d)->cbBaudrate->setCurrentText(QStringLiteral("fast")); },
       QStringLiteral("Ошибка: 'fast' is not a valid integer value")},
      {[](Dlg& d) { Page<TModemFace>(d)->edWaitConnect->setText(QStringLiteral("300")); },
       QStringLiteral("Ошибка: Ошибка задания параметров модема")},
      {[](Dlg& d) { Page<TModemFace>(d)->cbBaudrate->setCurrentText(QStringLiteral("57600")); },
       QStringLiteral("Ошибка: Ошибка задания параметров модема")},
  };
  for (const auto& c : cases) {
    // Clearing here lets the comparison below demand exactly one box for each case; a second
    // message would fail it too.
    prompter.boxes.clear();
    // The dialog stays open after the refusal; closing it then is a Cancel.
    EXPECT_EQ(Edit(QStringLiteral("Name=Модем[0,0,12345678,0](T1,2)"), c.edit), "") << c.box.toStdString();
    EXPECT_EQ(Boxes(), QStringList{c.box});
  }
}

TEST_F(ConfigDlgTest, SerialListsAndCancel) {
  const QString saved = dir.filePath(QStringLiteral("sn_save.cfg"));
  {
    // The block closes the file, and so flushes it, before the dialog loads the list.
    QFile f(saved);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("11111111\r\n22222222\r\n");
  }
  const QString list = dir.filePath(QStringLiteral("LIST_SN/line.snlst"));
  QDir(dir.path()).mkpath(QStringLiteral("LIST_SN"));
  WriteSerialList(list, {QStringLiteral("12345678"), QStringLiteral("12399999")});

  TConfigDlg dlg;
  dlg.Load(QStringLiteral("RS485[0,0,123,0]"));
  // Both entries come from sn_save.cfg. The mask 123 from the connection string is shown as the
  // current text but does not join the list.
  EXPECT_EQ(dlg.SNEdit->count(), 2);
  EXPECT_EQ(dlg.SNEdit->currentText(), "123");
  EXPECT_TRUE(dlg.SNCheck->isChecked());
  EXPECT_TRUE(dlg.SNFind->isEnabled());
  dlg.SNCheck->click();
  EXPECT_FALSE(dlg.SNFind->isEnabled());
  EXPECT_FALSE(dlg.SNLoad->isEnabled());
  // The mask has to be switched on again first, since clicking a disabled button does nothing.
  dlg.SNCheck->click();
  prompter.fileAnswers.push_back(list);
  dlg.SNLoad->click();
  ASSERT_EQ(prompter.fileRequests.size(), 1u);
  EXPECT_EQ(prompter.fileRequests[0].initialDir, dir.path() + QStringLiteral("/LIST_SN"));
  EXPECT_EQ(prompter.fileRequests[0].filter, "Файлы с заводскими номерами|*.snlst");
  // The chosen list replaces the old one: two entries, not four.
  EXPECT_EQ(dlg.SNEdit->count(), 2);
  EXPECT_EQ(dlg.SNEdit->itemText(1), "12399999");

  // Cancel gives nothing and leaves sn_save.cfg as it was.
  prompter.dialogAnswers.push_back([](QDialog& d) {
    dynamic_cast<TConfigDlg&>(d).CancelBtn->click();
    return d.result();
  });
  EXPECT_EQ(ExecConfigDlg(QStringLiteral("t"), QStringLiteral("Opto")), "");
  QFile f(saved);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(f.readAll(), "11111111\r\n22222222\r\n");
}

TEST_F(ConfigDlgTest, DeviceOpensItAndUnattendedRunsCancel) {
  // Registers the dialog as the editor that TDevice calls. The registration is global, so the test
  // takes it back at the end.
  InstallConnectionDialog();
  TDevice dev;
  prompter.dialogAnswers.push_back([](QDialog& d) {
    auto& dlg = dynamic_cast<TConfigDlg&>(d);
    dlg.cbProtocol->setChecked(true);
    dlg.OKBtn->click();
    return dlg.result();
  });
  EXPECT_EQ(dev.EditConnection(QStringLiteral("Opto")), "Opto[0,0,,1]");
  EXPECT_EQ(prompter.dialogTitles.back(), "Редактирование текущего подключения");
  EXPECT_EQ(dev.AddConnection(QStringLiteral("Opto")), "");  // no answer: Cancel
  EXPECT_EQ(prompter.dialogTitles.back(), "Добавление нового подключения");
  SetConnectionEditor(nullptr);
}

TEST(ConfigCore, Rules) {
  EXPECT_EQ(ByteEditText(QString()), "0");
  EXPECT_EQ(ByteEditText(QStringLiteral("255")), "255");
  EXPECT_EQ(ByteEditText(QStringLiteral("256")), "0");
  EXPECT_EQ(PadMask(QStringLiteral("12")), "12??????");
  EXPECT_EQ(PadMask(QStringLiteral("123456789")), "12345678");
  EXPECT_EQ(PadBound(QStringLiteral("55"), QLatin1Char('9')), "55999999");
  // An open place counts as 9, so the value is the highest number the mask still covers.
  EXPECT_EQ(MaskProgress(QStringLiteral("12??????")), 12999999);
  // A letter counts as 9, and a space or other sign as 0: 1, A, space, ! and four open places give
  // 1, 9, 0, 0, 9999.
  EXPECT_EQ(MaskProgress(QStringLiteral("1A !????")), 19009999);
  const struct {
    const char* mask;
    int p;
    const char* lo;
    const char* hi;
    bool ok;
    const char* after;
  } cases[] = {
      {"????????", 1, "10000000", "99999999", true, "1???????"},
      {"1???????", 1, "10000000", "99999999", true, "2???????"},
      {"9???????", 1, "10000000", "99999999", false, "9???????"},
      {"19??????", 2, "00000000", "9Z999999", true, "1A??????"},
      {"1C??????", 2, "00000000", "9C999999", false, "1C??????"},
      {"1D??????", 2, "00000000", "9C999999", false, "1D??????"},  // past the bound: done
      {"1234????", 5, "1234????", "99999999", false, "1234????"},  // a "?" bound gives nothing new
  };
  for (const auto& c : cases) {
    // NextCandidate changes the mask in place, so each case works on a string of its own.
    QString mask = QLatin1String(c.mask);
    EXPECT_EQ(NextCandidate(mask, c.p, QLatin1String(c.lo), QLatin1String(c.hi)), c.ok) << c.mask;
    EXPECT_EQ(mask, QLatin1String(c.after));
  }
}

}  // namespace

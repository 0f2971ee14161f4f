// The LED and meter-mode dialog through the ConfigLED action, against the test meter.
#include "main_window_fixture.h"

#include "capacity_check.h"
#include "led_config_core.h"
#include "led_config_dlg.h"
#include "metersim.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>

namespace {

// Makes the ConfigLED action open the _3 dialog, which the tests then reach through the prompter
// as a TLedConfigDlg.
class TLedConfigurator : public TTestConfigurator {
 public:
  TLedConfigDlgBase* CreateLedConfigDlg(QWidget* mainForm) override { return new TLedConfigDlg_3(mainForm); }
};

class LedConfigTest : public MainWindowTest {
 protected:
  // The simulator starts first because Connections() puts SimPort into the connection text. The
  // configurator is replaced once the base class has finished its own setup.
  void SetUp() override {
    SimPort = Sim.StartTcp();
    ASSERT_NE(SimPort, 0);
    MainWindowTest::SetUp();
    Configurator = &FLed;
  }
  bool UseTestPort() override { return false; }
  QByteArray Connections() override {
    return QStringLiteral("XPort[5](127.0.0.1,%1,1000,0,2000)\r\n").arg(SimPort).toLatin1();
  }
  // Gives the meter a new state in the middle of a test. The common lines come first, so a test
  // can override them with its own, as the "read 0 = 03 01" case does. Clearing the log and the
  // prompter's records makes later counts cover this state only.
  void Meter(const std::string& lines) {
    std::string error;
    ASSERT_TRUE(Sim.LoadFixtureText("address 5\nread 0 = 01 01\n" + lines, &error)) << error;
    Sim.ClearRequests();
    Prompter.boxes.clear();
    Prompter.dialogTitles.clear();
  }
  // Command, parameter and bytes after the parameter of each request but the identity reads.
  std::vector<metersim::Bytes> Requests(std::uint8_t command) const {
    std::vector<metersim::Bytes> out;
    for (const auto& r : Sim.Requests())
      if (r.command == command) {
        // The parameter goes in front of the arguments, so {1, 0} means parameter 1 with the
        // single argument 0.
        metersim::Bytes b{r.parameter};
        b.insert(b.end(), r.args.begin(), r.args.end());
        out.push_back(b);
      }
    return out;
  }
  metersim::MeterSim Sim;
  uint16_t SimPort = 0;
  TLedConfigurator FLed;
};

// Each case answers the read with a mode byte and a sources byte, edits the dialog or leaves it,
// presses OK and checks the bytes sent back. For "02 E9" the low five bits of E9 give 09, so two
// boxes are ticked. Confirming without edits returns E9 whole, while ticking the 16 s box clears
// the other two and sends 10, without bits 5-7.
TEST_F(LedConfigTest, FromVersion300SourcesAndModeAreReadAndWritten) {
  const struct {
    const char* Answer;
    std::function<void(TLedConfigDlg&)> Edit;
    int Shown;                 // mode item shown
    std::uint8_t ShownBoxes;   // boxes ticked
    metersim::Bytes Written;   // [mode][sources]
  } cases[] = {
      {"01 05", nullptr, 0, 0x05, {0, 0x05}},  // mode 1 shows "основной" and goes back as 0
      {"02 E9", nullptr, 1, 0x09, {2, 0xE9}},  // bits 5-7 kept while the boxes stay as read
      {"02 E9", [](TLedConfigDlg& d) { d.cb16sec->click(); }, 1, 0x09, {2, 0x10}},
      {"07 01", nullptr, -1, 0x01, {7, 0x01}},  // a mode without a text goes back as read
      {"07 01", [](TLedConfigDlg& d) { d.rgModeItems[1]->click(); }, -1, 0x01, {2, 0x01}},
      {"00 10", [](TLedConfigDlg& d) { d.cbQminus->click(); }, 0, 0x10, {0, 0x08}},
  };
  for (const auto& c : cases) {
    Meter(std::string("version 3.00\nanswer 33 1 = ") + c.Answer + "\n");
    // -1 is a real result, a mode without a text, so -2 is what remains if the dialog never opens.
    int shown = -2;
    std::uint8_t boxes = 0;
    // The lambda holds references to this iteration's locals. That works because ExecuteAction
    // below runs it before they go out of scope.
    Prompter.dialogAnswers.push_back([&](QDialog& d) {
      auto& dlg = dynamic_cast<TLedConfigDlg&>(d);
      EXPECT_EQ(dlg.windowTitle(), QStringLiteral("Конфигурация светодиода"));
      EXPECT_FALSE(dlg.GroupBox1->isHidden());
      shown = dlg.ModeItemIndex();
      // The order of the array is the bit order of the sources byte: bit 0 is cbPplus and bit 4 is
      // cb16sec. A shown value of 09 therefore means cbPplus and cbQminus.
      QCheckBox* all[5] = {dlg.cbPplus, dlg.cbPminus, dlg.cbQplus, dlg.cbQminus, dlg.cb16sec};
      for (int i = 0; i < 5; ++i)
        if (all[i]->isChecked()) boxes |= 1 << i;
      // The edit comes after the shown state is recorded, so Shown and ShownBoxes describe what
      // was read.
      if (c.Edit) c.Edit(dlg);
      dlg.OKBtn->click();
      return dlg.result();
    });
    EXPECT_TRUE(ExecuteAction(QStringLiteral("ConfigLED"))) << c.Answer;
    EXPECT_EQ(shown, c.Shown) << c.Answer;
    EXPECT_EQ(boxes, c.ShownBoxes) << c.Answer;
    const auto sent = Requests(33);
    // One read and one write are expected even when nothing was edited, since OK always writes in
    // these cases. The argument after parameter 1 tells them apart: 0 reads, 1 writes.
    ASSERT_EQ(sent.size(), 2u) << c.Answer;
    EXPECT_EQ(sent[0], (metersim::Bytes{1, 0})) << c.Answer;
    metersim::Bytes write{1, 1};
    write.insert(write.end(), c.Written.begin(), c.Written.end());
    EXPECT_EQ(sent[1], write) << c.Answer;
    EXPECT_TRUE(Prompter.boxes.empty()) << BoxTexts().join(';').toStdString();
  }
}

TEST_F(LedConfigTest, BelowVersion300OnlyTheModeWithItsOwnCommand) {
  Meter("version 2.99\nanswer 100 0 = 02\nanswer 100 2 = 00\n");
  Prompter.dialogAnswers.push_back([](QDialog& d) {
    auto& dlg = dynamic_cast<TLedConfigDlg&>(d);
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("Режим счетчика"));
    EXPECT_TRUE(dlg.GroupBox1->isHidden());
    EXPECT_EQ(dlg.ModeItemIndex(), 1);
    dlg.rgModeItems[0]->click();
    dlg.OKBtn->click();
    return dlg.result();
  });
  EXPECT_TRUE(ExecuteAction(QStringLiteral("ConfigLED")));
  // The read and the write of mode 0 have the same bytes, so only the second entry shows that the
  // write took place.
  EXPECT_EQ(Requests(100), (std::vector<metersim::Bytes>{{0, 0}, {0, 0}}));  // read; then mode 0, no data
  EXPECT_TRUE(Requests(33).empty());
}

// Cancelling counts as success and leaves just the read in the log. A refused meter type or a
// short answer makes the action return false, with one error box and no dialog title recorded.
TEST_F(LedConfigTest, CancelWritesNothingAndFailuresShowNoDialog) {
  Meter("version 3.10\nanswer 33 1 = 00 01\n");
  EXPECT_TRUE(ExecuteAction(QStringLiteral("ConfigLED")));  // the prompter cancels
  EXPECT_EQ(Requests(33).size(), 1u);

  // This second "read 0" line replaces the one Meter() puts in front, which turns the meter into a
  // type the action refuses.
  Meter("version 3.10\nread 0 = 03 01\nanswer 33 1 = 00 01\n");
  EXPECT_FALSE(ExecuteAction(QStringLiteral("ConfigLED")));
  EXPECT_EQ(BoxTexts(),
            QStringList({QStringLiteral("Ошибка: Этот тип электросчетчика не позволяет изменить конфигурацию светодиода")}));
  EXPECT_TRUE(Prompter.dialogTitles.empty());

  // One byte holds the mode but not the sources, so the read fails before a dialog can open.
  Meter("version 3.10\nanswer 33 1 = 00\n");
  EXPECT_FALSE(ExecuteAction(QStringLiteral("ConfigLED")));
  EXPECT_EQ(BoxTexts(),
            QStringList({QStringLiteral("Ошибка: Короткий ответ счетчика на запрос параметра 33: получено байт 1, ожидалось 2")}));
  EXPECT_TRUE(Prompter.dialogTitles.empty());
}

TEST_F(LedConfigTest, RatedValuesWithTheSerialGuardAndTheirLength) {
  // The answer is 12 + 4 + 4 + 4 + 4 = 28 bytes, with the floats at offsets 12, 20 and 24.
  // Distinct values show that each field is taken from its own offset.
  Meter("read 18 = \"1234567890\"\nanswer 107 0 = zeros:12 f32:1.5 zeros:4 f32:265 f32:100\n");
  Device.Connect(Form->CurrentConnection());
  const capacity::TRatedValues r = capacity::RequestRatedValues();
  EXPECT_EQ(r.EnergyRating, 1.5f);
  EXPECT_EQ(r.MaxVoltage, 265.0f);
  EXPECT_EQ(r.MaxCurrent, 100.0f);
  const auto log = Sim.Requests();
  // The log was cleared in Meter(), so these are all the requests since then: one before the rated
  // values, then command 107 carrying the CRC of the ten serial characters as its only argument.
  ASSERT_EQ(log.size(), 2u);
  const std::uint8_t serial[] = {'1', '2', '3', '4', '5', '6', '7', '8', '9', '0'};
  EXPECT_EQ(log[1].command, 107);
  EXPECT_EQ(log[1].args, (metersim::Bytes{Crc8(serial, 10)}));

  // One byte less than the 28 needed: the length is checked before any float is taken from the
  // answer.
  Sim.SetAnswer(107, 0, {}, metersim::Bytes(27, 0));
  try {
    capacity::RequestRatedValues();
    ADD_FAILURE() << "a short answer was taken";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), QStringLiteral("Короткий ответ счетчика на запрос параметра 107: получено байт 27, ожидалось 28"));
  }
  Device.Disconnect();
}

TEST(LedConfigBoxesTest, PeriodicSignalAndPowerExcludeEachOther) {
  TLedConfigDlg_3 dlg(nullptr);
  // isHidden() is false for a child that was not hidden explicitly, even though this dialog is
  // never shown; isVisible() would be false here in any case.
  EXPECT_FALSE(dlg.rgMode->isHidden());
  // click() acts as a user's click and so runs the handlers that clear the opposing boxes.
  dlg.cbPplus->click();
  dlg.cbQminus->click();
  dlg.cb16sec->click();
  EXPECT_TRUE(dlg.cb16sec->isChecked());
  EXPECT_FALSE(dlg.cbPplus->isChecked());
  EXPECT_FALSE(dlg.cbQminus->isChecked());
  dlg.cbPminus->click();
  EXPECT_FALSE(dlg.cb16sec->isChecked());
  dlg.cbQplus->click();  // several power boxes together
  EXPECT_TRUE(dlg.cbPminus->isChecked());
  EXPECT_TRUE(dlg.cbQplus->isChecked());
}

TEST(LedConfigCoreTest, ModeAndSourcesBytes) {
  EXPECT_EQ(led::ModeItem(0), 0);
  EXPECT_EQ(led::ModeItem(1), 0);
  EXPECT_EQ(led::ModeItem(2), 1);
  EXPECT_EQ(led::ModeItem(3), -1);
  // The second argument is the byte read from the meter. It matters only for item -1, where no
  // mode is selected and 9 goes back as 9. Mode 1 shares item 0 with mode 0 and therefore returns
  // as 0.
  EXPECT_EQ(led::ModeByte(0, 1), 0);
  EXPECT_EQ(led::ModeByte(1, 0), 2);
  EXPECT_EQ(led::ModeByte(-1, 9), 9);
  // The low five bits of E3 are 03, equal to the boxes, so the byte read is returned with its
  // upper bits. With boxes 02 the selection has changed and only the boxes are sent.
  EXPECT_EQ(led::SourcesByte(0x03, 0xE3), 0xE3);
  EXPECT_EQ(led::SourcesByte(0x02, 0xE3), 0x02);
}

}  // namespace

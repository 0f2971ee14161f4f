// Load control and the battery resource through their main-window actions, against the test meter.
#include "module_fixture.h"

#include <QFile>
#include <QPushButton>
#include <QRadioButton>

namespace {

// Runs the ControlLoad and SetResursBattery actions and checks the message boxes, the requests the
// simulator logged and whether the access session was closed. Meter sets up the version and
// records for each case, then ExecuteAction runs the action, with queued lambdas pressing the
// buttons of its dialogs. Boxes and dialog titles pile up in the prompter, so tests with several
// cases clear them between runs. ControlLoad reports success even after a refusal, while
// SetResursBattery reports failure.
class LoadBatteryTest : public ModuleTest {
 protected:
  const char* Fixture() const override {
    return "address 5\nversion 3.40\nread 0 = 01 01\nread 18 = \"1234567890\"\nread 67 = 05 00\n";
  }
  // Loads the base fixture again with the version and `extra` behind it, so these lines have to
  // prevail over the base's 3.40 and its records. The log is cleared to hold only what the action
  // asks.
  void Meter(const std::string& version, const std::string& extra = {}) {
    std::string error;
    ASSERT_TRUE(Sim.LoadFixtureText(std::string(Fixture()) + "version " + version + "\n" + extra, &error)) << error;
    Sim.ClearRequests();
  }
  // Looks for a whole entry as Commands formats it, such as "16/67/0", not for part of one.
  bool Has(const std::string& command) const {
    const auto log = Commands();
    return std::find(log.begin(), log.end(), command) != log.end();
  }
};

// The cases sit on both sides of each limit: 3.29 and 3.30, then 3.49 and 3.50. The last has a
// version in range but a first byte of 02 in parameter 0, so that the kind alone causes the
// refusal.
TEST_F(LoadBatteryTest, ControlLoadOnlyForKindOneFromVersion330To349) {
  const struct {
    const char* Version;
    const char* Kind;
    const char* Box;  // nullptr: the dialog is shown
  } cases[] = {
      {"3.29", "01 01", "Ошибка: Данная функция доступна начиная с версии 3.30"},
      {"3.30", "01 01", nullptr},
      {"3.49", "01 01", nullptr},
      {"3.50", "01 01", "Ошибка: Используйте управление нагрузкой в закладке \"Мониторинг\""},
      {"3.40", "02 01", "Ошибка: Этот тип электросчетчика не позволяет управлять нагрузкой"},
  };
  for (const auto& c : cases) {
    Meter(c.Version, std::string("read 0 = ") + c.Kind + "\n");
    Prompter.boxes.clear();
    Prompter.dialogTitles.clear();
    // Cancel or a refusal: nothing written, and the action keeps its outcome 0.
    EXPECT_TRUE(ExecuteAction(QStringLiteral("ControlLoad"))) << c.Version;
    EXPECT_EQ(BoxTexts(), c.Box ? QStringList{QString::fromUtf8(c.Box)} : QStringList()) << c.Version;
    // Either a box or the dialog appears, never both: a refusal comes before the dialog is opened.
    EXPECT_EQ(Prompter.dialogTitles.size(), c.Box ? 0u : 1u) << c.Version;
    EXPECT_FALSE(Has("16/67/0")) << c.Version;
  }
}

TEST_F(LoadBatteryTest, ControlLoadShowsTheStateAndWritesTheChoice) {
  Meter("3.40");
  std::vector<int> shown;
  Prompter.dialogAnswers.push_back([&](QDialog& d) {
    auto& dlg = dynamic_cast<TLoadControl3&>(d);
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("Управление нагрузкой"));
    // Index 0 in a group is on and index 1 is off. The groups are taken in the order of bits 0 to
    // 3 of the state byte.
    for (TLoadRadioGroup* g : {dlg.LoadPP, dlg.LoadPM, dlg.LoadQP, dlg.LoadQM}) shown.push_back(g->ItemIndex());
    EXPECT_EQ(dlg.LoadQM->Items[0]->text(), QStringLiteral("Нагрузка Q- включена"));
    dlg.LoadQM->Items[0]->setChecked(true);
    dlg.LoadPP->Items[1]->setChecked(true);
    dlg.Button1->click();
    return dlg.result();
  });
  EXPECT_TRUE(ExecuteAction(QStringLiteral("ControlLoad")));
  EXPECT_EQ(shown, (std::vector<int>{0, 1, 0, 1}));  // 0x05: P+ and Q+ on
  const auto log = Commands();
  // Makes sure that stepping back three entries from the end stays inside the log.
  ASSERT_GE(log.size(), 3u);
  EXPECT_EQ(std::vector<std::string>(log.end() - 3, log.end()), (std::vector<std::string>{"31/0/0", "16/67/0", "32/0"}));
  // From 0x05, turning Q- on adds bit 3 and turning P+ off removes bit 0: 0x05 + 0x08 - 0x01 =
  // 0x0C.
  EXPECT_EQ(LastWrite(16, 67), (metersim::Bytes{0x0C, 0x00}));
  EXPECT_TRUE(Prompter.boxes.empty()) << BoxTexts().join(';').toStdString();
}

TEST_F(LoadBatteryTest, RefusedLoadWriteShowsItsBoxAndClosesTheSession) {
  Meter("3.40", "write-status 67 = 5\n");
  Prompter.dialogAnswers.push_back([](QDialog& d) {
    // The choice is accepted unchanged, and the write is sent all the same.
    static_cast<TLoadControl3&>(d).Button1->click();
    return d.result();
  });
  // The box is shown; the outcome stays 0 so that a macro goes on.
  EXPECT_TRUE(ExecuteAction(QStringLiteral("ControlLoad")));
  EXPECT_EQ(Commands().back(), "32/0");
  // -1 means that no access session is open.
  EXPECT_EQ(Sim.AccessLevel(), -1);
  EXPECT_EQ(BoxTexts(), QStringList({QStringLiteral("Ошибка: Блок данных поврежден")}));

  // A short state answer fails the read; the dialog is not shown.
  Meter("3.40", "read 67 = 05\n");
  Prompter.dialogTitles.clear();
  Prompter.boxes.clear();
  EXPECT_TRUE(ExecuteAction(QStringLiteral("ControlLoad")));
  EXPECT_TRUE(Prompter.dialogTitles.empty());
  EXPECT_EQ(BoxTexts().size(), 1);
}

TEST_F(LoadBatteryTest, BatteryValueFromArgumentOrSettingsWithAccessBelow302) {
  const struct {
    const char* Version;
    const char* Settings;  // velmar.cfg, or nullptr for none
    const char* Arg;
    metersim::Bytes Value;
    bool Access;
  } cases[] = {
      {"3.02", nullptr, "", {0x00, 0x4A, 0x04, 0x00}, false},  // 281088
      {"3.01", "[config]\r\nbat_resurs=5000\r\n", "", {0x88, 0x13, 0x00, 0x00}, true},
      {"4.10", "[config]\r\nbat_resurs=5000\r\n", "1000", {0xE8, 0x03, 0x00, 0x00}, false},
  };
  for (const auto& c : cases) {
    // The settings file of the case before would otherwise supply a value here.
    QFile::remove(FDir.filePath(QStringLiteral("velmar.cfg")));
    if (c.Settings) WriteFile(QStringLiteral("velmar.cfg"), c.Settings);
    Meter(c.Version);
    Form->FMacro.Arg = QString::fromLatin1(c.Arg);
    EXPECT_TRUE(ExecuteAction(QStringLiteral("SetResursBattery"))) << c.Version;
    EXPECT_EQ(LastWrite(0x69, 0), c.Value) << c.Version;
    // Compared with the flag both ways, so a session that isn't needed fails the test as much as a
    // missing one.
    EXPECT_EQ(Has("31/0/0"), c.Access) << c.Version;
    EXPECT_EQ(Has("32/0"), c.Access) << c.Version;
    EXPECT_EQ(Sim.AccessLevel(), -1) << c.Version;
  }
  EXPECT_TRUE(Prompter.boxes.empty()) << BoxTexts().join(';').toStdString();
}

TEST_F(LoadBatteryTest, BadBatteryValueFailsAndSendsNothing) {
  // Not a number, a negative one, and 2^32, which is one more than four bytes can hold.
  for (const char* bad : {"abc", "-5", "4294967296"}) {
    // 3.01 is a version that needs access, so the missing 31/0/0 shows that the value is checked
    // before any session is opened.
    Meter("3.01");
    Prompter.boxes.clear();
    Form->FMacro.Arg = QString::fromLatin1(bad);
    EXPECT_FALSE(ExecuteAction(QStringLiteral("SetResursBattery"))) << bad;
    EXPECT_EQ(BoxTexts(), QStringList({QStringLiteral("Ошибка: Неправильно задано новое значение ресурса батареи")}));
    EXPECT_FALSE(Has("105/0")) << bad;
    EXPECT_FALSE(Has("31/0/0")) << bad;
  }
}

TEST_F(LoadBatteryTest, RefusedBatteryWriteClosesTheSession) {
  Meter("3.01", "status 105 0 = 5\n");
  EXPECT_FALSE(ExecuteAction(QStringLiteral("SetResursBattery")));
  EXPECT_EQ(Commands().back(), "32/0");
  EXPECT_EQ(Sim.AccessLevel(), -1);
  EXPECT_EQ(BoxTexts(), QStringList({QStringLiteral("Ошибка: Блок данных поврежден")}));
}

TEST_F(LoadBatteryTest, MeterSilentFromTheWriteOnGetsNoSessionEnd) {
  const TStreamTimeout wait(300);
  const struct {
    const char* Action;
    const char* Version;
    std::uint8_t Command;
    const char* Write;
  } cases[] = {
      {"ControlLoad", "3.40", 16, "16/67/0"},
      {"SetResursBattery", "3.01", 0x69, "105/0"},
  };
  for (const auto& c : cases) {
    Meter(c.Version);
    // The silence set for the first case also covers command 32 and would carry over into the
    // second.
    Sim.ClearFaults();
    SilentFromWrite(c.Command);
    Prompter.boxes.clear();
    // Only ControlLoad waits for a dialog to be accepted; the battery action gets no answer
    // queued.
    if (c.Command == 16)
      Prompter.dialogAnswers.push_back([](QDialog& d) {
        static_cast<TLoadControl3&>(d).Button1->click();
        return d.result();
      });
    // The outcome is ignored because the two actions differ in it after a failure.
    ExecuteAction(QString::fromLatin1(c.Action));
    // The write with the link's own repeats, and after its failure nothing more.
    const auto log = Commands();
    const auto write = std::find(log.begin(), log.end(), c.Write);
    ASSERT_NE(write, log.end()) << c.Action;
    EXPECT_EQ(*(write - 1), "31/0/0") << c.Action;
    // Counted from the first write on, the repeats must make up the whole rest of the log: three
    // sends give 3 on both sides, while a single 32/0 behind them would make the sides differ.
    EXPECT_EQ(std::count(write, log.end(), c.Write), log.end() - write) << c.Action;
    EXPECT_EQ(BoxTexts(), QStringList({QStringLiteral("Ошибка: Нет связи с электросчетчиком")})) << c.Action;
  }
}

}  // namespace

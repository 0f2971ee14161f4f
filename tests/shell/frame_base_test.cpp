// The tab frame base and the family descriptor, on an action list of their own.
#include "action.h"
#include "configurator.h"
#include "device.h"
#include "family_configurator.h"
#include "module_dialogs.h"
#include "frame_base.h"
#include "metersim.h"
#include "scripted_prompter.h"

#include <QMenu>
#include <QTabWidget>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Gives each test a fresh action list in three categories: MainAction, FrameDependance and
// Service. Frames and configurators reach the actions through the global MainActionManager, so it
// must point at the list before Activate or HideUnusedActions is called.
class FrameBaseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : {"Read", "Auto", "Write"}) new TAction(QString::fromLatin1(name), QStringLiteral("MainAction"), &list);
    new TAction(QStringLiteral("RepeatLastMacro"), QStringLiteral("MainAction"), &list);
    for (const char* name : {"SaveToFile", "LoadFromFile", "PrintChart", "PrintTable", "SaveToXLS"})
      new TAction(QString::fromLatin1(name), QStringLiteral("FrameDependance"), &list);
    new TAction(QStringLiteral("SyncTime"), QStringLiteral("Service"), &list);
    MainActionManager = &list;
  }
  // The list is a member of the fixture, so the global must not keep pointing at it once the test
  // is over.
  void TearDown() override { MainActionManager = nullptr; }
  TAction* A(const char* name) { return list.Find(QString::fromLatin1(name)); }

  TActionManager list{nullptr};
};

// Pairs of action name and caption, ended by a null pair. A name that is not in the list is
// skipped, and the odd spacing in the first caption must reach the action unchanged.
const TFrameActionEntry TwoEntries[] = {
    {"PrintTable", "Печать  всего "},
    {"SaveToFile", "Сохранить"},
    {"NoSuchAction", "ignored"},
    {nullptr, nullptr},
};

TEST_F(FrameBaseTest, ActivateShowsTheTabsEntriesAndEnablesItsMainActions) {
  TFrameBase frame(nullptr, TwoEntries);
  // Set after construction: the enabled set is read when Activate runs, not when the frame is
  // built.
  frame.FActions = {faRead, faWrite};
  // The pop-up holds the table's actions in table order.
  const QList<QAction*> items = frame.PopupMenu->actions();
  ASSERT_EQ(items.size(), 2);
  EXPECT_EQ(items[0], A("PrintTable"));
  EXPECT_EQ(items[1], A("SaveToFile"));

  // Both are switched away from the state a new action has, so a change made by Activate would
  // show.
  A("RepeatLastMacro")->setEnabled(false);
  A("SyncTime")->setVisible(false);
  frame.Activate();
  EXPECT_TRUE(A("Read")->isEnabled());
  EXPECT_FALSE(A("Auto")->isEnabled());
  EXPECT_TRUE(A("Write")->isEnabled());
  EXPECT_FALSE(A("RepeatLastMacro")->isEnabled());  // other main actions are left alone
  EXPECT_FALSE(A("SyncTime")->isVisible());
  EXPECT_TRUE(A("PrintTable")->isVisible());
  EXPECT_EQ(A("PrintTable")->text(), QStringLiteral("Печать  всего "));
  EXPECT_TRUE(A("SaveToFile")->isVisible());
  // Actions of the FrameDependance category that are absent from the frame's table are hidden.
  for (const char* name : {"LoadFromFile", "PrintChart", "SaveToXLS"}) EXPECT_FALSE(A(name)->isVisible()) << name;

  // A frame without a table and with an empty set turns everything off that the previous tab had
  // turned on.
  TFrameBase bare(nullptr);
  bare.Activate();
  EXPECT_FALSE(A("Read")->isEnabled());
  EXPECT_FALSE(A("PrintTable")->isVisible());
  EXPECT_EQ(A("PrintTable")->text(), QStringLiteral("Печать  всего "));  // the caption stays until a tab sets it
  EXPECT_TRUE(bare.PopupMenu->actions().isEmpty());
}

TEST_F(FrameBaseTest, BaseOperationsDoNothing) {
  TFrameBase frame(nullptr);
  EXPECT_FALSE(frame.DialogKey(nullptr));
  EXPECT_TRUE(frame.GetReportTitle().isEmpty());
  EXPECT_TRUE(frame.FFilePrefix.isEmpty());
  EXPECT_TRUE(frame.FActions.Empty());
}

TEST_F(FrameBaseTest, FamilyFactoryKnowsItsTabsOnly) {
  TConfigurator_3 family;
  QWidget sheet;
  // The class is checked by its meta-object name, so only the base type is needed here.
  TFrameBase* frame = family.CreateFrame(5, &sheet);
  EXPECT_STREQ(frame->metaObject()->className(), "TFrameCalendar");
  EXPECT_EQ(frame->FFilePrefix, QStringLiteral("CAL"));
  try {
    family.CreateFrame(11, &sheet);
    FAIL() << "no exception";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), QStringLiteral("Не могу создать Frame"));
  }
  TConfigurator base;
  EXPECT_THROW(base.CreateFrame(0, &sheet), Exception);
  // Created without a parent, so the unique_ptr is what deletes the dialog.
  const std::unique_ptr<TLedConfigDlgBase> led(family.CreateLedConfigDlg(nullptr));
  EXPECT_EQ(led->windowTitle(), QStringLiteral("Режим и конфигурация светодиода"));
  // Unlike CreateFrame, which throws in the base, this returns null, so a caller has to check the
  // result.
  EXPECT_EQ(base.CreateLedConfigDlg(nullptr), nullptr);
}

TEST_F(FrameBaseTest, HideUnusedActionsHidesTheFamilysSix) {
  // SetUp makes only Write out of the six, so the other five are added here.
  for (const char* name : {"NewParol", "ConfigLED", "ControlLoad", "SetTime", "ClearComercArh"})
    new TAction(QString::fromLatin1(name), QStringLiteral("Service"), &list);
  // Made visible explicitly, so that the check below proves it was left alone.
  A("SyncTime")->setVisible(true);
  TConfigurator_3().HideUnusedActions();
  for (const char* name : {"Write", "NewParol", "ConfigLED", "ControlLoad", "SetTime", "ClearComercArh"})
    EXPECT_FALSE(A(name)->isVisible()) << name;
  // Hiding does not disable: the two states are separate.
  EXPECT_TRUE(A("Write")->isEnabled());
  EXPECT_TRUE(A("SyncTime")->isVisible());
}

TEST(Configurator, SettingsBaseNameIsInTheProgramDirectory) {
  QTemporaryDir dir;
  // The directory is looked up when the name is asked for, since Configurator exists before the
  // variable is set.
  qputenv("VELMAR_PROGRAM_DIR", dir.path().toUtf8());
  EXPECT_EQ(Configurator->GetSettingsBaseName(), dir.path() + QStringLiteral("/velmar"));
  qunsetenv("VELMAR_PROGRAM_DIR");
}

TEST(Configurator, CheckMeterKindWarnsForOtherMeters) {
  struct Case {
    const char* kindWord;
    bool ok;
  };
  // 0x103 lies between the accepted 0x101 and 0x104 and is still refused, so the check cannot be a
  // plain range.
  const Case cases[] = {{"u16:0x101", true}, {"u16:0x104", true}, {"u16:0x103", false}, {"u16:3", false}};
  for (const Case& c : cases) {
    metersim::MeterSim sim;
    std::string error;
    ASSERT_TRUE(sim.LoadFixtureText(std::string("address 1\nread 0 = ") + c.kindWord + "\n", &error)) << error;
    // The simulator reports the port it listens on, and that number goes into the connection
    // string.
    const uint16_t port = sim.StartTcp();
    // Has to exist before CheckMeterKind runs, so that a warning is recorded instead of waiting
    // for a person.
    platform::ScriptedPrompter prompter;
    Device.Connect(QStringLiteral("XPort[1,1,,0](127.0.0.1,%1)").arg(port));
    EXPECT_EQ(Configurator->CheckMeterKind(), c.ok) << c.kindWord;
    // Device is shared by all cases, while each case has its own simulator and port, so the
    // connection is closed before the next one opens.
    Device.Disconnect();
    if (c.ok) {
      EXPECT_TRUE(prompter.boxes.empty());
    } else {
      ASSERT_EQ(prompter.boxes.size(), 1u);
      EXPECT_EQ(prompter.boxes[0].caption, QStringLiteral("Ошибка"));
      EXPECT_EQ(prompter.boxes[0].text, QStringLiteral("Эта программа предназначена для работы с 3-х фазными счетчиками\n"
                                                       "Возможна неправильная интерпретация данных !"));
    }
  }
}

}  // namespace

/*
 * Checks which button a set of message box flags makes the default, and how a ScriptedPrompter,
 * merely by existing, answers MessageBox and InputQuery from its queues.
 */
#include "prompter.h"
#include "scripted_prompter.h"

#include <gtest/gtest.h>

using namespace platform;

TEST(Prompter, DefaultButtonFollowsTheFlags) {
  struct Case {
    unsigned flags;
    int expected;
  } cases[] = {
      {MB_OK, IDOK},
      {MB_YESNO, IDYES},
      {MB_YESNO | MB_DEFBUTTON2, IDNO},
      {MB_YESNOCANCEL | MB_DEFBUTTON3, IDCANCEL},
      {MB_OKCANCEL | MB_DEFBUTTON3, IDOK},  // no third button: the first
      {MB_ABORTRETRYIGNORE | MB_DEFBUTTON2 | MB_ICONWARNING, IDRETRY},
  };
  for (const auto& c : cases) EXPECT_EQ(DefaultButton(c.flags), c.expected) << c.flags;
}

TEST(Prompter, ScriptedAnswersAndRecords) {
  ScriptedPrompter p;
  p.boxAnswers.push_back(IDNO);
  EXPECT_EQ(MessageBox("Вопрос", "Да?", MB_YESNO), IDNO);
  // The one queued answer is used up, so the box gets its default button, yet it is still
  // recorded.
  EXPECT_EQ(MessageBox("Ошибка", "x", MB_OK | MB_ICONERROR), IDOK);
  ASSERT_EQ(p.boxes.size(), 2u);
  EXPECT_EQ(p.boxes[1].caption, QStringLiteral("Ошибка"));
  QString v = "old";
  p.inputAnswers.push_back(QString("new"));
  EXPECT_TRUE(InputQuery("c", "p", v));
  EXPECT_EQ(v, "new");
  // With no input queued the query counts as cancelled.
  EXPECT_FALSE(InputQuery("c", "p", v));
}

#pragma once
// Test answerer: records every box and dialog and answers from queues, falling back to the
// box's default button, Cancel for dialogs and input boxes.
#include "prompter.h"

#include <QDialog>

#include <deque>
#include <optional>
#include <vector>
#include <functional>

namespace platform {

class ScriptedPrompter : public Prompter {
 public:
  struct Box {
    QString caption, text;
    unsigned flags;
  };
  std::vector<Box> boxes;
  std::deque<int> boxAnswers;
  // Each handler gets the dialog, may fill its fields, and returns Accepted or Rejected.
  std::deque<std::function<int(QDialog&)>> dialogAnswers;
  std::deque<std::optional<QString>> inputAnswers;   // nullopt: Cancel
  std::deque<std::optional<QString>> fileAnswers;    // nullopt: Cancel
  std::vector<FileDialogRequest> fileRequests;
  std::vector<QString> dialogTitles;
  int chosenFilter = 0;  // the filter a file answer was chosen with; 0: the request's own

  ScriptedPrompter() { SetPrompter(this); }
  ~ScriptedPrompter() override { SetPrompter(nullptr); }

  int MessageBox(QWidget*, const QString& caption, const QString& text, unsigned flags) override {
    boxes.push_back({caption, text, flags});
    if (boxAnswers.empty()) return DefaultButton(flags);
    const int a = boxAnswers.front();
    boxAnswers.pop_front();
    return a;
  }
  int ExecDialog(QDialog& dialog) override {
    dialogTitles.push_back(dialog.windowTitle());
    if (dialogAnswers.empty()) return QDialog::Rejected;
    auto handler = std::move(dialogAnswers.front());
    dialogAnswers.pop_front();
    return handler(dialog);
  }
  bool InputQuery(QWidget*, const QString&, const QString&, QString& value) override {
    if (inputAnswers.empty() || !inputAnswers.front()) {
      if (!inputAnswers.empty()) inputAnswers.pop_front();
      return false;
    }
    value = *inputAnswers.front();
    inputAnswers.pop_front();
    return true;
  }
  bool FileDialog(QWidget*, const FileDialogRequest& request, QString& path) override {
    fileRequests.push_back(request);
    if (fileAnswers.empty() || !fileAnswers.front()) {
      if (!fileAnswers.empty()) fileAnswers.pop_front();
      return false;
    }
    path = *fileAnswers.front();
    fileAnswers.pop_front();
    if (request.chosenFilter) *request.chosenFilter = chosenFilter ? chosenFilter : request.filterIndex;
    return true;
  }
};

}  // namespace platform

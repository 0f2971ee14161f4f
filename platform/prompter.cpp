/*
 * Sends message boxes, dialogs, input queries and file choices to one prompter chosen anew for
 * each call: an installed override, one that answers without a user, or one that shows Qt widgets.
 * The free functions at the end hide a visible wait window, delegate, and let the window return
 * afterwards. Both built-in prompters read the box flags through the same two helpers, so they
 * agree on the default button. A dialog refused without a user leaves its text in one shared slot,
 * which stays filled until it is taken or overwritten.
 */
#include "prompter.h"

#include "wait_state.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>

#include <cstdio>
#include <utility>

namespace platform {

QList<int> BoxButtons(unsigned flags) {
  // The low four bits are one number, not separate flags: MB_YESNOCANCEL (3) equals MB_OKCANCEL |
  // MB_ABORTRETRYIGNORE, so the whole field has to be compared. An unlisted value gives a plain OK
  // box.
  switch (flags & 0xF) {
    case MB_OKCANCEL: return {IDOK, IDCANCEL};
    case MB_ABORTRETRYIGNORE: return {IDABORT, IDRETRY, IDIGNORE};
    case MB_YESNOCANCEL: return {IDYES, IDNO, IDCANCEL};
    case MB_YESNO: return {IDYES, IDNO};
    case MB_RETRYCANCEL: return {IDRETRY, IDCANCEL};
    default: return {IDOK};
  }
}

int DefaultButton(unsigned flags) {
  const QList<int> buttons = BoxButtons(flags);
  // Bits 8 to 11 hold the button's zero-based position. MB_YESNO | MB_DEFBUTTON2 is 0x104,
  // position 1, hence IDNO; MB_OK | MB_DEFBUTTON2 points past the only button and falls back to
  // IDOK.
  const int index = static_cast<int>((flags >> 8) & 0xF);
  return index < buttons.size() ? buttons[index] : buttons.front();
}

void WriteBoxLine(const QString& caption, const QString& text) {
  QString line = caption + QStringLiteral(": ") + text;
  // The pair goes first, otherwise a CR LF would come out as two marks instead of one.
  line.replace(QStringLiteral("\r\n"), QStringLiteral("\\n"));
  line.replace(QLatin1Char('\n'), QStringLiteral("\\n"));
  line.replace(QLatin1Char('\r'), QStringLiteral("\\n"));
  const QByteArray utf8 = line.toUtf8() + '\n';
  std::fwrite(utf8.constData(), 1, utf8.size(), stderr);
  std::fflush(stderr);
}

namespace {

QString& Unanswered() {
  static QString text;
  return text;
}

QString NoAnswerIn(const QString& window) { return QStringLiteral("нет ответа пользователя в окне «%1»").arg(window); }

class UnattendedPrompter : public Prompter {
 public:
  // A box counts as answered by its default button, so it is printed but leaves no unanswered
  // text, unlike the three methods below.
  int MessageBox(QWidget*, const QString& caption, const QString& text, unsigned flags) override {
    WriteBoxLine(caption, text);
    return DefaultButton(flags);
  }
  int ExecDialog(QDialog& dialog) override {
    NoteUnanswered(QStringLiteral("Операция не выполнена: ") + NoAnswerIn(dialog.windowTitle()));
    return QDialog::Rejected;
  }
  bool InputQuery(QWidget*, const QString& caption, const QString& prompt, QString&) override {
    QString what = prompt.trimmed();
    // The prompt is quoted inside a sentence, so "Номер: " becomes "Номер".
    if (what.endsWith(QLatin1Char(':'))) what.chop(1);
    // Both values go into one arg call: chained calls would also replace a "%2" that happens to
    // stand in the prompt.
    NoteUnanswered(QStringLiteral("Не введено: %1 (%2)").arg(what, NoAnswerIn(caption)));
    return false;
  }
  bool FileDialog(QWidget*, const FileDialogRequest& request, QString&) override {
    NoteUnanswered(!request.missing.isEmpty()
                       ? request.missing
                       : QStringLiteral("Не указано имя файла (%1)").arg(NoAnswerIn(request.title)));
    return false;
  }
};

// Turns "A|*.txt;*.log|B|*.vlz" into "A (*.txt *.log);;B (*.vlz)". With index 2 the second entry
// also goes to selected; an index outside the list leaves selected untouched. A description
// without a pattern after it is dropped, so an empty filter gives an empty result.
QString QtFilter(const QString& windowsFilter, int index, QString* selected) {
  const QStringList parts = windowsFilter.split(QLatin1Char('|'));
  QStringList out;
  for (int i = 0; i + 1 < parts.size(); i += 2) {
    QString patterns = parts[i + 1];
    patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
    // Qt reads the patterns from the parentheses; a description that has its own gets them appended.
    const QString entry = parts[i] + QStringLiteral(" (") + patterns + QLatin1Char(')');
    out << entry;
    if (i / 2 + 1 == index && selected) *selected = entry;
  }
  return out.join(QStringLiteral(";;"));
}

class WidgetPrompter : public Prompter {
 public:
  int MessageBox(QWidget* parent, const QString& caption, const QString& text, unsigned flags) override {
    QMessageBox box(parent);
    box.setWindowTitle(caption);
    box.setText(text);
    // The icon is a number in bits 4 to 7 as well: MB_ICONWARNING (0x30) contains the bits of both
    // MB_ICONERROR and MB_ICONQUESTION.
    switch (flags & 0xF0) {
      case MB_ICONERROR: box.setIcon(QMessageBox::Critical); break;
      case MB_ICONQUESTION: box.setIcon(QMessageBox::Question); break;
      case MB_ICONWARNING: box.setIcon(QMessageBox::Warning); break;
      case MB_ICONINFORMATION: box.setIcon(QMessageBox::Information); break;
      default: break;
    }
    const int def = DefaultButton(flags);
    for (int id : BoxButtons(flags)) {
      QMessageBox::StandardButton sb = QMessageBox::Ok;
      switch (id) {
        case IDOK: sb = QMessageBox::Ok; break;
        case IDCANCEL: sb = QMessageBox::Cancel; break;
        case IDABORT: sb = QMessageBox::Abort; break;
        case IDRETRY: sb = QMessageBox::Retry; break;
        case IDIGNORE: sb = QMessageBox::Ignore; break;
        case IDYES: sb = QMessageBox::Yes; break;
        case IDNO: sb = QMessageBox::No; break;
      }
      QPushButton* b = box.addButton(sb);
      // The button carries its own id, so the result needs no mapping back from Qt's button codes.
      b->setProperty("boxId", id);
      if (id == def) box.setDefaultButton(b);
    }
    if (flags & MB_SYSTEMMODAL) box.setWindowFlag(Qt::WindowStaysOnTopHint);
    box.exec();
    QAbstractButton* clicked = box.clickedButton();
    // With no button clicked, a box with a single button returns that button's id and any other
    // box IDCANCEL, even when it shows no Cancel, as with MB_YESNO.
    if (!clicked) {
      const QList<int> ids = BoxButtons(flags);
      return ids.contains(IDCANCEL) ? IDCANCEL : ids.size() == 1 ? ids.front() : IDCANCEL;
    }
    return clicked->property("boxId").toInt();
  }
  int ExecDialog(QDialog& dialog) override { return dialog.exec(); }
  bool InputQuery(QWidget* parent, const QString& caption, const QString& prompt, QString& value) override {
    bool ok = false;
    const QString v = QInputDialog::getText(parent, caption, prompt, QLineEdit::Normal, value, &ok);
    // A cancelled query leaves the caller's value as it was.
    if (ok) value = v;
    return ok;
  }
  bool FileDialog(QWidget* parent, const FileDialogRequest& r, QString& path) override {
    QString selected;
    const QString filter = QtFilter(r.filter, r.filterIndex, &selected);
    QFileDialog dlg(parent, r.title, r.initialDir.isEmpty() ? QDir::currentPath() : r.initialDir, filter);
    dlg.setAcceptMode(r.save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dlg.setFileMode(r.save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    if (!r.defaultExt.isEmpty()) dlg.setDefaultSuffix(r.defaultExt);
    if (!selected.isEmpty()) dlg.selectNameFilter(selected);
    if (!r.fileName.isEmpty()) dlg.selectFile(r.fileName);
    if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty()) return false;
    path = dlg.selectedFiles().front();
    if (r.chosenFilter) {
      // Entries keep the order of the request, so the second one is found at 1 and reported as 2;
      // a filter not in the list gives 0.
      const QStringList filters = filter.split(QStringLiteral(";;"));
      *r.chosenFilter = static_cast<int>(filters.indexOf(dlg.selectedNameFilter())) + 1;
    }
    return true;
  }
};

Prompter* g_override = nullptr;

}  // namespace

bool NonInteractive() { return qEnvironmentVariable("VELMAR_NONINTERACTIVE") == QLatin1String("1"); }

Prompter& CurrentPrompter() {
  // The override comes before the environment check, so it also answers in an unattended run.
  if (g_override) return *g_override;
  static UnattendedPrompter unattended;
  static WidgetPrompter widgets;
  // Widgets need a QApplication; with a plain QCoreApplication, or no application object yet, the
  // unattended prompter answers.
  if (NonInteractive() || !qobject_cast<QApplication*>(QCoreApplication::instance())) return unattended;
  return widgets;
}

void SetPrompter(Prompter* prompter) { g_override = prompter; }

// Taking also empties the slot, so one refusal is reported once.
QString TakeUnanswered() { return std::exchange(Unanswered(), QString()); }
// A later text replaces an earlier one that nobody has taken.
void NoteUnanswered(const QString& text) { Unanswered() = text; }

namespace {

// A box or dialog shown during an operation waits for the user's answer, and the wait window
// stays on top of everything: it steps aside while the dialog runs and comes back after it.
class TWaitStepsAside {
 public:
  TWaitStepsAside() {
    auto* w = dynamic_cast<QWidget*>(WaitForm);
    // In a nested dialog the window is already hidden, so the inner guard remembers nothing and
    // only the outer one shows it again.
    if (!w || !w->isVisible()) return;
    FWindow = w;
    w->hide();
  }
  ~TWaitStepsAside() {
    // Unless its creator has taken it down meanwhile.
    if (FWindow && dynamic_cast<QWidget*>(WaitForm) == FWindow) FWindow->show();
  }
  TWaitStepsAside(const TWaitStepsAside&) = delete;
  TWaitStepsAside& operator=(const TWaitStepsAside&) = delete;

 private:
  // Becomes null by itself if the window is deleted while the dialog runs.
  QPointer<QWidget> FWindow;
};

}  // namespace

int MessageBox(QWidget* parent, const QString& caption, const QString& text, unsigned flags) {
  const TWaitStepsAside aside;
  return CurrentPrompter().MessageBox(parent, caption, text, flags);
}
int MessageBox(const QString& caption, const QString& text, unsigned flags) {
  // The guard is left to the overload called here.
  return MessageBox(nullptr, caption, text, flags);
}
int ExecDialog(QDialog& dialog) {
  const TWaitStepsAside aside;
  return CurrentPrompter().ExecDialog(dialog);
}
bool InputQuery(const QString& caption, const QString& prompt, QString& value) {
  const TWaitStepsAside aside;
  return CurrentPrompter().InputQuery(nullptr, caption, prompt, value);
}
bool FileDialog(const FileDialogRequest& request, QString& path) {
  const TWaitStepsAside aside;
  return CurrentPrompter().FileDialog(nullptr, request, path);
}

}  // namespace platform

// Program entry: the application object, the command line, the main window, the message loop.
#include "application.h"
#include "config_dlg.h"
#include "exception.h"
#include "find_cc.h"
#include "family_configurator.h"
#include "main.h"
#include "wait_form.h"

#include <QStringList>

#include <memory>

int main(int argc, char** argv) {
  std::unique_ptr<TApplication> app;
  try {
    app = std::make_unique<TApplication>(argc, argv);
    app->setApplicationName(QStringLiteral("velmar"));
    // The tail as received: the arguments as the shell passed them, joined by blanks.
    QStringList tail;
    for (int i = 1; i < argc; ++i) tail << QString::fromLocal8Bit(argv[i]);
    CommandLine = tail.join(QLatin1Char(' '));
    InstallFamilyConfigurator();
    InstallWaitForm();
    InstallConnectionDialog();
    TMainForm form;
    // The meter search window lives for the whole run.
    const std::unique_ptr<TFindCC> search(FindCC = new TFindCC);
    form.ShowOnScreen();
    // Without a window manager (a bare X server) nothing else activates the window, and its
    // first activation is what selects the first tab. A minimised window stays so.
    if (!(form.windowState() & Qt::WindowMinimized)) form.activateWindow();
    return app->exec();
  } catch (const std::exception& e) {
    if (app) ShowException(e);
  } catch (...) {
    if (app) ShowException(Exception(QString()));
  }
  // The window could not be created: nothing ran.
  return 1;
}

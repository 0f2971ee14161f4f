/*
 * Opens the settings file at the configurator's base path, or the program's own velmar.cfg without
 * a configurator.
 */
#include "tab_settings.h"

#include "configurator.h"
#include "environment.h"

std::unique_ptr<TIniFile> OpenTabSettings() {
  const QString base = Configurator ? Configurator->GetSettingsBaseName()
                                    : platform::ProgramDir() + QStringLiteral("velmar");
  return std::make_unique<TIniFile>(base + QStringLiteral(".cfg"));
}

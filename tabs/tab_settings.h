#pragma once
// velmar.cfg for the tabs: opened, used and closed at once.
#include "ini_file.h"

#include <memory>

std::unique_ptr<TIniFile> OpenTabSettings();

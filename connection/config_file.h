#pragma once
#include <QString>

// velmar.cfg in the program's directory.
QString LinkConfigFileName();

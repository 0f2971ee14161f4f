#pragma once
// The test-bench control program is found by its window title: it listens on a local socket of
// that name (QLocalServer). A request is the line "1147 <client pid> <place>\n"; the answer is
// one line with the decimal result, as the window message returned it.
#include <QString>
#include <QStringList>

#include <optional>

namespace benchlink {

// Message number of the bench request (WM_USER + 123).
constexpr int BenchMessage = 1147;

// Tries the titles in order; nullopt when none listens. A send that fails or does not answer
// within timeoutMs gives -1.
std::optional<int> SendPlace(const QStringList& titles, int place, int timeoutMs);

}  // namespace benchlink

#pragma once

// Plain diagnostic lines on standard output, "[Component] text". Lines that only
// help automated runs watch the application (panel shown, results listed) are
// printed only when VELMORA_DIAGNOSTICS=1.

#include <QString>

namespace velmora::diagnostics {

void print(const QString& line);
bool verbose();
inline void trace(const QString& line) {
    if (verbose()) print(line);
}

}  // namespace velmora::diagnostics

#pragma once

// Plain diagnostic lines, "[Component] text". The lines that the application
// reports as part of its work go to standard output; its own errors and
// warnings (a start that cannot use its lock or socket, a shortcut that cannot
// be grabbed) go to standard error. Lines that only help automated runs watch
// the application (panel shown, results listed) are printed only when
// VELMORA_DIAGNOSTICS=1.

#include <QString>

namespace velmora::diagnostics {

// One line on standard output.
void print(const QString& line);
// One line on standard error.
void warn(const QString& line);
bool verbose();
inline void trace(const QString& line) {
    if (verbose()) print(line);
}

}  // namespace velmora::diagnostics

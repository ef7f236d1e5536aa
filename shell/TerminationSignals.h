#pragma once

// Turns SIGTERM and SIGINT into an orderly quit of the application: the signal
// handler only writes to a pipe; the main thread reads it and calls
// QCoreApplication::quit(), so the usual termination steps run.

namespace velmora::termination {

// Installs the handlers once; returns false when they could not be installed.
bool installQuitOnSignals();

}  // namespace velmora::termination

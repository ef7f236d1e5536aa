#pragma once

// Turns SIGTERM and SIGINT into an orderly quit of the application: the signal
// handler only writes to a pipe; the main thread reads it and calls
// QCoreApplication::quit(), so the usual termination steps run.
//
// After the event loop ends, the worker pools may still run a task (a refresh
// that was just cancelled, a git clone): waitForWorkerPools gives them a short
// while to end, and leave() ends the process without destroying the objects
// that such a task may still touch when they did not.

namespace velmora::termination {

// Installs the handlers once; returns false when they could not be installed.
bool installQuitOnSignals();

// Waits up to `timeoutMs` in all for the compute and blocking pools to fall
// idle; true when both did.
bool waitForWorkerPools(int timeoutMs);

// Flushes standard output and error and ends the process with `status`, running
// no destructors and no exit handlers.
[[noreturn]] void leave(int status);

}  // namespace velmora::termination

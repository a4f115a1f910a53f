// Ctrl+C (and SIGTERM, SIGHUP, unless ignored at start, as under nohup) stop lexavo-say
// cleanly: the signal is only noted here, and a watcher thread (RenderWatch) stops the voice,
// so that a file being written is dropped and an older one stays as it was.
#pragma once

namespace lexavo::say {

void CatchStopSignals();
// The signal that asked to stop, or 0.
int StopSignal();
// A descriptor that turns readable once a stop signal came.
int StopSignalDescriptor();

}  // namespace lexavo::say

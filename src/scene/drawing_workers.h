// The drawing worker threads that the compositor, the scalers and the QCG
// reader post jobs to.
#pragma once

// Starts the workers: 0, or -1 after its report (start-up then aborts).
int StartDrawingWorkers();
// Wakes every worker (they see the stop flag) and waits for all of them.
void StopDrawingWorkers();

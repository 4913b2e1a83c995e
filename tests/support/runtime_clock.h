// The runtime's own threads on the driven clock of the fake platform.
#pragma once

// Drives the clock (fake_clock_drive) for start_runtime's threads: it moves
// once the story and main-loop threads are both blocked in the platform and
// the timer thread, which waits on exit_requested outside the platform, is
// idle: still waiting (no exit asked yet) or ended.
void drive_runtime_clock();

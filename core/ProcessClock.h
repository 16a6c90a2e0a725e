#pragma once
// Ages for start-up timings, in milliseconds. Any thread; no throw.

// The age of this process: from the moment the kernel started it, with the
// kernel's clock-tick resolution (usually 10 ms). A process that replaced
// itself with this program (a launcher script's "exec") counts the
// launcher's time too. A negative value when the start time cannot be read.
double MillisecondsSinceProcessStart();

// The age of the program itself: from the moment its own code first ran
// (after the loader had mapped its libraries, before any of its static
// objects were made), whatever ran in the process before.
double MillisecondsSinceProgramStart();

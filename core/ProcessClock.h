#pragma once
// The age of this process, for start-up timings: from the moment the kernel
// started it (so loading the program and its libraries counts too), in
// milliseconds, with the kernel's clock-tick resolution (usually 10 ms).
// Any thread; no throw. A negative value when the start time cannot be read.
double MillisecondsSinceProcessStart();

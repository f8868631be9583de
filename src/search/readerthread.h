#pragma once

#include <functional>

// What the read-ahead's threads ask of the system.

// Runs `work` on a new thread of its own, which nobody joins: a reader stuck in a request the
// storage never answers must not hold up the end of a search or of the program. Throws when
// the system refuses a thread.
void startReaderThread(std::function<void()> work);
// Names the calling thread for whoever looks at the threads, and makes it weigh less than the
// walk's thread when both want a processor: everything waits for the walk.
void becomeReader();
// Descriptors the process may still open: its own limit less those open now.
int descriptorsLeft();

#pragma once

// The errno value that tells what a Windows error code tells, for RunError's numbers and
// reasons; EIO where none does.
int errnoOf(unsigned long error);

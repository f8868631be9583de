#pragma once

// Thrown through the walk when a Cancel or the closing of the window is seen while the walk
// waits for the read-ahead, or a stop is asked between two files: the search ends at once, the
// rows written so far whole. No RunError, so no error trap of the walk takes it.
struct SearchStopped {};

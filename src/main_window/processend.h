#pragma once

// Ends the process at once: no destructor, handler or event runs after it.
[[noreturn]] void endProcessNow(int exitCode);

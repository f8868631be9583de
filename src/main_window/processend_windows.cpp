#include "processend.h"

#include <windows.h>

void endProcessNow(int exitCode) {
    ExitProcess(static_cast<UINT>(exitCode));
}

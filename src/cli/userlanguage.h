#pragma once

#include "tags_report/messagelanguage.h"

// The language the user reads the console program's messages in: on POSIX the locale's, on
// Windows the user's interface language.
Language userLanguage();

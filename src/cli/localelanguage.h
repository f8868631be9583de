#pragma once

#include "tags_report/messagelanguage.h"

// The messages' language a POSIX locale asks for: the first non-empty of LC_ALL, LC_MESSAGES and
// LANG decides (a null pointer is an unset variable); Japanese where it names "ja", English for
// every other language, for "C" and "POSIX", and where none is set.
Language languageOfLocale(const char* lcAll, const char* lcMessages, const char* lang);

#pragma once

#include <string>
#include <utility>

// The language of the messages below the front ends. The window's are Japanese, always; the
// console program switches once, from the locale, before any thread starts.
enum class Language { Japanese, English };

Language messageLanguage();
void setMessageLanguage(Language language);

// A message in the chosen language: its Japanese text, or that text's English twin, written
// beside it.
inline const char* localized(Language language, const char* japanese, const char* english) {
    return language == Language::Japanese ? japanese : english;
}
inline const char* localized(const char* japanese, const char* english) {
    return localized(messageLanguage(), japanese, english);
}
inline std::string localized(std::string japanese, std::string english) {
    return messageLanguage() == Language::Japanese ? std::move(japanese) : std::move(english);
}

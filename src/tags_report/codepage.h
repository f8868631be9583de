#pragma once

#include <memory>
#include <string>
#include <string_view>

// The system's 8-bit code page: what the report and our MP3 library speak. Texts elsewhere are
// UTF-8; names are the system's own bytes (on Windows its UTF-16 names in UTF-8).
// UTF-8 on Linux, the ANSI code page on Windows; code page 932 can be had explicitly, so
// Japanese behaviour is testable anywhere.
class CodePage {
public:
    static CodePage system();
    static CodePage cp932();
    // UTF-8 on any system: holds every name and text exactly.
    static CodePage utf8();

    int number() const { return number_; } // 65001, 932, or another ANSI code page
    // The same page with converters of its own, for another thread: a page's converters keep
    // state from call to call.
    CodePage ownCopy() const { return CodePage(number_); }

    // UTF-8 text in this page; characters the page cannot hold become "?". In code page 932
    // kana with separate voiced marks are composed and the JIS twins of its own characters
    // (U+301C WAVE DASH for its 0x8160) are taken as those, as our MP3 library does.
    std::string fromText(std::string_view text) const;
    // This page's bytes as UTF-8; bytes that are no character become U+FFFD.
    std::string toText(std::string_view bytes) const;
    // A name in this page. On POSIX what is UTF-8 is converted as text and every other byte
    // stays the byte it is, so that a path names the same file; on Windows, where a name is
    // text, as fromText.
    std::string fromName(std::string_view name) const;

    // A name or path as people should read it, in UTF-8. On POSIX a part of the path that is
    // not UTF-8 shows as Shift-JIS when its bytes are Japanese text in code page 932 (the tag
    // reader's test), otherwise each byte that is no character shows as U+FFFD. On Windows the
    // name as it is, which the front end hands back to the system's UTF-16 unchanged.
    static std::string displayName(std::string_view name);

    // What the page's converters do; one file per platform, as are system(), fromName() and
    // displayName().
    struct Converters;

private:
    explicit CodePage(int number);
    int number_;
    std::shared_ptr<Converters> converters_;
};

/*
 * POSIX names are bytes. Converting a name to a page converts only the valid UTF-8 and keeps every
 * other byte exactly. Showing a name repairs it part by part between slashes: a part that needs it
 * is read as code page 932 when it looks like Shift-JIS and decodes whole; otherwise each invalid
 * byte shows as U+FFFD.
 */
#include "codepage.h"

#include "codepageconverters.h"
#include "cp932text/shiftjis.h"
#include "utf8.h"

namespace {

const std::string_view Replacement = "\xEF\xBF\xBD"; // U+FFFD

// Whether a name needs more than its bytes to be shown: bytes that are no UTF-8, or a character
// past the Basic Multilingual Plane (the lists' text held such names as surrogates).
bool needsLook(std::string_view name) {
    for (size_t at = 0; at < name.size();) {
        if (static_cast<unsigned char>(name[at]) < 0x80) {
            ++at;
            continue;
        }
        const int n = utf8::validSequence(name.substr(at));
        // A result of 0 means no valid sequence starts here. A result of 4 is a character beyond
        // the Basic Multilingual Plane.
        if (n == 0 || n == 4)
            return true;
        at += static_cast<size_t>(n);
    }
    return false;
}

} // namespace

std::string CodePage::fromName(std::string_view name) const {
    if (!converters_)
        return std::string(name);
    std::string out;
    size_t run = 0;
    // The loop runs one position past the end so the final run of valid UTF-8 is also converted.
    // Each invalid byte first flushes the run before it through fromText, then is copied
    // unchanged.
    for (size_t at = 0; at <= name.size();) {
        const int n = at < name.size() ? utf8::validSequence(name.substr(at)) : 0;
        if (n > 0) {
            at += static_cast<size_t>(n);
            continue;
        }
        out += fromText(name.substr(run, at - run));
        if (at < name.size())
            out += name[at];
        run = ++at;
    }
    return out;
}

std::string CodePage::displayName(std::string_view name) {
    if (!needsLook(name))
        return std::string(name);
    std::string out;
    size_t start = 0;
    while (start <= name.size()) {
        size_t end = name.find('/', start);
        if (end == std::string_view::npos)
            end = name.size();
        const std::string_view part = name.substr(start, end - start);
        if (needsLook(part)) {
            std::string shown;
            const auto* p = reinterpret_cast<const uint8_t*>(part.data());
            if (cp932text::looksShiftJis(p, part.size()))
                shown = cp932().toText(part);
            // A decoding that yields nothing, or still holds U+FFFD, is not taken as Shift-JIS.
            if (shown.empty() || shown.find(Replacement) != std::string::npos)
                shown = utf8::replaceInvalid(part);
            out += shown;
        } else {
            out += part;
        }
        if (end < name.size())
            out += '/';
        start = end + 1;
    }
    return out;
}

/*
 * Matches file names against a pattern in which "*" stands for any run of units and "?" for one,
 * comparing the units foldedUnits gives for the pattern and the name. The constructor converts the
 * pattern once and notes whether it is a single leading "*" followed by plain characters. For such
 * a pattern with an all-ASCII text it also keeps a lower-cased ASCII tail, so matches can compare
 * the name's last bytes directly. It converts the whole name only when that shortcut does not
 * apply.
 */
#include "namepattern.h"

#include "casefold.h"

#include <cstddef>

namespace {

char lowerAscii(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c;
}

bool isAscii(std::string_view text) {
    for (const char c : text) {
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    }
    return true;
}

} // namespace

NamePattern::NamePattern(const std::string& pattern)
    : text_(pattern), folded_(foldedUnits(pattern)),
      suffixOnly_(!folded_.empty() && folded_[0] == u'*' &&
                  folded_.find(u'*', 1) == std::u16string::npos &&
                  folded_.find(u'?') == std::u16string::npos) {
    // ascii_ stays empty unless the pattern is suffix-only and ASCII, so the lowering loop then
    // does nothing; "*.MP3" gives ".mp3".
    if (suffixOnly_ && isAscii(pattern))
        ascii_ = pattern.substr(1);
    for (char& c : ascii_)
        c = lowerAscii(c);
}

// The shortcut needs a non-empty tail, a name at least as long and an ASCII end: "Song.MP3"
// against ".mp3" lowers its last four bytes and matches. A bare "*" has an empty tail and takes
// the general path.
bool NamePattern::matches(std::string_view name) const {
    // "*.mp3" and the like: only the name's end counts, and most names end in ASCII.
    if (suffixOnly_ && !ascii_.empty() && name.size() >= ascii_.size() &&
        isAscii(name.substr(name.size() - ascii_.size()))) {
        const std::string_view end = name.substr(name.size() - ascii_.size());
        for (size_t i = 0; i < end.size(); ++i) {
            if (lowerAscii(end[i]) != ascii_[i])
                return false;
        }
        return true;
    }
    return matchesUnits(foldedUnits(name));
}

bool NamePattern::matchesUnits(const std::u16string& name) const {
    if (suffixOnly_) {
        // Compares the name's end with the pattern after its "*"; for the pattern "*" the length
        // is 0 and every name matches.
        const size_t length = folded_.size() - 1;
        return name.size() >= length && name.compare(name.size() - length, length, folded_, 1) == 0;
    }
    // Greedy match with one backtrack point: linear for patterns with a single "*".
    size_t p = 0, n = 0, starN = 0;
    std::ptrdiff_t starP = -1;
    const size_t pEnd = folded_.size(), nEnd = name.size();
    while (n < nEnd) {
        if (p < pEnd && folded_[p] == u'*') {
            starP = static_cast<std::ptrdiff_t>(p++);
            starN = n;
        } else if (p < pEnd && (folded_[p] == u'?' || folded_[p] == name[n])) {
            ++p;
            ++n;
        } else if (starP >= 0) {
            // Backtrack: the last "*" absorbs one more name unit and matching resumes just after
            // it.
            p = static_cast<size_t>(starP) + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    // Stars left at the pattern's end match the empty rest, so "a*" matches "a".
    while (p < pEnd && folded_[p] == u'*')
        ++p;
    return p == pEnd;
}

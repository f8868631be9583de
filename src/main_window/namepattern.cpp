/*
 * Matches file names against a wildcard pattern with letter case ignored. Each name character is
 * folded and compared with the pattern, which is folded once in the constructor. A pattern made of
 * one leading star and no question marks takes a faster comparison of the name's end.
 */
#include "namepattern.h"

namespace {
// ASCII letters are folded by hand, and other characters through Qt's case folding, one UTF-16
// unit at a time.
char16_t fold(QChar c) {
    const char16_t u = c.unicode();
    if (u < 0x80)
        return u >= u'A' && u <= u'Z' ? u + (u'a' - u'A') : u;
    return QChar::toCaseFolded(u);
}
} // namespace

NamePattern::NamePattern(const QString& pattern)
    : text_(pattern), folded_(pattern.toCaseFolded()),
      suffixOnly_(folded_.startsWith(u'*') && folded_.indexOf(u'*', 1) < 0 &&
                  !folded_.contains(u'?')) {}

bool NamePattern::matches(QStringView name) const {
    if (suffixOnly_) { // "*.mp3" and the like: only the name's end counts
        const qsizetype length = folded_.size() - 1;
        if (name.size() < length)
            return false;
        const QStringView end = name.last(length);
        for (qsizetype i = 0; i < length; ++i) {
            if (folded_[i + 1].unicode() != fold(end[i]))
                return false;
        }
        return true;
    }
    // Greedy match with one backtrack point: linear for patterns with a single "*".
    qsizetype p = 0, n = 0, starP = -1, starN = 0;
    const qsizetype pEnd = folded_.size(), nEnd = name.size();
    while (n < nEnd) {
        if (p < pEnd && folded_[p] == u'*') {
            starP = p++;
            starN = n;
        } else if (p < pEnd && (folded_[p] == u'?' || folded_[p].unicode() == fold(name[n]))) {
            ++p;
            ++n;
        } else if (starP >= 0) {
            // On a mismatch, the last star takes one more name character and matching restarts
            // just after that star.
            p = starP + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    while (p < pEnd && folded_[p] == u'*')
        ++p;
    return p == pEnd;
}

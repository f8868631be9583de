#include "namepattern.h"

namespace {
char16_t fold(QChar c) {
    return QChar::toCaseFolded(c.unicode());
}
} // namespace

NamePattern::NamePattern(const QString& pattern)
    : text_(pattern), folded_(pattern.toCaseFolded()) {}

bool NamePattern::matches(QStringView name) const {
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

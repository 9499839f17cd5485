// RegExp: the validity check, the '~' split and the matcher. Neither recurses: the validity check
// works its nested unions out from right to left in tables, and the matcher runs the expression
// as a set of positions over the text, one text unit at a time, taking the stars outside unions
// greedily. Stack use is constant and time at most text length x expression length.
#include "vquni/reg_exp.h"

#include <cstdint>
#include <limits>
#include <new>
#include <vector>

#include "vquni/unicode.h"
#include "vquni/unicode_string.h"

namespace {

const unsigned short kStar = '*', kQuestion = '?', kOpenClass = '[', kCloseClass = ']',
                     kCaret = '^', kDollar = '$', kTilde = '~', kOpenUnion = '(', kBar = '|',
                     kCloseUnion = ')', kEscape = '\\', kMinus = '-';

const int kMatch = 0, kNoMatch = 1, kAbort = -1;
const int kInvalid = -2, kPlain = -1;
const size_t kNone = std::numeric_limits<size_t>::max();

std::vector<unsigned short> terminated(const unsigned short* units, unsigned length) {
    std::vector<unsigned short> copy;
    if (units != nullptr) copy.assign(units, units + length);
    copy.push_back(0);
    return copy;
}

size_t lengthOf(const unsigned short* units) {
    size_t n = 0;
    while (units[n] != 0) ++n;
    return n;
}

// The validity check. A union's alternatives are checked as subexpressions that stop at the unit
// that ends them, and a subexpression continues past classes and unions to its stop, so what a
// scan from a position answers depends only on the position, the stop ('|' or ')') and whether
// it has seen a '~'. Those answers are worked out from the end of the expression backwards, so
// nesting costs no stack and each position is looked at a fixed number of times.
class ValidityCheck {
  public:
    explicit ValidityCheck(const unsigned short* exp) : fExp(exp), fLength(lengthOf(exp)) {
        for (size_t i = 0; i < fLength; ++i)
            if (fExp[i] == kOpenUnion) {
                buildTables();
                break;
            }
    }

    // The scan from the start up to NUL or stop, with the markers of validSubExpression.
    int scan(unsigned short stop) const {
        bool tilde = false, special = false;
        size_t i = 0;
        while (fExp[i] != 0 && fExp[i] != stop) {
            i = step(i, tilde, special);
            if (i == kNone) return kInvalid;
        }
        if (stop == 0 && !special) return kPlain;
        return fExp[i] == stop ? static_cast<int>(i) : kInvalid;
    }

  private:
    // Flags of fScans: the scan from a position reaches its stop, for stop '|' or ')', without
    // or with a '~' seen before.
    static unsigned flag(unsigned short stop, bool tilde) {
        return (stop == kBar ? 1u : 4u) << (tilde ? 1 : 0);
    }

    void buildTables() {
        fAlternativeEnd.assign(fLength + 2, kNone);
        fClassClose.assign(fLength + 2, kNone);
        fUnionClose.assign(fLength + 1, kNone);
        fChainClose.assign(fLength + 2, kNone);
        fScans.assign(fLength + 2, 0);
        for (size_t p = fLength + 1; p-- > 0;) {
            const unsigned short u = fExp[p];
            // The first unescaped '|' or ')' from p, and the ']' of a class whose body goes on
            // at p.
            firstFrom(fAlternativeEnd, p, u == kBar || u == kCloseUnion);
            firstFrom(fClassClose, p, u == kCloseClass);
            // A union opening at p is valid when its first alternative ends with '|' and the
            // chain of alternatives reaches a ')'.
            if (u == kOpenUnion && fAlternativeEnd[p + 1] != kNone &&
                fExp[fAlternativeEnd[p + 1]] == kBar)
                fUnionClose[p] = fChainClose[p + 1];
            for (unsigned short stop : {kBar, kCloseUnion})
                for (bool tilde : {false, true})
                    if (scanReaches(p, stop, tilde)) fScans[p] |= flag(stop, tilde);
            // The alternatives from p on: each non-empty and a valid subexpression up to its end.
            const size_t end = fAlternativeEnd[p];
            if (u != kBar && u != kCloseUnion && end != kNone &&
                (fScans[p] & flag(fExp[end], false)) != 0)
                fChainClose[p] = fExp[end] == kCloseUnion ? end : fChainClose[end + 1];
        }
    }

    // table[p]: p when the unit there is the one looked for, else the entry after it (after the
    // escaped unit for an escape); kNone from the terminator and from an escape before it.
    void firstFrom(std::vector<size_t>& table, size_t p, bool found) const {
        const unsigned short u = fExp[p];
        if (found)
            table[p] = p;
        else if (u == kEscape && fExp[p + 1] != 0)
            table[p] = table[p + 2];
        else if (u != 0 && u != kEscape)
            table[p] = table[p + 1];
    }

    // Where a scan goes on from the unit at p (neither NUL nor its stop): the next position, or
    // kNone where the expression is invalid. `tilde` is whether a '~' came before; `special` is
    // set by the units that make the expression more than plain text.
    size_t step(size_t p, bool& tilde, bool& special) const {
        switch (fExp[p]) {
            case kTilde:
                if (tilde) return kNone;
                tilde = special = true;
                return p + 1;
            case kStar:
            case kQuestion:
            case kCaret:
            case kDollar:
                special = true;
                return p + 1;
            case kOpenClass: {
                if (fExp[p + 1] == 0 || fExp[p + 1] == kCloseClass) return kNone;
                const size_t close = classClose(p + 2);
                if (close == kNone) return kNone;
                special = true;
                return close + 1;
            }
            case kOpenUnion: {
                const size_t close = fUnionClose[p];
                if (close == kNone) return kNone;
                special = true;
                return close + 1;
            }
            case kCloseUnion:
            case kCloseClass:
                return kNone;
            case kEscape:
                return fExp[p + 1] == 0 ? kNone : p + 2;
            default:
                return p + 1;
        }
    }

    // Whether the scan from p (whose following positions are worked out) reaches stop.
    bool scanReaches(size_t p, unsigned short stop, bool tilde) const {
        if (fExp[p] == 0) return false;
        if (fExp[p] == stop) return true;
        bool special = false;
        const size_t next = step(p, tilde, special);
        return next != kNone && (fScans[next] & flag(stop, tilde)) != 0;
    }

    // The ']' of a class whose body continues at p (the unit after '[' is taken as it is).
    size_t classClose(size_t p) const {
        if (!fClassClose.empty()) return fClassClose[p];
        for (; fExp[p] != kCloseClass; ++p) {
            if (fExp[p] == 0) return kNone;
            if (fExp[p] == kEscape && fExp[++p] == 0) return kNone;
        }
        return p;
    }

    const unsigned short* fExp;
    size_t fLength;
    std::vector<size_t> fAlternativeEnd;
    std::vector<size_t> fClassClose;
    std::vector<size_t> fUnionClose;
    std::vector<size_t> fChainClose;
    std::vector<uint8_t> fScans;
};

// The matcher. A state is a position in the expression; at the end of a union's alternative the
// match goes on after the union, so each position has one way on. A star outside every union
// splits the expression: the part before the next such star needs only its earliest end (the
// star takes whatever lies beyond), and the last part only has to end with the text.
class Matcher {
  public:
    Matcher(const unsigned short* text, const unsigned short* exp)
        : fText(text), fExp(exp), fTextLength(lengthOf(text)), fExpLength(lengthOf(exp)) {
        fMark.assign(fExpLength + 1, 0);
        for (size_t i = 0; i < fExpLength; ++i)
            if (fExp[i] == kOpenUnion) {
                findGroups();
                break;
            }
    }

    // 0 match, 1 no match, -1 the text ran out while the expression still needed units.
    int run() {
        StarRun stars = starRunFrom(0);
        if (stars.first == fExpLength)
            return simulate(0, fExpLength, 0, kAnchored, kToTextEnd).result;
        Outcome part = simulate(0, stars.first, 0, kAnchored, kEarliestEnd);
        if (part.result != kMatch) return part.result;
        size_t last = stars.after;
        while ((stars = starRunFrom(last)).first != fExpLength) {
            part = simulate(last, stars.first, part.end, kSearch, kEarliestEnd);
            if (part.result != kMatch) return kAbort;
            last = stars.after;
        }
        if (last == fExpLength) return kMatch;
        // A part without stars consumes at most one unit per expression unit.
        size_t from = part.end;
        if (!containsStar(last, fExpLength) && fTextLength - from > fExpLength - last)
            from = fTextLength - (fExpLength - last);
        return simulate(last, fExpLength, from, kSearch, kToTextEnd).result == kMatch ? kMatch
                                                                                      : kAbort;
    }

  private:
    enum Start { kAnchored, kSearch };  // the part starts at `from` only, or anywhere after it
    enum Finish { kEarliestEnd, kToTextEnd };
    struct Outcome {
        int result;
        size_t end;
    };
    struct StarRun {
        size_t first;  // the first star, fExpLength when none follows
        size_t after;  // the position after the last
    };

    // Records, for every union, where it closes (at its '(', '|' and ')') and the chain of its
    // '(' and '|' to the next '|' or ')'. Escapes and classes are skipped; unbalanced
    // parentheses stay ordinary units.
    void findGroups() {
        fGroupClose.assign(fExpLength + 1, kNone);
        fNextBar.assign(fExpLength + 1, kNone);
        struct Open {
            size_t at;
            size_t lastSeparator;
            size_t firstBar;  // its bars are bars[firstBar...]
        };
        std::vector<Open> open;
        std::vector<size_t> bars;
        for (size_t i = 0; i < fExpLength; ++i) {
            const unsigned short u = fExp[i];
            if (u == kEscape) {
                if (i + 1 < fExpLength) ++i;
            } else if (u == kOpenClass) {
                const size_t close = classClose(i);
                if (close != kNone) i = close;
            } else if (u == kOpenUnion) {
                open.push_back({i, i, bars.size()});
            } else if ((u == kBar || u == kCloseUnion) && !open.empty()) {
                Open& group = open.back();
                fNextBar[group.lastSeparator] = i;
                group.lastSeparator = i;
                if (u == kBar) {
                    bars.push_back(i);
                } else {
                    fGroupClose[group.at] = fGroupClose[i] = i;
                    for (size_t b = group.firstBar; b < bars.size(); ++b) fGroupClose[bars[b]] = i;
                    bars.resize(group.firstBar);
                    open.pop_back();
                }
            }
        }
    }

    // The next run of stars outside every union from e, which starts no class or escape. A class
    // that never closes accepts nothing, so no star after it counts.
    StarRun starRunFrom(size_t e) const {
        while (e < fExpLength) {
            const unsigned short u = fExp[e];
            if (u == kEscape) {
                e += 2;
            } else if (u == kOpenClass) {
                const size_t close = classClose(e);
                if (close == kNone) break;
                e = close + 1;
            } else if (isUnion(e)) {
                e = fGroupClose[e] + 1;
            } else if (u == kStar) {
                const size_t first = e;
                while (e < fExpLength && fExp[e] == kStar) ++e;
                return {first, e};
            } else {
                ++e;
            }
        }
        return {fExpLength, fExpLength};
    }

    // Without any '(' the group tables stay empty.
    bool inGroup(size_t e) const { return !fGroupClose.empty() && fGroupClose[e] != kNone; }
    bool isUnion(size_t e) const { return fExp[e] == kOpenUnion && inGroup(e); }
    bool endsAlternative(size_t e) const {
        return (fExp[e] == kBar || fExp[e] == kCloseUnion) && inGroup(e);
    }

    bool containsStar(size_t from, size_t to) const {
        for (size_t e = from; e < to; ++e)
            if (fExp[e] == kStar) return true;
        return false;
    }

    // The position of the class's ']' for a class opening at e, or kNone. The unit after '['
    // (after "[^" when negated) is taken as it is, even a ']'.
    size_t classClose(size_t e) const {
        size_t end = e + 2;
        if (e + 1 >= fExpLength) return kNone;
        while (end < fExpLength && fExp[end] != kCloseClass) ++end;
        return end < fExpLength ? end : kNone;
    }

    // Whether the class opening at e takes the unit. A class of exactly letter, '-', letter is
    // the range between them; any other is a plain list.
    bool classTakes(size_t e, size_t close, unsigned short unit) const {
        size_t c = e + 1;
        bool negated = false;
        if (fExp[c] == kCaret && c + 1 < fExpLength && fExp[c + 1] != kCloseClass) {
            negated = true;
            ++c;
        }
        bool in = false;
        if (close == c + 3 && fExp[c + 1] == kMinus && Unicode::isLetter(fExp[c]) &&
            Unicode::isLetter(fExp[c + 2])) {
            in = fExp[c] <= unit && unit <= fExp[c + 2];
        } else {
            for (size_t i = c; i < close; ++i)
                if (fExp[i] == unit) in = true;
        }
        return in != negated;
    }

    // Adds position e and what it leads to without consuming a unit, at text position t, to the
    // states that consume units; the part's end only sets fAccepted.
    void enter(size_t e, size_t t, size_t partEnd, std::vector<size_t>& states) {
        fPending.push_back(e);
        while (!fPending.empty()) {
            const size_t x = fPending.back();
            fPending.pop_back();
            if (fMark[x] == fGeneration) continue;
            fMark[x] = fGeneration;
            if (x == partEnd) {
                fAccepted = true;
            } else if (endsAlternative(x)) {
                fPending.push_back(fGroupClose[x] + 1);
            } else if (isUnion(x)) {
                for (size_t bar = x; fExp[bar] != kCloseUnion; bar = fNextBar[bar])
                    fPending.push_back(bar + 1);
            } else if (fExp[x] == kDollar) {
                if (t == fTextLength) fPending.push_back(x + 1);
            } else {
                if (fExp[x] == kStar) fPending.push_back(x + 1);
                states.push_back(x);
            }
        }
    }

    // Where state e goes on the unit, or kNone.
    size_t advance(size_t e, unsigned short unit) const {
        switch (fExp[e]) {
            case kStar:
                return e;
            case kQuestion:
                return e + 1;
            case kOpenClass: {
                const size_t close = classClose(e);
                return close != kNone && classTakes(e, close, unit) ? close + 1 : kNone;
            }
            case kEscape:
                return e + 1 < fExpLength && fExp[e + 1] == unit ? e + 2 : kNone;
            default:
                return fExp[e] == unit ? e + 1 : kNone;
        }
    }

    // Runs the part [partStart, partEnd) over the text from `from`.
    Outcome simulate(size_t partStart, size_t partEnd, size_t from, Start start, Finish finish) {
        ++fGeneration;
        fAccepted = false;
        fCurrent.clear();
        enter(partStart, from, partEnd, fCurrent);
        for (size_t t = from;; ++t) {
            if (fAccepted && (finish == kEarliestEnd || t == fTextLength)) return {kMatch, t};
            if (t == fTextLength) {
                const bool live = start == kSearch || !fCurrent.empty();
                return {live ? kAbort : kNoMatch, t};
            }
            if (start == kAnchored && fCurrent.empty()) return {kNoMatch, t};
            ++fGeneration;
            fAccepted = false;
            fNext.clear();
            for (size_t e : fCurrent) {
                const size_t next = advance(e, fText[t]);
                if (next != kNone) enter(next, t + 1, partEnd, fNext);
            }
            if (start == kSearch) enter(partStart, t + 1, partEnd, fNext);
            fCurrent.swap(fNext);
        }
    }

    const unsigned short* fText;
    const unsigned short* fExp;
    size_t fTextLength;
    size_t fExpLength;
    std::vector<size_t> fGroupClose;
    std::vector<size_t> fNextBar;
    std::vector<size_t> fMark;
    size_t fGeneration = 0;
    bool fAccepted = false;
    std::vector<size_t> fCurrent, fNext, fPending;
};

}  // namespace

int RegExp::validSubExpression(const unsigned short* exp, unsigned short stop) {
    if (exp == nullptr) return kInvalid;
    try {
        return ValidityCheck(exp).scan(stop);
    } catch (const std::bad_alloc&) {
        return kInvalid;
    }
}

bool RegExp::validRegularExpression(const unsigned short* exp) {
    return validSubExpression(exp, 0) != kInvalid;
}

bool RegExp::simpleRegularExpression(const unsigned short* exp) {
    return validSubExpression(exp, 0) == kPlain;
}

bool RegExp::search(const unsigned short* text, unsigned textLength, const unsigned short* exp,
                    unsigned expLength) {
    try {
        // Both arrays are copied with terminators: callers pass counted arrays.
        const std::vector<unsigned short> expression = terminated(exp, expLength);
        const int valid = validSubExpression(expression.data(), 0);
        if (valid == kInvalid) return false;
        if (valid == kPlain)
            return Unicode::compare(text, static_cast<int32_t>(textLength), exp,
                                    static_cast<int32_t>(expLength)) == 0;
        return regularExpressionMatch(text, textLength, exp, expLength);
    } catch (const std::bad_alloc&) {
        return false;
    }
}

bool RegExp::regularExpressionMatch(const unsigned short* text, unsigned textLength,
                                    const unsigned short* exp, unsigned expLength) {
    try {
        const std::vector<unsigned short> subject = terminated(text, textLength);
        std::vector<unsigned short> expression = terminated(exp, expLength);
        // The last '~' not escaped splits the expression: texts that match the first part and
        // not the second.
        for (unsigned i = expLength; i-- > 1;) {
            if (expression[i] == kTilde && expression[i - 1] != kEscape) {
                expression[i] = 0;
                const unsigned short* second = expression.data() + i + 1;
                return shexpressionMatch(subject.data(), expression.data()) == kMatch &&
                       shexpressionMatch(subject.data(), second) != kMatch;
            }
        }
        return shexpressionMatch(subject.data(), expression.data()) == kMatch;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

int RegExp::shexpressionMatch(const unsigned short* text, const unsigned short* exp) {
    if (text == nullptr || exp == nullptr) return kNoMatch;
    try {
        return Matcher(text, exp).run();
    } catch (const std::bad_alloc&) {
        return kNoMatch;
    }
}

int RegExp::handleUnion(const unsigned short* text, const unsigned short* exp) {
    return shexpressionMatch(text, exp);
}

signed char Unicode::regularExpressionSearch(const unsigned short* text, unsigned length,
                                             const unsigned short* pattern,
                                             unsigned patternLength) {
    return RegExp::search(text, length, pattern, patternLength) ? 1 : 0;
}

signed char Unicode::regularExpressionSearch(const unsigned short* text, unsigned length,
                                             const char* pattern) {
    const UnicodeString expression(pattern, "ISO_8859-1:1987");
    return RegExp::search(text, length, expression.buffer(),
                          static_cast<unsigned>(expression.length()))
               ? 1
               : 0;
}

// RegExp: the validity check, the '~' split and the matcher. The matcher works on positions in
// the original expression; at the end of a union's alternative it continues after the union, so
// every (text position, expression position) pair has one answer, which is remembered: a
// pathological expression costs at most text length x expression length steps of each kind.
#include "vquni/reg_exp.h"

#include <cstdint>
#include <vector>

#include "vquni/unicode.h"
#include "vquni/unicode_string.h"

namespace {

const unsigned short kStar = '*', kQuestion = '?', kOpenClass = '[', kCloseClass = ']',
                     kCaret = '^', kDollar = '$', kTilde = '~', kOpenUnion = '(', kBar = '|',
                     kCloseUnion = ')', kEscape = '\\', kMinus = '-';

const int kMatch = 0, kNoMatch = 1, kAbort = -1;
// Memory for the remembered answers is bounded; past this many pairs nothing is remembered.
const size_t kMemoLimit = size_t(1) << 24;

std::vector<unsigned short> terminated(const unsigned short* units, unsigned length) {
    std::vector<unsigned short> copy;
    if (units != nullptr) copy.assign(units, units + length);
    copy.push_back(0);
    return copy;
}

class Matcher {
  public:
    Matcher(const unsigned short* text, const unsigned short* exp) : fText(text), fExp(exp) {
        while (fText[fTextLength] != 0) ++fTextLength;
        while (fExp[fExpLength] != 0) ++fExpLength;
        fGroupClose.assign(fExpLength + 1, -1);
        fAlternatives.assign(fExpLength + 1, {});
        findGroups();
        const size_t pairs = (fTextLength + 1) * (fExpLength + 1);
        if (pairs <= kMemoLimit) fMemo.assign(pairs, 2);
    }

    int match(size_t t, size_t e) {
        int8_t* remembered = fMemo.empty() ? nullptr : &fMemo[t * (fExpLength + 1) + e];
        if (remembered != nullptr && *remembered != 2) return *remembered;
        const int result = matchFrom(t, e);
        if (remembered != nullptr) *remembered = static_cast<int8_t>(result);
        return result;
    }

  private:
    // Records, for every union, where its alternatives start and, for every '|' and ')' of it,
    // where the union closes. Escapes and classes are skipped; unbalanced parentheses stay
    // ordinary units.
    void findGroups() {
        std::vector<size_t> open;
        for (size_t i = 0; i < fExpLength; ++i) {
            const unsigned short u = fExp[i];
            if (u == kEscape) {
                if (i + 1 < fExpLength) ++i;
            } else if (u == kOpenClass) {
                size_t j = i + 2;
                while (j < fExpLength && fExp[j] != kCloseClass) ++j;
                if (j < fExpLength) i = j;
            } else if (u == kOpenUnion) {
                open.push_back(i);
                fAlternatives[i].push_back(i + 1);
            } else if ((u == kBar || u == kCloseUnion) && !open.empty()) {
                if (u == kBar) {
                    fAlternatives[open.back()].push_back(i + 1);
                    fBars.push_back({i, open.back()});
                } else {
                    fGroupClose[open.back()] = static_cast<long>(i);
                    fGroupClose[i] = static_cast<long>(i);
                    open.pop_back();
                }
            }
        }
        for (const auto& bar : fBars) fGroupClose[bar.first] = fGroupClose[bar.second];
        // An unclosed union is no union.
        for (size_t i : open) fAlternatives[i].clear();
    }

    bool endsAlternative(size_t e) const {
        return (fExp[e] == kBar || fExp[e] == kCloseUnion) && fGroupClose[e] >= 0;
    }

    int matchFrom(size_t t, size_t e) {
        while (e < fExpLength) {
            const unsigned short x = fExp[e];
            if (endsAlternative(e)) {  // the alternative matched: go on after its union
                e = static_cast<size_t>(fGroupClose[e]) + 1;
                continue;
            }
            const bool isUnion = x == kOpenUnion && !fAlternatives[e].empty();
            if (t == fTextLength && !isUnion && x != kDollar && x != kStar) return kAbort;
            if (isUnion) return matchUnion(t, e);
            switch (x) {
                case kDollar:
                    if (t != fTextLength) return kNoMatch;
                    ++e;
                    continue;
                case kStar:
                    return matchStar(t, e);
                case kQuestion:
                    break;
                case kOpenClass: {
                    const long end = matchClass(fText[t], e);
                    if (end < 0) return kNoMatch;
                    e = static_cast<size_t>(end);
                    break;
                }
                case kEscape:
                    ++e;
                    if (e == fExpLength || fExp[e] != fText[t]) return kNoMatch;
                    break;
                default:
                    if (x != fText[t]) return kNoMatch;
                    break;
            }
            ++e;
            ++t;
        }
        return t == fTextLength ? kMatch : kNoMatch;
    }

    // Runs of '*' are one. The rest is tried at every position from t to the end of the text; a
    // rest that stops for want of text ends the trying, since shorter texts cannot do better.
    int matchStar(size_t t, size_t e) {
        while (e < fExpLength && fExp[e] == kStar) ++e;
        if (e == fExpLength) return kMatch;
        for (size_t from = t; from <= fTextLength; ++from) {
            const int r = match(from, e);
            if (r == kMatch) return kMatch;
            if (r == kAbort) return kAbort;
        }
        return kAbort;
    }

    // Each alternative followed by the rest of the expression: a match if any matches; an abort
    // only when every alternative aborted.
    int matchUnion(size_t t, size_t e) {
        bool allAborted = true;
        for (size_t start : fAlternatives[e]) {
            const int r = match(t, start);
            if (r == kMatch) return kMatch;
            if (r != kAbort) allAborted = false;
        }
        return allAborted ? kAbort : kNoMatch;
    }

    // The position of the class's ']' when the unit is accepted, else -1. A class that never
    // closes accepts nothing.
    long matchClass(unsigned short unit, size_t e) const {
        size_t c = e + 1;
        bool negated = false;
        if (c < fExpLength && fExp[c] == kCaret && c + 1 < fExpLength &&
            fExp[c + 1] != kCloseClass) {
            negated = true;
            ++c;
        }
        if (c >= fExpLength) return -1;
        bool in = false;
        size_t end;
        if (c + 3 < fExpLength && fExp[c + 1] == kMinus && fExp[c + 3] == kCloseClass &&
            Unicode::isLetter(fExp[c]) && Unicode::isLetter(fExp[c + 2])) {
            in = fExp[c] <= unit && unit <= fExp[c + 2];
            end = c + 3;
        } else {
            // A plain list; its first unit is taken as it is, even a ']'.
            end = c + 1;
            while (end < fExpLength && fExp[end] != kCloseClass) ++end;
            if (end >= fExpLength) return -1;
            for (size_t i = c; i < end; ++i)
                if (fExp[i] == unit) in = true;
        }
        return in != negated ? static_cast<long>(end) : -1;
    }

    const unsigned short* fText;
    const unsigned short* fExp;
    size_t fTextLength = 0;
    size_t fExpLength = 0;
    std::vector<long> fGroupClose;
    std::vector<std::vector<size_t>> fAlternatives;
    std::vector<std::pair<size_t, size_t>> fBars;
    std::vector<int8_t> fMemo;
};

}  // namespace

int RegExp::validSubExpression(const unsigned short* exp, unsigned short stop) {
    if (exp == nullptr) return -2;
    bool tilde = false;
    int special = 0;
    int i = 0;
    for (; exp[i] != 0 && exp[i] != stop; ++i) {
        switch (exp[i]) {
            case kTilde:
                if (tilde) return -2;
                tilde = true;
                ++special;
                break;
            case kStar:
            case kQuestion:
            case kCaret:
            case kDollar:
                ++special;
                break;
            case kOpenClass:
                if (exp[i + 1] == 0 || exp[i + 1] == kCloseClass) return -2;
                ++i;  // the unit after '[' is taken as it is
                for (++i; exp[i] != kCloseClass; ++i) {
                    if (exp[i] == 0) return -2;
                    if (exp[i] == kEscape && exp[++i] == 0) return -2;
                }
                ++special;
                break;
            case kOpenUnion: {
                int bars = 0;
                ++i;
                for (;;) {
                    if (exp[i] == kBar || exp[i] == kCloseUnion) return -2;  // empty alternative
                    int end = i;
                    while (exp[end] != kBar && exp[end] != kCloseUnion) {
                        if (exp[end] == 0) return -2;
                        if (exp[end] == kEscape && exp[++end] == 0) return -2;
                        ++end;
                    }
                    if (validSubExpression(exp + i, exp[end]) == -2) return -2;
                    i = end;
                    if (exp[i] == kCloseUnion) break;
                    ++bars;
                    ++i;
                }
                if (bars == 0) return -2;
                ++special;
                break;
            }
            case kCloseUnion:
            case kCloseClass:
                return -2;
            case kEscape:
                if (exp[i + 1] == 0) return -2;
                ++i;
                break;
            default:
                break;
        }
    }
    if (stop == 0 && special == 0) return -1;
    return exp[i] == stop ? i : -2;
}

bool RegExp::validRegularExpression(const unsigned short* exp) {
    return validSubExpression(exp, 0) != -2;
}

bool RegExp::simpleRegularExpression(const unsigned short* exp) {
    return validSubExpression(exp, 0) == -1;
}

bool RegExp::search(const unsigned short* text, unsigned textLength, const unsigned short* exp,
                    unsigned expLength) {
    // Both arrays are copied with terminators: callers pass counted arrays.
    const std::vector<unsigned short> expression = terminated(exp, expLength);
    const int valid = validSubExpression(expression.data(), 0);
    if (valid == -2) return false;
    if (valid == -1)
        return Unicode::compare(text, static_cast<int32_t>(textLength), exp,
                                static_cast<int32_t>(expLength)) == 0;
    return regularExpressionMatch(text, textLength, exp, expLength);
}

bool RegExp::regularExpressionMatch(const unsigned short* text, unsigned textLength,
                                    const unsigned short* exp, unsigned expLength) {
    const std::vector<unsigned short> subject = terminated(text, textLength);
    std::vector<unsigned short> expression = terminated(exp, expLength);
    // The last '~' not escaped splits the expression: texts that match the first part and not
    // the second.
    for (unsigned i = expLength; i-- > 1;) {
        if (expression[i] == kTilde && expression[i - 1] != kEscape) {
            expression[i] = 0;
            const unsigned short* second = expression.data() + i + 1;
            return shexpressionMatch(subject.data(), expression.data()) == kMatch &&
                   shexpressionMatch(subject.data(), second) != kMatch;
        }
    }
    return shexpressionMatch(subject.data(), expression.data()) == kMatch;
}

int RegExp::shexpressionMatch(const unsigned short* text, const unsigned short* exp) {
    if (text == nullptr || exp == nullptr) return kNoMatch;
    Matcher matcher(text, exp);
    return matcher.match(0, 0);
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

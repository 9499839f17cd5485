// RegExp: the validity check, the '~' split and the matcher. Neither recurses: the validity check
// works its nested unions out from right to left in tables, and the matcher runs the expression
// as a set of positions over the text, one text unit at a time, taking the stars outside unions
// greedily. Stack use is constant and time at most text length x expression length.
#include "vquni/reg_exp.h"

#include <cstdint>
#include <limits>

#include "bounded_array.h"
#include "vquni/unicode.h"
#include "vquni/unicode_string.h"

namespace {

const unsigned short kStar = '*', kQuestion = '?', kOpenClass = '[', kCloseClass = ']',
                     kCaret = '^', kDollar = '$', kTilde = '~', kOpenUnion = '(', kBar = '|',
                     kCloseUnion = ')', kEscape = '\\', kMinus = '-';

const size_t kNone = std::numeric_limits<size_t>::max();

// A copy of a counted array with a terminator after it; false when memory ran out.
bool terminated(const unsigned short* units, unsigned length, BoundedArray<unsigned short>& copy) {
    if (!copy.allocate(size_t{length} + 1)) return false;
    if (units != nullptr)
        for (unsigned i = 0; i < length; ++i) copy.push(units[i]);
    copy.push(0);
    return true;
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
    explicit ValidityCheck(const unsigned short* exp) : exp_(exp), length_(lengthOf(exp)) {}

    // Builds the tables an expression with a '(' needs; false when memory ran out.
    bool prepare() {
        for (size_t i = 0; i < length_; ++i)
            if (exp_[i] == kOpenUnion) return buildTables();
        return true;
    }

    // The scan from the start up to NUL or stop, with the markers of validSubExpression.
    int scan(unsigned short stop) const {
        bool tilde = false, special = false;
        size_t i = 0;
        while (exp_[i] != 0 && exp_[i] != stop) {
            i = step(i, tilde, special);
            if (i == kNone) return RegExp::kInvalidExpression;
        }
        if (stop == 0 && !special) return RegExp::kPlainExpression;
        return exp_[i] == stop ? static_cast<int>(i) : RegExp::kInvalidExpression;
    }

  private:
    // Flags of scans_: the scan from a position reaches its stop, for stop '|' or ')', without
    // or with a '~' seen before.
    static unsigned flag(unsigned short stop, bool tilde) {
        return (stop == kBar ? 1u : 4u) << (tilde ? 1 : 0);
    }

    bool buildTables() {
        if (!alternativeEnd_.allocate(length_ + 2) || !classClose_.allocate(length_ + 2) ||
            !unionClose_.allocate(length_ + 1) || !chainClose_.allocate(length_ + 2) ||
            !scans_.allocate(length_ + 2))
            return false;
        alternativeEnd_.fill(kNone);
        classClose_.fill(kNone);
        unionClose_.fill(kNone);
        chainClose_.fill(kNone);
        scans_.fill(0);
        for (size_t p = length_ + 1; p-- > 0;) {
            const unsigned short u = exp_[p];
            // The first unescaped '|' or ')' from p, and the ']' of a class whose body goes on
            // at p.
            firstFrom(alternativeEnd_, p, u == kBar || u == kCloseUnion);
            firstFrom(classClose_, p, u == kCloseClass);
            // A union opening at p is valid when its first alternative ends with '|' and the
            // chain of alternatives reaches a ')'.
            if (u == kOpenUnion && alternativeEnd_[p + 1] != kNone &&
                exp_[alternativeEnd_[p + 1]] == kBar)
                unionClose_[p] = chainClose_[p + 1];
            for (unsigned short stop : {kBar, kCloseUnion})
                for (bool tilde : {false, true})
                    if (scanReaches(p, stop, tilde)) scans_[p] |= flag(stop, tilde);
            // The alternatives from p on: each non-empty and a valid subexpression up to its end.
            const size_t end = alternativeEnd_[p];
            if (u != kBar && u != kCloseUnion && end != kNone &&
                (scans_[p] & flag(exp_[end], false)) != 0)
                chainClose_[p] = exp_[end] == kCloseUnion ? end : chainClose_[end + 1];
        }
        return true;
    }

    // table[p]: p when the unit there is the one looked for, else the entry after it (after the
    // escaped unit for an escape); kNone from the terminator and from an escape before it.
    void firstFrom(BoundedArray<size_t>& table, size_t p, bool found) const {
        const unsigned short u = exp_[p];
        if (found)
            table[p] = p;
        else if (u == kEscape && exp_[p + 1] != 0)
            table[p] = table[p + 2];
        else if (u != 0 && u != kEscape)
            table[p] = table[p + 1];
    }

    // Where a scan goes on from the unit at p (neither NUL nor its stop): the next position, or
    // kNone where the expression is invalid. `tilde` is whether a '~' came before; `special` is
    // set by the units that make the expression more than plain text.
    size_t step(size_t p, bool& tilde, bool& special) const {
        switch (exp_[p]) {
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
                if (exp_[p + 1] == 0 || exp_[p + 1] == kCloseClass) return kNone;
                const size_t close = classClose(p + 2);
                if (close == kNone) return kNone;
                special = true;
                return close + 1;
            }
            case kOpenUnion: {
                const size_t close = unionClose_[p];
                if (close == kNone) return kNone;
                special = true;
                return close + 1;
            }
            case kCloseUnion:
            case kCloseClass:
                return kNone;
            case kEscape:
                return exp_[p + 1] == 0 ? kNone : p + 2;
            default:
                return p + 1;
        }
    }

    // Whether the scan from p (whose following positions are worked out) reaches stop.
    bool scanReaches(size_t p, unsigned short stop, bool tilde) const {
        if (exp_[p] == 0) return false;
        if (exp_[p] == stop) return true;
        bool special = false;
        const size_t next = step(p, tilde, special);
        return next != kNone && (scans_[next] & flag(stop, tilde)) != 0;
    }

    // The ']' of a class whose body continues at p (the unit after '[' is taken as it is).
    size_t classClose(size_t p) const {
        if (!classClose_.empty()) return classClose_[p];
        for (; exp_[p] != kCloseClass; ++p) {
            if (exp_[p] == 0) return kNone;
            if (exp_[p] == kEscape && exp_[++p] == 0) return kNone;
        }
        return p;
    }

    const unsigned short* exp_;
    size_t length_;
    BoundedArray<size_t> alternativeEnd_;
    BoundedArray<size_t> classClose_;
    BoundedArray<size_t> unionClose_;
    BoundedArray<size_t> chainClose_;
    BoundedArray<uint8_t> scans_;
};

// The matcher. A state is a position in the expression; at the end of a union's alternative the
// match goes on after the union, so each position has one way on. A star outside every union
// splits the expression: the part before the next such star needs only its earliest end (the
// star takes whatever lies beyond), and the last part only has to end with the text.
class Matcher {
  public:
    Matcher(const unsigned short* text, const unsigned short* exp)
        : text_(text), exp_(exp), textLength_(lengthOf(text)), expLength_(lengthOf(exp)) {}

    // Allocates the marks, the state sets and, for an expression with a '(', the union tables;
    // false when memory ran out. A state is a position, entered at most once per text unit, so
    // a set holds at most every position; the positions waiting to be entered are at most one
    // per position plus one per '(' and '|'.
    bool prepare() {
        if (!mark_.allocate(expLength_ + 1) || !current_.allocate(expLength_ + 1) ||
            !next_.allocate(expLength_ + 1) || !pending_.allocate(2 * (expLength_ + 1)))
            return false;
        mark_.fill(0);
        for (size_t i = 0; i < expLength_; ++i)
            if (exp_[i] == kOpenUnion) return findGroups();
        return true;
    }

    // RegExp::kMatch, kNoMatch, or kAborted when the text ran out while the expression still
    // needed units.
    int run() {
        StarRun stars = starRunFrom(0);
        if (stars.first == expLength_)
            return simulate(0, expLength_, 0, kAnchored, kToTextEnd).result;
        Outcome part = simulate(0, stars.first, 0, kAnchored, kEarliestEnd);
        if (part.result != RegExp::kMatch) return part.result;
        size_t last = stars.after;
        while ((stars = starRunFrom(last)).first != expLength_) {
            part = simulate(last, stars.first, part.end, kSearch, kEarliestEnd);
            if (part.result != RegExp::kMatch) return RegExp::kAborted;
            last = stars.after;
        }
        if (last == expLength_) return RegExp::kMatch;
        // A part without stars consumes at most one unit per expression unit.
        size_t from = part.end;
        if (!containsStar(last, expLength_) && textLength_ - from > expLength_ - last)
            from = textLength_ - (expLength_ - last);
        return simulate(last, expLength_, from, kSearch, kToTextEnd).result == RegExp::kMatch
                   ? RegExp::kMatch
                   : RegExp::kAborted;
    }

  private:
    enum Start { kAnchored, kSearch };  // the part starts at `from` only, or anywhere after it
    enum Finish { kEarliestEnd, kToTextEnd };
    struct Outcome {
        int result;
        size_t end;
    };
    struct StarRun {
        size_t first;  // the first star, expLength_ when none follows
        size_t after;  // the position after the last
    };

    // Records, for every union, where it closes (at its '(', '|' and ')') and the chain of its
    // '(' and '|' to the next '|' or ')'. Escapes and classes are skipped; unbalanced
    // parentheses stay ordinary units.
    bool findGroups() {
        struct Open {
            size_t at;
            size_t lastSeparator;
            size_t firstBar;  // its bars are bars[firstBar...]
        };
        BoundedArray<Open> open;
        BoundedArray<size_t> bars;
        if (!groupClose_.allocate(expLength_ + 1) || !nextBar_.allocate(expLength_ + 1) ||
            !open.allocate(expLength_) || !bars.allocate(expLength_))
            return false;
        groupClose_.fill(kNone);
        nextBar_.fill(kNone);
        for (size_t i = 0; i < expLength_; ++i) {
            const unsigned short u = exp_[i];
            if (u == kEscape) {
                if (i + 1 < expLength_) ++i;
            } else if (u == kOpenClass) {
                const size_t close = classClose(i);
                if (close != kNone) i = close;
            } else if (u == kOpenUnion) {
                open.push({i, i, bars.size()});
            } else if ((u == kBar || u == kCloseUnion) && !open.empty()) {
                Open& group = open.back();
                nextBar_[group.lastSeparator] = i;
                group.lastSeparator = i;
                if (u == kBar) {
                    bars.push(i);
                } else {
                    groupClose_[group.at] = groupClose_[i] = i;
                    for (size_t b = group.firstBar; b < bars.size(); ++b) groupClose_[bars[b]] = i;
                    bars.truncate(group.firstBar);
                    open.pop();
                }
            }
        }
        return true;
    }

    // The next run of stars outside every union from e, which starts no class or escape. A class
    // that never closes accepts nothing, so no star after it counts.
    StarRun starRunFrom(size_t e) const {
        while (e < expLength_) {
            const unsigned short u = exp_[e];
            if (u == kEscape) {
                e += 2;
            } else if (u == kOpenClass) {
                const size_t close = classClose(e);
                if (close == kNone) break;
                e = close + 1;
            } else if (isUnion(e)) {
                e = groupClose_[e] + 1;
            } else if (u == kStar) {
                const size_t first = e;
                while (e < expLength_ && exp_[e] == kStar) ++e;
                return {first, e};
            } else {
                ++e;
            }
        }
        return {expLength_, expLength_};
    }

    // Without any '(' the group tables stay empty.
    bool inGroup(size_t e) const { return !groupClose_.empty() && groupClose_[e] != kNone; }
    bool isUnion(size_t e) const { return exp_[e] == kOpenUnion && inGroup(e); }
    bool endsAlternative(size_t e) const {
        return (exp_[e] == kBar || exp_[e] == kCloseUnion) && inGroup(e);
    }

    bool containsStar(size_t from, size_t to) const {
        for (size_t e = from; e < to; ++e)
            if (exp_[e] == kStar) return true;
        return false;
    }

    // The position of the class's ']' for a class opening at e, or kNone. The unit after '['
    // (after "[^" when negated) is taken as it is, even a ']'.
    size_t classClose(size_t e) const {
        size_t end = e + 2;
        if (e + 1 >= expLength_) return kNone;
        while (end < expLength_ && exp_[end] != kCloseClass) ++end;
        return end < expLength_ ? end : kNone;
    }

    // Whether the class opening at e takes the unit. A class of exactly letter, '-', letter is
    // the range between them; any other is a plain list.
    bool classTakes(size_t e, size_t close, unsigned short unit) const {
        size_t c = e + 1;
        bool negated = false;
        if (exp_[c] == kCaret && c + 1 < expLength_ && exp_[c + 1] != kCloseClass) {
            negated = true;
            ++c;
        }
        bool in = false;
        if (close == c + 3 && exp_[c + 1] == kMinus && Unicode::isLetter(exp_[c]) &&
            Unicode::isLetter(exp_[c + 2])) {
            in = exp_[c] <= unit && unit <= exp_[c + 2];
        } else {
            for (size_t i = c; i < close; ++i)
                if (exp_[i] == unit) in = true;
        }
        return in != negated;
    }

    // Adds position e and what it leads to without consuming a unit, at text position t, to the
    // states that consume units; the part's end only sets accepted_.
    void enter(size_t e, size_t t, size_t partEnd, BoundedArray<size_t>& states) {
        pending_.push(e);
        while (!pending_.empty()) {
            const size_t x = pending_.back();
            pending_.pop();
            if (mark_[x] == generation_) continue;
            mark_[x] = generation_;
            if (x == partEnd) {
                accepted_ = true;
            } else if (endsAlternative(x)) {
                pending_.push(groupClose_[x] + 1);
            } else if (isUnion(x)) {
                for (size_t bar = x; exp_[bar] != kCloseUnion; bar = nextBar_[bar])
                    pending_.push(bar + 1);
            } else if (exp_[x] == kDollar) {
                if (t == textLength_) pending_.push(x + 1);
            } else {
                if (exp_[x] == kStar) pending_.push(x + 1);
                states.push(x);
            }
        }
    }

    // Where state e goes on the unit, or kNone.
    size_t advance(size_t e, unsigned short unit) const {
        switch (exp_[e]) {
            case kStar:
                return e;
            case kQuestion:
                return e + 1;
            case kOpenClass: {
                const size_t close = classClose(e);
                return close != kNone && classTakes(e, close, unit) ? close + 1 : kNone;
            }
            case kEscape:
                return e + 1 < expLength_ && exp_[e + 1] == unit ? e + 2 : kNone;
            default:
                return exp_[e] == unit ? e + 1 : kNone;
        }
    }

    // Runs the part [partStart, partEnd) over the text from `from`.
    Outcome simulate(size_t partStart, size_t partEnd, size_t from, Start start, Finish finish) {
        ++generation_;
        accepted_ = false;
        current_.clear();
        enter(partStart, from, partEnd, current_);
        for (size_t t = from;; ++t) {
            if (accepted_ && (finish == kEarliestEnd || t == textLength_))
                return {RegExp::kMatch, t};
            if (t == textLength_) {
                const bool live = start == kSearch || !current_.empty();
                return {live ? RegExp::kAborted : RegExp::kNoMatch, t};
            }
            if (start == kAnchored && current_.empty()) return {RegExp::kNoMatch, t};
            ++generation_;
            accepted_ = false;
            next_.clear();
            for (size_t e : current_) {
                const size_t next = advance(e, text_[t]);
                if (next != kNone) enter(next, t + 1, partEnd, next_);
            }
            if (start == kSearch) enter(partStart, t + 1, partEnd, next_);
            current_.swap(next_);
        }
    }

    const unsigned short* text_;
    const unsigned short* exp_;
    size_t textLength_;
    size_t expLength_;
    BoundedArray<size_t> groupClose_;
    BoundedArray<size_t> nextBar_;
    BoundedArray<size_t> mark_;
    size_t generation_ = 0;
    bool accepted_ = false;
    BoundedArray<size_t> current_, next_, pending_;
};

}  // namespace

int RegExp::validSubExpression(const unsigned short* exp, unsigned short stop) {
    if (exp == nullptr) return RegExp::kInvalidExpression;
    ValidityCheck check(exp);
    if (!check.prepare()) return RegExp::kInvalidExpression;
    return check.scan(stop);
}

bool RegExp::validRegularExpression(const unsigned short* exp) {
    return validSubExpression(exp, 0) != RegExp::kInvalidExpression;
}

bool RegExp::simpleRegularExpression(const unsigned short* exp) {
    return validSubExpression(exp, 0) == RegExp::kPlainExpression;
}

bool RegExp::search(const unsigned short* text, unsigned textLength, const unsigned short* exp,
                    unsigned expLength) {
    // Both arrays are copied with terminators: callers pass counted arrays.
    BoundedArray<unsigned short> expression;
    if (!terminated(exp, expLength, expression)) return false;
    const int valid = validSubExpression(expression.data(), 0);
    if (valid == RegExp::kInvalidExpression) return false;
    if (valid == RegExp::kPlainExpression)
        return Unicode::compare(text, static_cast<int32_t>(textLength), exp,
                                static_cast<int32_t>(expLength)) == 0;
    return regularExpressionMatch(text, textLength, exp, expLength);
}

bool RegExp::regularExpressionMatch(const unsigned short* text, unsigned textLength,
                                    const unsigned short* exp, unsigned expLength) {
    BoundedArray<unsigned short> subject, expression;
    if (!terminated(text, textLength, subject) || !terminated(exp, expLength, expression))
        return false;
    // The last '~' not escaped splits the expression: texts that match the first part and not
    // the second. Both matchers are made before either runs: running out of memory for the
    // second must not read as "the text does not match the second part".
    for (unsigned i = expLength; i-- > 1;) {
        if (expression[i] == kTilde && expression[i - 1] != kEscape) {
            expression[i] = 0;
            Matcher first(subject.data(), expression.data());
            Matcher second(subject.data(), expression.data() + i + 1);
            if (!first.prepare() || !second.prepare()) return false;
            return first.run() == RegExp::kMatch && second.run() != RegExp::kMatch;
        }
    }
    return shexpressionMatch(subject.data(), expression.data()) == RegExp::kMatch;
}

int RegExp::shexpressionMatch(const unsigned short* text, const unsigned short* exp) {
    if (text == nullptr || exp == nullptr) return RegExp::kNoMatch;
    Matcher matcher(text, exp);
    if (!matcher.prepare()) return RegExp::kNoMatch;
    return matcher.run();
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

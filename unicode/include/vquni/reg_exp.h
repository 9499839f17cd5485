// RegExp: whole-text matching of UTF-16 texts against shell-style expressions: '*', '?',
// classes "[...]" ("[^...]" negated, "[a-z]" a range between two letters), the end anchor '$',
// unions "(a|b)", escapes with '\' and "first~second" (texts that match the first part and not
// the second). Neither the check nor the match takes stack per text unit or nesting level, and a
// match takes time in proportion to at most text length x expression length.
#ifndef VQUNI_REG_EXP_H
#define VQUNI_REG_EXP_H

class RegExp {
  public:
    // Results of shexpressionMatch and handleUnion.
    static constexpr int kMatch = 0;    // the whole text matches
    static constexpr int kNoMatch = 1;  // it does not
    // The text ran out while the expression still needed units (a '*' before stops trying
    // further positions).
    static constexpr int kAborted = -1;

    // The markers of validSubExpression; any other result is a position.
    static constexpr int kPlainExpression = -1;    // no special unit: plain comparison suffices
    static constexpr int kInvalidExpression = -2;  // not a valid expression

    // The validity check of a NUL-terminated expression, scanning up to NUL or `stop`:
    // kPlainExpression when stop is 0 and nothing special was seen, kInvalidExpression when
    // invalid, else the position where the scan ended.
    static int validSubExpression(const unsigned short* exp, unsigned short stop);
    static bool validRegularExpression(const unsigned short* exp);
    static bool simpleRegularExpression(const unsigned short* exp);

    // Counted arrays (they need no terminator): false for an invalid expression; an expression
    // without special units compares exactly; any other is matched.
    static bool search(const unsigned short* text, unsigned textLength, const unsigned short* exp,
                       unsigned expLength);
    static bool regularExpressionMatch(const unsigned short* text, unsigned textLength,
                                       const unsigned short* exp, unsigned expLength);
    // NUL-terminated text and expression: kMatch, kNoMatch or kAborted.
    static int shexpressionMatch(const unsigned short* text, const unsigned short* exp);
    // The same for an expression that starts with a union.
    static int handleUnion(const unsigned short* text, const unsigned short* exp);
};

#endif

// RegExp: whole-text matching of UTF-16 texts against shell-style expressions: '*', '?',
// classes "[...]" ("[^...]" negated, "[a-z]" a range between two letters), the end anchor '$',
// unions "(a|b)", escapes with '\' and "first~second" (texts that match the first part and not
// the second). Neither the check nor the match takes stack per text unit or nesting level, and a
// match takes time in proportion to at most text length x expression length.
#ifndef VQUNI_REG_EXP_H
#define VQUNI_REG_EXP_H

class RegExp {
  public:
    // The validity check of a NUL-terminated expression, scanning up to NUL or `stop`: -1 when
    // stop is 0 and nothing special was seen, -2 when invalid, else the position where the scan
    // ended.
    static int validSubExpression(const unsigned short* exp, unsigned short stop);
    static bool validRegularExpression(const unsigned short* exp);
    static bool simpleRegularExpression(const unsigned short* exp);

    // Counted arrays (they need no terminator): false for an invalid expression; an expression
    // without special units compares exactly; any other is matched.
    static bool search(const unsigned short* text, unsigned textLength, const unsigned short* exp,
                       unsigned expLength);
    static bool regularExpressionMatch(const unsigned short* text, unsigned textLength,
                                       const unsigned short* exp, unsigned expLength);
    // NUL-terminated text and expression: 0 match, 1 no match, -1 the text ran out while the
    // expression needed more.
    static int shexpressionMatch(const unsigned short* text, const unsigned short* exp);
    // The same for an expression that starts with a union.
    static int handleUnion(const unsigned short* text, const unsigned short* exp);
};

#endif

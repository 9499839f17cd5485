// RegExp against Python's fnmatch.fnmatchcase on generated '*', '?' and literal patterns and on
// pathological ones, against Python's re on generated unions and classes, the listed edge cases,
// unions, exclusion with '~', and nesting deeper than any stack.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "vqtest/command.h"
#include "vquni/reg_exp.h"
#include "vquni/unicode.h"
#include "vquni/unicode_string.h"

namespace {

std::vector<unsigned short> units(const std::string& s) {
    std::vector<unsigned short> u;
    for (unsigned char c : s) u.push_back(c);
    return u;
}

bool search(const std::string& text, const std::string& exp) {
    // Counted arrays without terminators, as callers pass them.
    const std::vector<unsigned short> t = units(text), e = units(exp);
    return RegExp::search(t.data(), static_cast<unsigned>(t.size()), e.data(),
                          static_cast<unsigned>(e.size()));
}

std::string python(const std::string& script) {
    return vqtest::capture(std::string(VQ_PYTHON) + " -c " + vqtest::quote(script));
}

// Checks every "expression text 0|1" line the Python script prints ("-" for empty); the number
// of lines.
int agreesWithPeer(const std::string& script) {
    std::istringstream lines(python(script));
    std::string pattern, text;
    int expected = 0, cases = 0;
    while (lines >> pattern >> text >> expected) {
        if (pattern == "-") pattern.clear();
        if (text == "-") text.clear();
        EXPECT_EQ(search(text, pattern), expected == 1)
            << "'" << pattern << "' on '" << text << "'";
        ++cases;
    }
    return cases;
}

TEST(UnicodeRegExp, AgreesWithPythonFnmatchcase) {
    const std::string script = R"PY(
import fnmatch, random
random.seed(7)
for _ in range(3000):
    pattern = ''.join(random.choice('ab*?') for _ in range(random.randint(0, 6)))
    text = ''.join(random.choice('ab') for _ in range(random.randint(0, 7)))
    print(pattern or '-', text or '-', int(fnmatch.fnmatchcase(text, pattern)))
)PY";
    EXPECT_EQ(agreesWithPeer(script), 3000);
}

TEST(UnicodeRegExp, ListedCases) {
    struct Case {
        const char* text;
        const char* exp;
        bool match;
    };
    const Case cases[] = {
        {"abc", "a*c", true},
        {"abc", "a*", true},
        {"abc", "*b", false},
        {"", "*$", true},
        {"abc", "*$", true},
        {"a", "a$", true},
        {"ab", "a$", false},
        {"q", "[a-z]", true},
        {"q", "[^a-z]", false},
        {"1", "[^a-z]", true},
        {"0", "[0-9]", true},
        {"-", "[0-9]", true},
        {"9", "[0-9]", true},
        {"5", "[0-9]", false},
        {"a\\*", "a\\*", true},
        {"a*", "a\\*", false},
        {"x*", "?\\*", true},
        {"xy", "?\\*", false},
        {"^", "[^]", true},
        {"b", "[]b]", false},
        {"b", "[b]]", false},
        {"abc", "abc", true},
        {"ab", "abc", false},
        {"abc", "a?c*", true},
        // unions: each alternative followed by the rest
        {"a", "(a|b)", true},
        {"b", "(a|b)", true},
        {"c", "(a|b)", false},
        {"xbz", "x(a|b)z", true},
        {"xabz", "x(a|b)z", false},
        {"cab", "*(ab|x)", true},
        {"ab", "*(abc|b)", true},
        {"aq", "(a*|b)q", true},
        {"a|b", "(a\\|b|c)", true},
        // a union inside an alternative is not a valid expression
        {"bd", "(a|b(c|d))", false},
        // exclusion: matches the first part and not the second
        {"abc", "a*~*c", false},
        {"abd", "a*~*c", true},
        {"xbd", "a*~*c", false},
        {"a~b", "a\\~b", false},
        {"a\\~b", "a\\~b", true},
        {"x~", "?\\~", true},
        // invalid expressions never match
        {"(a)", "(a)", false},
        {"", "()", false},
        {"[]", "[]", false},
        {"a", "a~b~c", false},
        {"a", "[abc", false},
        {"a", "a)", false},
        {"a", "\\", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(search(c.text, c.exp), c.match) << "'" << c.exp << "' on '" << c.text << "'";
}

TEST(UnicodeRegExp, ValidityMarkers) {
    struct Case {
        const char* exp;
        int result;
    };
    const Case cases[] = {{"abc", -1},   {"a\\*", -1}, {"a*", 2},    {"(a|b)", 5},
                          {"(a)", -2},   {"()", -2},   {"[]", -2},   {"a~b", 3},
                          {"a~b~c", -2}, {"[a\\", -2}, {"(a|)", -2}, {"a]", -2}};
    for (const Case& c : cases) {
        const std::vector<unsigned short> e = [&] {
            std::vector<unsigned short> u = units(c.exp);
            u.push_back(0);
            return u;
        }();
        EXPECT_EQ(RegExp::validSubExpression(e.data(), 0), c.result) << c.exp;
        EXPECT_EQ(RegExp::validRegularExpression(e.data()), c.result != -2) << c.exp;
        EXPECT_EQ(RegExp::simpleRegularExpression(e.data()), c.result == -1) << c.exp;
    }
    // Invalid expressions handed straight to the matcher stop at their terminator.
    const std::vector<unsigned short> text = {'a', 0}, open = {'[', 'a', 0}, esc = {'a', '\\', 0};
    EXPECT_EQ(RegExp::shexpressionMatch(text.data(), open.data()), 1);
    EXPECT_EQ(RegExp::shexpressionMatch(text.data(), esc.data()), -1);
}

TEST(UnicodeRegExp, PathologicalPatternsFinish) {
    const std::string many(5000, 'a');
    EXPECT_FALSE(search(many, "*a*a*a*a*b"));
    EXPECT_TRUE(search(many, "*a*a*a*a*a"));
    EXPECT_FALSE(search(many, "*(a|aa)*(a|aa)*(a|aa)*(a|aa)b"));
    EXPECT_TRUE(search(many + "b", "*(a|aa)*(a|aa)*(a|aa)*(a|aa)b"));
}

// Unions, classes, anchors, escapes and '~' on short texts against Python's re, through the
// regular expression each shell expression stands for.
TEST(UnicodeRegExp, AgreesWithPythonReOnUnionsAndClasses) {
    const std::string script = R"PY(
import random, re
random.seed(11)
PIECES = [('a', 'a'), ('b', 'b'), ('?', '.'), ('*', '.*'), ('[ab]', '[ab]'), ('[^a]', '[^a]'),
          ('[a-b]', '[ab]'), ('(a|b)', '(?:a|b)'), ('(ab|a)', '(?:ab|a)'), ('(a*|b)', '(?:a.*|b)'),
          ('(?|bb)', '(?:.|bb)'), ('(b|a$)', r'(?:b|a\Z)'), ('$', r'\Z'), ('\\*', r'\*')]
SPECIAL = set('*?[($~')
def expression():
    pieces = [random.choice(PIECES) for _ in range(random.randint(1, 5))]
    return ''.join(p[0] for p in pieces), ''.join(p[1] for p in pieces)
for _ in range(4000):
    shell, regex = expression()
    text = ''.join(random.choice('ab*') for _ in range(random.randint(0, 6)))
    if random.random() < 0.2:
        second, second_regex = expression()
        shell += '~' + second
        match = bool(re.fullmatch(regex, text, re.S)) and not re.fullmatch(second_regex, text, re.S)
    elif not SPECIAL & set(shell.replace('\\*', '')):
        match = text == shell
    else:
        match = bool(re.fullmatch(regex, text, re.S))
    print(shell, text or '-', int(match))
)PY";
    EXPECT_EQ(agreesWithPeer(script), 4000);
}

// Expressions that took a stack level per text unit, a trial of every position for every star
// before a union, or a search without memory past 2^24 pairs: each answers as fnmatch does, with
// "[ab]" for "(a|b)" and the alternatives of "(a|aa)" spelled out.
TEST(UnicodeRegExp, PathologicalCasesAnswerAsFnmatch) {
    const std::string script = R"PY(
import fnmatch
print(int(fnmatch.fnmatchcase('a' * 100000, '*a' * 100000)))
print(int(fnmatch.fnmatchcase('a' * 100000, '[ab]' * 100000)))
print(int(fnmatch.fnmatchcase('ab' * 5000, '*[ab]' * 150 + 'c')))
print(int(any(fnmatch.fnmatchcase('a' * 16200, 'a' * k + 'c' + 'x' * 800) for k in range(40, 81))))
)PY";
    std::istringstream answers(python(script));
    struct Case {
        std::string text;
        std::string exp;
    };
    auto repeat = [](const std::string& s, size_t n) {
        std::string r;
        for (size_t i = 0; i < n; ++i) r += s;
        return r;
    };
    const Case cases[] = {
        {std::string(100000, 'a'), repeat("*a", 100000)},
        {std::string(100000, 'a'), repeat("(a|b)", 100000)},
        {repeat("ab", 5000), repeat("*(a|b)", 150) + "c"},
        {std::string(16200, 'a'), repeat("(a|aa)", 40) + "c" + std::string(800, 'x')},
    };
    for (const Case& c : cases) {
        int expected = -1;
        ASSERT_TRUE(answers >> expected);
        EXPECT_EQ(search(c.text, c.exp), expected == 1) << c.exp.substr(0, 20);
    }
}

// Nesting that the validity check and the matcher used to follow with a stack level each.
TEST(UnicodeRegExp, DeepNestingNeedsNoStack) {
    const size_t depth = 300000;
    const std::string nested = std::string(depth, '(') + "a|b" + std::string(depth, ')');
    EXPECT_FALSE(search("a", nested));
    std::vector<unsigned short> exp = units(nested);
    exp.push_back(0);
    EXPECT_FALSE(RegExp::validRegularExpression(exp.data()));
    // The matcher alone takes the nested groups as unions.
    const std::vector<unsigned short> a = {'a', 0}, c = {'c', 0};
    EXPECT_EQ(RegExp::shexpressionMatch(a.data(), exp.data()), 0);
    EXPECT_EQ(RegExp::shexpressionMatch(c.data(), exp.data()), 1);
}

TEST(UnicodeRegExp, ThroughTheCharacterProperties) {
    const unsigned short text[] = {'c', 0x00E9, 'l', 'a'};
    EXPECT_EQ(Unicode::regularExpressionSearch(text, 4, "c\xE9*"), 1);
    EXPECT_EQ(Unicode::regularExpressionSearch(text, 4, "c?l"), 0);
    const unsigned short pattern[] = {'*', 'l', '?'};
    EXPECT_EQ(Unicode::regularExpressionSearch(text, 4, pattern, 3), 1);
    EXPECT_EQ(Unicode::regularExpressionSearch(text, 3, pattern, 3), 0);
    // Plain patterns compare with the given lengths.
    EXPECT_EQ(Unicode::regularExpressionSearch(text, 2, text, 2), 1);
}

}  // namespace

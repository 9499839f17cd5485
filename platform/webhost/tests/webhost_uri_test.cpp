// Request-path decoding and urlencoded parameters against Python's urllib, and the check that
// keeps decoded paths inside the folder they are joined to.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "vqapi.h"
#include "vqtest/command.h"
#include "vqtest/files.h"
#include "vqtest/hex.h"
#include "vqtest/temp_dir.h"

namespace {

using vqtest::hex;

// Python's answers for each input, one line each.
std::vector<std::string> peer(const std::string& mode, const std::vector<std::string>& inputs) {
    vqtest::TempDir dir("webhost-uri");
    std::string text;
    // Hex keeps each input on a line of its own even when it holds newlines, NULs or bytes that
    // are not UTF-8; an empty input becomes an empty line.
    for (auto& in : inputs) text += hex(in) + "\n";
    EXPECT_TRUE(vqtest::writeFile(dir / "in", text));
    int status = -1;
    std::string out = vqtest::capture(VQ_PYTHON " " + vqtest::dataFile("uri_peer.py") + " " + mode +
                                          " < " + vqtest::quote(dir / "in"),
                                      &status);
    EXPECT_EQ(status, 0);
    std::vector<std::string> lines;
    size_t start = 0;
    // An empty answer still yields an entry, so answer i stays paired with input i. Text after the
    // last newline is dropped.
    for (size_t nl; (nl = out.find('\n', start)) != std::string::npos; start = nl + 1)
        lines.push_back(out.substr(start, nl - start));
    // ASSERT_EQ needs a function returning void, so a wrong count does not stop here; callers
    // bound their loops by both sizes.
    EXPECT_EQ(lines.size(), inputs.size());
    return lines;
}

// Writes the parsed list as hex name:value pairs joined by commas, so "a=1" becomes "61:31". A
// pair with both parts empty gives ":", which keeps it distinct from "-", the empty list.
std::string ours(const std::string& text) {
    VqParamList* list = INTutil_parse_params(text.data(), text.size());
    std::string out;
    for (int i = 0; i < list->count; ++i) {
        const VqParamItem& item = list->items[i];
        if (i > 0) out += ",";
        // The stored lengths, not the terminators, bound the copy, so a NUL decoded from "%00"
        // stays in the text.
        out += hex(std::string(item.name, item.nameLength)) + ":" +
               hex(std::string(item.value, item.valueLength));
    }
    INTutil_free_params(list);
    return out.empty() ? "-" : out;
}

// A fixed seed gives the same 400 texts on every run, each 0 to 39 bytes long.
std::vector<std::string> randomTexts(unsigned seed, const std::string& alphabet) {
    std::mt19937 rng(seed);
    std::vector<std::string> texts;
    for (int i = 0; i < 400; ++i) {
        std::string s;
        for (size_t n = rng() % 40; n > 0; --n) s += alphabet[rng() % alphabet.size()];
        texts.push_back(s);
    }
    return texts;
}

// "%" fills 3 of the 40 places to make escapes, whole and broken, more frequent. The NUL is
// appended separately because a literal would end at it.
const std::string kAlphabet =
    std::string("&=+%%%0123456789abcdefABCDEFzG;/. ?#") + "\xc3\xa9\xff" + std::string(1, '\0');

TEST(WebhostUriTest, DecodedPathsMatchPython) {
    std::vector<std::string> targets = {
        "/a%20b",  "/%41%42%43", "/%zz",      "/%4",  "/%",   "/%%41", "/a+b",
        "/%C3%A9", "/%e2%82%AC", "/%2e%2e/x", "/%00", "/%2F", "/x%4g", ""};
    auto more = randomTexts(7, kAlphabet);
    targets.insert(targets.end(), more.begin(), more.end());
    auto want = peer("unquote", targets);
    for (size_t i = 0; i < targets.size() && i < want.size(); ++i) {
        std::string t = targets[i];
        // Decoding overwrites the copy and returns the new length; targets[i] stays intact for the
        // failure message.
        t.resize(INTutil_uri_unescape(&t[0], t.size()));
        EXPECT_EQ(hex(t), want[i]) << "target " << hex(targets[i]);
    }
}

TEST(WebhostUriTest, UrlencodedParametersMatchPython) {
    std::vector<std::string> texts = {
        "a=1&b", "a=%41+b", "%zz=1", "=x",  "a=1&&a=2",    "name=%E2%82%AC&x=%C3%A9t%C3%A9",
        "&",     "",        "a==b",  "+=+", "a=1&b=2&c=3", "k=%2",
        "x=%00y"};
    auto more = randomTexts(11, kAlphabet);
    texts.insert(texts.end(), more.begin(), more.end());
    auto want = peer("qsl", texts);
    for (size_t i = 0; i < texts.size() && i < want.size(); ++i)
        EXPECT_EQ(ours(texts[i]), want[i]) << "text " << hex(texts[i]);
}

// Dots count as evil only when "." or ".." is a whole segment, so "/a..b/c" and "/a/..." pass.
TEST(WebhostUriTest, EvilPaths) {
    struct Case {
        const char* path;
        int evil;
    } cases[] = {{"/", 0},      {"/a/b.html", 0}, {"/a..b/c", 0}, {"/.hidden", 0}, {"/a/...", 0},
                 {"", 1},       {"a/b", 1},       {"//a", 1},     {"/a//b", 1},    {"/./a", 1},
                 {"/a/./b", 1}, {"/../a", 1},     {"/a/../b", 1}, {"/a/.", 1},     {"/a/..", 1},
                 {"/..", 1},    {"/.", 1}};
    for (const Case& c : cases) EXPECT_EQ(INTutil_uri_is_evil(c.path), c.evil) << c.path;
    EXPECT_EQ(INTutil_uri_is_evil(nullptr), 1);
}

}  // namespace

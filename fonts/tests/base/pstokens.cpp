// pstokens FILE...: reads PostScript files token by token with PSScanner and prints every token as
// Ghostscript's loop `{dup token not {exit} if ==} loop` prints it, so the two can be compared line
// for line. With several files each is introduced by a line "%%file NAME". A scan error is printed
// to standard error and ends the program with status 1; a file that cannot be read with status 2.
//
// As in Ghostscript's output: a procedure is one token printed in braces; a literal name is "/"
// and its text; a string is printed in parentheses with \ escapes, cut after 200 bytes with "...";
// a real is printed as a single-precision value. An immediately evaluated name (//add) prints as
// the operator Ghostscript finds for it (--add--), which holds for the names of operators.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/ps_scanner.h"

using tessmer::PSScanner;

namespace {

std::string formatString(const tessmer::lstring& s) {
    std::string out = "(";
    unsigned n = s.length() > 200 ? 200 : s.length();
    for (unsigned i = 0; i < n; ++i) {
        unsigned char c = s.data()[i];
        switch (c) {
            case '(':
                out += "\\(";
                break;
            case ')':
                out += "\\)";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\b':
                out += "\\b";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\f':
                out += "\\f";
                break;
            case '\r':
                out += "\\r";
                break;
            default:
                if (c >= 0x20 && c < 0x7F) {
                    out += static_cast<char>(c);
                } else {
                    char octal[8];
                    std::snprintf(octal, sizeof octal, "\\%03o", c);
                    out += octal;
                }
        }
    }
    if (s.length() > 200) out += "...";
    return out + ")";
}

// Shortest of %g and %.9g that reads back as the same single-precision value, with ".0" added
// to a number that would otherwise look like an integer.
std::string formatReal(double v) {
    float f = static_cast<float>(v);
    char text[64];
    std::snprintf(text, sizeof text, "%g", static_cast<double>(f));
    if (std::strtof(text, nullptr) != f)
        std::snprintf(text, sizeof text, "%.9g", static_cast<double>(f));
    std::string out = text;
    if (out.find_first_of(".en") == std::string::npos) out += ".0";
    return out;
}

std::string text(const tessmer::lstring& s) {
    return std::string(reinterpret_cast<const char*>(s.data()), s.length());
}

// The printed form of the next object, or false at the end of input. A "}" ends the procedure
// being read (closed is set).
bool nextObject(PSScanner& scanner, std::string& out, bool& closed) {
    PSScanner::psToken t;
    closed = false;
    int kind = scanner.getToken(t);
    switch (kind) {
        case PSScanner::kTokEnd:
            return false;
        case PSScanner::kTokInteger:
            out = std::to_string(t.integer);
            return true;
        case PSScanner::kTokReal:
            out = formatReal(t.real);
            return true;
        case PSScanner::kTokString:
            out = formatString(t.text);
            return true;
        case PSScanner::kTokName:
            out = text(t.text);
            return true;
        case PSScanner::kTokCloseBrace:
            closed = true;
            return true;
        case PSScanner::kTokOpenBrace: {
            std::vector<std::string> items;
            std::string item;
            bool end = false;
            while (nextObject(scanner, item, end) && !end) items.push_back(item);
            out = "{";
            for (size_t i = 0; i < items.size(); ++i) out += (i ? " " : "") + items[i];
            out += "}";
            return true;
        }
        case PSScanner::kTokSlash:
        case PSScanner::kTokDoubleSlash: {
            PSScanner::psToken name;
            int next = scanner.getToken(name);
            std::string nameText = next == PSScanner::kTokEnd ? "" : text(name.text);
            out = kind == PSScanner::kTokSlash ? "/" + nameText : "--" + nameText + "--";
            return true;
        }
        default:
            out = "?";
            return true;
    }
}

}  // namespace

int main(int argc, char** argv) {
    std::string out;
    for (int i = 1; i < argc; ++i) {
        if (argc > 2) out += std::string("%%file ") + argv[i] + "\n";
        try {
            PSScanner scanner{tessmer::filename(argv[i])};
            std::string object;
            bool closed = false;
            while (nextObject(scanner, object, closed)) {
                if (closed) continue;  // a "}" outside a procedure; Ghostscript refuses it too
                out += object;
                out += '\n';
            }
        } catch (const PSScanner::scanerror& e) {
            std::fwrite(out.data(), 1, out.size(), stdout);
            std::fprintf(stderr, "pstokens: %s:%d: %s %s\n", argv[i], e.line(), e.codestr(),
                         e.message().c_str());
            return 1;
        } catch (const tessmer::file::fileerror& e) {
            std::fwrite(out.data(), 1, out.size(), stdout);
            std::fprintf(stderr, "pstokens: %s: %s\n", argv[i], e.message().c_str());
            return 2;
        }
        if (out.size() > (1u << 20)) {
            std::fwrite(out.data(), 1, out.size(), stdout);
            out.clear();
        }
    }
    std::fwrite(out.data(), 1, out.size(), stdout);
    return 0;
}

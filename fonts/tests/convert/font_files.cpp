// Test helpers for font files, writer output and hex strings.
#include "font_files.h"

#include <stdexcept>

#include "vqtest/files.h"

namespace tessmer_test {

// Carries bytes between the tests and code that works on files: writeFont() gives them a path,
// printed() collects in memory what a callback writes to a FILE*, and hexStrings() turns hex text
// back into bytes. Failures throw std::runtime_error, so a test stops there and does not go on
// with bad data.
std::string writeFont(const vqtest::TempDir& dir, const std::string& name,
                      const std::string& bytes) {
    std::string path = dir / name;
    if (!vqtest::writeFile(path, bytes)) throw std::runtime_error("cannot write " + path);
    return path;
}

std::string printed(const std::function<void(FILE*)>& write) {
    char* text = nullptr;
    size_t size = 0;
    FILE* out = open_memstream(&text, &size);
    if (out == nullptr) throw std::runtime_error("open_memstream failed");
    try {
        write(out);
    } catch (...) {
        std::fclose(out);
        std::free(text);
        throw;
    }
    // open_memstream settles text and size only on a flush or close, so the stream is closed
    // before the string is built.
    std::fclose(out);
    std::string s(text, size);
    std::free(text);
    return s;
}

std::vector<std::string> hexStrings(const std::string& text, size_t start) {
    std::vector<std::string> strings;
    for (size_t at = text.find('<', start); at != std::string::npos; at = text.find('<', at)) {
        size_t end = text.find('>', at);
        if (end == std::string::npos) throw std::runtime_error("unclosed hex string");
        std::string bytes;
        int high = -1;
        for (size_t i = at + 1; i < end; ++i) {
            char c = text[i];
            // Lower-case digits are refused. A line break between two digits is skipped, so 4 and
            // 1 on separate lines still give 0x41.
            int v = c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
            if (v < 0) {
                if (c != '\n') throw std::runtime_error("not a hex digit in a string");
                continue;
            }
            if (high < 0) {
                high = v;
            } else {
                bytes += static_cast<char>(high * 16 + v);
                high = -1;
            }
        }
        strings.push_back(bytes);
        at = end + 1;
    }
    return strings;
}

std::string tableFolder() {
    return VQ_PROGRAM_TESSMER_XLT_TABLES;
}

}  // namespace tessmer_test

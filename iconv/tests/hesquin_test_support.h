// The module as its tests drive it: loaded by the platform's module loader from the build tree's
// module directory (VQ_ICV_MODULE_DIR), one call at a time with a given room, and UTF-8 of a
// scalar value.
#ifndef HESQUIN_TEST_SUPPORT_H
#define HESQUIN_TEST_SUPPORT_H

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <string>

#include "icv_loader.h"

namespace hesquintest {

// What one _icv_iconv call did.
struct Outcome {
    size_t result = 0;
    int error = 0;  // errno after the call
    size_t consumed = 0;
    std::string output;
    size_t roomLeft = 0;
};

// One descriptor of the module, opened through the loader.
class Module {
  public:
    Module() : cd_(icv_open("BIG5-HKSCS", "UTF-8")) {
        EXPECT_NE(cd_, reinterpret_cast<icv_t>(-1))
            << "the module cannot be loaded from " << icv_module_directory();
    }
    ~Module() {
        if (ok()) icv_close(cd_);
    }
    Module(const Module&) = delete;
    Module& operator=(const Module&) = delete;

    bool ok() const { return cd_ != reinterpret_cast<icv_t>(-1); }

    // Converts `in` with `room` bytes of output room, errno set to a sentinel first so a call that
    // leaves it alone shows.
    Outcome convert(const std::string& in, size_t room) {
        Outcome o;
        std::string buf(room + 1, '\xEE');  // one guard byte past the room
        const char* ip = in.data();
        size_t inleft = in.size();
        char* op = &buf[0];
        size_t outleft = room;
        errno = ENOTTY;
        o.result = ok() ? icv_conv(cd_, &ip, &inleft, &op, &outleft) : static_cast<size_t>(-1);
        o.error = errno;
        o.consumed = static_cast<size_t>(ip - in.data());
        EXPECT_EQ(o.consumed + inleft, in.size());
        EXPECT_EQ(static_cast<size_t>(op - buf.data()) + outleft, room);
        EXPECT_EQ(buf[room], '\xEE') << "written past the room";
        o.output.assign(buf.data(), static_cast<size_t>(op - buf.data()));
        o.roomLeft = outleft;
        return o;
    }

    icv_t handle() const { return cd_; }

  private:
    icv_t cd_;
};

inline std::string utf8(uint32_t u) {
    std::string s;
    if (u < 0x80) {
        s += static_cast<char>(u);
    } else if (u < 0x800) {
        s += static_cast<char>(0xC0 | u >> 6);
        s += static_cast<char>(0x80 | (u & 0x3F));
    } else if (u < 0x10000) {
        s += static_cast<char>(0xE0 | u >> 12);
        s += static_cast<char>(0x80 | (u >> 6 & 0x3F));
        s += static_cast<char>(0x80 | (u & 0x3F));
    } else {
        s += static_cast<char>(0xF0 | u >> 18);
        s += static_cast<char>(0x80 | (u >> 12 & 0x3F));
        s += static_cast<char>(0x80 | (u >> 6 & 0x3F));
        s += static_cast<char>(0x80 | (u & 0x3F));
    }
    return s;
}

inline bool isSurrogate(uint32_t u) {
    return u >= 0xD800 && u <= 0xDFFF;
}

// The two bytes of a code, or "??" for 0.
inline std::string codeBytes(uint32_t code) {
    if (code == 0) return "??";
    return std::string{static_cast<char>(code >> 8), static_cast<char>(code & 0xFF)};
}

}  // namespace hesquintest

#endif

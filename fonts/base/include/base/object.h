// Root classes of the font library's own class library: the common base, the countable and the
// hashable interfaces, and the one error the containers raise for a caller's mistake.
#ifndef TESSMER_BASE_OBJECT_H
#define TESSMER_BASE_OBJECT_H

#include <cstdint>
#include <stdexcept>

namespace tessmer {

// Positions and counts are unsigned 32-bit; this value is "the rest of the text" as a count and
// "not found" as a search result.
constexpr unsigned kRest = 0xFFFFFFFFu;
constexpr unsigned kNotFound = 0xFFFFFFFFu;

class TObject {
  public:
    virtual ~TObject() = default;
};

class collection : public TObject {
  public:
    virtual unsigned count() const = 0;
    virtual void clear() = 0;
};

class hashable : public TObject {
  public:
    virtual uint32_t hash() const = 0;
};

// A broken internal condition or a caller's misuse (for example current() on an empty list). The
// library lives inside a Java VM, so these are thrown rather than ending the process; the text
// names the condition that failed.
class LogicError : public std::logic_error {
  public:
    explicit LogicError(const char* condition) : std::logic_error(condition) {}
};

}  // namespace tessmer

#endif

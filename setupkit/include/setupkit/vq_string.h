// VqString: the setup kit's reference-counted byte string.
// Copies share one immutable representation; an empty string hands out a null data().
#ifndef VQ_STRING_H
#define VQ_STRING_H

// The shared representation: one heap object per distinct text.
struct VqStringRep {
    int refCount;  // number of VqString objects pointing at it
    char* data;    // the bytes and a terminating NUL (array new)
    int size;      // text length plus one
};

class VqString {
  public:
    VqString();
    VqString(const char* s);
    // The first n bytes of s; never reads past a NUL or past n bytes (strnlen).
    VqString(const char* s, int n);
    // The first na bytes of a followed by the first nb bytes of b, each clamped at its NUL.
    VqString(const char* a, long na, const char* b, long nb);
    VqString(const VqString& other);
    virtual ~VqString();

    // Null when the string is empty, never "".
    virtual const char* data() const;
    virtual long length() const;

    // Makes the string hold the first n bytes of s (as the two-argument constructor).
    void init(const char* s, int n);
    // Takes other's representation; an empty other changes nothing.
    void assign(const VqString& other);
    // Releases the representation; the string becomes empty.
    void clear();

    VqString& operator=(const char* s);
    VqString& operator=(const VqString& other);

    // An empty string equals both null and "".
    int operator==(const char* s) const;
    int operator==(const VqString& other) const;
    int operator!=(const char* s) const { return !(*this == s); }
    int operator!=(const VqString& other) const { return !(*this == other); }

  private:
    // NOLINTBEGIN(readability-identifier-naming): the representation's fields as the design names
    // them
    VqStringRep* rep;
    const char* text;
    int len;
    // NOLINTEND(readability-identifier-naming)
};

VqString operator+(const VqString& a, const VqString& b);
VqString operator+(const VqString& a, const char* s);
VqString operator+(const char* s, const VqString& a);

#endif

// Keys of Hashtable: the abstract Hashkey and the two concrete keys, a UnicodeString and a 32-bit
// number. A key's class is told by getDynamicClassID(), so keys of different classes never
// compare equal.
#ifndef VQUNI_HASHKEY_H
#define VQUNI_HASHKEY_H

#include <cstdint>

#include "unicode_string.h"

class Hashkey {
  public:
    virtual ~Hashkey();
    virtual int32_t hashCode() const = 0;
    virtual bool operator==(const Hashkey& other) const = 0;
    virtual const void* getDynamicClassID() const = 0;
};

// Holds its own copy of the string.
class UnicodeStringKey : public Hashkey {
  public:
    explicit UnicodeStringKey(const UnicodeString& string);
    ~UnicodeStringKey() override;
    int32_t hashCode() const override;
    bool operator==(const Hashkey& other) const override;
    const void* getDynamicClassID() const override { return &fgClassID; }
    const UnicodeString& string() const { return string_; }

    static const char fgClassID;

  private:
    UnicodeString string_;
};

class LongKey : public Hashkey {
  public:
    explicit LongKey(int32_t value);
    ~LongKey() override;
    int32_t hashCode() const override;
    bool operator==(const Hashkey& other) const override;
    const void* getDynamicClassID() const override { return &fgClassID; }
    int32_t value() const { return value_; }

    static const char fgClassID;

  private:
    int32_t value_;
};

#endif

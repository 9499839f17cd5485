// The two concrete hash keys.
#include "vquni/hashkey.h"

// Wraps a string or an integer as a key for Hashtable, which needs equal keys to give equal hash
// codes.
Hashkey::~Hashkey() {}

const char UnicodeStringKey::fgClassID = 0;
const char LongKey::fgClassID = 0;

UnicodeStringKey::UnicodeStringKey(const UnicodeString& string) : string_(string) {}
UnicodeStringKey::~UnicodeStringKey() {}

int32_t UnicodeStringKey::hashCode() const {
    return string_.hashCode();
}

bool UnicodeStringKey::operator==(const Hashkey& other) const {
    // The class identifiers are compared by address first, so the cast happens only for a key of
    // the same kind.
    return other.getDynamicClassID() == &fgClassID &&
           static_cast<const UnicodeStringKey&>(other).string_ == string_;
}

LongKey::LongKey(int32_t value) : value_(value) {}
LongKey::~LongKey() {}

int32_t LongKey::hashCode() const {
    return value_;
}

bool LongKey::operator==(const Hashkey& other) const {
    return other.getDynamicClassID() == &fgClassID &&
           static_cast<const LongKey&>(other).value_ == value_;
}

// The two concrete hash keys.
#include "vquni/hashkey.h"

Hashkey::~Hashkey() {}

const char UnicodeStringKey::fgClassID = 0;
const char LongKey::fgClassID = 0;

UnicodeStringKey::UnicodeStringKey(const UnicodeString& string) : fString(string) {}
UnicodeStringKey::~UnicodeStringKey() {}

int32_t UnicodeStringKey::hashCode() const {
    return fString.hashCode();
}

bool UnicodeStringKey::operator==(const Hashkey& other) const {
    return other.getDynamicClassID() == &fgClassID &&
           static_cast<const UnicodeStringKey&>(other).fString == fString;
}

LongKey::LongKey(int32_t value) : fValue(value) {}
LongKey::~LongKey() {}

int32_t LongKey::hashCode() const {
    return fValue;
}

bool LongKey::operator==(const Hashkey& other) const {
    return other.getDynamicClassID() == &fgClassID &&
           static_cast<const LongKey&>(other).fValue == fValue;
}

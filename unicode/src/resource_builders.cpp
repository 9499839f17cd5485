// List and two-dimensional value builders, growing by doubling from room for 32.
#include "resource_builders.h"

namespace {

const int32_t kStartRoom = 32;

// Doubles the room of an array holding `count` elements.
template <typename T>
void doubleRoom(T*& array, int32_t count, int32_t& room) {
    T* bigger = new T[room * 2];
    for (int32_t i = 0; i < count; ++i) bigger[i] = array[i];
    delete[] array;
    array = bigger;
    room *= 2;
}

}  // namespace

StringListBuilder::StringListBuilder()
    : fCount(0), fSize(kStartRoom), fStrings(new UnicodeString[kStartRoom]) {}

StringListBuilder::~StringListBuilder() {
    delete[] fStrings;
}

void StringListBuilder::grow() {
    doubleRoom(fStrings, fCount, fSize);
}

void StringListBuilder::add(const UnicodeString& string) {
    if (fCount == fSize) grow();
    fStrings[fCount++] = string;
}

void StringListBuilder::reset() {
    fCount = 0;
}

StringList* StringListBuilder::createList() const {
    UnicodeString* strings = new UnicodeString[fCount > 0 ? fCount : 1];
    for (int32_t i = 0; i < fCount; ++i) strings[i] = fStrings[i];
    return new StringList(strings, fCount);
}

String2dListBuilder::String2dListBuilder()
    : fRowCount(0), fRowSize(kStartRoom), fRowEnds(new int32_t[kStartRoom]) {}

String2dListBuilder::~String2dListBuilder() {
    delete[] fRowEnds;
}

void String2dListBuilder::growRowStart() {
    doubleRoom(fRowEnds, fRowCount, fRowSize);
}

void String2dListBuilder::newRow() {
    if (fRowCount == fRowSize) growRowStart();
    fRowEnds[fRowCount++] = fCount;
}

void String2dListBuilder::reset() {
    StringListBuilder::reset();
    fRowCount = 0;
}

String2dList* String2dListBuilder::create2dList() {
    newRow();
    const int32_t columns = fRowEnds[0];
    for (int32_t r = 1; r < fRowCount; ++r)
        if (fRowEnds[r] - fRowEnds[r - 1] != columns) return nullptr;
    UnicodeString** rows = new UnicodeString*[fRowCount];
    for (int32_t r = 0; r < fRowCount; ++r) {
        rows[r] = new UnicodeString[columns > 0 ? columns : 1];
        for (int32_t c = 0; c < columns; ++c) rows[r][c] = fStrings[r * columns + c];
    }
    return new String2dList(rows, fRowCount, columns);
}

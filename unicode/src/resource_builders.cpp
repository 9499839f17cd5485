// List and two-dimensional value builders, growing by doubling from room for 32. Memory is
// taken with new (std::nothrow); a builder that could not grow records it, and its lists are
// then not made.
#include "resource_builders.h"

#include <new>

namespace {

const int32_t kStartRoom = 32;

// Doubles the room of an array holding `count` elements (to the start room when it has none);
// false when memory ran out, which leaves the array as it was.
template <typename T>
bool doubleRoom(T*& array, int32_t count, int32_t& room) {
    const int32_t bigger = room > 0 ? room * 2 : kStartRoom;
    T* grown = new (std::nothrow) T[bigger];
    if (grown == nullptr) return false;
    for (int32_t i = 0; i < count; ++i) grown[i] = array[i];
    delete[] array;
    array = grown;
    room = bigger;
    return true;
}

// Releases the first `count` rows (null ones included) and the array of rows.
void deleteRows(UnicodeString** rows, int32_t count) {
    for (int32_t r = 0; r < count; ++r) delete[] rows[r];
    delete[] rows;
}

}  // namespace

StringListBuilder::StringListBuilder()
    : count_(0), size_(0), strings_(new (std::nothrow) UnicodeString[kStartRoom]), failed_(false) {
    if (strings_ != nullptr) size_ = kStartRoom;
}

StringListBuilder::~StringListBuilder() {
    delete[] strings_;
}

void StringListBuilder::grow() {
    if (!doubleRoom(strings_, count_, size_)) failed_ = true;
}

void StringListBuilder::add(const UnicodeString& string) {
    if (count_ == size_) grow();
    if (count_ == size_) return;  // no room: failed() says so
    strings_[count_] = string;
    if (strings_[count_].isBogus()) failed_ = true;
    ++count_;
}

void StringListBuilder::reset() {
    count_ = 0;
    failed_ = false;
}

StringList* StringListBuilder::createList() const {
    if (failed_) return nullptr;
    UnicodeString* strings = new (std::nothrow) UnicodeString[count_ > 0 ? count_ : 1];
    if (strings == nullptr) return nullptr;
    for (int32_t i = 0; i < count_; ++i) {
        strings[i] = strings_[i];
        if (strings[i].isBogus()) {
            delete[] strings;
            return nullptr;
        }
    }
    StringList* list = new (std::nothrow) StringList(strings, count_);
    if (list == nullptr) delete[] strings;
    return list;
}

String2dListBuilder::String2dListBuilder()
    : rowCount_(0), rowSize_(0), rowEnds_(new (std::nothrow) int32_t[kStartRoom]) {
    if (rowEnds_ != nullptr) rowSize_ = kStartRoom;
}

String2dListBuilder::~String2dListBuilder() {
    delete[] rowEnds_;
}

void String2dListBuilder::growRowStart() {
    if (!doubleRoom(rowEnds_, rowCount_, rowSize_)) failed_ = true;
}

void String2dListBuilder::newRow() {
    if (rowCount_ == rowSize_) growRowStart();
    if (rowCount_ == rowSize_) return;  // no room: failed() says so
    rowEnds_[rowCount_++] = count_;
}

void String2dListBuilder::reset() {
    StringListBuilder::reset();
    rowCount_ = 0;
}

String2dList* String2dListBuilder::create2dList() {
    newRow();
    if (failed_) return nullptr;
    const int32_t columns = rowEnds_[0];
    for (int32_t r = 1; r < rowCount_; ++r)
        if (rowEnds_[r] - rowEnds_[r - 1] != columns) return nullptr;
    UnicodeString** rows = new (std::nothrow) UnicodeString*[rowCount_];
    if (rows == nullptr) {
        failed_ = true;
        return nullptr;
    }
    for (int32_t r = 0; r < rowCount_; ++r) {
        rows[r] = new (std::nothrow) UnicodeString[columns > 0 ? columns : 1];
        bool copied = rows[r] != nullptr;
        for (int32_t c = 0; copied && c < columns; ++c) {
            rows[r][c] = strings_[r * columns + c];
            copied = !rows[r][c].isBogus();
        }
        if (!copied) {
            deleteRows(rows, r + 1);
            failed_ = true;
            return nullptr;
        }
    }
    String2dList* array = new (std::nothrow) String2dList(rows, rowCount_, columns);
    if (array == nullptr) {
        deleteRows(rows, rowCount_);
        failed_ = true;
    }
    return array;
}

// XlatManager: the translation tables found along a colon-separated directory list, in the order
// found, and the tables loaded from them on demand.
#include "convert/xlat.h"
#include "path_scan.h"

namespace tessmer {

// The path itself is not kept: directories are scanned here, so files added to them later stay
// unseen until setPath or addPath scans again.
XlatManager::XlatManager(const char* path) : bigEndian_(isCPUBigEndian()) {
    scan(path);
}

XlatManager::~XlatManager() {
    clear();
}

// The manager owns its records, so a pointer obtained from findTable dangles after this. Loaded
// tables are separate allocations and last until releaseTable.
void XlatManager::clear() {
    for (XlatDescRecord* r : records_) delete r;
    records_.clear();
}

void XlatManager::setPath(const char* path) {
    clear();
    scan(path);
}

void XlatManager::addPath(const char* path) {
    scan(path);
}

void XlatManager::scan(const char* path) {
    scanPathEntries(path, [this](const filename& name) {
        XlatDescRecord* r = ReadXlatDescRecord(name);
        if (r != nullptr) records_.push_back(r);
    });
}

// Scan order settles duplicates: the first record for a pair hides later ones, so a directory
// given to addPath cannot override an earlier one.
const XlatDescRecord* XlatManager::findTable(int source, int target) const {
    for (const XlatDescRecord* r : records_)
        if (r->source == source && r->target == target) return r;
    return nullptr;
}

// Null means either that no record has the pair or that its file could not be read. The caller
// hands a non-null result to releaseTable.
const unsigned char* XlatManager::loadTable(int source, int target) const {
    const XlatDescRecord* r = findTable(source, target);
    return r == nullptr ? nullptr : loadTable(r);
}

const unsigned char* XlatManager::loadTable(const XlatDescRecord* record) {
    return record == nullptr ? nullptr : ReadXlatTable(*record);
}

// The cast back matters: ReadXlatTable allocates an array of uint64_t, and delete[] must see that
// same type.
void XlatManager::releaseTable(const unsigned char* table) {
    delete[] reinterpret_cast<const uint64_t*>(table);
}

string XlatManager::GetDefaultString(const XlatDescRecord* record, int n) {
    for (const IDRecord& r : record->records)
        if (xlatID(r) == 0xFFFF && static_cast<int>(xlatID2(r)) == n) return r.name.getstring();
    return string();
}

lstring XlatManager::GetIDString(const XlatDescRecord* record, int id, int id2) {
    for (const IDRecord& r : record->records)
        if (static_cast<int>(xlatID(r)) == id && static_cast<int>(xlatID2(r)) == id2) return r.name;
    return lstring();
}

const char* XlatManager::encname(int id) {
    static const char* const kNames[] = {nullptr,     "Unicode (UCS-2)", "ShiftJIS", "Big5",
                                         "PRC",       "Wansung",         "Johab",    "CNS",
                                         "7 bit PRC", "CNS Plane 1",     "GBK"};
    // Slot 0 of kNames is null, so both ends are guarded: 10 gives "GBK", while 0 and 11 give the
    // unknown text.
    if (id < 1 || id > 10) return "***unknown encoding***";
    return kNames[id];
}

}  // namespace tessmer

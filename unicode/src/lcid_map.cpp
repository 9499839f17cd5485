// The language-id map: its 40 rows, built once and published under the process-wide lock, and
// the conversions in both directions.
#include "vquni/lcid_map.h"

#include <atomic>
#include <cstring>
#include <new>

#include "nls_mutex.h"

// Converts between numeric language ids and POSIX locale names, using static rows that are
// unpacked on first use into an array of ILcidPosixMap. Both conversions get that array from
// theMap, pick a row by language and let the row resolve the region. The array hangs on one atomic
// pointer: initializeMapRegions builds and publishes it, terminateLibrary frees it, and the next
// conversion builds it again. When no array can be had, the answer is the wildcard in one
// direction and 0 in the other.
const char ILcidPosixMap::fgWildCard[] = "??_??";

namespace {

struct Region {
    uint32_t id;
    const char* posix;
};

// A row with one region carries it in id and posix and leaves regions empty, since initialize
// stores that region itself. A row with several carries the two-letter language there, and
// buildMap adds its regions.
struct Row {
    uint32_t id;  // the bare language id for rows with several regions, else the region's
    const char* posix;
    uint32_t regionCount;
    Region regions[16];  // added one by one after initialisation (rows with several regions)
};

// Sorted by language code, and each row's regions by POSIX id, byte-wise: the searches rely on it.
const Row kRows[IGlobalLocales::kMapSize] = {
    {0x0436, "af_ZA", 1, {}},
    {0x01,
     "ar",
     16,
     {{0x3801, "ar_AE"},
      {0x3C01, "ar_BH"},
      {0x1401, "ar_DZ"},
      {0x0C01, "ar_EG"},
      {0x0801, "ar_IQ"},
      {0x2C01, "ar_JO"},
      {0x3401, "ar_KW"},
      {0x3001, "ar_LB"},
      {0x1001, "ar_LY"},
      {0x1801, "ar_MA"},
      {0x2001, "ar_OM"},
      {0x4001, "ar_QA"},
      {0x0401, "ar_SA"},
      {0x2801, "ar_SY"},
      {0x1C01, "ar_TN"},
      {0x2401, "ar_YE"}}},
    {0x0423, "be_BY", 1, {}},
    {0x0402, "bg_BG", 1, {}},
    {0x0403, "ca_ES", 1, {}},
    {0x0405, "cs_CS", 1, {}},
    {0x0406, "da_DK", 1, {}},
    {0x07,
     "de",
     5,
     {{0x0C07, "de_AT"},
      {0x0807, "de_CH"},
      {0x0407, "de_DE"},
      {0x1407, "de_LI"},
      {0x1007, "de_LU"}}},
    {0x0408, "el_GR", 1, {}},
    {0x09,
     "en",
     9,
     {{0x0C09, "en_AU"},
      {0x1009, "en_CA"},
      {0x0809, "en_GB"},
      {0x1809, "en_IE"},
      {0x2009, "en_JM"},
      {0x1409, "en_NZ"},
      {0x0409, "en_US"},
      {0x2409, "en_VI"},
      {0x1C09, "en_ZA"}}},
    {0x0A,
     "es",
     16,
     {{0x2C0A, "es_AR"},
      {0x400A, "es_BO"},
      {0x340A, "es_CL"},
      {0x240A, "es_CO"},
      {0x140A, "es_CR"},
      {0x1C0A, "es_DO"},
      {0x300A, "es_EC"},
      {0x0C0A, "es_ES"},
      {0x040A, "es_ES_T"},
      {0x100A, "es_GT"},
      {0x080A, "es_MX"},
      {0x180A, "es_PA"},
      {0x280A, "es_PE"},
      {0x3C0A, "es_PY"},
      {0x380A, "es_UY"},
      {0x200A, "es_VE"}}},
    {0x0425, "et_EE", 1, {}},
    {0x042D, "eu_ES", 1, {}},
    {0x0429, "fa_IR", 1, {}},
    {0x040B, "fi_FI", 1, {}},
    {0x0C,
     "fr",
     5,
     {{0x080C, "fr_BE"},
      {0x0C0C, "fr_CA"},
      {0x100C, "fr_CH"},
      {0x040C, "fr_FR"},
      {0x140C, "fr_LU"}}},
    {0x041A, "hr_HR", 1, {}},
    {0x040E, "hu_HU", 1, {}},
    {0x0421, "in_ID", 1, {}},
    {0x040F, "is_IS", 1, {}},
    {0x10, "it", 2, {{0x0810, "it_CH"}, {0x0410, "it_IT"}}},
    {0x040D, "iw_IL", 1, {}},
    {0x0411, "ja_JP", 1, {}},
    {0x12, "ko", 2, {{0x0812, "ko_KR"}, {0x0412, "ko_KR"}}},
    {0x0427, "lt_LT", 1, {}},
    {0x0426, "lv_LV", 1, {}},
    {0x13, "nl", 2, {{0x0813, "nl_BE"}, {0x0413, "nl_NL"}}},
    {0x14, "no", 2, {{0x0414, "no_NO"}, {0x0814, "no_NO_NY"}}},
    {0x0415, "pl_PL", 1, {}},
    {0x16, "pt", 2, {{0x0416, "pt_BR"}, {0x0816, "pt_PT"}}},
    {0x0418, "ro_RO", 1, {}},
    {0x0419, "ru_RU", 1, {}},
    {0x041B, "sk_SK", 1, {}},
    {0x0424, "sl_SI", 1, {}},
    {0x041C, "sq_AL", 1, {}},
    {0x041D, "sv_SE", 1, {}},
    {0x041E, "th_TH", 1, {}},
    {0x041F, "tr_TR", 1, {}},
    {0x0422, "uk_UA", 1, {}},
    {0x04, "zh", 4, {{0x0804, "zh_CN"}, {0x0C04, "zh_HK"}, {0x1004, "zh_SG"}, {0x0404, "zh_TW"}}},
};

// Owns the published array. It is stored with release and loaded with acquire, so a thread that
// sees the pointer also sees the finished rows.
std::atomic<ILcidPosixMap*> gPosixIDmap{nullptr};

ILcidPosixMap* buildMap() {
    ILcidPosixMap* map = new (std::nothrow) ILcidPosixMap[IGlobalLocales::kMapSize];
    if (map == nullptr) return nullptr;
    for (int i = 0; i < IGlobalLocales::kMapSize; ++i) {
        const Row& row = kRows[i];
        map[i].initialize(row.id, row.posix, row.regionCount);
        // Single-region rows are skipped because initialize has already filled their one slot.
        if (row.regionCount > 1)
            for (uint32_t r = 0; r < row.regionCount; ++r)
                map[i].addRegion(row.regions[r].id, row.regions[r].posix);
    }
    return map;
}

// Builds the map on first use. The result is null when memory ran out, so callers must check it.
const ILcidPosixMap* theMap() {
    IGlobalLocales::initializeMapRegions();
    return gPosixIDmap.load(std::memory_order_acquire);
}

}  // namespace

// ---- ILcidPosixElement ----

ILcidPosixElement::ILcidPosixElement() : hostID_(0), posixID_(nullptr) {}

ILcidPosixElement::ILcidPosixElement(uint32_t hostID, const char* posixID)
    : hostID_(hostID), posixID_(nullptr) {
    // The pointer has to be null before this call, because setId deletes what it finds there.
    setId(posixID);
}

ILcidPosixElement::ILcidPosixElement(const ILcidPosixElement& other)
    : hostID_(other.hostID_), posixID_(nullptr) {
    setId(other.posixID_);
}

ILcidPosixElement& ILcidPosixElement::operator=(const ILcidPosixElement& other) {
    if (this != &other) {
        hostID_ = other.hostID_;
        setId(other.posixID_);
    }
    return *this;
}

ILcidPosixElement::~ILcidPosixElement() {
    delete[] posixID_;
}

void ILcidPosixElement::setId(const char* posixID) {
    const char* id = posixID != nullptr ? posixID : "";
    const size_t length = std::strlen(id);
    const bool bareLanguage = length == 2;
    char* copy = new (std::nothrow) char[length + (bareLanguage ? 3 : 0) + 1];
    if (copy != nullptr) {
        std::memcpy(copy, id, length + 1);
        if (bareLanguage) std::memcpy(copy + length, "_??", 4);
    }
    // The old text is freed only after the new one has been copied, so posixID may point into it.
    delete[] posixID_;
    posixID_ = copy;
}

// ---- ILcidPosixMap ----

ILcidPosixMap::ILcidPosixMap()
    : hostLangID_(0), posixLangID_{'?', '?', 0}, regionMaps_(nullptr), numRegions_(0), filled_(0) {}

// Copies the language codes but no regions. With numRegions_ at 0 the copy answers hostID with the
// bare language id and posixID with the wildcard.
ILcidPosixMap::ILcidPosixMap(const ILcidPosixMap& other)
    : hostLangID_(other.hostLangID_),
      posixLangID_{other.posixLangID_[0], other.posixLangID_[1], 0},
      regionMaps_(nullptr),
      numRegions_(0),
      filled_(0) {}

// Like the copy constructor, takes over only the language codes, and drops the regions this row
// held.
ILcidPosixMap& ILcidPosixMap::operator=(const ILcidPosixMap& other) {
    if (this != &other) {
        delete[] regionMaps_;
        regionMaps_ = nullptr;
        numRegions_ = 0;
        filled_ = 0;
        hostLangID_ = other.hostLangID_;
        posixLangID_[0] = other.posixLangID_[0];
        posixLangID_[1] = other.posixLangID_[1];
    }
    return *this;
}

ILcidPosixMap::~ILcidPosixMap() {
    delete[] regionMaps_;
}

// Sets up the row with regionCount + 1 slots: slot 0 stands for the language alone, the regions
// follow from slot 1. It may be called again, as the old slots are freed first.
void ILcidPosixMap::initialize(uint32_t hostID, const char* posixID, uint32_t regionCount) {
    delete[] regionMaps_;
    // The low byte is the language: 0x0436 gives 0x36.
    hostLangID_ = static_cast<uint16_t>(hostID & 0xFF);
    const size_t length = posixID != nullptr ? std::strlen(posixID) : 0;
    posixLangID_[0] = length > 0 ? posixID[0] : '?';
    posixLangID_[1] = length > 1 ? posixID[1] : '?';
    regionMaps_ = new (std::nothrow) ILcidPosixElement[regionCount + 1];
    // A count of 0 marks a row without slots, which the other methods test before they touch
    // regionMaps_.
    numRegions_ = regionMaps_ != nullptr ? regionCount + 1 : 0;
    filled_ = 0;
    if (regionMaps_ == nullptr) return;
    regionMaps_[0] = ILcidPosixElement(hostLangID_, posixLangID_);
    // The length test keeps a bare language out of slot 1, where hostID expects full names such as
    // "af_ZA".
    if (regionCount == 1 && length > 4) {
        regionMaps_[1] = ILcidPosixElement(hostID, posixID);
        filled_ = 1;
    }
}

// Appends a region to the next free slot. Regions must arrive in byte-wise order of their POSIX
// ids, because hostID searches them by halving.
void ILcidPosixMap::addRegion(uint32_t hostID, const char* posixID) {
    // Slot 0 is not counted in filled_, hence the - 1: the "ar" row has 17 slots and takes 16
    // regions. Further ones are ignored.
    if (numRegions_ != 0 && filled_ < numRegions_ - 1) {
        regionMaps_[filled_ + 1] = ILcidPosixElement(hostID, posixID);
        ++filled_;
    }
}

// Binary search over slots 1 to filled_. For "de_DE" among five regions the first probe is (1 + 5)
// / 2 = 3, which matches and gives 0x0407. An unknown region such as "de_XX" ends with the bare
// language id 0x07.
uint32_t ILcidPosixMap::hostID(const char* posixID) const {
    // Anything shorter than "xx_YY" can't name a region, so the language id is the answer.
    if (numRegions_ == 0 || posixID == nullptr || std::strlen(posixID) < 5) return hostLangID_;
    int32_t low = 1;
    int32_t high = static_cast<int32_t>(filled_);
    while (low <= high) {
        const int32_t probe = (low + high) / 2;
        const int c = std::strcmp(posixID, regionMaps_[probe].posixID());
        if (c == 0) return regionMaps_[probe].hostID();
        if (c < 0)
            high = probe - 1;
        else
            low = probe + 1;
    }
    return hostLangID_;
}

const char* ILcidPosixMap::posixID(uint32_t hostID) const {
    if (numRegions_ == 0) return fgWildCard;
    for (uint32_t i = 0; i <= filled_; ++i)
        if (regionMaps_[i].hostID() == hostID) return regionMaps_[i].posixID();
    // An unknown region of a known language falls back to the language entry.
    return regionMaps_[0].posixID();
}

// ---- IGlobalLocales ----

void IGlobalLocales::initializeMapRegions() {
    if (gPosixIDmap.load(std::memory_order_acquire) != nullptr) return;
    // Built outside the lock, published under it: the lock is not recursive, and callers may
    // reach this while resolving the default locale.
    ILcidPosixMap* map = buildMap();
    // Nothing is published, so the next call tries again.
    if (map == nullptr) return;
    bool published = false;
    {
        NLSMutex lock;
        // Another thread may have published while this one was building; the first map stays,
        // since readers may already hold pointers into it.
        if (gPosixIDmap.load(std::memory_order_relaxed) == nullptr) {
            gPosixIDmap.store(map, std::memory_order_release);
            published = true;
        }
    }
    if (!published) delete[] map;
}

// Returns text owned by the map or the static wildcard, so callers must not free it. For 0x0C07
// the language is 0x07, which selects the "de" row, and that row answers "de_AT".
const char* IGlobalLocales::convertToPosix(uint32_t hostID) {
    const ILcidPosixMap* map = theMap();
    if (map == nullptr) return ILcidPosixMap::fgWildCard;
    const uint16_t language = languageLCID(hostID);
    // A linear scan, because the rows are sorted by language letters and their numeric ids are out
    // of order.
    for (int i = 0; i < kMapSize; ++i)
        if (map[i].languageID() == language) return map[i].posixID(hostID);
    return ILcidPosixMap::fgWildCard;
}

// Binary search on the first two letters, case-sensitive. "en_US" probes index 19 ("is"), then 9
// ("en"), and that row's hostID gives 0x0409. Null, too short or unknown text gives 0.
uint32_t IGlobalLocales::convertToLCID(const char* posixID) {
    if (posixID == nullptr || std::strlen(posixID) < 2) return 0;
    const ILcidPosixMap* map = theMap();
    if (map == nullptr) return 0;
    int low = 0;
    int high = kMapSize - 1;
    while (low <= high) {
        const int probe = (low + high) / 2;
        const int c = std::strncmp(posixID, map[probe].posixLanguage(), 2);
        if (c == 0) return map[probe].hostID(posixID);
        if (c < 0)
            high = probe - 1;
        else
            low = probe + 1;
    }
    return 0;
}

uint16_t IGlobalLocales::languageLCID(uint32_t hostID) {
    return static_cast<uint16_t>(hostID & 0xFF);
}

// Frees the map together with the names convertToPosix handed out, so no thread may still be using
// either.
void IGlobalLocales::terminateLibrary() {
    ILcidPosixMap* map = gPosixIDmap.exchange(nullptr, std::memory_order_acq_rel);
    delete[] map;
}

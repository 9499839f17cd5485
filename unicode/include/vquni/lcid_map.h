// The process-wide map between Windows locale identifiers (a 16-bit number whose low byte names
// the language) and POSIX ids such as "en_US", for 40 languages and their regions.
#ifndef VQUNI_LCID_MAP_H
#define VQUNI_LCID_MAP_H

#include <cstdint>

// One identifier and its POSIX id; a bare two-letter language is stored as "xx_??". The id is
// a copy of its own (empty when memory ran out).
class ILcidPosixElement {
  public:
    ILcidPosixElement();
    ILcidPosixElement(uint32_t hostID, const char* posixID);
    ILcidPosixElement(const ILcidPosixElement& other);
    ILcidPosixElement& operator=(const ILcidPosixElement& other);
    ~ILcidPosixElement();

    void setId(const char* posixID);
    uint32_t hostID() const { return hostID_; }
    const char* posixID() const { return posixID_ != nullptr ? posixID_ : ""; }

  private:
    uint32_t hostID_;
    char* posixID_;
};

// One language: element 0 is the language itself, elements 1 to filled its regions.
class ILcidPosixMap {
  public:
    ILcidPosixMap();
    // A copy has the language only, without regions.
    ILcidPosixMap(const ILcidPosixMap& other);
    ILcidPosixMap& operator=(const ILcidPosixMap& other);
    ~ILcidPosixMap();

    void initialize(uint32_t hostID, const char* posixID, uint32_t regionCount);
    // Ignored when the row has no free slot left.
    void addRegion(uint32_t hostID, const char* posixID);
    // The identifier of a POSIX id within this language (binary search); the language id when
    // the id is short or not listed.
    uint32_t hostID(const char* posixID) const;
    // The POSIX id of an identifier within this language; element 0's id when not listed.
    const char* posixID(uint32_t hostID) const;

    uint16_t languageID() const { return hostLangID_; }
    const char* posixLanguage() const { return posixLangID_; }

    static const char fgWildCard[];

  private:
    uint16_t hostLangID_;
    char posixLangID_[3];
    ILcidPosixElement* regionMaps_;
    uint32_t numRegions_;  // slots
    uint32_t filled_;
};

class IGlobalLocales {
  public:
    static constexpr int kMapSize = 40;

    // Builds the map once; any thread may ask at the same time.
    static void initializeMapRegions();
    // "??_??" for an unknown language; the text belongs to the map.
    static const char* convertToPosix(uint32_t hostID);
    // 0 for null, short or unknown ids; the comparison is case-sensitive.
    static uint32_t convertToLCID(const char* posixID);
    static uint16_t languageLCID(uint32_t hostID);
    // Releases the map (a shut-down operation); a later conversion builds it again.
    static void terminateLibrary();
};

#endif

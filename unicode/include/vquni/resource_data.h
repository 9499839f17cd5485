// The values a resource-bundle block holds, and the block itself. A value tells its kind by
// getDynamicClassID(): a string is a StringList of one.
#ifndef VQUNI_RESOURCE_DATA_H
#define VQUNI_RESOURCE_DATA_H

#include <cstdint>

#include "hashtable.h"
#include "unicode_string.h"

class ResourceBundleData {
  public:
    virtual ~ResourceBundleData();
    virtual const void* getDynamicClassID() const = 0;
};

class StringList : public ResourceBundleData {
  public:
    // Takes over the array (new[]).
    StringList(UnicodeString* strings, int32_t count);
    ~StringList() override;
    StringList(const StringList&) = delete;
    StringList& operator=(const StringList&) = delete;
    const void* getDynamicClassID() const override { return &fgClassID; }
    int32_t count() const { return count_; }
    const UnicodeString* strings() const { return strings_; }

    static const char fgClassID;

  private:
    int32_t count_;
    UnicodeString* strings_;
};

class String2dList : public ResourceBundleData {
  public:
    // Takes over the rows (each new[], in an array made with new[]).
    String2dList(UnicodeString** rows, int32_t rowCount, int32_t columnCount);
    ~String2dList() override;
    String2dList(const String2dList&) = delete;
    String2dList& operator=(const String2dList&) = delete;
    const void* getDynamicClassID() const override { return &fgClassID; }
    int32_t rowCount() const { return rowCount_; }
    int32_t columnCount() const { return colCount_; }
    const UnicodeString* const* rows() const { return strings_; }

    static const char fgClassID;

  private:
    int32_t rowCount_;
    int32_t colCount_;
    UnicodeString** strings_;
};

class TaggedList : public ResourceBundleData {
  public:
    TaggedList();
    ~TaggedList() override;
    const void* getDynamicClassID() const override { return &fgClassID; }
    // Stores a copy of data under tag (replacing an earlier item); false when memory ran out,
    // which leaves the list as it was.
    bool put(const UnicodeString& tag, const UnicodeString& data);
    const UnicodeString* get(const UnicodeString& tag) const;
    const Hashtable& table() const { return hashtable_; }
    static void deleteValue(void* value);

    static const char fgClassID;

  private:
    Hashtable hashtable_;
};

// One block: tags (owned UnicodeStringKey) to values (owned ResourceBundleData).
class RBHashtable : public Hashtable {
  public:
    RBHashtable();
    ~RBHashtable() override;
    static void valueDeleter(void* value);
};

#endif

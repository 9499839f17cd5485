// Builders of list and two-dimensional values while a bundle file is parsed. They keep their room
// across reset(), so one pair serves a whole file.
#ifndef VQUNI_RESOURCE_BUILDERS_H
#define VQUNI_RESOURCE_BUILDERS_H

#include <cstdint>

#include "vquni/resource_data.h"

class StringListBuilder {
  public:
    StringListBuilder();
    virtual ~StringListBuilder();
    StringListBuilder(const StringListBuilder&) = delete;
    StringListBuilder& operator=(const StringListBuilder&) = delete;

    void add(const UnicodeString& string);
    virtual void reset();
    // A new list holding copies of the strings added so far.
    StringList* createList() const;

  protected:
    void grow();
    int32_t fCount;
    int32_t fSize;
    UnicodeString* fStrings;
};

class String2dListBuilder : public StringListBuilder {
  public:
    String2dListBuilder();
    ~String2dListBuilder() override;

    // Records the end of a row (the strings added so far).
    void newRow();
    void reset() override;
    // Records the last row's end; null when the rows differ in length.
    String2dList* create2dList();

  private:
    void growRowStart();
    int32_t fRowCount;
    int32_t fRowSize;
    int32_t* fRowEnds;
};

#endif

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

    // Appends a copy; when memory runs out the string is left out and failed() says so.
    void add(const UnicodeString& string);
    // Empties the builder (its room stays) and forgets a failure.
    virtual void reset();
    // Whether memory ran out since the last reset: the lists made then would miss strings.
    bool failed() const { return failed_; }
    // A new list holding copies of the strings added so far; null after a failure or when
    // memory runs out.
    StringList* createList() const;

  protected:
    void grow();
    int32_t count_;
    int32_t size_;
    UnicodeString* strings_;
    bool failed_;
};

class String2dListBuilder : public StringListBuilder {
  public:
    String2dListBuilder();
    ~String2dListBuilder() override;

    // Records the end of a row (the strings added so far).
    void newRow();
    void reset() override;
    // Records the last row's end; null when the rows differ in length, or when memory ran out
    // (failed() then says so).
    String2dList* create2dList();

  private:
    void growRowStart();
    int32_t rowCount_;
    int32_t rowSize_;
    int32_t* rowEnds_;
};

#endif

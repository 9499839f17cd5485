// FieldPosition: which field of a formatted text a caller asks about, and where it was put.
#ifndef VQFMT_FIELD_POSITION_H
#define VQFMT_FIELD_POSITION_H

#include <cstdint>

class FieldPosition {
  public:
    explicit FieldPosition(int32_t field = 0) : fField(field) {}

    int32_t getField() const { return fField; }
    int32_t getBeginIndex() const { return fBegin; }
    int32_t getEndIndex() const { return fEnd; }
    void setBeginIndex(int32_t index) { fBegin = index; }
    void setEndIndex(int32_t index) { fEnd = index; }

  private:
    int32_t fField;
    int32_t fBegin = 0;
    int32_t fEnd = 0;
};

#endif

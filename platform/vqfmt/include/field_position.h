// FieldPosition: which field of a formatted text a caller asks about, and where it was put.
#ifndef VQFMT_FIELD_POSITION_H
#define VQFMT_FIELD_POSITION_H

#include <cstdint>

class FieldPosition {
  public:
    explicit FieldPosition(int32_t field = 0) : field_(field) {}

    int32_t getField() const { return field_; }
    int32_t getBeginIndex() const { return begin_; }
    int32_t getEndIndex() const { return end_; }
    void setBeginIndex(int32_t index) { begin_ = index; }
    void setEndIndex(int32_t index) { end_ = index; }

  private:
    int32_t field_;
    int32_t begin_ = 0;
    int32_t end_ = 0;
};

#endif

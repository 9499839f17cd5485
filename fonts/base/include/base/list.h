// The doubly linked list with a built-in cursor that the font library keeps its search paths,
// CMap codes and names, and table records in.
#ifndef TESSMER_BASE_LIST_H
#define TESSMER_BASE_LIST_H

#include <memory>

#include "base/object.h"

namespace tessmer {

template <typename T>
struct lnode {
    lnode* next = nullptr;
    lnode* prev = nullptr;
    T* value = nullptr;
};

// An owning list keeps its own copy of every appended value (a pointer list keeps copies of the
// pointers, never the objects they point to); a non-owning list keeps the caller's addresses.
template <typename T>
class list : public collection {
  public:
    explicit list(bool owning = true) : owning_(owning) {}
    ~list() override { clear(); }
    list(const list&) = delete;
    list& operator=(const list&) = delete;

    list& append(const T& v) {
        appendPrim(v);
        return *this;
    }
    unsigned count() const override { return count_; }

    T& current() const {
        if (cursor_ == nullptr) throw LogicError("cptr != 0");
        return *cursor_->value;
    }

    // Moves the cursor to the first element; false when it was already there (or the list is
    // empty).
    bool toFirst() {
        if (cursor_ == first_) return false;
        cursor_ = first_;
        return true;
    }

    // Moves up to n elements forward, stopping at the last; a negative n goes to the last element.
    // Returns the number of steps made.
    int skipForward(int n) {
        if (cursor_ == nullptr || n == 0) return 0;
        int steps = 0;
        while (cursor_->next != nullptr && (n < 0 || steps < n)) {
            cursor_ = cursor_->next;
            ++steps;
        }
        return steps;
    }

    // A new array of count() copies in list order, released by the caller with delete[].
    T* toArray() const {
        T* array = new T[count_];
        unsigned i = 0;
        for (lnode<T>* n = first_; n != nullptr; n = n->next) array[i++] = *n->value;
        return array;
    }

    void clear() override {
        lnode<T>* n = first_;
        while (n != nullptr) {
            lnode<T>* next = n->next;
            if (owning_) delete n->value;
            delete n;
            --count_;
            n = next;
        }
        first_ = last_ = cursor_ = nullptr;
        if (count_ != 0) throw LogicError("aCount == 0");
    }

  private:
    std::unique_ptr<lnode<T>> newNode(const T& v) {
        auto node = std::make_unique<lnode<T>>();
        node->value = owning_ ? new T(v) : const_cast<T*>(&v);
        return node;
    }

    void appendPrim(const T& v) {
        lnode<T>* node = newNode(v).release();
        if (last_ != nullptr) {
            last_->next = node;
            node->prev = last_;
        } else {
            first_ = node;
            cursor_ = node;  // a list's cursor starts on its first element
        }
        last_ = node;
        ++count_;
    }

    lnode<T>* first_ = nullptr;
    lnode<T>* last_ = nullptr;
    lnode<T>* cursor_ = nullptr;
    unsigned count_ = 0;
    bool owning_;
};

}  // namespace tessmer

#endif

// list: the cursor, ownership of copies, arrays and misuse.
#include <gtest/gtest.h>

#include "base/idrecord.h"
#include "base/list.h"
#include "base/string.h"

using tessmer::list;

namespace {

// Checks where list keeps its cursor, what its move calls return, and who owns the elements.
// append returns the list, so calls chain, and leaves the cursor on the first element; current
// reads there, while skipForward returns the number of steps it really took. Copies are held by
// default, and toArray hands back a new array that the caller deletes.
TEST(FontsList, CursorStartsOnTheFirstAppendedElement) {
    list<unsigned> l;
    EXPECT_FALSE(l.toFirst());  // empty: cursor and first are both null
    l.append(10).append(20).append(30);
    EXPECT_EQ(l.current(), 10u);
    EXPECT_FALSE(l.toFirst()) << "already on the first element";
    EXPECT_EQ(l.count(), 3u);
}

TEST(FontsList, SkipForwardStopsAtTheLastElement) {
    list<unsigned> l;
    l.append(1).append(2).append(3);
    EXPECT_EQ(l.skipForward(5), 2);
    EXPECT_EQ(l.current(), 3u);
    EXPECT_EQ(l.skipForward(1), 0);
    EXPECT_TRUE(l.toFirst());
    EXPECT_EQ(l.skipForward(0), 0);
    EXPECT_EQ(l.skipForward(-1), 2) << "a negative count goes to the last element";
    EXPECT_EQ(l.current(), 3u);

    // The walk callers make: current, then skipForward(1) until it returns 0.
    l.toFirst();
    unsigned sum = 0;
    // The body runs before the first move, so the list must not be empty: current would throw.
    // Here it adds 1, 2 and 3, then skipForward returns 0.
    do sum += l.current();
    while (l.skipForward(1) != 0);
    EXPECT_EQ(sum, 6u);
}

TEST(FontsList, OwningListKeepsIndependentCopies) {
    tessmer::string s("dir");
    {
        list<tessmer::string> l;
        l.append(s).append(s);
        EXPECT_EQ(l.count(), 2u);
        EXPECT_TRUE(l.current().shares(s)) << "a copy of a string shares its text";
        // The write must split the shared text first: this element becomes "dir1", while s and the
        // second element still read "dir".
        l.current().append('1');
        EXPECT_STREQ(s.c_str(), "dir");
        l.skipForward(1);
        EXPECT_STREQ(l.current().c_str(), "dir");
    }
    EXPECT_STREQ(s.c_str(), "dir") << "destroying the list leaves the caller's string";
}

TEST(FontsList, NonOwningListKeepsTheCallersValues) {
    unsigned a = 1, b = 2;
    // With false the list refers to the caller's variables, so a and b must outlive it.
    list<unsigned> l(false);
    l.append(a).append(b);
    EXPECT_EQ(&l.current(), &a);
    a = 7;
    EXPECT_EQ(l.current(), 7u);
}

TEST(FontsList, ToArrayCopiesInListOrder) {
    list<unsigned> empty;
    std::unique_ptr<unsigned[]> none(empty.toArray());
    EXPECT_NE(none, nullptr);

    int x = 0, y = 0;
    list<int*> pointers;
    pointers.append(&x).append(&y);
    std::unique_ptr<int*[]> ptrs(pointers.toArray());
    EXPECT_EQ(ptrs[0], &x);
    EXPECT_EQ(ptrs[1], &y);

    list<tessmer::IDRecord> records;
    records.append(tessmer::IDRecord{7, tessmer::lstring("seven")});
    records.append(tessmer::IDRecord{9, tessmer::lstring("nine")});
    std::unique_ptr<tessmer::IDRecord[]> r(records.toArray());
    EXPECT_EQ(r[1].id, 9u);
    EXPECT_TRUE(r[1].name.equals("nine"));
}

TEST(FontsList, CurrentWithoutCursorThrows) {
    list<tessmer::string> l;
    EXPECT_THROW(l.current(), tessmer::LogicError);
    l.append("x");
    l.clear();
    EXPECT_EQ(l.count(), 0u);
    EXPECT_THROW(l.current(), tessmer::LogicError);
    // Moving without a cursor returns 0, where current throws.
    EXPECT_EQ(l.skipForward(1), 0);
}

}  // namespace

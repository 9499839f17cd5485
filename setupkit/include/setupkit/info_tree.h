/* The parsed form of a sectioned name/value ("info") file and its ADM_pi_* functions.
 * One ADM_piTree per section; the top tree owns every text and sub-tree in it.
 * Names compare without regard to (ASCII) case. */
#ifndef VQ_INFO_TREE_H
#define VQ_INFO_TREE_H

#include <stdio.h>

#ifdef __cplusplus
extern "C" {
#endif

/* One list of items; no two items are equal without regard to case. */
typedef struct ADM_piList {
    char* name;
    int count;
    char** items;
} ADM_piList;

struct ADM_piTree;

typedef struct ADM_piSection {
    char* name;
    struct ADM_piTree* tree;
} ADM_piSection;

/* One section. Arrays keep insertion order; the capacity fields and the index of names belong to
 * the implementation. */
typedef struct ADM_piTree {
    int format; /* 0, 1 or 2: how a name is separated from its value; only the top's counts */
    char* header;

    int valueCount;
    char** valueNames;
    char** values;

    int booleanCount;
    char** booleanNames;
    char* booleans; /* 1 true, 0 false */

    int listCount;
    ADM_piList* lists;

    int sectionCount;
    ADM_piSection* sections;

    int valueCapacity, booleanCapacity, listCapacity, sectionCapacity;
    void* nameIndex;
} ADM_piTree;

/* A new tree with the given format, filled from `path` when it opens; never null. Free with
 * ADM_pi_done. */
ADM_piTree* ADM_pi_init(const char* path, int format);
/* Frees the tree and everything in it; null is allowed. */
void ADM_pi_done(ADM_piTree* tree);
void ADM_pi_setFormat(ADM_piTree* tree, int format);
/* Writes the tree to `path` in its format, replacing the file whole (setupkit/whole_file.h): a
 * file that cannot be written whole is left as it was. Null writes to standard output, which is
 * flushed and left open. 0 on success, -1 when the text could not be written whole. */
int ADM_pi_write(const ADM_piTree* tree, const char* path);
/* Writes the tree in its format to an open stream and flushes it: 0, or -1 when writing failed. */
int ADM_pi_writeStream(const ADM_piTree* tree, FILE* out);
/* Writes one section's content and its sections. A line end inside a written text is written as a
 * blank, so one entry always stays one line. */
void ADM_pi_writeTree(const ADM_piTree* tree, FILE* out, int format);
/* Deep copy of src into the fresh, empty dst. */
void ADM_pi_copy(ADM_piTree* dst, const ADM_piTree* src);

/* The first value of that name (owned by the tree), or null. */
char* ADM_pi_value(const ADM_piTree* tree, const char* name);
/* Replaces the first value of that name by a copy of `value`, or appends the pair. */
void ADM_pi_setValue(ADM_piTree* tree, const char* name, const char* value);
void ADM_pi_delValue(ADM_piTree* tree, const char* name);

/* `text` must be "true" or "false" (any case); sets the first boolean of that name or appends one.
 */
void ADM_pi_setBoolean(ADM_piTree* tree, const char* name, const char* text);

/* Item count of the list and its items (owned by the tree) through `items`; -1 when missing. */
int ADM_pi_list(const ADM_piTree* tree, const char* name, char*** items);
/* Turns a plain value of that name into list items (split at ',' and ' ') and removes the value. */
void ADM_pi_2List(ADM_piTree* tree, const char* name);
/* Adds `item` to the list unless present (any case), creating the list when needed. */
void ADM_pi_setCapability(ADM_piTree* tree, const char* name, const char* item);
/* Removes the first item equal to `item` (any case); the list stays. */
void ADM_pi_delCapability(ADM_piTree* tree, const char* name, const char* item);
void ADM_pi_delList(ADM_piTree* tree, const char* name);
/* With an item: 1 when the list holds it, 0 when not, -1 without the list.
 * Without an item: the boolean `name` (1 or 0), -1 when there is none. */
int ADM_pi_canDo(const ADM_piTree* tree, const char* name, const char* item);

/* The last section of that name, or null. */
ADM_piTree* ADM_pi_section(const ADM_piTree* tree, const char* name);
ADM_piTree* ADM_pi_nsection(const ADM_piTree* tree, int i);
const char* ADM_pi_sectName(const ADM_piTree* tree, int i);
/* Appends a new empty section (format 0), also when one of that name exists. */
ADM_piTree* ADM_pi_addSection(ADM_piTree* tree, const char* name);
/* Removes and frees the first section of that name. */
void ADM_pi_delSection(ADM_piTree* tree, const char* name);

/* Renames the first value `from`; else the first boolean; else every list and section `from`. */
void ADM_pi_rename(ADM_piTree* tree, const char* from, const char* to);
/* Replaces the header by a copy of `text`; ADM_pi_when returns it (owned by the tree). */
void ADM_pi_timeStamp(ADM_piTree* tree, const char* text);
const char* ADM_pi_when(const ADM_piTree* tree);

/* Converts stored texts between the local character set and UTF-8 (direction 1: to UTF-8, other
 * values: to local) through the converters of charset_seam.h. With a null name: every value,
 * every list item and every section, recursively; with a name: the first value of that name, or
 * else the items of the first list of that name. */
void ADM_pi_convertEncoding(ADM_piTree* tree, const char* name, int direction);

/* Helpers of the tree. addValue and addBoolean append without looking for an existing name and
 * ignore an empty name; addBoolean is true when `text` is "true" in any case. */
void addValue(ADM_piTree* tree, const char* name, const char* value);
void addBoolean(ADM_piTree* tree, const char* name, const char* text);
ADM_piList* getList(const ADM_piTree* tree, const char* name);
/* The list of that name, or a new empty one appended; null for a null or empty name. */
ADM_piList* addList(ADM_piTree* tree, const char* name);
void addToList(ADM_piTree* tree, const char* name, const char* item);
/* Cuts trailing ASCII white space in place; returns the new length. */
int remove_trailing_blanks(char* text);

#ifdef __cplusplus
}

/* The file's format 0 form. */
inline ADM_piTree* ADM_pi_init(const char* path) {
    return ADM_pi_init(path, 0);
}

namespace vq {
/* ADM_pi_init for a file that grows by appended lines (an extraction log): a last line without
 * its line end, an append that was cut off, is not read. */
ADM_piTree* readWholeLines(const char* path, int format);
}  // namespace vq
#endif

#endif

// Operations on the in-memory info tree: values, booleans, lists, sections, copying and the
// store-wide character-set conversion. The file reader and writer live beside it.
#include "setupkit/info_tree.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <type_traits>

#include "info_tree_internal.h"
#include "name_index.h"
#include "setupkit/ascii_text.h"
#include "setupkit/charset_seam.h"
#include "setupkit/kit_memory.h"
#include "setupkit/setup_bool.h"

// C callers walk the trees' arrays and lists by field, and pass Bool where C has int.
static_assert(std::is_standard_layout<ADM_piTree>::value &&
                  std::is_standard_layout<ADM_piList>::value &&
                  std::is_standard_layout<ADM_piSection>::value,
              "the info tree records are plain C records");
static_assert(offsetof(ADM_piList, name) == 0 &&
                  offsetof(ADM_piList, count) < offsetof(ADM_piList, items),
              "ADM_piList keeps its published field order");
static_assert(sizeof(Bool) == sizeof(int), "Bool is int, as in C");

using vq::asciiCaseEqual;

namespace {

char* copyOf(const char* s) {
    return vq::duplicate(s);
}

// Up to this many names a look-up scans; a tree with more keeps an index of them.
constexpr int kScanLimit = 8;

// Holds both indexes of one tree. They answer differently for duplicate names, and the scans in
// findValue and findLastSection must keep to the same choice.
struct TreeNames {
    vq::NameIndex values{false};   // answers the first value of a name
    vq::NameIndex sections{true};  // answers the last section of a name
};

TreeNames* namesOf(const ADM_piTree* tree) {
    return static_cast<TreeNames*>(tree->nameIndex);
}

// A view of pointer, stride and count, built anew for each use because the arrays can move when
// they grow.
vq::NameArray valueNames(const ADM_piTree* tree) {
    return {tree->valueNames, sizeof(char*), tree->valueCount};
}

// The names lie inside the section records, so the stride is the size of a record. The null check
// avoids forming an element address without an array.
vq::NameArray sectionNames(const ADM_piTree* tree) {
    return {tree->sections != nullptr ? &tree->sections[0].name : nullptr, sizeof(ADM_piSection),
            tree->sectionCount};
}

// The index of the tree's values or sections once it covers them, else null (look-ups scan).
const vq::NameIndex* indexFor(const ADM_piTree* tree, const vq::NameArray& names,
                              vq::NameIndex TreeNames::*kind) {
    // The index only saves time: when it does not cover the names, the callers' scans give the
    // answer.
    const TreeNames* all = namesOf(tree);
    return all != nullptr && (all->*kind).covers(names) ? &(all->*kind) : nullptr;
}

// A record was appended (or renamed in place) at `at`: the index learns it, and a tree that has
// outgrown scanning gets one.
void noteAdded(ADM_piTree* tree, const vq::NameArray& names, int at,
               vq::NameIndex TreeNames::*kind) {
    if (tree->nameIndex == nullptr) {
        // The count already includes the new record, so the ninth name creates the index. It then
        // stays until ADM_pi_done, even if the tree shrinks again.
        if (names.count <= kScanLimit) return;
        tree->nameIndex = new TreeNames();
    }
    (namesOf(tree)->*kind).added(names, at);
}

// Must run before the arrays or the name text change, since the index is handed the names as they
// still stand. shift is true when the later records move down one place, false when a name is only
// replaced.
void noteRemoving(const ADM_piTree* tree, const vq::NameArray& names, int at, bool shift,
                  vq::NameIndex TreeNames::*kind) {
    if (TreeNames* all = namesOf(tree)) (all->*kind).removing(names, at, shift);
}

// With duplicate names the first one wins, whether through the index or the scan.
int findValue(const ADM_piTree* tree, const char* name) {
    const vq::NameArray names = valueNames(tree);
    if (const vq::NameIndex* index = indexFor(tree, names, &TreeNames::values))
        return index->lookup(names, name);
    for (int i = 0; i < tree->valueCount; ++i)
        if (asciiCaseEqual(tree->valueNames[i], name)) return i;
    return -1;
}

int findBoolean(const ADM_piTree* tree, const char* name) {
    for (int i = 0; i < tree->booleanCount; ++i)
        if (asciiCaseEqual(tree->booleanNames[i], name)) return i;
    return -1;
}

int findList(const ADM_piTree* tree, const char* name) {
    for (int i = 0; i < tree->listCount; ++i)
        if (asciiCaseEqual(tree->lists[i].name, name)) return i;
    return -1;
}

// Used for deletion, while look-ups use findLastSection: with sections "A" at 0 and 3,
// ADM_pi_section answers 3 and ADM_pi_delSection takes away 0.
int findFirstSection(const ADM_piTree* tree, const char* name) {
    const vq::NameArray names = sectionNames(tree);
    if (const vq::NameIndex* index = indexFor(tree, names, &TreeNames::sections))
        return index->first(names, name);
    for (int i = 0; i < tree->sectionCount; ++i)
        if (asciiCaseEqual(tree->sections[i].name, name)) return i;
    return -1;
}

int findLastSection(const ADM_piTree* tree, const char* name) {
    const vq::NameArray names = sectionNames(tree);
    if (const vq::NameIndex* index = indexFor(tree, names, &TreeNames::sections))
        return index->lookup(names, name);
    for (int i = tree->sectionCount - 1; i >= 0; --i)
        if (asciiCaseEqual(tree->sections[i].name, name)) return i;
    return -1;
}

// Appends a section that takes the name text (owned) and an empty tree; returns its tree.
ADM_piTree* appendSection(ADM_piTree* tree, char* ownName) {
    // Growing may move the section records, but each holds only a pointer to its tree, so tree
    // pointers handed out earlier stay valid.
    vq::reserveOneMore(tree->sections, tree->sectionCount, tree->sectionCapacity);
    ADM_piSection& section = tree->sections[tree->sectionCount++];
    section.name = ownName;
    section.tree = ADM_pi_init(nullptr, 0);
    noteAdded(tree, sectionNames(tree), tree->sectionCount - 1, &TreeNames::sections);
    return section.tree;
}

// Closes the gap at i by moving the later elements down. It frees nothing, so the caller must
// first release what element i owns. The old bytes of the last slot remain beyond the new count.
template <class T>
void removeAt(T* array, int& count, int i) {
    memmove(array + i, array + i + 1, sizeof(T) * static_cast<size_t>(count - i - 1));
    --count;
}

// Releases what the list owns but not the record itself, which is an element of the tree's lists
// array.
void freeList(ADM_piList* list) {
    for (int i = 0; i < list->count; ++i) free(list->items[i]);
    free(list->items);
    free(list->name);
}

void appendItem(ADM_piList* list, const char* item) {
    // Lists have no capacity field: they stay short (components, archives), so grow by one.
    list->items = static_cast<char**>(
        vq::reallocate(list->items, sizeof(char*) * static_cast<size_t>(list->count + 1)));
    list->items[list->count++] = copyOf(item);
}

// Copies before freeing, so text may point into the old string, and passing the slot's own pointer
// changes nothing. A null text empties the slot.
void replaceText(char*& slot, const char* text) {
    if (slot == text) return;
    char* fresh = text != nullptr ? copyOf(text) : nullptr;
    free(slot);
    slot = fresh;
}

// Direction 1 converts to UTF-8, any other value to the local character set. When the conversion
// yields null, the old text stays.
void convertText(char*& slot, int direction) {
    char* converted = direction == 1 ? vqCharsetToUTF8(slot) : vqCharsetToLocal(slot);
    if (converted == nullptr) return;
    free(slot);
    slot = converted;
}

void convertList(ADM_piList* list, int direction) {
    for (int i = 0; i < list->count; ++i) convertText(list->items[i], direction);
}

}  // namespace

extern "C" {

// Frees the tree with everything below it, so pointers got from ADM_pi_value, ADM_pi_section or
// getList end here too.
void ADM_pi_done(ADM_piTree* tree) {
    if (tree == nullptr) return;
    free(tree->header);
    for (int i = 0; i < tree->valueCount; ++i) {
        free(tree->valueNames[i]);
        free(tree->values[i]);
    }
    free(tree->valueNames);
    free(tree->values);
    for (int i = 0; i < tree->booleanCount; ++i) free(tree->booleanNames[i]);
    free(tree->booleanNames);
    free(tree->booleans);
    for (int i = 0; i < tree->listCount; ++i) freeList(&tree->lists[i]);
    free(tree->lists);
    for (int i = 0; i < tree->sectionCount; ++i) {
        free(tree->sections[i].name);
        ADM_pi_done(tree->sections[i].tree);
    }
    free(tree->sections);
    // The index was made with new, so it needs delete through its real type, unlike the other
    // blocks, which go to free.
    delete namesOf(tree);
    free(tree);
}

void ADM_pi_setFormat(ADM_piTree* tree, int format) {
    if (tree != nullptr) tree->format = format;
}

// Merges src into dst without replacing entries: values and booleans are appended even when the
// name exists, so copying "a=2" onto "a=1" keeps both and look-ups still answer 1. The format of
// dst stays as it is.
void ADM_pi_copy(ADM_piTree* dst, const ADM_piTree* src) {
    if (dst == nullptr || src == nullptr || dst == src) return;
    if (src->header != nullptr) replaceText(dst->header, src->header);
    for (int i = 0; i < src->valueCount; ++i) addValue(dst, src->valueNames[i], src->values[i]);
    for (int i = 0; i < src->booleanCount; ++i)
        addBoolean(dst, src->booleanNames[i], src->booleans[i] ? "true" : "false");
    // Items go into a list of the same name if dst has one, and are appended here without the
    // duplicate check of addToList.
    for (int i = 0; i < src->listCount; ++i) {
        ADM_piList* list = addList(dst, src->lists[i].name);
        for (int k = 0; k < src->lists[i].count; ++k) appendItem(list, src->lists[i].items[k]);
    }
    // A section is always appended, even beside one of the same name, and as look-ups take the
    // last one, the copied section is the one found afterwards.
    for (int i = 0; i < src->sectionCount; ++i)
        ADM_pi_copy(appendSection(dst, copyOf(src->sections[i].name)), src->sections[i].tree);
}

// The result belongs to the tree: it must not be freed, and it ends when the value is set, deleted
// or converted.
char* ADM_pi_value(const ADM_piTree* tree, const char* name) {
    if (tree == nullptr || name == nullptr) return nullptr;
    int i = findValue(tree, name);
    return i >= 0 ? tree->values[i] : nullptr;
}

// Replaces only the first value of that name and leaves later duplicates alone. A missing name
// goes through addValue, which refuses an empty one.
void ADM_pi_setValue(ADM_piTree* tree, const char* name, const char* value) {
    if (tree == nullptr || name == nullptr || value == nullptr) return;
    int i = findValue(tree, name);
    if (i < 0) {
        addValue(tree, name, value);
        return;
    }
    replaceText(tree->values[i], value);
}

void ADM_pi_delValue(ADM_piTree* tree, const char* name) {
    if (tree == nullptr || name == nullptr) return;
    int i = findValue(tree, name);
    if (i < 0) return;
    // The index has to be told while the name is still readable, so this comes before the frees.
    noteRemoving(tree, valueNames(tree), i, true, &TreeNames::values);
    free(tree->valueNames[i]);
    free(tree->values[i]);
    // Names and values share one count, so the first removal works on a copy. With 5 values and i
    // = 1, both calls move 3 elements and the count ends at 4; using the field twice would shift
    // too few values and end at 3.
    int count = tree->valueCount;
    removeAt(tree->valueNames, count, i);
    removeAt(tree->values, tree->valueCount, i);
}

// Always appends, even when the name exists. An empty name is refused, an empty value is stored.
void addValue(ADM_piTree* tree, const char* name, const char* value) {
    if (tree == nullptr || name == nullptr || *name == '\0' || value == nullptr) return;
    // Both arrays share one capacity field. The first call grows from a copy, so the second still
    // sees the old capacity and enlarges its own array as well; otherwise values would stay too
    // small.
    int capacity = tree->valueCapacity;
    vq::reserveOneMore(tree->valueNames, tree->valueCount, capacity);
    vq::reserveOneMore(tree->values, tree->valueCount, tree->valueCapacity);
    tree->valueNames[tree->valueCount] = copyOf(name);
    tree->values[tree->valueCount] = copyOf(value);
    tree->valueCount++;
    // Comes after the count has gone up, because the view passed on must include the new name.
    noteAdded(tree, valueNames(tree), tree->valueCount - 1, &TreeNames::values);
}

// Accepts only "true" and "false" in any case; a text such as "yes" leaves the tree unchanged.
// addBoolean is looser and stores whatever is not "true", null included, as false.
void ADM_pi_setBoolean(ADM_piTree* tree, const char* name, const char* text) {
    if (tree == nullptr || name == nullptr || text == nullptr) return;
    bool isTrue = asciiCaseEqual(text, "true");
    if (!isTrue && !asciiCaseEqual(text, "false")) return;
    int i = findBoolean(tree, name);
    if (i < 0) {
        addBoolean(tree, name, text);
        return;
    }
    tree->booleans[i] = isTrue ? 1 : 0;
}

void addBoolean(ADM_piTree* tree, const char* name, const char* text) {
    if (tree == nullptr || name == nullptr || *name == '\0') return;
    // The copy serves the same end as in addValue: two arrays, one capacity field.
    int capacity = tree->booleanCapacity;
    vq::reserveOneMore(tree->booleanNames, tree->booleanCount, capacity);
    vq::reserveOneMore(tree->booleans, tree->booleanCount, tree->booleanCapacity);
    tree->booleanNames[tree->booleanCount] = copyOf(name);
    tree->booleans[tree->booleanCount] = text != nullptr && asciiCaseEqual(text, "true");
    tree->booleanCount++;
}

// The pointer leads into the lists array, so adding or deleting a list can make it stale.
ADM_piList* getList(const ADM_piTree* tree, const char* name) {
    if (tree == nullptr || name == nullptr) return nullptr;
    int i = findList(tree, name);
    return i >= 0 ? &tree->lists[i] : nullptr;
}

// Returns the existing list when the name is already there in any case, so adding never makes a
// second list of that name.
ADM_piList* addList(ADM_piTree* tree, const char* name) {
    if (tree == nullptr || name == nullptr || *name == '\0') return nullptr;
    ADM_piList* found = getList(tree, name);
    if (found != nullptr) return found;
    vq::reserveOneMore(tree->lists, tree->listCount, tree->listCapacity);
    ADM_piList* list = &tree->lists[tree->listCount++];
    list->name = copyOf(name);
    // The slot may still hold the pointers of a list deleted earlier, as removeAt leaves them
    // behind, so count and items must be set here.
    list->count = 0;
    list->items = nullptr;
    return list;
}

// Treats the list as a set without regard to case: adding "Admin" to a list with "admin" does
// nothing, and the first spelling stays.
void addToList(ADM_piTree* tree, const char* name, const char* item) {
    if (item == nullptr) return;
    ADM_piList* list = addList(tree, name);
    if (list == nullptr) return;
    for (int i = 0; i < list->count; ++i)
        if (asciiCaseEqual(list->items[i], item)) return;
    appendItem(list, item);
}

// Returns -1 and leaves *items alone when there is no such list; 0 means the list exists but is
// empty. The array is the tree's own and may move when an item is added.
int ADM_pi_list(const ADM_piTree* tree, const char* name, char*** items) {
    ADM_piList* list = getList(tree, name);
    if (list == nullptr) return -1;
    if (items != nullptr) *items = list->items;
    return list->count;
}

// Turns the first value of that name into a list and removes the value. Pieces join a list of that
// name if there is one, and repeated pieces are dropped.
void ADM_pi_2List(ADM_piTree* tree, const char* name) {
    if (tree == nullptr || name == nullptr) return;
    int i = findValue(tree, name);
    if (i < 0) return;
    // The list takes the spelling of the stored name, so a file keeps its own names.
    char* listName = copyOf(tree->valueNames[i]);
    // Pieces are cut at ',' and ' ' only: a tab stays inside an item.
    char* copy = copyOf(tree->values[i]);
    char* piece = copy;
    for (char* p = copy;; ++p) {
        // The end is noted before the separator is overwritten with NUL, or the loop would stop
        // after the first piece. For "a, b,,c" the empty pieces are skipped and the list gets a, b
        // and c.
        bool end = *p == '\0';
        if (end || *p == ',' || *p == ' ') {
            *p = '\0';
            if (*piece != '\0') ADM_pi_setCapability(tree, listName, piece);
            piece = p + 1;
        }
        if (end) break;
    }
    free(copy);
    // Needs the copied name, since the deletion frees the stored one. A value made only of
    // separators is removed too, though it yields no list.
    ADM_pi_delValue(tree, listName);
    free(listName);
}

void ADM_pi_setCapability(ADM_piTree* tree, const char* name, const char* item) {
    if (tree == nullptr || name == nullptr || *name == '\0' || item == nullptr) return;
    addToList(tree, name, item);
}

// Removes the first matching item. The list stays when its last item goes, so ADM_pi_canDo then
// answers 0 rather than -1.
void ADM_pi_delCapability(ADM_piTree* tree, const char* name, const char* item) {
    ADM_piList* list = getList(tree, name);
    if (list == nullptr || item == nullptr) return;
    for (int i = 0; i < list->count; ++i) {
        if (!asciiCaseEqual(list->items[i], item)) continue;
        free(list->items[i]);
        removeAt(list->items, list->count, i);
        return;
    }
}

void ADM_pi_delList(ADM_piTree* tree, const char* name) {
    if (tree == nullptr || name == nullptr) return;
    int i = findList(tree, name);
    if (i < 0) return;
    freeList(&tree->lists[i]);
    removeAt(tree->lists, tree->listCount, i);
}

// Without an item the question goes to the booleans, with one to the list of that name. In both
// cases -1 means that nothing is stored under the name, as distinct from a stored no, which is 0.
int ADM_pi_canDo(const ADM_piTree* tree, const char* name, const char* item) {
    if (tree == nullptr || name == nullptr) return -1;
    if (item == nullptr) {
        int i = findBoolean(tree, name);
        return i >= 0 ? tree->booleans[i] : -1;
    }
    ADM_piList* list = getList(tree, name);
    if (list == nullptr) return -1;
    for (int i = 0; i < list->count; ++i)
        if (asciiCaseEqual(list->items[i], item)) return 1;
    return 0;
}

ADM_piTree* ADM_pi_section(const ADM_piTree* tree, const char* name) {
    int i = vq::lastSection(tree, name);
    return i >= 0 ? tree->sections[i].tree : nullptr;
}

// Together with ADM_pi_sectName this walks the sections in file order, and it reaches duplicates
// that a look-up by name passes over. An index out of range gives null, which can end the walk.
ADM_piTree* ADM_pi_nsection(const ADM_piTree* tree, int i) {
    if (tree == nullptr || i < 0 || i >= tree->sectionCount) return nullptr;
    return tree->sections[i].tree;
}

const char* ADM_pi_sectName(const ADM_piTree* tree, int i) {
    if (tree == nullptr || i < 0 || i >= tree->sectionCount) return nullptr;
    return tree->sections[i].name;
}

ADM_piTree* ADM_pi_addSection(ADM_piTree* tree, const char* name) {
    if (tree == nullptr || name == nullptr) return nullptr;
    return appendSection(tree, copyOf(name));  // name may be one of this tree's own texts
}

// Takes away the first section of that name with its whole tree, so pointers into that tree end
// here. Later sections move down one index.
void ADM_pi_delSection(ADM_piTree* tree, const char* name) {
    if (tree == nullptr || name == nullptr) return;
    int i = findFirstSection(tree, name);
    if (i < 0) return;
    noteRemoving(tree, sectionNames(tree), i, true, &TreeNames::sections);
    free(tree->sections[i].name);
    ADM_pi_done(tree->sections[i].tree);
    removeAt(tree->sections, tree->sectionCount, i);
}

// Looks for the name in a fixed order and stops at the first kind that has it: the first value,
// then the first boolean. Only when neither exists are all lists and sections of that name
// renamed.
void ADM_pi_rename(ADM_piTree* tree, const char* from, const char* to) {
    if (tree == nullptr || from == nullptr || to == nullptr) return;
    int i = findValue(tree, from);
    if (i >= 0) {
        // The index drops the old name before the text changes and learns the new one after.
        // Nothing shifts, because the record keeps its place.
        noteRemoving(tree, valueNames(tree), i, false, &TreeNames::values);
        replaceText(tree->valueNames[i], to);
        noteAdded(tree, valueNames(tree), i, &TreeNames::values);
        return;
    }
    i = findBoolean(tree, from);
    if (i >= 0) {
        replaceText(tree->booleanNames[i], to);
        return;
    }
    char* target = copyOf(to);  // `from` may be one of the names replaced below
    char* source = copyOf(from);
    for (int k = 0; k < tree->listCount; ++k)
        if (asciiCaseEqual(tree->lists[k].name, source)) replaceText(tree->lists[k].name, target);
    for (int k = 0; k < tree->sectionCount; ++k) {
        if (!asciiCaseEqual(tree->sections[k].name, source)) continue;
        noteRemoving(tree, sectionNames(tree), k, false, &TreeNames::sections);
        replaceText(tree->sections[k].name, target);
        noteAdded(tree, sectionNames(tree), k, &TreeNames::sections);
    }
    free(source);
    free(target);
}

// A null text clears the header.
void ADM_pi_timeStamp(ADM_piTree* tree, const char* text) {
    if (tree != nullptr) replaceText(tree->header, text);
}

const char* ADM_pi_when(const ADM_piTree* tree) {
    return tree != nullptr ? tree->header : nullptr;
}

// With a name, converts the first value of that name in this tree, else the list, and does not
// descend into sections. Without one, converts all values and list items down through the
// sections. Names, booleans and headers are not touched.
void ADM_pi_convertEncoding(ADM_piTree* tree, const char* name, int direction) {
    if (tree == nullptr) return;
    if (name != nullptr) {
        int i = findValue(tree, name);
        if (i >= 0) {
            convertText(tree->values[i], direction);
            return;
        }
        ADM_piList* list = getList(tree, name);
        if (list != nullptr) convertList(list, direction);
        return;
    }
    for (int i = 0; i < tree->valueCount; ++i) convertText(tree->values[i], direction);
    for (int i = 0; i < tree->listCount; ++i) convertList(&tree->lists[i], direction);
    for (int i = 0; i < tree->sectionCount; ++i)
        ADM_pi_convertEncoding(tree->sections[i].tree, nullptr, direction);
}

// Shortens the text in place and returns the length left. The file reader relies on 0 for lines
// that are blank throughout.
int remove_trailing_blanks(char* text) {
    if (text == nullptr) return 0;
    size_t n = strlen(text);
    while (n > 0 && vq::asciiSpace(text[n - 1])) text[--n] = '\0';
    return static_cast<int>(n);
}

}  // extern "C"

int vq::lastSection(const ADM_piTree* tree, const char* name) {
    return tree != nullptr && name != nullptr ? findLastSection(tree, name) : -1;
}

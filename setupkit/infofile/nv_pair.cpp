// NVPair: sectioned name/value store over an info tree, with list and boolean values.
// List operations turn a plain value into a list on first use, so one file line serves as both.
#include "setupkit/nv_pair.h"
#include "setupkit/kit_memory.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "info_tree_internal.h"

namespace {

char* copyOrNull(const char* s) {
    return vq::duplicate(s);
}

}  // namespace

NVPair::NVPair() : owns(1), tree(ADM_pi_init(nullptr, 0)), fileName(nullptr), format(0) {}

// init releases the tree and file name already held, so both must be null before it runs.
NVPair::NVPair(const char* file) : owns(1), tree(nullptr), fileName(nullptr), format(0) {
    init(file);
}

// The copy owns a tree of its own even when other is a view, so it can outlive the tree that view
// looks into.
NVPair::NVPair(const NVPair& other)
    : owns(1),
      tree(ADM_pi_init(nullptr, other.format)),
      storeId_(other.storeId_),
      fileName(copyOrNull(other.fileName)),
      format(other.format) {
    ADM_pi_copy(tree, other.tree);
}

// Makes a view: the tree stays the property of its parent, so the destructor leaves it alone,
// changes made here show in the parent, and the view must not be used after its section is gone.
// section must not be null, as its format is read here.
NVPair::NVPair(ADM_piTree* section, const char* sectionName)
    : owns(0), tree(section), storeId_(sectionName), fileName(nullptr), format(section->format) {}

// Assigning to a view does not write into the section it showed; the object lets go of that
// section and owns a copy from then on. It keeps its own format member and ends with no file name.
NVPair& NVPair::operator=(const NVPair& other) {
    if (&other == this) return *this;
    releaseTree();
    tree = ADM_pi_init(nullptr, format);
    owns = 1;
    ADM_pi_copy(tree, other.tree);
    storeId_ = other.storeId_;
    free(fileName);
    fileName = nullptr;
    return *this;
}

NVPair::~NVPair() {
    releaseTree();
    free(fileName);
}

// Leaves tree null, which the other methods don't check for, so a caller other than the destructor
// must set a new tree at once.
void NVPair::releaseTree() {
    if (owns) ADM_pi_done(tree);
    tree = nullptr;
}

void NVPair::init(const char* file) {
    releaseTree();
    tree = ADM_pi_init(file, format);
    // Copied before the old name is freed, so that file may point at fileName itself.
    char* name = copyOrNull(file);
    free(fileName);
    fileName = name;
    owns = 1;
}

// On a view this detaches the object and leaves the parent's section as it was.
void NVPair::clear() {
    releaseTree();
    tree = ADM_pi_init(nullptr, 0);
    owns = 1;
    storeId_.clear();
    free(fileName);
    fileName = nullptr;
    format = 0;
}

void NVPair::read(const char* file) {
    // clear sets format to 0, but the file has to be parsed under the format chosen earlier. clear
    // is still needed for storeId_, which init does not touch.
    int kept = format;
    clear();
    format = kept;
    init(file);
}

int NVPair::write(const char* path) const {
    return ADM_pi_write(tree, path);
}

int NVPair::write() const {
    return write(fileName);
}

int NVPair::writeTo(int fd) const {
    // fclose below closes the descriptor under the stream, so the stream gets a duplicate and the
    // caller's fd stays open.
    int copy = dup(fd);
    if (copy < 0) return -1;
    FILE* out = fdopen(copy, "w");
    if (out == nullptr) {
        // A failed fdopen has not taken over the descriptor, so it is closed here.
        close(copy);
        return -1;
    }
    int result = ADM_pi_writeStream(tree, out);
    // Buffered text may reach the descriptor only in fclose, so a failure there turns even a good
    // result into -1.
    return fclose(out) == 0 ? result : -1;
}

// Kept in the object as well as in the tree, because init and assignment make a new tree from the
// member.
void NVPair::setFormat(int f) {
    format = f;
    ADM_pi_setFormat(tree, f);
}

void NVPair::id(const char* name) {
    storeId_ = name;
}

const char* NVPair::timeStamp() const {
    return ADM_pi_when(tree);
}

void NVPair::stampTime() {
    time_t now = time(nullptr);
    struct tm utc;
    gmtime_r(&now, &utc);
    char stamp[32];
    // UTC as fourteen digits and a Z; 09:07:02 ends the stamp in 090702Z.
    strftime(stamp, sizeof stamp, "%Y%m%d%H%M%SZ", &utc);
    ADM_pi_timeStamp(tree, stamp);
}

Bool NVPair::isEmpty() const {
    // A tree holding nothing but a header still counts as not empty.
    return tree->header == nullptr && tree->valueCount == 0 && tree->booleanCount == 0 &&
           tree->listCount == 0 && tree->sectionCount == 0;
}

const char* NVPair::get(const char* name) const {
    return ADM_pi_value(tree, name);
}

void NVPair::set(const char* name, const char* value) {
    ADM_pi_setValue(tree, name, value);
}

void NVPair::set(const char* name, const VqString& value) {
    set(name, value.data());
}

void NVPair::set(const char* name, long value) {
    // A 64-bit long takes at most 20 characters with its sign, plus the terminator.
    char text[32];
    snprintf(text, sizeof text, "%ld", value);
    set(name, text);
}

void NVPair::set(const char* name, unsigned long value) {
    char text[32];
    snprintf(text, sizeof text, "%lu", value);
    set(name, text);
}

// Finds the section or appends it, so setting or adding under an unknown section name creates that
// section.
ADM_piTree* NVPair::sectionFor(const char* section) {
    if (section == nullptr) return nullptr;
    ADM_piTree* found = ADM_pi_section(tree, section);
    return found != nullptr ? found : ADM_pi_addSection(tree, section);
}

void NVPair::set(const char* section, const char* name, const char* value) {
    // Tested before sectionFor, so that a call without a value leaves no empty section behind.
    if (section == nullptr || value == nullptr) return;
    ADM_pi_setValue(sectionFor(section), name, value);
}

void NVPair::set(const char* section, const char* name, const VqString& value) {
    set(section, name, value.data());
}

void NVPair::set(const char* section, const char* name, long value) {
    char text[32];
    snprintf(text, sizeof text, "%ld", value);
    set(section, name, text);
}

void NVPair::remove(const char* name) {
    ADM_pi_delValue(tree, name);
}

void NVPair::rename(const char* from, const char* to) {
    ADM_pi_rename(tree, from, to);
}

int NVPair::numName() const {
    return tree->valueCount;
}

const char* NVPair::name(int i) const {
    return i >= 0 && i < tree->valueCount ? tree->valueNames[i] : nullptr;
}

// The caller owns the result and releases it with freeListItems; a missing or empty list gives
// null. Though const, this can change the tree, since a plain value becomes a list.
char** NVPair::getListItems(const char* name) const {
    ADM_pi_2List(tree, name);
    char** items = nullptr;
    int count = ADM_pi_list(tree, name, &items);
    if (count <= 0) return nullptr;
    // One pointer more than the items, for the null that freeListItems stops at: 3 items take 4
    // pointers.
    auto** copy = static_cast<char**>(vq::allocate(sizeof(char*) * static_cast<size_t>(count + 1)));
    for (int i = 0; i < count; ++i) copy[i] = vq::duplicate(items[i]);
    copy[count] = nullptr;
    return copy;
}

void NVPair::freeListItems(char** items) {
    if (items == nullptr) return;
    for (char** p = items; *p != nullptr; ++p) free(*p);
    free(items);
}

// Returns the tree's own text, which the caller must not free.
char* NVPair::getListItem(const char* name, int i) const {
    ADM_pi_2List(tree, name);
    char** items = nullptr;
    int count = ADM_pi_list(tree, name, &items);
    return i >= 0 && i < count ? items[i] : nullptr;
}

int NVPair::numListItems(const char* name) const {
    ADM_pi_2List(tree, name);
    int count = ADM_pi_list(tree, name, nullptr);
    return count > 0 ? count : 0;
}

Bool NVPair::inList(const char* name, const char* item) const {
    if (name == nullptr || item == nullptr) return 0;
    ADM_pi_2List(tree, name);
    return ADM_pi_canDo(tree, name, item) == 1;
}

// Unlike its neighbours this does not convert, so a plain value answers 0 until some list
// operation has turned it into a list.
Bool NVPair::listExists(const char* name) const {
    return ADM_pi_list(tree, name, nullptr) > 0;
}

void NVPair::add(const char* name, const char* item) {
    ADM_pi_2List(tree, name);
    ADM_pi_setCapability(tree, name, item);
}

void NVPair::add(const char* name, const VqString& item) {
    if (item.data() != nullptr) add(name, item.data());
}

// A null items still converts the value, whereas the VqString form leaves the tree untouched when
// it has no text.
void NVPair::add(const char* name, const char** items) {
    ADM_pi_2List(tree, name);
    if (items == nullptr) return;
    for (; *items != nullptr; ++items) ADM_pi_setCapability(tree, name, *items);
}

void NVPair::add(const char* section, const char* name, const char* item) {
    ADM_piTree* target = sectionFor(section);
    if (target == nullptr) return;
    ADM_pi_2List(target, name);
    ADM_pi_setCapability(target, name, item);
}

void NVPair::add(const char* section, const char* name, const VqString& item) {
    if (item.data() != nullptr) add(section, name, item.data());
}

void NVPair::add(const char* section, const char* name, const char** items) {
    // Runs before items is checked, so even a null items creates a missing section.
    ADM_piTree* target = sectionFor(section);
    if (target == nullptr) return;
    ADM_pi_2List(target, name);
    if (items == nullptr) return;
    for (; *items != nullptr; ++items) ADM_pi_setCapability(target, name, *items);
}

void NVPair::delList(const char* name) {
    // Converted first so that a name still held as a plain value is deleted too.
    ADM_pi_2List(tree, name);
    ADM_pi_delList(tree, name);
}

void NVPair::delListItem(const char* name, const char* item) {
    ADM_pi_2List(tree, name);
    ADM_pi_delCapability(tree, name, item);
}

int NVPair::numList() const {
    return tree->listCount;
}

const char* NVPair::list(int i) const {
    return i >= 0 && i < tree->listCount ? tree->lists[i].name : nullptr;
}

int NVPair::numSections() const {
    return tree->sectionCount;
}

// A view of the last section of that name, carrying the file's own spelling of it.
NVPair* NVPair::getSection(const char* name) const {
    // The caller deletes the returned object; doing so leaves the section in place.
    const int i = vq::lastSection(tree, name);
    return i >= 0 ? new NVPair(tree->sections[i].tree, tree->sections[i].name) : nullptr;
}

NVPair* NVPair::getSection(int i) const {
    ADM_piTree* section = ADM_pi_nsection(tree, i);
    return section != nullptr ? new NVPair(section, ADM_pi_sectName(tree, i)) : nullptr;
}

NVPair* NVPair::createSection(const char* name) {
    // The section found or appended is the last of that name.
    return sectionFor(name) != nullptr ? getSection(name) : nullptr;
}

// With a name, source replaces that section. With a null name, its values and lists are merged
// into this object's own top level, and its sections and booleans are not carried over.
void NVPair::addSection(const char* name, NVPair* source) {
    if (source == nullptr) return;
    if (name != nullptr) {
        // Copied aside first: source may be a view of the very section that is replaced.
        ADM_piTree* copy = ADM_pi_init(nullptr, 0);
        ADM_pi_copy(copy, source->tree);
        ADM_pi_delSection(tree, name);
        ADM_pi_copy(ADM_pi_addSection(tree, name), copy);
        ADM_pi_done(copy);
        return;
    }
    // Merging a tree into itself would walk the same arrays that set and add are changing.
    if (source->tree == tree) return;
    const ADM_piTree* from = source->tree;
    for (int i = 0; i < from->valueCount; ++i) set(from->valueNames[i], from->values[i]);
    for (int i = 0; i < from->listCount; ++i)
        for (int k = 0; k < from->lists[i].count; ++k)
            add(from->lists[i].name, from->lists[i].items[k]);
}

void NVPair::toUTF8(const char* name) {
    // The last argument picks the direction: 1 here, 0 in toLocal.
    ADM_pi_convertEncoding(tree, name, 1);
}

void NVPair::toLocal(const char* name) {
    ADM_pi_convertEncoding(tree, name, 0);
}

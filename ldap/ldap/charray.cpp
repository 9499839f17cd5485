// Null-terminated arrays of strings: appending, merging, copying, searching and splitting a
// string into one. Elements and arrays come from the library's memory functions.
#include <string.h>
#include <strings.h>

#include "ldap_int.h"

namespace {

int count(char** a) {
    int n = 0;
    while (a != nullptr && a[n] != nullptr) ++n;
    return n;
}

// Room for exactly n + extra elements and the null slot.
bool grow(char*** a, int n, int extra) {
    auto** grown = static_cast<char**>(ldap_x_realloc(*a, (n + extra + 1) * sizeof(char*)));
    if (grown == nullptr) return false;
    *a = grown;
    return true;
}

}  // namespace

extern "C" {

int ldap_charray_add(char*** a, char* s) {
    int n = count(*a);
    if (!grow(a, n, 1)) return -1;
    (*a)[n] = s;
    (*a)[n + 1] = nullptr;
    return 0;
}

int ldap_charray_merge(char*** a, char** s) {
    int more = count(s);
    if (more == 0) return 0;
    int n = count(*a);
    if (!grow(a, n, more)) return -1;
    for (int i = 0; i < more; ++i) (*a)[n + i] = s[i];
    (*a)[n + more] = nullptr;
    return 0;
}

void ldap_charray_free(char** array) {
    ldap_value_free(array);
}

int ldap_charray_inlist(char** a, const char* s) {
    return a != nullptr && ldap_charray_position(a, s) >= 0;
}

int ldap_charray_position(char** a, const char* s) {
    for (int i = 0; a[i] != nullptr; ++i) {
        if (strcasecmp(a[i], s) == 0) return i;
    }
    return -1;
}

char** ldap_charray_dup(char** a) {
    int n = count(a);
    auto** out = static_cast<char**>(ldap_x_calloc(n + 1, sizeof(char*)));
    if (out == nullptr) return nullptr;
    for (int i = 0; i < n; ++i) {
        if ((out[i] = vqldapi_strdup(a[i])) == nullptr) {
            ldap_value_free(out);
            return nullptr;
        }
    }
    return out;
}

char** ldap_str2charray(char* str, const char* brkstr) {
    // Room for every token the delimiters can make, and the null slot.
    size_t slots = 2;
    for (const char* p = str; *p != '\0'; ++p) slots += strchr(brkstr, *p) != nullptr;
    auto** out = static_cast<char**>(ldap_x_calloc(slots, sizeof(char*)));
    if (out == nullptr) return nullptr;
    size_t i = 0;
    char* saved = nullptr;
    for (char* t = strtok_r(str, brkstr, &saved); t != nullptr;
         t = strtok_r(nullptr, brkstr, &saved)) {
        if ((out[i++] = vqldapi_strdup(t)) == nullptr) {
            ldap_value_free(out);
            return nullptr;
        }
    }
    return out;
}

}  // extern "C"

/* A small type printer for interceptor libraries: integers of C and of the traced library by
 * name, strings, and a plain description of anything else. It prints each value on a line of
 * its own. */
#include <errno.h>
#include <stdatomic.h>
#include <stdint.h>
#include <string.h>

#include "tolvane.h"
#include "tolvane_testing.h"

/* One row of the name table. size is in bytes and decides how much tolvane_print_integer reads at
   the address, so it must be 1, 2, 4 or 8 and match the type's real width. */
struct integer_type {
    const char* name;
    unsigned char size;
    unsigned char is_signed;
};

/* Names match by exact spelling: "unsigned int" is found, while "unsigned" alone gets the plain
   description. The sizes assume LP64, where long and size_t take 8 bytes. */
static const struct integer_type TOLVANE_INTEGER_TYPES[] = {
    {"char", 1, 1},
    {"signed char", 1, 1},
    {"unsigned char", 1, 0},
    {"short", 2, 1},
    {"unsigned short", 2, 0},
    {"int", 4, 1},
    {"unsigned int", 4, 0},
    {"long", 8, 1},
    {"unsigned long", 8, 0},
    {"long long", 8, 1},
    {"unsigned long long", 8, 0},
    {"size_t", 8, 0},
    {"Boolean", 4, 1},
    {"SshUInt16", 2, 0},
    {"SshUInt32", 4, 0},
    {"SshUInt64", 8, 0},
    {"SshTime", 8, 1},
    {"SshWord", 8, 0},
    {"SshSignedWord", 8, 1},
};

static tolvane_observer observer;
static void* observer_context;
static atomic_int errno_value;

static const struct integer_type* tolvane_find_integer(const char* name) {
    for (size_t i = 0; i < sizeof TOLVANE_INTEGER_TYPES / sizeof TOLVANE_INTEGER_TYPES[0]; ++i) {
        if (strcmp(TOLVANE_INTEGER_TYPES[i].name, name) == 0) return &TOLVANE_INTEGER_TYPES[i];
    }
    return NULL;
}

/* Copies with memcpy rather than through a cast pointer, so the address needs no particular
   alignment. */
static void tolvane_print_integer(FILE* stream, const struct integer_type* type,
                                  const void* address) {
    if (type->is_signed) {
        int8_t v8;
        int16_t v16;
        int32_t v32;
        int64_t v64 = 0;
        switch (type->size) {
            case 1:
                memcpy(&v8, address, 1);
                /* Going through the exact-width signed type extends the sign: the byte 0xFF
                   becomes -1 here, not 255. */
                v64 = v8;
                break;
            case 2:
                memcpy(&v16, address, 2);
                v64 = v16;
                break;
            case 4:
                memcpy(&v32, address, 4);
                v64 = v32;
                break;
            default:
                memcpy(&v64, address, 8);
                break;
        }
        fprintf(stream, "%lld\n", (long long)v64);
        return;
    }
    /* Must start at zero, since the copy fills only the low size bytes: 34 12 read as a 2-byte
       type gives 0x1234 and prints 4660. */
    uint64_t bits = 0;
    memcpy(&bits, address, type->size); /* little-endian: the low bytes come first */
    fprintf(stream, "%llu\n", (unsigned long long)bits);
}

int spf_prtype(FILE* stream, const char* type, int level, void* address) {
    if (observer != NULL) observer(type, level, address, observer_context);
    /* From level 1 on, address is a pointer value and not the place of an integer, so the table is
       not consulted. */
    const struct integer_type* integer = level == 0 ? tolvane_find_integer(type) : NULL;
    if (integer != NULL) {
        tolvane_print_integer(stream, integer, address);
    } else if (level == 1 && strcmp(type, "char") == 0 && address != NULL) {
        fprintf(stream, "\"%s\"\n", (const char*)address);
    } else {
        /* A null "char" at level 1 also ends here and prints "char level 1 at 0x0". */
        fprintf(stream, "%s level %d at 0x%lx\n", type, level, (unsigned long)(uintptr_t)address);
    }
    /* Comes after the printing, because fprintf may change errno itself and would overwrite the
       requested value. */
    int value = atomic_load(&errno_value);
    if (value != 0) errno = value;
    return 0;
}

void tolvane_test_observe(tolvane_observer function, void* context) {
    observer = function;
    observer_context = context;
}

void tolvane_test_set_errno(int value) {
    atomic_store(&errno_value, value);
}

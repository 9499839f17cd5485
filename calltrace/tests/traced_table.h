// The table of traced functions as the generator read it (traced_table.cpp, generated), for the
// tests that check the table and the type-name strings.
#ifndef CALLTRACE_TRACED_TABLE_H
#define CALLTRACE_TRACED_TABLE_H

#include <cstddef>

struct TracedParam {
    const char* name;
    const char* type;  // base type name
    int level;         // pointer level, 0 to 3
};

struct TracedRow {
    const char* name;
    bool given;    // false: a provisional declaration
    bool unnamed;  // the declaration names no parameter
    int paramCount;
    TracedParam params[13];
    const char* resultType;  // nullptr: no result
    int resultLevel;
};

extern const TracedRow kTracedRows[];
extern const size_t kTracedRowCount;

// The addresses of the pf_<Type>_str strings that the interceptors hand to the type printer.
extern const char* const* const kTypeNameStrings[];
extern const size_t kTypeNameStringCount;

#endif

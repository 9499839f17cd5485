#!/usr/bin/env python3
"""Writes the sources of abi_pessark from calltrace/traced_functions.txt, the table of the
libpessark functions it traces (its only input):

  pessark.h               the traced library's types and declarations (C)
  abi_pessark_types.h/cpp the shared pf_<Type>_str type-name strings
  abi_pessark.cpp         one record, interceptor and installer per traced function
  abi_pessark.map         the linker version script: the installers and nothing else
  fake_pessark.c          the tests' stand-in for libpessark, one recording function per row
  traced_table.cpp        the parsed table as data, for the tests that check it

Usage: gen_interceptors.py TABLE OUTPUT_DIR
"""
import os
import re
import sys

EXPORT_VERSION = "KVTRabi_1.1"

# Sizes in bytes of the C forms a type line may name; None for what is never a value.
C_FORM_SIZES = {
    "char": 1, "unsigned char": 1, "short": 2, "unsigned short": 2, "int": 4,
    "unsigned int": 4, "long": 8, "unsigned long": 8, "long long": 8,
    "unsigned long long": 8, "size_t": 8, "va_list": 8, "enum": 4, "handle": 8,
    "callback": 8, "struct": None, "void": None,
}


class TableError(Exception):
    pass


class Type:
    def __init__(self, name, c_form, width):
        self.name = name
        self.c_form = c_form
        self.width = width  # 16 or 64 where the table flags it, else None

    @property
    def size(self):
        return C_FORM_SIZES[self.c_form]

    @property
    def symbol(self):
        return "pf_" + self.name.replace(" ", "_") + "_str"


class Value:
    """A parameter or a result: its C text, base type and pointer level."""

    def __init__(self, name, text, base, level):
        self.name = name
        self.text = text
        self.base = base
        self.level = level

    @property
    def is_string(self):
        return self.base.name == "char" and self.level == 1

    def declaration(self):
        return declarator(self.text, self.name)


def declarator(type_text, name):
    """'char *' and 'x' make 'char *x'; 'int' and 'x' make 'int x'."""
    return type_text + ("" if type_text.endswith("*") else " ") + name


class Row:
    def __init__(self, name, given, params, result, unnamed, line):
        self.name = name
        self.given = given
        self.params = params
        self.result = result  # None when the function returns nothing
        self.unnamed = unnamed
        self.line = line


def parse_type_text(text, types, line):
    """Splits '[const] base [const] ***' into (base Type, level)."""
    words = text.replace("*", " * ").split()
    level = words.count("*")
    base = " ".join(w for w in words if w not in ("*", "const"))
    if base not in types:
        raise TableError(f"line {line}: unknown type '{base}'")
    if words and words[-1] != "*" and "*" in words:
        raise TableError(f"line {line}: qualifier after the last '*' in '{text}'")
    return types[base], level


def parse_prototype(text, given, types, line):
    m = re.fullmatch(r"\s*(.*?)\b([A-Za-z_]\w*)\s*\((.*)\)\s*;\s*", text)
    if not m:
        raise TableError(f"line {line}: not a prototype: {text}")
    result_text, name, params_text = m.group(1).strip(), m.group(2), m.group(3).strip()
    base, level = parse_type_text(result_text, types, line)
    result = None if (base.name == "void" and level == 0) else Value("result_", result_text, base, level)
    params = []
    named = []
    if params_text != "void":
        for i, p in enumerate(x.strip() for x in params_text.split(",")):
            words = p.replace("*", " * ").split()
            if " ".join(w for w in words if w not in ("*", "const")) in types:
                ptype, pname = p, f"arg{i}"
                named.append(False)
            else:
                pname = words[-1]
                ptype = p[: p.rstrip().rfind(pname)].rstrip()
                named.append(True)
            pbase, plevel = parse_type_text(ptype, types, line)
            params.append(Value(pname, ptype, pbase, plevel))
    for p in params:
        if p.name.endswith("_"):
            raise TableError(f"line {line}: {name}: names ending in '_' are kept for generated code")
    if any(named) and not all(named):
        raise TableError(f"line {line}: {name} names some parameters and not others")
    for v in params + ([result] if result else []):
        if v.level == 0 and v.base.size is None:
            raise TableError(f"line {line}: {name}: '{v.base.name}' cannot pass by value")
        if v.level > 3:
            raise TableError(f"line {line}: {name}: more than three levels of pointer")
    return Row(name, given, params, result, bool(params) and not any(named), line)


def read_table(path):
    types = {}
    rows = []
    with open(path, encoding="utf-8") as f:
        for number, raw in enumerate(f, 1):
            text = raw.strip()
            if not text or text.startswith("#"):
                continue
            fields = [x.strip() for x in text.split("|")]
            if fields[0].startswith("type "):
                name = fields[0][5:].strip()
                width = int(fields[2]) if len(fields) > 2 else None
                if len(fields) not in (2, 3) or fields[1] not in C_FORM_SIZES and fields[1] != name:
                    raise TableError(f"line {number}: bad type line")
                if name in types:
                    raise TableError(f"line {number}: type '{name}' listed twice")
                c_form = fields[1] if fields[1] in C_FORM_SIZES else name
                t = Type(name, c_form, width)
                if width is not None and width != 8 * (t.size or 0):
                    raise TableError(f"line {number}: width {width} does not fit '{c_form}'")
                types[name] = t
            elif fields[0] in ("given", "provisional") and len(fields) == 2:
                rows.append(parse_prototype(fields[1], fields[0] == "given", types, number))
            else:
                raise TableError(f"line {number}: neither a type nor a function line")
    names = [r.name for r in rows]
    if len(set(names)) != len(names):
        raise TableError("a function is listed twice")
    used = {v.base.name for r in rows for v in r.params + ([r.result] if r.result else [])}
    unused = sorted(set(types) - used)
    if unused:
        raise TableError("types no traced function names: " + ", ".join(unused))
    return types, sorted(rows, key=lambda r: r.name)


# ---- the interceptor library ----

def trace_argument(v):
    """The printf conversion and argument that show one value in the call line: strings quoted
    and cut at abi_strpsz, the 64-bit integers and everything narrower as 32-bit values (see
    word32 in interceptor_support.h), pointers and other 64-bit values in full. glibc's %p would
    add its own 0x and print NULL as (nil), hence 0x%lx."""
    if v.is_string:
        return '\\"%.*s\\"', f"abi_strpsz, abiText({v.name})"
    if v.level == 0 and (v.base.width == 64 or v.base.size < 8):
        return "0x%lx", f"word32({v.name})"
    return "0x%lx", f"(unsigned long)({v.name})"


def printer_address(v):
    return f"&{v.name}" if v.level == 0 else f"(void *)({v.name})"


def interceptor(row):
    params = ", ".join(p.declaration() for p in row.params) or "void"
    args = ", ".join(p.name for p in row.params)
    record = f"__abi_pessark_{row.name}_sym"
    pieces = [trace_argument(p) for p in row.params]
    fmt = ", ".join(f"{p.name} = {conv}" for p, (conv, _) in zip(row.params, pieces)) + ")"
    values = [arg for _, arg in pieces]
    if row.result:
        conv, arg = trace_argument(row.result)
        fmt += " = " + conv
        values.append(arg)
    out = [f"static AbiRecord<decltype(&{row.name})> {record};", ""]
    out.append(f"static {declarator(row.result.text if row.result else 'void', 'libpessark_' + row.name)}"
               f"({params}) {{")
    out.append("    ErrnoKeeper errno_keeper_;")
    call = f"{record}.real.load(std::memory_order_relaxed)({args})"
    out.append(f"    {row.result.declaration()} = {call};" if row.result else f"    {call};")
    out.append("    errno_keeper_.realCallReturned();")
    out.append("    TraceLock lock_;")
    out.append("    FILE* out_ = __abi_outfile;")
    out.append(f'    fprintf(out_, "{fmt}"{"".join(", " + v for v in values)});')
    out.append("    fputc('\\n', out_);")
    if row.params or row.result:
        out.append(f"    if ({record}.verbose.load(std::memory_order_relaxed) != 0) {{")
        for p in row.params:
            out.append(f'        fprintf(out_, "  {p.name} = ");')
            out.append(f"        spf_prtype(out_, {p.base.symbol}, {p.level}, {printer_address(p)});")
        if row.result:
            out.append("        fputs(retstr, out_);")
            out.append(f"        spf_prtype(out_, {row.result.base.symbol}, {row.result.level}, "
                       f"{printer_address(row.result)});")
        out.append("    }")
    if row.result:
        out.append("    return result_;")
    out.append("}")
    out.append("")
    out.append(f"void* __abi_pessark_{row.name}(void* real, int verbose) {{")
    out.append(f"    return installInterceptor({record}, real, verbose, libpessark_{row.name});")
    out.append("}")
    return "\n".join(out)


def write_interceptors(rows):
    body = "\n\n".join(interceptor(r) for r in rows)
    return f"""// Generated by calltrace/tools/gen_interceptors.py from calltrace/traced_functions.txt.
// One record, interceptor and installer per traced function of libpessark.
#include "abi_pessark_types.h"
#include "interceptor_support.h"
#include "pessark.h"

// C linkage keeps the interceptors' and installers' names plain in the symbol tables.
extern "C" {{

{body}

}}  // extern "C"
"""


def write_type_strings_header(types):
    decls = "\n".join(f"extern const char* const {t.symbol};" for t in types.values())
    return f"""// Generated by calltrace/tools/gen_interceptors.py from calltrace/traced_functions.txt.
// The type names the interceptors hand to the type printer, one shared string each.
#ifndef ABI_PESSARK_TYPES_H
#define ABI_PESSARK_TYPES_H

{decls}

#endif
"""


def write_type_strings(types):
    defs = "\n".join(f'const char* const {t.symbol} = "{t.name}";' for t in types.values())
    return f"""// Generated by calltrace/tools/gen_interceptors.py from calltrace/traced_functions.txt.
// The type names the interceptors hand to the type printer, one shared string each.
#include "abi_pessark_types.h"

{defs}
"""


def write_version_script(rows):
    names = "\n".join(f"    __abi_pessark_{r.name};" for r in rows)
    return f"{EXPORT_VERSION} {{\n  global:\n{names}\n  local:\n    *;\n}};\n"


# ---- the traced library's header and the tests' fake of it ----

def type_definition(t):
    if t.c_form == t.name or (t.c_form == "struct" and t.name.startswith("struct ")):
        return f"{t.name};" if t.c_form == "struct" else None
    return {
        "enum": f"typedef enum {t.name}Values {{ {t.name}_Lowest_ = INT_MIN, "
                f"{t.name}_Highest_ = INT_MAX }} {t.name};",
        "handle": f"typedef struct {t.name}Rec* {t.name};",
        "callback": f"typedef void (*{t.name})(void* context);",
        "struct": f"typedef struct {t.name}Rec {t.name};",
    }.get(t.c_form, f"typedef {t.c_form} {t.name};")


def c_prototype(row):
    params = ", ".join(p.declaration() for p in row.params) or "void"
    return declarator(row.result.text if row.result else "void", row.name) + f"({params})"


def write_header(types, rows):
    typedefs = "\n".join(d for d in (type_definition(t) for t in types.values()) if d)
    protos = "\n".join(c_prototype(r) + ";" for r in rows)
    return f"""/* Generated by calltrace/tools/gen_interceptors.py from calltrace/traced_functions.txt.
 * The types and functions of libpessark as the interceptors see them. Rows of the table marked
 * provisional are declared from the functions' names, not from libpessark itself. */
#ifndef PESSARK_H
#define PESSARK_H

#include <limits.h>
#include <stdarg.h>
#include <stddef.h>

#ifdef __cplusplus
extern "C" {{
#endif

{typedefs}

{protos}

#ifdef __cplusplus
}}
#endif

#endif
"""


def recorded(v):
    if v.level > 0 or v.base.c_form in ("handle", "callback", "va_list"):
        return f"(unsigned long long)(uintptr_t)({v.name})"
    return f"(unsigned long long)({v.name})"


def returned(r):
    if r.level > 0 or r.base.c_form in ("handle", "callback"):
        return f"({r.text})(uintptr_t)value_"
    return f"({r.text})value_"


def fake_function(index, row):
    out = [c_prototype(row) + " {"]
    if row.params:
        values = ", ".join(recorded(p) for p in row.params)
        out.append(f"    const unsigned long long args_[] = {{{values}}};")
    argv = "args_" if row.params else "NULL"
    if row.result:
        out.append(f'    unsigned long long value_ = pessark_fake_call({index}, "{row.name}", '
                   f"{len(row.params)}, {argv});")
        out.append(f"    return {returned(row.result)};")
    else:
        out.append(f'    pessark_fake_call({index}, "{row.name}", {len(row.params)}, {argv});')
    out.append("}")
    return "\n".join(out)


def write_fake(rows):
    names = "\n".join(f'    "{r.name}",' for r in rows)
    body = "\n\n".join(fake_function(i, r) for i, r in enumerate(rows))
    return f"""/* Generated by calltrace/tools/gen_interceptors.py from calltrace/traced_functions.txt.
 * The tests' libpessark: every traced function records its call and answers as the test asked
 * (see pessark_fake.h). */
#include <stdint.h>

#include "pessark.h"
#include "pessark_fake.h"
#include "pessark_fake_internal.h"

const char* const PESSARK_FAKE_NAMES[] = {{
{names}
}};
const int PESSARK_FAKE_COUNT = {len(rows)};
unsigned long long pessark_fake_results[{len(rows)}];

{body}
"""


# ---- the table as data for its tests ----

def c_string(s):
    return '"' + s + '"' if s is not None else "nullptr"


def write_table_data(types, rows):
    entries = []
    for r in rows:
        params = ", ".join(f"{{{c_string(p.name)}, {c_string(p.base.name)}, {p.level}}}"
                           for p in r.params)
        result = (c_string(r.result.base.name), r.result.level) if r.result else ("nullptr", 0)
        entries.append(f"    {{{c_string(r.name)}, {str(r.given).lower()}, "
                       f"{str(r.unnamed).lower()}, {len(r.params)}, {{{params}}}, "
                       f"{result[0]}, {result[1]}}},")
    pf = "\n".join(f"    &{t.symbol}," for t in types.values())
    return f"""// Generated by calltrace/tools/gen_interceptors.py from calltrace/traced_functions.txt.
// The table of traced functions as the generator read it, and the type-name strings it wrote.
#include "abi_pessark_types.h"
#include "traced_table.h"

const TracedRow kTracedRows[] = {{
{chr(10).join(entries)}
}};
const size_t kTracedRowCount = sizeof kTracedRows / sizeof kTracedRows[0];

const char* const* const kTypeNameStrings[] = {{
{pf}
}};
const size_t kTypeNameStringCount = sizeof kTypeNameStrings / sizeof kTypeNameStrings[0];
"""


def write_if_changed(path, text):
    try:
        with open(path, encoding="utf-8") as f:
            if f.read() == text:
                return
    except FileNotFoundError:
        pass
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)


def main(argv):
    if len(argv) != 3:
        sys.stderr.write(__doc__)
        return 2
    try:
        types, rows = read_table(argv[1])
    except (TableError, ValueError) as e:
        sys.stderr.write(f"{argv[1]}: {e}\n")
        return 1
    out_dir = argv[2]
    os.makedirs(out_dir, exist_ok=True)
    outputs = {
        "pessark.h": write_header(types, rows),
        "abi_pessark_types.h": write_type_strings_header(types),
        "abi_pessark_types.cpp": write_type_strings(types),
        "abi_pessark.cpp": write_interceptors(rows),
        "abi_pessark.map": write_version_script(rows),
        "fake_pessark.c": write_fake(rows),
        "traced_table.cpp": write_table_data(types, rows),
    }
    for name, text in outputs.items():
        write_if_changed(os.path.join(out_dir, name), text)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))

/* The tracer proper: a glibc audit module (LD_AUDIT=wendrop.so.1) that sends a program's calls of
 * libpessark through the interceptors of abi_pessark.so.1, loaded into the audit namespace.
 * The environment chooses the output file (WENDROP_OUTPUT), the string limit (WENDROP_STRSIZE),
 * verbose mode (WENDROP_VERBOSE), the functions traced (WENDROP_TRACE, a comma-separated list;
 * all when unset) and the folder of the interceptor library (WENDROP_ABI_DIR, /usr/lib/abi). */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <link.h>
#include <pthread.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "tracer_internal.h"
#include "wendrop.h"

static const char WENDROP_TRACED_LIBRARY[] = "libpessark";
static const char WENDROP_INTERCEPTOR_LIBRARY[] = "abi_pessark.so.1";
static const char WENDROP_INSTALLER_PREFIX[] = "__abi_pessark_";

static int verbose;
static const char* trace_list;
static const char* abi_dir = "/usr/lib/abi";

static void* interceptors;

static int* (*program_errno_location)(void);
static pthread_once_t program_libc_once = PTHREAD_ONCE_INIT;

/* The audit namespace has a libc of its own, with its own errno and its own fork handlers; the
 * traced program's errno is the base namespace's, and its fork runs only the handlers registered
 * with that libc (pthread_atfork there has only its first version). This must wait for the first
 * call: a lookup while objects are still being opened crashes the loader. Every interceptor asks
 * for errno before it takes the output lock, so the handlers are in place before any thread can
 * hold it. */
static void wendrop_bind_program_libc(void) {
    void* libc = dlmopen(LM_ID_BASE, "libc.so.6", RTLD_NOLOAD | RTLD_NOW);
    if (libc != NULL) {
        program_errno_location = (int* (*)(void))dlsym(libc, "__errno_location");
        wendrop_atfork_function atfork =
            (wendrop_atfork_function)dlvsym(libc, "pthread_atfork", "GLIBC_2.2.5");
        if (atfork != NULL) wendrop_guard_forks(atfork);
    }
    if (program_errno_location == NULL) program_errno_location = __errno_location;
}

static int* wendrop_program_errno(void) {
    pthread_once(&program_libc_once, wendrop_bind_program_libc);
    return program_errno_location();
}

static void configure(void) {
    const char* value = getenv("WENDROP_STRSIZE");
    if (value != NULL && *value != '\0') {
        char* end;
        long limit = strtol(value, &end, 10);
        if (*end == '\0' && limit >= 0 && limit <= 1 << 20) abi_strpsz = (int)limit;
    }
    value = getenv("WENDROP_VERBOSE");
    verbose = value != NULL && atoi(value) != 0;
    value = getenv("WENDROP_TRACE");
    trace_list = value != NULL && *value != '\0' ? value : NULL;
    value = getenv("WENDROP_ABI_DIR");
    if (value != NULL && *value != '\0') abi_dir = value;

    __abi_outfile = stderr;
    value = getenv("WENDROP_OUTPUT");
    if (value != NULL && *value != '\0') {
        FILE* file = fopen(value, "w");
        if (file != NULL) {
            __abi_outfile = file;
        } else {
            fprintf(stderr, "wendrop: cannot write %s: %s\n", value, strerror(errno));
        }
    }
    /* Lines reach the file as they end, so a program that dies keeps its trace. */
    setvbuf(__abi_outfile, NULL, _IOLBF, 0);
    __abi_real_errno = wendrop_program_errno;
}

static int wendrop_is_traced(const char* name) {
    if (trace_list == NULL) return 1;
    size_t length = strlen(name);
    for (const char* p = trace_list; *p != '\0';) {
        const char* comma = strchr(p, ',');
        size_t item = comma != NULL ? (size_t)(comma - p) : strlen(p);
        if (item == length && strncmp(p, name, length) == 0) return 1;
        if (comma == NULL) break;
        p = comma + 1;
    }
    return 0;
}

/* Loaded once, before the loader binds anything: opening a library while the loader relocates
 * the program at start-up (LD_BIND_NOW) trips the loader's own consistency checks. */
static void wendrop_load_interceptors(void) {
    char path[4096];
    if (snprintf(path, sizeof path, "%s/%s", abi_dir, WENDROP_INTERCEPTOR_LIBRARY) >=
        (int)sizeof path) {
        fprintf(stderr, "wendrop: interceptor folder name too long\n");
        return;
    }
    interceptors = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (interceptors == NULL) fprintf(stderr, "wendrop: %s\n", dlerror());
}

/* The interceptor for the named function, with the real address installed; NULL when the
 * interceptor library has none. */
static void* install(const char* name, uintptr_t real) {
    if (interceptors == NULL) return NULL;
    char installer_name[512];
    if (snprintf(installer_name, sizeof installer_name, "%s%s", WENDROP_INSTALLER_PREFIX, name) >=
        (int)sizeof installer_name) {
        return NULL;
    }
    void* (*installer)(void*, int) = (void* (*)(void*, int))dlsym(interceptors, installer_name);
    return installer != NULL ? installer((void*)real, verbose) : NULL;
}

unsigned int la_version(unsigned int version) {
    (void)version;
    configure();
    wendrop_load_interceptors();
    return LAV_CURRENT;
}

static int wendrop_is_traced_library(const struct link_map* map) {
    const char* slash = strrchr(map->l_name, '/');
    const char* file = slash != NULL ? slash + 1 : map->l_name;
    return strncmp(file, WENDROP_TRACED_LIBRARY, sizeof WENDROP_TRACED_LIBRARY - 1) == 0;
}

unsigned int la_objopen(struct link_map* map, Lmid_t lmid, uintptr_t* cookie) {
    /* The cookie stays the link map, which la_symbind64 reads back. */
    *cookie = (uintptr_t)map;
    if (lmid != LM_ID_BASE) return 0;
    /* Calls from libpessark into itself are traced too, so a nested call shows. */
    return wendrop_is_traced_library(map) ? LA_FLG_BINDTO | LA_FLG_BINDFROM : LA_FLG_BINDFROM;
}

unsigned int la_objclose(uintptr_t* cookie) {
    (void)cookie;
    fflush(__abi_outfile);
    return 0;
}

uintptr_t la_symbind64(Elf64_Sym* sym, unsigned int ndx, uintptr_t* refcook, uintptr_t* defcook,
                       unsigned int* flags, const char* symname) {
    (void)ndx;
    (void)refcook;
    void* interceptor = NULL;
    /* The loader reports some bindings to objects that were not marked as targets, such as its
     * own calls of the allocator, so the target is checked here again. */
    if (ELF64_ST_TYPE(sym->st_info) == STT_FUNC &&
        wendrop_is_traced_library((const struct link_map*)*defcook) && wendrop_is_traced(symname)) {
        interceptor = install(symname, sym->st_value);
    }
    if (interceptor == NULL) {
        *flags |= LA_SYMB_NOPLTENTER | LA_SYMB_NOPLTEXIT;
        return sym->st_value;
    }
    *flags |= LA_SYMB_NOPLTEXIT;
    return (uintptr_t)interceptor;
}

/* Notes the call as the thread's innermost open one: its line's opener is written when the
 * interceptor takes the output lock to write the rest, once the real function has returned. */
Elf64_Addr la_x86_64_gnu_pltenter(Elf64_Sym* sym, unsigned int ndx, uintptr_t* refcook,
                                  uintptr_t* defcook, La_x86_64_regs* regs, unsigned int* flags,
                                  const char* symname, long int* framesizep) {
    (void)ndx;
    (void)refcook;
    (void)defcook;
    (void)regs;
    (void)flags;
    (void)framesizep;
    wendrop_open_call(symname);
    return sym->st_value;
}

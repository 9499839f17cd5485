/* A small client on the LDAP library, the counterpart of ldapsearch in bench/ldap_vs_ldapsearch.py:
 *   ldap_client_bench dump <port> <base>            subtree search, every entry printed as LDIF
 *                                                   (as ldapsearch -LLL prints it)
 *   ldap_client_bench base <port> <dn> <count> [cache]
 *                                                   <count> base searches on one connection,
 *                                                   through the search-result cache when asked;
 *                                                   prints the entries found and the seconds the
 *                                                   searches took
 * Anonymous, protocol version 3, on 127.0.0.1. Exit status 0, or 1 with a message. */
#include <ldap.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

/* Runs LDAP searches against a local server, either printing a subtree as LDIF or timing repeated
   base searches. In the dump, messages are taken one at a time, and each entry passes from the
   attribute loop through the value encoder to the line folder and out to a buffered stdout. The
   encoder and the folder each keep a growing static buffer, reused from value to value and freed
   when the dump ends. The timed searches print only totals and never touch those buffers. */
#define WRAP 78

/* Indexed by a 6-bit group, 0 to 63, so the order of the characters is the encoding. */
static const char LDAPBENCH_BASE64_DIGITS[] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

/* Whether a value can be written as it is (RFC 2849's SAFE-STRING, and no trailing blank). */
static int ldapbench_is_safe(const unsigned char* v, size_t n) {
    /* An empty value is written plainly, and returning here keeps v[0] and v[n - 1] within the
       value. */
    if (n == 0) return 1;
    if (v[0] == ' ' || v[0] == ':' || v[0] == '<' || v[n - 1] == ' ') return 0;
    for (size_t i = 0; i < n; ++i) {
        /* The bytes must be unsigned here: as signed char, a byte of 0x80 or more would be
           negative and pass. */
        if (v[i] == 0 || v[i] == '\n' || v[i] == '\r' || v[i] >= 0x80) return 0;
    }
    return 1;
}

/* The line being built, folded at WRAP columns with a newline and a blank. */
static char* line;
/* Bytes allocated for line, kept between calls so that most values need no allocation. */
static size_t line_room;

/* Joins name, separator and text, then writes them folded. The text is taken by length, so it
   needs no terminating zero. */
static void ldapbench_put_line(const char* name, const char* sep, const char* text, size_t n) {
    size_t need = strlen(name) + strlen(sep) + n;
    if (need > line_room) {
        line_room = need * 2;
        line = realloc(line, line_room);
        if (line == NULL) exit(1);
    }
    size_t len = (size_t)sprintf(line, "%s%s", name, sep);
    memcpy(line + len, text, n);
    len += n;
    size_t col = 0;
    for (size_t i = 0; i < len; ++i) {
        /* Tested before a character is written, so a line of exactly 78 is not folded. The blank
           counts as a column: 200 characters come out as 78, then 77, then 45. */
        if (col == WRAP) {
            fputs("\n ", stdout);
            col = 1;
        }
        putchar_unlocked(line[i]);
        ++col;
    }
    putchar_unlocked('\n');
}

static char* enc;
static size_t enc_room;

/* Writes a value as "name: value" when it is safe, otherwise as "name:: " and its base64 form. */
static void ldapbench_put_value(const char* name, const char* v, size_t n) {
    if (ldapbench_is_safe((const unsigned char*)v, n)) {
        ldapbench_put_line(name, ": ", v, n);
        return;
    }
    /* Four digits for every three bytes begun: 4 bytes need 8. */
    size_t out = (n + 2) / 3 * 4;
    if (out + 1 > enc_room) {
        enc_room = out * 2 + 1;
        enc = realloc(enc, enc_room);
        if (enc == NULL) exit(1);
    }
    const unsigned char* p = (const unsigned char*)v;
    size_t o = 0;
    for (size_t i = 0; i < n; i += 3) {
        /* Packs up to three bytes into 24 bits, missing ones staying zero. A lone 0xC3 gives the
           groups 48 and 48, then two padding signs: "ww==". */
        unsigned long w = (unsigned long)p[i] << 16;
        if (i + 1 < n) w |= (unsigned long)p[i + 1] << 8;
        if (i + 2 < n) w |= p[i + 2];
        enc[o++] = LDAPBENCH_BASE64_DIGITS[(w >> 18) & 63];
        enc[o++] = LDAPBENCH_BASE64_DIGITS[(w >> 12) & 63];
        enc[o++] = i + 1 < n ? LDAPBENCH_BASE64_DIGITS[(w >> 6) & 63] : '=';
        enc[o++] = i + 2 < n ? LDAPBENCH_BASE64_DIGITS[w & 63] : '=';
    }
    ldapbench_put_line(name, ":: ", enc, o);
}

/* An entry and the blank line that ends it. */
static void ldapbench_print_entry(LDAP* ld, LDAPMessage* e) {
    char* dn = ldap_get_dn(ld, e);
    ldapbench_put_value("dn", dn != NULL ? dn : "", dn != NULL ? strlen(dn) : 0);
    ldap_memfree(dn);
    BerElement* cursor = NULL;
    /* The cursor keeps the position between the two calls, and each returned name is freed once
       its values are printed. */
    for (char* a = ldap_first_attribute(ld, e, &cursor); a != NULL;
         a = ldap_next_attribute(ld, e, cursor)) {
        struct berval** vals = ldap_get_values_len(ld, e, a);
        for (int i = 0; vals != NULL && vals[i] != NULL; ++i)
            ldapbench_put_value(a, vals[i]->bv_val, vals[i]->bv_len);
        ldap_value_free_len(vals);
        ldap_memfree(a);
    }
    /* The 0 frees only the cursor, because the buffer it reads belongs to the message, which the
       caller frees. */
    ldap_ber_free(cursor, 0);
    putchar_unlocked('\n');
}

/* Returns a handle or ends the process, so callers need no check. Version 3 must be set before the
   first search, as it allows searching without a bind. */
static LDAP* ldapbench_open_handle(int port) {
    LDAP* ld = ldap_init("127.0.0.1", port);
    int version = LDAP_VERSION3;
    if (ld == NULL || ldap_set_option(ld, LDAP_OPT_PROTOCOL_VERSION, &version) != 0) {
        fprintf(stderr, "ldap_client_bench: no handle\n");
        exit(1);
    }
    return ld;
}

static int ldapbench_dump(int port, const char* base) {
    static char out[1 << 16];
    /* Must precede any output. The buffer is static because stdout goes on using it after this
       function returns, until exit. */
    setvbuf(stdout, out, _IOFBF, sizeof out);
    LDAP* ld = ldapbench_open_handle(port);
    int id = ldap_search(ld, base, LDAP_SCOPE_SUBTREE, NULL, NULL, 0);
    if (id < 0) {
        ldap_perror(ld, "ldap_search");
        return 1;
    }
    int rc = LDAP_SUCCESS;
    for (;;) {
        LDAPMessage* m = NULL;
        /* With 0 as the third argument one message is returned at a time, so entries are printed
           as they arrive instead of being collected. The null timeout waits without limit. */
        int type = ldap_result(ld, id, 0, NULL, &m);
        if (type <= 0) {
            ldap_perror(ld, "ldap_result");
            return 1;
        }
        if (type == LDAP_RES_SEARCH_ENTRY) {
            ldapbench_print_entry(ld, m);
        } else if (type == LDAP_RES_SEARCH_RESULT) {
            /* The 0 leaves the message to be freed on the next line, since the break skips the
               free at the loop's end. Other message types, such as references, are just freed. */
            rc = ldap_result2error(ld, m, 0);
            ldap_msgfree(m);
            break;
        }
        ldap_msgfree(m);
    }
    fflush(stdout);
    ldap_unbind(ld);
    /* The room counters keep their old values, so nothing may be printed through these buffers
       afterwards. */
    free(line);
    free(enc);
    if (rc != LDAP_SUCCESS) fprintf(stderr, "ldap_client_bench: %s\n", ldap_err2string(rc));
    return rc == LDAP_SUCCESS ? 0 : 1;
}

static int ldapbench_base_searches(int port, const char* dn, int count, int cached) {
    LDAP* ld = ldapbench_open_handle(port);
    LDAPMemCache* cache = NULL;
    /* The cache is attached before the clock starts, and without the cache argument neither call
       is made. */
    if (cached && (ldap_memcache_init(0, 0, NULL, NULL, &cache) != LDAP_SUCCESS ||
                   ldap_memcache_set(ld, cache) != LDAP_SUCCESS)) {
        fprintf(stderr, "ldap_client_bench: no cache\n");
        return 1;
    }
    long entries = 0;
    struct timespec start, end;
    clock_gettime(CLOCK_MONOTONIC, &start);
    for (int i = 0; i < count; ++i) {
        LDAPMessage* res = NULL;
        /* Waits for the complete result, so searches never overlap, and freeing each result counts
           in the measured time. */
        if (ldap_search_s(ld, dn, LDAP_SCOPE_BASE, "(objectClass=*)", NULL, 0, &res) !=
            LDAP_SUCCESS) {
            ldap_perror(ld, "ldap_search_s");
            return 1;
        }
        entries += ldap_count_entries(ld, res);
        ldap_msgfree(res);
    }
    /* Read before the handle is closed, leaving the teardown out. The nanosecond difference may be
       negative: 1.9 s to 2.1 s gives 1 - 0.8 = 0.2. */
    clock_gettime(CLOCK_MONOTONIC, &end);
    /* The handle uses the cache, so it is closed first. */
    ldap_unbind(ld);
    ldap_memcache_destroy(cache);
    /* The entries found and the seconds the searches took inside the process. */
    printf("%ld %.6f\n", entries,
           (double)(end.tv_sec - start.tv_sec) + (double)(end.tv_nsec - start.tv_nsec) / 1e9);
    /* A base search finds at most one entry, so 1000 searches succeed only with 1000 entries. */
    return entries == count ? 0 : 1;
}

/* The argument count is tested before argv is read. A fifth argument other than "cache" runs the
   searches uncached. */
int main(int argc, char** argv) {
    if (argc == 4 && strcmp(argv[1], "dump") == 0) return ldapbench_dump(atoi(argv[2]), argv[3]);
    if ((argc == 5 || argc == 6) && strcmp(argv[1], "base") == 0)
        return ldapbench_base_searches(atoi(argv[2]), argv[3], atoi(argv[4]),
                                       argc == 6 && strcmp(argv[5], "cache") == 0);
    fprintf(stderr,
            "usage: ldap_client_bench dump <port> <base> | base <port> <dn> <count> [cache]\n");
    return 2;
}

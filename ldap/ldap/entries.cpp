// The reading side of search results: entries of a chain, the attributes of an entry, their
// values (also by language subtype), the DN and controls of an entry, and freeing what these hand
// out. Every reader works on its own copy of the entry's read state.
#include <ctype.h>
#include <string.h>
#include <strings.h>

#include "lber_int.h"
#include "ldap_int.h"

namespace {

bool vqldapi_is_entry(const LDAPMessage* lm) {
    return lm->lm_msgtype == LDAP_RES_SEARCH_ENTRY;
}

// The common check of the calls that take a handle and an entry: false after recording
// LDAP_PARAM_ERROR.
bool vqldapi_entry_args_ok(LDAP* ld, LDAPMessage* entry, const void* required = "") {
    if (entry == nullptr || required == nullptr || !vqldapi_is_entry(entry) ||
        entry->lm_ber == nullptr) {
        vqldapi_set_error(ld, LDAP_PARAM_ERROR, nullptr, nullptr);
        return false;
    }
    return true;
}

// A cursor over the entry's attribute list: the DN skipped, the list entered, and the end of
// the cursor moved to the end of the list. The list's length comes from the server, so one that
// runs past the message is a decoding error, never a read beyond it. Null after recording the
// code (LDAP_DECODING_ERROR, or LDAP_NO_MEMORY).
BerElement* vqldapi_open_attribute_list(LDAP* ld, LDAPMessage* entry) {
    BerElement* ber = ber_dup(entry->lm_ber);
    if (ber == nullptr) {
        vqldapi_set_error(ld, LDAP_NO_MEMORY, nullptr, nullptr);
        return nullptr;
    }
    vqldapi_set_ber_options(ld, ber);
    ber_len_t len = 0;
    if (ber_scanf(ber, "{xl{", &len) == LBER_ERROR) {
        ber_free(ber, 0);
        vqldapi_set_error(ld, LDAP_DECODING_ERROR, nullptr, nullptr);
        return nullptr;
    }
    ber_len_t remaining = 0;
    ber_get_option(ber, LBER_OPT_REMAINING_BYTES, &remaining);
    if (len > remaining || ber_set_option(ber, LBER_OPT_REMAINING_BYTES, &len) != 0) {
        ber_free(ber, 0);
        vqldapi_set_error(ld, LDAP_DECODING_ERROR, nullptr, nullptr);
        return nullptr;
    }
    return ber;
}

bool vqldapi_bytes_left(BerElement* ber) {
    ber_len_t remaining = 0;
    ber_get_option(ber, LBER_OPT_REMAINING_BYTES, &remaining);
    return remaining > 0;
}

// Reads the next attribute's type, skipping its values: the type, or null at the end (code 0)
// or on a malformed list (84).
char* vqldapi_next_type(LDAP* ld, BerElement* ber) {
    char* type = nullptr;
    if (ber_scanf(ber, "{ax}", &type) == LBER_ERROR) {
        vqldapi_set_error(ld, vqldapi_bytes_left(ber) ? LDAP_DECODING_ERROR : LDAP_SUCCESS, nullptr,
                          nullptr);
        return nullptr;
    }
    vqldapi_set_error(ld, LDAP_SUCCESS, nullptr, nullptr);
    return type;
}

// The values of the attribute whose whole type equals target without regard to case: "[v]" or
// "[V]" into *out. 84 when it is missing or the entry is malformed.
void* vqldapi_get_values(LDAP* ld, LDAPMessage* entry, const char* target, bool lengths) {
    if (ld == nullptr) return nullptr;
    if (!vqldapi_entry_args_ok(ld, entry, target)) return nullptr;
    BerElement* ber = vqldapi_open_attribute_list(ld, entry);
    if (ber == nullptr) return nullptr;
    void* vals = nullptr;
    int rc = LDAP_DECODING_ERROR;
    for (;;) {
        char* type = nullptr;
        if (ber_scanf(ber, "{a", &type) == LBER_ERROR) break;
        bool match = strcasecmp(type, target) == 0;
        ldap_memfree(type);
        if (match) {
            if (ber_scanf(ber, lengths ? "[V]" : "[v]", &vals) != LBER_ERROR) rc = LDAP_SUCCESS;
            break;
        }
        if (ber_scanf(ber, "x}") == LBER_ERROR) break;
    }
    ber_free(ber, 0);
    vqldapi_set_error(ld, rc, nullptr, nullptr);
    return rc == LDAP_SUCCESS ? vals : nullptr;
}

// ---- Language subtypes ----

struct Slice {
    const char* p;
    size_t n;
};

bool vqldapi_starts_lang(const char* p, size_t n) {
    return n >= 5 && strncasecmp(p, "lang-", 5) == 0;
}

// Splits the subtypes after the base type (s points just past the first ';') into the language
// tag and the others. False when the description holds two language subtypes.
bool vqldapi_split_subtypes(const char* s, Slice* lang, Slice* others, size_t* nothers,
                            size_t max) {
    lang->p = nullptr;
    lang->n = 0;
    *nothers = 0;
    while (*s != '\0') {
        const char* end = strchr(s, ';');
        size_t n = end != nullptr ? static_cast<size_t>(end - s) : strlen(s);
        if (vqldapi_starts_lang(s, n)) {
            if (lang->p != nullptr) return false;
            *lang = Slice{s, n};
        } else if (others != nullptr && *nothers < max) {
            others[(*nothers)++] = Slice{s, n};
        } else if (others != nullptr) {
            return false;
        }
        s += n;
        if (*s == ';') ++s;
    }
    return true;
}

// The score of one attribute description against the request: -1 when it does not qualify,
// 0 without a language subtype, else the number of characters of the language tags that match.
int vqldapi_lang_score(const char* name, size_t baselen, const Slice& want_lang,
                       const Slice* want_others, size_t nwant) {
    const char* subs = name + baselen;
    if (*subs == ';') ++subs;
    // Every ordinary subtype of the request must be among the candidate's.
    for (size_t i = 0; i < nwant; ++i) {
        bool found = false;
        for (const char* s = subs; *s != '\0';) {
            const char* end = strchr(s, ';');
            size_t n = end != nullptr ? static_cast<size_t>(end - s) : strlen(s);
            if (n == want_others[i].n && strncasecmp(s, want_others[i].p, n) == 0) found = true;
            s += n;
            if (*s == ';') ++s;
        }
        if (!found) return -1;
    }
    Slice have{};
    size_t dummy = 0;
    if (!vqldapi_split_subtypes(subs, &have, nullptr, &dummy, 0)) return -1;
    if (have.p == nullptr) return 0;
    size_t i = 0;
    while (i < have.n && i < want_lang.n &&
           toupper(static_cast<unsigned char>(have.p[i])) ==
               toupper(static_cast<unsigned char>(want_lang.p[i])))
        ++i;
    if (i < have.n) return -1;  // the candidate's tag must be used up
    if (i < want_lang.n && want_lang.p[i] != '-') return -1;
    return static_cast<int>(i);
}

void* vqldapi_get_lang_values(LDAP* ld, LDAPMessage* entry, const char* target, char** type,
                              bool lengths) {
    if (ld == nullptr) return nullptr;
    if (type != nullptr) *type = nullptr;
    if (!vqldapi_entry_args_ok(ld, entry, target)) return nullptr;
    const char* semi = strchr(target, ';');
    constexpr size_t kMaxSubtypes = 16;
    Slice lang{};
    Slice others[kMaxSubtypes];
    size_t nothers = 0;
    bool ordinary = semi == nullptr ||
                    !vqldapi_split_subtypes(semi + 1, &lang, others, &nothers, kMaxSubtypes) ||
                    lang.p == nullptr;
    if (ordinary) {
        void* vals = vqldapi_get_values(ld, entry, target, lengths);
        if (type != nullptr) *type = vqldapi_strdup(target);
        return vals;
    }
    const size_t baselen = static_cast<size_t>(semi - target);

    BerElement* ber = vqldapi_open_attribute_list(ld, entry);
    if (ber == nullptr) return nullptr;
    int best = 0;
    char* best_name = nullptr;
    void* best_vals = nullptr;
    int rc = LDAP_SUCCESS;
    for (;;) {
        char* name = nullptr;
        if (ber_scanf(ber, "{a", &name) == LBER_ERROR) {
            if (vqldapi_bytes_left(ber)) rc = LDAP_DECODING_ERROR;
            break;
        }
        int score = -1;
        if (strncasecmp(name, target, baselen) == 0 &&
            (name[baselen] == '\0' || name[baselen] == ';'))
            score = vqldapi_lang_score(name, baselen, lang, others, nothers);
        if (score > best) {
            void* vals = nullptr;
            if (ber_scanf(ber, lengths ? "[V]}" : "[v]}", &vals) == LBER_ERROR) {
                ldap_memfree(name);
                rc = LDAP_DECODING_ERROR;
                break;
            }
            if (lengths) {
                ber_bvecfree(static_cast<berval**>(best_vals));
            } else {
                ber_svecfree(static_cast<char**>(best_vals));
            }
            ldap_memfree(best_name);
            best = score;
            best_name = name;
            best_vals = vals;
            continue;
        }
        ldap_memfree(name);
        if (ber_scanf(ber, "x}") == LBER_ERROR) {
            rc = LDAP_DECODING_ERROR;
            break;
        }
    }
    ber_free(ber, 0);
    if (rc != LDAP_SUCCESS || best_vals == nullptr) {
        if (lengths) {
            ber_bvecfree(static_cast<berval**>(best_vals));
        } else {
            ber_svecfree(static_cast<char**>(best_vals));
        }
        ldap_memfree(best_name);
        vqldapi_set_error(ld, LDAP_DECODING_ERROR, nullptr, nullptr);
        return nullptr;
    }
    if (type != nullptr) {
        *type = best_name;
    } else {
        ldap_memfree(best_name);
    }
    vqldapi_set_error(ld, LDAP_SUCCESS, nullptr, nullptr);
    return best_vals;
}

}  // namespace

extern "C" {

LDAPMessage* ldap_first_entry(LDAP* ld, LDAPMessage* chain) {
    if (ld == nullptr || chain == nullptr) return nullptr;
    return vqldapi_is_entry(chain) ? chain : ldap_next_entry(ld, chain);
}

LDAPMessage* ldap_next_entry(LDAP* ld, LDAPMessage* entry) {
    if (ld == nullptr || entry == nullptr) return nullptr;
    for (LDAPMessage* lm = entry->lm_chain; lm != nullptr; lm = lm->lm_chain) {
        if (vqldapi_is_entry(lm)) return lm;
    }
    return nullptr;
}

int ldap_count_entries(LDAP* ld, LDAPMessage* chain) {
    if (ld == nullptr) return -1;
    int n = 0;
    for (LDAPMessage* lm = chain; lm != nullptr; lm = lm->lm_chain) n += vqldapi_is_entry(lm);
    return n;
}

char* ldap_first_attribute(LDAP* ld, LDAPMessage* entry, BerElement** berp) {
    if (ld == nullptr) return nullptr;
    if (berp != nullptr) *berp = nullptr;
    if (!vqldapi_entry_args_ok(ld, entry, berp)) return nullptr;
    BerElement* ber = vqldapi_open_attribute_list(ld, entry);
    if (ber == nullptr) return nullptr;
    char* type = vqldapi_next_type(ld, ber);
    if (type == nullptr) {
        ber_free(ber, 0);
        return nullptr;
    }
    *berp = ber;
    return type;
}

char* ldap_next_attribute(LDAP* ld, LDAPMessage* entry, BerElement* ber) {
    if (ld == nullptr) return nullptr;
    if (!vqldapi_entry_args_ok(ld, entry, ber)) return nullptr;
    return vqldapi_next_type(ld, ber);
}

char** ldap_get_values(LDAP* ld, LDAPMessage* entry, const char* target) {
    return static_cast<char**>(vqldapi_get_values(ld, entry, target, false));
}

struct berval** ldap_get_values_len(LDAP* ld, LDAPMessage* entry, const char* target) {
    return static_cast<berval**>(vqldapi_get_values(ld, entry, target, true));
}

char** ldap_get_lang_values(LDAP* ld, LDAPMessage* entry, const char* target, char** type) {
    return static_cast<char**>(vqldapi_get_lang_values(ld, entry, target, type, false));
}

struct berval** ldap_get_lang_values_len(LDAP* ld, LDAPMessage* entry, const char* target,
                                         char** type) {
    return static_cast<berval**>(vqldapi_get_lang_values(ld, entry, target, type, true));
}

char* ldap_get_dn(LDAP* ld, LDAPMessage* entry) {
    if (ld == nullptr) return nullptr;
    if (!vqldapi_entry_args_ok(ld, entry)) return nullptr;
    BerElement* ber = ber_dup(entry->lm_ber);
    if (ber == nullptr) {
        vqldapi_set_error(ld, LDAP_NO_MEMORY, nullptr, nullptr);
        return nullptr;
    }
    char* dn = nullptr;
    int rc = ber_scanf(ber, "{a", &dn) == LBER_ERROR ? LDAP_DECODING_ERROR : LDAP_SUCCESS;
    ber_free(ber, 0);
    vqldapi_set_error(ld, rc, nullptr, nullptr);
    return dn;
}

int ldap_get_entry_controls(LDAP* ld, LDAPMessage* entry, LDAPControl*** serverctrlsp) {
    if (ld == nullptr) return LDAP_PARAM_ERROR;
    if (!vqldapi_entry_args_ok(ld, entry, serverctrlsp)) return LDAP_PARAM_ERROR;
    *serverctrlsp = nullptr;
    BerElement* ber = ber_dup(entry->lm_ber);
    if (ber == nullptr) {
        vqldapi_set_error(ld, LDAP_NO_MEMORY, nullptr, nullptr);
        return LDAP_NO_MEMORY;
    }
    int rc = ber_scanf(ber, "{xx") == LBER_ERROR ? LDAP_DECODING_ERROR
                                                 : vqldapi_get_controls(ber, serverctrlsp);
    ber_free(ber, 0);
    vqldapi_set_error(ld, rc, nullptr, nullptr);
    return rc;
}

int ldap_count_values(char** vals) {
    int n = 0;
    while (vals != nullptr && vals[n] != nullptr) ++n;
    return n;
}

int ldap_count_values_len(struct berval** vals) {
    int n = 0;
    while (vals != nullptr && vals[n] != nullptr) ++n;
    return n;
}

void ldap_value_free(char** vals) {
    ber_svecfree(vals);
}

void ldap_value_free_len(struct berval** vals) {
    ber_bvecfree(vals);
}

void ldap_ber_free(BerElement* ber, int freebuf) {
    ber_free(ber, freebuf);
}

void ldap_mods_free(LDAPMod** mods, int freemods) {
    if (mods == nullptr) return;
    for (LDAPMod** m = mods; *m != nullptr; ++m) {
        if ((*m)->mod_op & LDAP_MOD_BVALUES) {
            ber_bvecfree((*m)->mod_bvalues);
        } else {
            ldap_value_free((*m)->mod_values);
        }
        ldap_memfree((*m)->mod_type);
        ldap_x_free(*m);
    }
    if (freemods) ldap_x_free(mods);
}

void ldap_getfilter_free(LDAPFiltDesc* lfdp) {
    if (lfdp == nullptr) return;
    for (LDAPFiltList* fl = lfdp->lfd_filtlist; fl != nullptr;) {
        LDAPFiltList* nextfl = fl->lfl_next;
        ldap_memfree(fl->lfl_tag);
        ldap_memfree(fl->lfl_pattern);
        ldap_memfree(fl->lfl_delims);
        for (LDAPFiltInfo* fi = fl->lfl_ilist; fi != nullptr;) {
            LDAPFiltInfo* nextfi = fi->lfi_next;
            ldap_memfree(fi->lfi_filter);
            ldap_memfree(fi->lfi_desc);
            ldap_x_free(fi);
            fi = nextfi;
        }
        ldap_x_free(fl);
        fl = nextfl;
    }
    ldap_memfree(lfdp->lfd_curval);
    ldap_memfree(lfdp->lfd_curvalcopy);
    ldap_memfree(lfdp->lfd_filtprefix);
    ldap_memfree(lfdp->lfd_filtsuffix);
    ldap_x_free(lfdp);
}

}  // extern "C"

// Options of a handle or of the process defaults: setting and reading them, and the deep copy
// of the defaults into a new handle (each handle owns every text, control array and record).
#include <string.h>

#include "ldap_int.h"

int vqldapi_set_option_inner(LDAP* ld, int option, const void* optdata);

namespace {

// The copy is made before the old text is freed, so a failed allocation keeps the old value and a
// caller may pass the field's own text. Null clears the field.
int vqldapi_set_text(char** field, const void* optdata) {
    char* copy = nullptr;
    if (optdata != nullptr && (copy = vqldapi_strdup(static_cast<const char*>(optdata))) == nullptr)
        return -1;
    ldap_memfree(*field);
    *field = copy;
    return 0;
}

// The pointer itself is the value, as with LDAP_OPT_ON and LDAP_OPT_OFF: any non-null pointer sets
// the bit, even one to an int that holds 0, and null clears it.
void vqldapi_set_bit(LDAP* ld, unsigned long bit, const void* optdata) {
    if (optdata != nullptr) {
        ld->ld_options |= bit;
    } else {
        ld->ld_options &= ~bit;
    }
}

// Replaces the lock functions of a handle. Called with the options lock held through the old
// functions; releases it through them, frees the old locks with the old free function and
// makes new ones with the new functions.
void vqldapi_replace_thread_fns(LDAP* ld, const struct ldap_thread_fns* tf) {
    vqldapi_mutex_unlock(ld, LDAP_OPTION_LOCK);
    if (ld->ld_mutex != nullptr) vqldapi_mutex_free_all(ld);
    ld->ld_thread = *tf;
    if (ld->ld_mutex != nullptr) vqldapi_mutex_alloc_all(ld);
}

// The error number, matched DN and text are stored together, so changing one means reading all
// three and writing them back with the other two preserved.
int vqldapi_set_error_part(LDAP* ld, int option, const void* optdata) {
    char* matched = nullptr;
    char* text = nullptr;
    int e = ldap_get_lderrno(ld, &matched, &text);
    char* newm = nullptr;
    char* news = nullptr;
    switch (option) {
        case LDAP_OPT_ERROR_NUMBER:
            e = *static_cast<const int*>(optdata);
            // The getter's pointers refer to the record that is about to be replaced, so copies
            // are handed over instead.
            newm = vqldapi_strdup(matched);
            news = vqldapi_strdup(text);
            break;
        case LDAP_OPT_ERROR_STRING:
            newm = vqldapi_strdup(matched);
            news = vqldapi_strdup(static_cast<const char*>(optdata));
            break;
        // LDAP_OPT_MATCHED_DN, the one remaining option the caller sends here.
        default:
            newm = vqldapi_strdup(static_cast<const char*>(optdata));
            news = vqldapi_strdup(text);
            break;
    }
    ldap_set_lderrno(ld, e, newm, news);
    return 0;
}

// Stores the extended I/O functions and, when the handle already has a socket buffer, installs
// them there at once. Null resets all of them.
int vqldapi_set_extio(LDAP* ld, const struct ldap_x_ext_io_fns* rec) {
    if (rec == nullptr) {
        memset(&ld->ld_io, 0, sizeof(ld->ld_io));
    } else if (rec->lextiof_size == LDAP_X_EXTIO_FNS_SIZE_REV0) {
        // The older record is shorter, so only its own bytes may be read from the caller; the
        // fields it lacks must be zero rather than left from an earlier setting.
        memset(&ld->ld_io, 0, sizeof(ld->ld_io));
        memcpy(&ld->ld_io, rec, LDAP_X_EXTIO_FNS_SIZE_REV0);
    } else {
        ld->ld_io = *rec;
    }
    // The stored record has the full layout whatever the caller passed, so its size is set again
    // after a reset or a short copy.
    ld->ld_io.lextiof_size = LDAP_X_EXTIO_FNS_SIZE;
    // Without a socket buffer there is nothing to install into yet, and keeping the record is
    // enough.
    if (ld->ld_sbp == nullptr) return 0;
    if (vqldapi_install_lber_extiofns(ld, ld->ld_sbp) != 0) {
        vqldapi_set_error(ld, LDAP_LOCAL_ERROR, nullptr, nullptr);
        return -1;
    }
    return 0;
}

// Sets the allocation functions of the whole process, for this library and for lber. Null stands
// for a record of null functions.
int vqldapi_set_memalloc(const struct ldap_memalloc_fns* fns) {
    struct ldap_memalloc_fns zero = {};
    if (fns == nullptr) fns = &zero;
    struct lber_memalloc_fns ber = {fns->ldapmem_malloc, fns->ldapmem_calloc, fns->ldapmem_realloc,
                                    fns->ldapmem_free};
    // lber goes first: if it refuses, this library's functions are still the old ones and the two
    // do not end up with different allocators.
    if (ber_set_option(nullptr, LBER_OPT_MEMALLOC_FN_PTRS, &ber) != 0) return -1;
    vqldapi_memalloc_fns = *fns;
    return 0;
}

// A designed switch table: one case per option of ldap.h's published LDAP_OPT_* list.
// NOLINTNEXTLINE(readability-function-size)
int vqldapi_set_option_locked(LDAP* ld, int option, const void* optdata, bool* lock_released) {
    // The cases that read through ip are all listed in vqldapi_needs_value, so a null pointer has
    // been turned away before it gets here. A new integer option has to be added there as well.
    const int* ip = static_cast<const int*>(optdata);
    switch (option) {
        case LDAP_OPT_DEREF:
            ld->ld_deref = *ip;
            return 0;
        case LDAP_OPT_SIZELIMIT:
            ld->ld_sizelimit = *ip;
            return 0;
        case LDAP_OPT_TIMELIMIT:
            ld->ld_timelimit = *ip;
            return 0;
        case LDAP_OPT_THREAD_FN_PTRS: {
            auto* tf = static_cast<const struct ldap_thread_fns*>(optdata);
            // The defaults are not locked by the caller, and a handle without ld_mutex has no
            // locks to rebuild, so storing the functions is enough.
            if (ld == &vqldapi_ld_defaults || ld->ld_mutex == nullptr) {
                ld->ld_thread = *tf;
                return 0;
            }
            // This gives up the options lock itself, through the old functions. The flag set next
            // keeps the caller from unlocking again through the new ones.
            vqldapi_replace_thread_fns(ld, tf);
            *lock_released = true;
            return 0;
        }
        case LDAP_OPT_REBIND_FN:
            // The option value is the function itself, not a pointer to a variable that holds it;
            // null removes the callback. Reading the option, in contrast, writes the function
            // through optdata.
            ld->ld_rebind_fn =
                reinterpret_cast<LDAP_REBINDPROC_CALLBACK*>(const_cast<void*>(optdata));
            return 0;
        case LDAP_OPT_REBIND_ARG:
            // Only the pointer is kept, so what it points to stays the application's and must live
            // as long as the callback may use it.
            ld->ld_rebind_arg = const_cast<void*>(optdata);
            return 0;
        case LDAP_OPT_REFERRALS:
            vqldapi_set_bit(ld, LDAP_BITOPT_REFERRALS, optdata);
            return 0;
        case LDAP_OPT_RESTART:
            vqldapi_set_bit(ld, LDAP_BITOPT_RESTART, optdata);
            return 0;
        case LDAP_OPT_SSL:
            vqldapi_set_bit(ld, LDAP_BITOPT_SSL, optdata);
            return 0;
        case LDAP_OPT_RECONNECT:
            vqldapi_set_bit(ld, LDAP_BITOPT_RECONNECT, optdata);
            return 0;
        case LDAP_OPT_ASYNC_CONNECT:
            vqldapi_set_bit(ld, LDAP_BITOPT_ASYNC, optdata);
            return 0;
        case LDAP_OPT_IO_FN_PTRS: {
            int rc = vqldapi_install_compat_io_fns(
                ld, static_cast<struct ldap_io_fns*>(const_cast<void*>(optdata)));
            if (rc == 0) return 0;
            // The installer returns an LDAP result code, which is kept as the handle's error while
            // the option call itself answers -1.
            vqldapi_set_error(ld, rc, nullptr, nullptr);
            return -1;
        }
        case LDAP_OPT_CACHE_FN_PTRS:
            if (optdata == nullptr) {
                memset(&ld->ld_cache, 0, sizeof(ld->ld_cache));
            } else {
                ld->ld_cache = *static_cast<const struct ldap_cache_fns*>(optdata);
            }
            return 0;
        case LDAP_OPT_CACHE_STRATEGY:
            ld->ld_cache_strategy = *ip;
            return 0;
        case LDAP_OPT_CACHE_ENABLE:
            ld->ld_cache_on = *ip;
            return 0;
        case LDAP_OPT_REFERRAL_HOP_LIMIT:
            ld->ld_refhoplimit = *ip;
            return 0;
        case LDAP_OPT_PROTOCOL_VERSION:
            ld->ld_version = *ip;
            // A default connection that already exists has its own version field. It is changed
            // too, since reading this option prefers the connection's value.
            if (ld->ld_defconn != nullptr) ld->ld_defconn->lconn_version = *ip;
            return 0;
        case LDAP_OPT_SERVER_CONTROLS:
            return vqldapi_dup_controls(ld, &ld->ld_servercontrols,
                                        static_cast<LDAPControl**>(const_cast<void*>(optdata)));
        case LDAP_OPT_CLIENT_CONTROLS:
            return vqldapi_dup_controls(ld, &ld->ld_clientcontrols,
                                        static_cast<LDAPControl**>(const_cast<void*>(optdata)));
        case LDAP_OPT_PREFERRED_LANGUAGE:
        case LDAP_OPT_HOST_NAME: {
            char** field =
                option == LDAP_OPT_HOST_NAME ? &ld->ld_defhost : &ld->ld_preferred_language;
            if (vqldapi_set_text(field, optdata) == 0) return 0;
            // Clearing the text cannot fail, so an error here means that the copy could not be
            // allocated.
            vqldapi_set_error(ld, LDAP_NO_MEMORY, nullptr, nullptr);
            return -1;
        }
        case LDAP_OPT_ERROR_NUMBER:
        case LDAP_OPT_ERROR_STRING:
        case LDAP_OPT_MATCHED_DN:
            return vqldapi_set_error_part(ld, option, optdata);
        case LDAP_OPT_DNS_FN_PTRS:
            if (optdata == nullptr) {
                memset(&ld->ld_dnsfn, 0, sizeof(ld->ld_dnsfn));
            } else {
                ld->ld_dnsfn = *static_cast<const struct ldap_dns_fns*>(optdata);
            }
            return 0;
        case LDAP_OPT_EXTRA_THREAD_FN_PTRS: {
            // Only the thread id function is taken over; whatever else the caller's record holds
            // is dropped by the zeroing below. Null removes the function.
            LDAP_TF_THREADID_CALLBACK idfn =
                optdata ? static_cast<const struct ldap_extra_thread_fns*>(optdata)->ltf_threadid_fn
                        : nullptr;
            memset(&ld->ld_thread2, 0, sizeof(ld->ld_thread2));
            ld->ld_thread2.ltf_threadid_fn = idfn;
            // Owners recorded with the previous id function cannot be compared with ids from the
            // new one, so every lock starts again with no owner and a count of 0. None of the
            // handle's locks may be held at this point.
            for (int i = 0; i < LDAP_MAX_LOCK; ++i) {
                ld->ld_mutex_threadid[i].store(LDAP_NO_THREAD_OWNER, std::memory_order_relaxed);
                ld->ld_mutex_refcnt[i].store(0, std::memory_order_relaxed);
            }
            return 0;
        }
        case LDAP_X_OPT_EXTIO_FN_PTRS:
            return vqldapi_set_extio(ld, static_cast<const struct ldap_x_ext_io_fns*>(optdata));
        case LDAP_X_OPT_CONNECT_TIMEOUT:
            ld->ld_connect_timeout = *ip;
            return 0;
        default:
            vqldapi_set_error(ld, LDAP_PARAM_ERROR, nullptr, nullptr);
            return -1;
    }
}

// Names the options for which null has no meaning and would be read through. For the others null
// is a value: a switch turned off, a text cleared, or a callback or function record removed.
bool vqldapi_needs_value(int option) {
    switch (option) {
        case LDAP_OPT_DEREF:
        case LDAP_OPT_SIZELIMIT:
        case LDAP_OPT_TIMELIMIT:
        case LDAP_OPT_THREAD_FN_PTRS:
        case LDAP_OPT_CACHE_STRATEGY:
        case LDAP_OPT_CACHE_ENABLE:
        case LDAP_OPT_REFERRAL_HOP_LIMIT:
        case LDAP_OPT_PROTOCOL_VERSION:
        case LDAP_OPT_ERROR_NUMBER:
        case LDAP_X_OPT_CONNECT_TIMEOUT:
        case LDAP_OPT_IO_FN_PTRS:
            return true;
        default:
            return false;
    }
}

}  // namespace

int vqldapi_set_option_inner(LDAP* ld, int option, const void* optdata) {
    // The allocator belongs to the process, so this comes before ld is looked at: a handle passed
    // along is ignored, and no lock is taken.
    if (option == LDAP_OPT_MEMALLOC_FN_PTRS) {
        return vqldapi_set_memalloc(static_cast<const struct ldap_memalloc_fns*>(optdata));
    }
    // Accepted for any handle and value, without effect.
    if (option == LDAP_OPT_DEBUG_LEVEL) return 0;
    if (ld == nullptr) ld = &vqldapi_ld_defaults;
    // Checked before the lock is taken, so this early return has nothing to release.
    if (optdata == nullptr && vqldapi_needs_value(option)) {
        vqldapi_set_error(ld, LDAP_PARAM_ERROR, nullptr, nullptr);
        return -1;
    }
    // The defaults are changed without a lock. The extra thread functions are left out because
    // setting them wipes the lock owners and counts, and a lock taken here would lose its own
    // record before the unlock below.
    bool lock = ld != &vqldapi_ld_defaults && option != LDAP_OPT_EXTRA_THREAD_FN_PTRS;
    if (lock) vqldapi_mutex_lock(ld, LDAP_OPTION_LOCK);
    bool released = false;
    int rc = vqldapi_set_option_locked(ld, option, optdata, &released);
    // After new thread functions have been put in place the lock is already released, and the
    // functions that took it are gone.
    if (lock && !released) vqldapi_mutex_unlock(ld, LDAP_OPTION_LOCK);
    return rc;
}

extern "C" int ldap_set_option(LDAP* ld, int option, const void* optdata) {
    // The defaults must be filled in first, or a setting made on them by the process's first call
    // could be overwritten by their initialization.
    vqldapi_initialize_defaults();
    return vqldapi_set_option_inner(ld, option, optdata);
}

namespace {

// The caller receives its own array, to be freed with ldap_controls_free. Null is stored first so
// that the duplication never sees the caller's uninitialized pointer as an existing array.
int vqldapi_copy_controls_out(LDAP* ld, LDAPControl** src, void* optdata) {
    auto** out = static_cast<LDAPControl***>(optdata);
    *out = nullptr;
    return vqldapi_dup_controls(ld, out, src);
}

// The caller owns the copy and frees it with ldap_memfree. A text that is not set counts as
// success with null, so only the return value tells it from a failed allocation.
int vqldapi_copy_text_out(LDAP* ld, const char* src, void* optdata) {
    auto** out = static_cast<char**>(optdata);
    *out = nullptr;
    if (src == nullptr) return 0;
    if ((*out = vqldapi_strdup(src)) != nullptr) return 0;
    vqldapi_set_error(ld, LDAP_NO_MEMORY, nullptr, nullptr);
    return -1;
}

// A designed switch table: one case per option of ldap.h's published LDAP_OPT_* list.
// NOLINTNEXTLINE(readability-function-size)
int vqldapi_get_option_locked(LDAP* ld, int option, void* optdata) {
    // Each case writes through optdata as its own type, so the caller must supply storage that
    // fits the option: an int, a pointer, or a whole function record.
    int* ip = static_cast<int*>(optdata);
    switch (option) {
        case LDAP_OPT_DEREF:
            *ip = ld->ld_deref;
            return 0;
        case LDAP_OPT_SIZELIMIT:
            *ip = ld->ld_sizelimit;
            return 0;
        case LDAP_OPT_TIMELIMIT:
            *ip = ld->ld_timelimit;
            return 0;
        case LDAP_OPT_THREAD_FN_PTRS:
            *static_cast<struct ldap_thread_fns*>(optdata) = ld->ld_thread;
            return 0;
        case LDAP_OPT_REBIND_FN:
            *static_cast<LDAP_REBINDPROC_CALLBACK**>(optdata) = ld->ld_rebind_fn;
            return 0;
        case LDAP_OPT_REBIND_ARG:
            *static_cast<void**>(optdata) = ld->ld_rebind_arg;
            return 0;
        // A switch is read as an int of 0 or 1, although it is set through a null or non-null
        // pointer; the value read cannot be passed back by its address.
        case LDAP_OPT_REFERRALS:
            *ip = (ld->ld_options & LDAP_BITOPT_REFERRALS) != 0;
            return 0;
        case LDAP_OPT_RESTART:
            *ip = (ld->ld_options & LDAP_BITOPT_RESTART) != 0;
            return 0;
        case LDAP_OPT_SSL:
            *ip = (ld->ld_options & LDAP_BITOPT_SSL) != 0;
            return 0;
        case LDAP_OPT_RECONNECT:
            *ip = (ld->ld_options & LDAP_BITOPT_RECONNECT) != 0;
            return 0;
        case LDAP_OPT_ASYNC_CONNECT:
            *ip = (ld->ld_options & LDAP_BITOPT_ASYNC) != 0;
            return 0;
        case LDAP_OPT_IO_FN_PTRS:
            // Without an installed record the caller gets one full of null functions instead of
            // its own old bytes.
            if (ld->ld_io_fns_ptr == nullptr) {
                memset(optdata, 0, sizeof(struct ldap_io_fns));
            } else {
                *static_cast<struct ldap_io_fns*>(optdata) = *ld->ld_io_fns_ptr;
            }
            return 0;
        case LDAP_OPT_CACHE_FN_PTRS:
            *static_cast<struct ldap_cache_fns*>(optdata) = ld->ld_cache;
            return 0;
        case LDAP_OPT_CACHE_STRATEGY:
            *ip = ld->ld_cache_strategy;
            return 0;
        case LDAP_OPT_CACHE_ENABLE:
            *ip = ld->ld_cache_on;
            return 0;
        case LDAP_OPT_REFERRAL_HOP_LIMIT:
            *ip = ld->ld_refhoplimit;
            return 0;
        // The default connection's version wins when there is one, as it may differ from the
        // version kept in the handle.
        case LDAP_OPT_PROTOCOL_VERSION:
            *ip = ld->ld_defconn != nullptr ? ld->ld_defconn->lconn_version : ld->ld_version;
            return 0;
        case LDAP_OPT_SERVER_CONTROLS:
            return vqldapi_copy_controls_out(ld, ld->ld_servercontrols, optdata);
        case LDAP_OPT_CLIENT_CONTROLS:
            return vqldapi_copy_controls_out(ld, ld->ld_clientcontrols, optdata);
        case LDAP_OPT_PREFERRED_LANGUAGE:
            return vqldapi_copy_text_out(ld, ld->ld_preferred_language, optdata);
        case LDAP_OPT_HOST_NAME:
            return vqldapi_copy_text_out(ld, ld->ld_defhost, optdata);
        case LDAP_OPT_ERROR_NUMBER:
            *ip = ldap_get_lderrno(ld, nullptr, nullptr);
            return 0;
        case LDAP_OPT_ERROR_STRING: {
            char* s = nullptr;
            // s is borrowed from the handle's error record and would go stale with the next error,
            // hence the copy for the caller.
            ldap_get_lderrno(ld, nullptr, &s);
            return vqldapi_copy_text_out(ld, s, optdata);
        }
        case LDAP_OPT_MATCHED_DN: {
            char* m = nullptr;
            ldap_get_lderrno(ld, &m, nullptr);
            return vqldapi_copy_text_out(ld, m, optdata);
        }
        case LDAP_OPT_DNS_FN_PTRS:
            *static_cast<struct ldap_dns_fns*>(optdata) = ld->ld_dnsfn;
            return 0;
        case LDAP_OPT_EXTRA_THREAD_FN_PTRS:
            *static_cast<struct ldap_extra_thread_fns*>(optdata) = ld->ld_thread2;
            return 0;
        case LDAP_X_OPT_EXTIO_FN_PTRS: {
            // The caller must fill in lextiof_size before the call, since it tells how much room
            // the record has.
            auto* rec = static_cast<struct ldap_x_ext_io_fns*>(optdata);
            if (rec->lextiof_size == LDAP_X_EXTIO_FNS_SIZE_REV0) {
                // Only the short layout is written, so nothing past the end of an older caller's
                // record is touched. The copy covers the size field as well, which is why it is
                // set again.
                memcpy(rec, &ld->ld_io, LDAP_X_EXTIO_FNS_SIZE_REV0);
                rec->lextiof_size = LDAP_X_EXTIO_FNS_SIZE_REV0;
                return 0;
            }
            // Any other size is refused before a byte is written, and ends in the same
            // LDAP_PARAM_ERROR as an unknown option.
            if (rec->lextiof_size != LDAP_X_EXTIO_FNS_SIZE) break;
            *rec = ld->ld_io;
            rec->lextiof_size = LDAP_X_EXTIO_FNS_SIZE;
            return 0;
        }
        case LDAP_X_OPT_CONNECT_TIMEOUT:
            *ip = ld->ld_connect_timeout;
            return 0;
        default:
            break;
    }
    vqldapi_set_error(ld, LDAP_PARAM_ERROR, nullptr, nullptr);
    return -1;
}

}  // namespace

extern "C" int ldap_get_option(LDAP* ld, int option, void* optdata) {
    vqldapi_initialize_defaults();
    if (ld == nullptr) ld = &vqldapi_ld_defaults;
    if (optdata == nullptr) {
        vqldapi_set_error(ld, LDAP_PARAM_ERROR, nullptr, nullptr);
        return -1;
    }
    // Answered ahead of the lock because these functions belong to the process, not to ld.
    if (option == LDAP_OPT_MEMALLOC_FN_PTRS) {
        *static_cast<struct ldap_memalloc_fns*>(optdata) = vqldapi_memalloc_fns;
        return 0;
    }
    // The defaults are read without a lock: null takes the handle's place for them. For a real
    // handle the lock lasts until the return, so texts and controls are copied out before another
    // thread can replace them.
    VqldapLock options(ld != &vqldapi_ld_defaults ? ld : nullptr, LDAP_OPTION_LOCK);
    return vqldapi_get_option_locked(ld, option, optdata);
}

// Expects a new handle whose texts and control arrays are still null: they are overwritten without
// being freed, and stay as they are when the default is unset. Returns -1 at the first copy that
// fails, with the earlier ones left in ld.
int vqldapi_copy_defaults(LDAP* ld, const LDAP* d) {
    ld->ld_version = d->ld_version;
    ld->ld_lberoptions = d->ld_lberoptions;
    ld->ld_deref = d->ld_deref;
    ld->ld_timelimit = d->ld_timelimit;
    ld->ld_sizelimit = d->ld_sizelimit;
    ld->ld_refhoplimit = d->ld_refhoplimit;
    ld->ld_options = d->ld_options;
    ld->ld_defport = d->ld_defport;
    ld->ld_lber_encode_translate_proc = d->ld_lber_encode_translate_proc;
    ld->ld_lber_decode_translate_proc = d->ld_lber_decode_translate_proc;
    ld->ld_rebind_fn = d->ld_rebind_fn;
    // The argument pointer is shared, so every handle made from the defaults passes the same
    // object to its callback.
    ld->ld_rebind_arg = d->ld_rebind_arg;
    ld->ld_io = d->ld_io;
    ld->ld_dnsfn = d->ld_dnsfn;
    // Only the functions are copied here; creating the handle's locks with them is a separate
    // step.
    ld->ld_thread = d->ld_thread;
    ld->ld_cache_on = d->ld_cache_on;
    ld->ld_cache_strategy = d->ld_cache_strategy;
    ld->ld_cache = d->ld_cache;
    ld->ld_thread2 = d->ld_thread2;
    ld->ld_connect_timeout = d->ld_connect_timeout;
    if (d->ld_defhost != nullptr && (ld->ld_defhost = vqldapi_strdup(d->ld_defhost)) == nullptr)
        return -1;
    if (d->ld_preferred_language != nullptr &&
        (ld->ld_preferred_language = vqldapi_strdup(d->ld_preferred_language)) == nullptr)
        return -1;
    // From the texts on, everything is duplicated, because vqldapi_free_settings frees these
    // fields for each handle and a shared pointer would be freed twice.
    if (vqldapi_dup_controls(ld, &ld->ld_servercontrols, d->ld_servercontrols) != 0) return -1;
    if (vqldapi_dup_controls(ld, &ld->ld_clientcontrols, d->ld_clientcontrols) != 0) return -1;
    if (d->ld_io_fns_ptr != nullptr && vqldapi_install_compat_io_fns(ld, d->ld_io_fns_ptr) != 0)
        return -1;
    return 0;
}

// Gives the caller a copy made under the lock, since another thread setting LDAP_OPT_HOST_NAME
// frees the old text. No default host is a success with null; false means only that memory ran
// out.
bool vqldapi_default_host(LDAP* ld, char** host) {
    VqldapLock options(ld, LDAP_OPTION_LOCK);
    *host = nullptr;
    return ld->ld_defhost == nullptr || (*host = vqldapi_strdup(ld->ld_defhost)) != nullptr;
}

// Frees the duplicated settings without taking a lock, so no other thread may be using the handle.
// Each pointer is cleared after its release, so that a repeated call does not free it again.
void vqldapi_free_settings(LDAP* ld) {
    ldap_memfree(ld->ld_defhost);
    ld->ld_defhost = nullptr;
    ldap_memfree(ld->ld_preferred_language);
    ld->ld_preferred_language = nullptr;
    ldap_controls_free(ld->ld_servercontrols);
    ld->ld_servercontrols = nullptr;
    ldap_controls_free(ld->ld_clientcontrols);
    ld->ld_clientcontrols = nullptr;
    vqldapi_iostatus_free(ld);
}

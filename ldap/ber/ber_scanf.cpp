// The format-driven reader ber_scanf with which every response is taken apart, and its undo:
// on failure everything the call allocated is freed and the caller's pointers are nulled.
#include <cstdarg>
#include <cstdio>

#include "lber_int.h"

namespace {

constexpr size_t kFirstTextSlots = 16;
constexpr size_t kFirstValueSlots = 2;

// Reads the elements of a sequence or set into a new null-terminated array. Texts grow by
// doubling from 16 slots, values by one slot per element from 2, as callers size on it.
template <typename T, typename ReadOne, typename FreeArray>
ber_tag_t vqlberi_scan_array(BerElement* ber, T*** out, bool doubling, ReadOne read_one,
                             FreeArray free_array) {
    *out = nullptr;
    ber_len_t len;
    // The sequence's own tag is the return value, so it is taken before ber_first_element steps
    // inside.
    const ber_tag_t seqtag = ber_peek_tag(ber, &len);
    char* last;
    ber_tag_t tag = ber_first_element(ber, &len, &last);
    if (seqtag == LBER_ERROR || tag == LBER_ERROR) return LBER_ERROR;
    T** array = nullptr;
    size_t slots = 0, count = 0;
    for (; tag != LBER_END_OF_SEQORSET; tag = ber_next_element(ber, &len, last)) {
        bool ok = tag != LBER_ERROR;
        // Room is needed for the new element and for the null after it. Texts start at 16 slots
        // and go to 32 at the sixteenth element; values start at 2 and grow to 3 at the second. An
        // empty sequence allocates nothing, so *out stays null although the call succeeds.
        if (ok && count + 2 > slots) {
            size_t want = !array ? (doubling ? kFirstTextSlots : kFirstValueSlots)
                                 : (doubling ? slots * 2 : count + 2);
            auto* grown = static_cast<T**>(vqlberi_realloc(array, want * sizeof(T*)));
            // The old array is replaced only on success; after a failed realloc it is still owned
            // here and is freed below.
            if (grown) {
                array = grown;
                slots = want;
            }
            ok = grown != nullptr;
        }
        if (ok) {
            array[count] = nullptr;
            ok = read_one(ber, &array[count]) != LBER_ERROR;
        }
        if (!ok) {
            // Puts the terminator at the failed slot, so free_array sees just the elements that
            // were read completely. The slot exists even when growing failed, since the previous
            // round reserved it for the null.
            if (array) array[count] = nullptr;
            free_array(array);
            return LBER_ERROR;
        }
        array[++count] = nullptr;
    }
    *out = array;
    return seqtag;
}

// Reads one letter's worth of input. The argument list comes by pointer so that each va_arg here
// also advances the caller's list. Whatever arguments a letter takes, vqlberi_undo_letters has to
// step over the same ones.
ber_tag_t vqlberi_scan_letter(BerElement* ber, const char* p, va_list* ap) {
    switch (*p) {
        case 'a':
            return ber_get_stringa(ber, va_arg(*ap, char**));
        case 's': {
            char* buf = va_arg(*ap, char*);
            ber_len_t* len = va_arg(*ap, ber_len_t*);
            return ber_get_stringb(ber, buf, len);
        }
        // The length is zeroed first and set only once the copy has succeeded, so a failed read
        // does not leave a length without bytes.
        case 'o': {
            berval* bv = va_arg(*ap, berval*);
            if (!bv) return LBER_ERROR;
            bv->bv_len = 0;
            ber_len_t len;
            if (ber_peek_tag(ber, &len) == LBER_ERROR) {
                bv->bv_val = nullptr;
                return LBER_ERROR;
            }
            // The peek and the read see the same bytes, so the length matches the copy.
            const ber_tag_t tag = ber_get_stringa(ber, &bv->bv_val);
            if (tag != LBER_ERROR) bv->bv_len = len;
            return tag;
        }
        case 'O':
            return ber_get_stringal(ber, va_arg(*ap, berval**));
        case 'B': {
            char** buf = va_arg(*ap, char**);
            ber_len_t* bits = va_arg(*ap, ber_len_t*);
            return ber_get_bitstringa(ber, buf, bits);
        }
        case 'b':
            return ber_get_boolean(ber, va_arg(*ap, ber_int_t*));
        case 'e':
        case 'i':
            return ber_get_int(ber, va_arg(*ap, ber_int_t*));
        // Peeking leaves the element in place, so in "la" both letters look at the same string:
        // first its length, then its text.
        case 'l': {
            ber_len_t* len = va_arg(*ap, ber_len_t*);
            return ber_peek_tag(ber, len);
        }
        case 't': {
            ber_tag_t* out = va_arg(*ap, ber_tag_t*);
            ber_len_t len;
            const ber_tag_t tag = ber_peek_tag(ber, &len);
            // The tag is stored even when it is LBER_ERROR, so the caller can see it although the
            // whole call then fails.
            if (out) *out = tag;
            return tag;
        }
        case 'T': {
            ber_tag_t* out = va_arg(*ap, ber_tag_t*);
            ber_len_t len;
            const ber_tag_t tag = ber_skip_tag(ber, &len);
            if (out) *out = tag;
            return tag;
        }
        case 'n':
            return ber_get_null(ber);
        case 'x': {
            ber_len_t len;
            const ber_tag_t tag = ber_skip_tag(ber, &len);
            if (tag != LBER_ERROR) ber->ber_ptr += len;  // checked against what remains
            return tag;
        }
        // Before 'v' or 'V' the header is only peeked at, because vqlberi_scan_array needs it
        // unread to enter the sequence itself. For other formats, such as "{ia}", the header is
        // consumed here and the next letter reads the first element.
        case '{':
        case '[': {
            ber_len_t len;
            if (p[1] == 'v' || p[1] == 'V') return ber_peek_tag(ber, &len);
            return ber_skip_tag(ber, &len);
        }
        case 'v':
            return vqlberi_scan_array<char>(ber, va_arg(*ap, char***), true, ber_get_stringa,
                                            ber_svecfree);
        case 'V':
            return vqlberi_scan_array<berval>(ber, va_arg(*ap, berval***), false, ber_get_stringal,
                                              ber_bvecfree);
        default: {
            char msg[32];
            std::snprintf(msg, sizeof msg, "unknown fmt %c\n", *p);
            ber_err_print(msg);
            return LBER_ERROR;
        }
    }
}

// Frees what the letters before `failed` allocated and nulls the caller's pointers.
void vqlberi_undo_letters(const char* fmt, const char* failed, va_list* ap) {
    // Starts again at the first argument and takes the same ones as the scan did, letter by
    // letter. One argument too many or too few would make every later pointer wrong. The failed
    // letter itself is left out, so its reader must clean up after itself.
    for (const char* p = fmt; p < failed; ++p) {
        switch (*p) {
            case 'a': {
                char** s = va_arg(*ap, char**);
                if (s && *s) {
                    vqlberi_free(*s);
                    *s = nullptr;
                }
                break;
            }
            case 'o': {
                berval* bv = va_arg(*ap, berval*);
                if (bv) {
                    vqlberi_free(bv->bv_val);
                    bv->bv_val = nullptr;
                    bv->bv_len = 0;
                }
                break;
            }
            case 'O': {
                berval** bv = va_arg(*ap, berval**);
                if (bv) {
                    ber_bvfree(*bv);
                    *bv = nullptr;
                }
                break;
            }
            case 'B': {
                char** b = va_arg(*ap, char**);
                (void)va_arg(*ap, ber_len_t*);
                if (b && *b) {
                    vqlberi_free(*b);
                    *b = nullptr;
                }
                break;
            }
            // These two arguments belong to the caller and own nothing allocated here; they are
            // read only to keep the list in step.
            case 's':
                (void)va_arg(*ap, char*);
                (void)va_arg(*ap, ber_len_t*);
                break;
            // These letters store plain numbers through one pointer each, so there is nothing to
            // free.
            case 'b':
            case 'e':
            case 'i':
            case 'l':
            case 't':
            case 'T':
                (void)va_arg(*ap, void*);
                break;
            case 'v': {
                char*** v = va_arg(*ap, char***);
                if (v) {
                    ber_svecfree(*v);
                    *v = nullptr;
                }
                break;
            }
            case 'V': {
                berval*** v = va_arg(*ap, berval***);
                if (v) {
                    ber_bvecfree(*v);
                    *v = nullptr;
                }
                break;
            }
            // Brackets, 'n' and 'x' take no arguments.
            default:
                break;
        }
    }
}

}  // namespace

extern "C" ber_tag_t ber_scanf(BerElement* ber, const char* fmt, ...) {
    if (!ber || !fmt) return LBER_ERROR;
    va_list ap, again;
    va_start(ap, fmt);
    // Copied before any argument is read, so the undo can start from the first one after ap has
    // moved on.
    va_copy(again, ap);
    ber_tag_t rc = 0;
    for (const char* p = fmt; *p; ++p) {
        // Closing brackets read nothing and do not check that the sequence was used up; elements
        // left unread stay next in line.
        if (*p == '}' || *p == ']') continue;
        const ber_tag_t tag = vqlberi_scan_letter(ber, p, &ap);
        if (tag == LBER_ERROR) {
            // Undoes allocations only; the read position is not put back here.
            vqlberi_undo_letters(fmt, p, &again);
            rc = LBER_ERROR;
            break;
        }
        // The result is the tag from the last letter that read something, so "{i}" returns the
        // integer's tag and an empty format returns 0.
        rc = tag;
    }
    va_end(again);
    va_end(ap);
    return rc;
}

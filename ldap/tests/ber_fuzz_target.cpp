// libFuzzer target for the BER reader: arbitrary bytes go through ber_get_next_buffer (split in
// two chunks) and through ber_scanf with the formats the LDAP library reads responses with.
// Built in the fuzz tree by vq_add_fuzz_test (clang, libFuzzer, AddressSanitizer, UBSan).
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "lber.h"

namespace {

// Releases whatever a scan stored. Null pointers are passed on as they are, because each format
// fills only some of the outputs. The strings go to std::free, which is valid only while the
// library allocates them with malloc.
void freeAll(char** a, int na, berval* o, berval* O, char** v, berval** V) {
    for (int i = 0; i < na; ++i) std::free(a[i]);
    std::free(o->bv_val);
    ber_bvfree(O);
    ber_svecfree(v);
    ber_bvecfree(V);
}

// Every format once, each on a fresh element over the same bytes.
void scanFormats(const berval* bv) {
    // The bound has to match the number of cases in the switch, 0 to 13; a case added without
    // raising it would not run.
    for (int f = 0; f < 14; ++f) {
        BerElement* ber = ber_init(bv);
        if (!ber) return;
        // The outputs start zeroed for each format, since a scan that stops early leaves the later
        // ones unwritten and freeAll receives them all.
        char* a[3] = {};
        berval o{}, *O = nullptr, **V = nullptr;
        char** v = nullptr;
        ber_int_t i[3] = {};
        ber_tag_t t = 0;
        ber_len_t n = 0;
        char buf[16];
        // Carries the capacity of buf into the "s" format, which copies into the caller's buffer
        // and does not allocate.
        ber_len_t size = sizeof buf;
        switch (f) {
            case 0:
                ber_scanf(ber, "{iaa", &i[0], &a[0], &a[1]);
                break;
            case 1:
                // "t" reports the next tag without consuming it, so the following "{" still opens
                // that same element.
                ber_scanf(ber, "{it{eaa}}", &i[0], &t, &i[1], &a[0], &a[1]);
                break;
            case 2:
                ber_scanf(ber, "{a{{a[V]}}", &a[0], &a[1], &V);
                break;
            case 3:
                ber_scanf(ber, "{it{v}}", &i[0], &t, &v);
                break;
            case 4:
                ber_scanf(ber, "{abo}", &a[0], &i[0], &o);
                break;
            case 5:
                ber_scanf(ber, "{ia}", &i[0], &a[0]);
                break;
            case 6:
                ber_scanf(ber, "{i{V}}", &i[0], &V);
                break;
            case 7:
                ber_scanf(ber, "T{Ox}", &t, &O);
                break;
            case 8:
                // "B" stores an allocated bit string and its bit count. The "n" after it reads a
                // null and takes no argument.
                ber_scanf(ber, "{Bn}", &a[0], &n);
                break;
            case 9:
                ber_scanf(ber, "{lts}", &n, &t, buf, &size);
                break;
            case 10:
                ber_scanf(ber, "{ibe}", &i[0], &i[1], &i[2]);
                break;
            case 11:
                // Each "x" skips one element, so the loop ends when the input runs out or is
                // malformed. It relies on every successful skip moving the cursor forward.
                while (ber_scanf(ber, "x") != LBER_ERROR) {
                }
                break;
            case 12: {  // the entry walk: DN, then each attribute with its values
                if (ber_scanf(ber, "{it{a", &i[0], &t, &a[0]) == LBER_ERROR) break;
                ber_len_t len;
                char* last;
                // The first call sets `last`, the end of the enclosing sequence, and
                // ber_next_element needs that value to tell the end of the list from another
                // element.
                for (ber_tag_t tag = ber_first_element(ber, &len, &last);
                     tag != LBER_END_OF_SEQORSET && tag != LBER_ERROR;
                     tag = ber_next_element(ber, &len, last)) {
                    char* attr = nullptr;
                    berval** vals = nullptr;
                    if (ber_scanf(ber, "{a[V]}", &attr, &vals) == LBER_ERROR) break;
                    std::free(attr);
                    ber_bvecfree(vals);
                }
                break;
            }
            case 13: {  // controls: a sequence of {oid, optional critical, optional value}
                ber_len_t len;
                char* last;
                if (ber_scanf(ber, "t", &t) == LBER_ERROR) break;
                for (ber_tag_t tag = ber_first_element(ber, &len, &last);
                     tag != LBER_END_OF_SEQORSET && tag != LBER_ERROR;
                     tag = ber_next_element(ber, &len, last)) {
                    char* oid = nullptr;
                    if (ber_scanf(ber, "{a", &oid) == LBER_ERROR) break;
                    std::free(oid);
                    // The peek decides whether the optional field is there. With another tag the
                    // condition is false before ber_scanf runs, so a missing field is no error and
                    // the cursor stays put for the next check.
                    if (ber_peek_tag(ber, &len) == LBER_BOOLEAN &&
                        ber_scanf(ber, "b", &i[0]) == LBER_ERROR)
                        break;
                    berval val{};
                    if (ber_peek_tag(ber, &len) == LBER_OCTETSTRING &&
                        ber_scanf(ber, "o", &val) == LBER_ERROR)
                        break;
                    std::free(val.bv_val);
                }
                break;
            }
        }
        freeAll(a, 3, &o, O, v, V);
        ber_free(ber, 1);
    }
}

}  // namespace

// Runs the same input twice: first as a complete buffer through each format, then as a message
// received in two pieces.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    berval whole{static_cast<ber_len_t>(size), reinterpret_cast<char*>(const_cast<uint8_t*>(data))};
    scanFormats(&whole);

    // The same bytes as a received message, arriving in two chunks.
    BerElement* ber = ber_alloc_t(LBER_USE_DER);
    if (!ber) return 0;
    // The input's first byte picks the split, anywhere from 0 to size inclusive, so either chunk
    // may be empty. With 10 bytes starting with 0x30, 48 % 11 gives chunks of 4 and 6. An empty
    // input skips the read of data[0].
    const size_t split = size ? data[0] % (size + 1) : 0;
    ber_len_t len = 0;
    ber_uint_t used = 0;
    void* bytes = const_cast<uint8_t*>(data);
    ber_tag_t tag = ber_get_next_buffer(bytes, split, &len, ber, &used);
    // LBER_ERROR with the whole first chunk used is taken as "more needed". The same element is
    // passed again because it holds the progress made so far.
    if (tag == LBER_ERROR && used == split)
        tag =
            ber_get_next_buffer(static_cast<char*>(bytes) + split, size - split, &len, ber, &used);
    if (tag != LBER_ERROR) {  // the contents: message id, then the operation
        ber_int_t id = 0;
        ber_tag_t op = 0;
        char *matched = nullptr, *text = nullptr;
        // The scan has no leading "{" because the cursor is already past the outer header. `id` is
        // filled twice, first with the message id and then with the result code.
        ber_scanf(ber, "it{eaa}", &id, &op, &id, &matched, &text);
        std::free(matched);
        std::free(text);
    }
    ber_free(ber, 1);
    return 0;
}

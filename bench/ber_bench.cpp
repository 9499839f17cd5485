// The BER codec on the library's hot paths: building an add request of 20 attributes and a
// five-level search filter, and taking apart a 1,000-entry search response. No other codec may
// be linked beside this one, so the figures stand alone (bytes per second are reported).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "lber.h"

namespace {

// ber_printf takes variable arguments, which are not converted to the type its format expects: a
// bare 0x68 would go in as an int where "t" reads a ber_tag_t.
constexpr ber_tag_t tg(unsigned v) {
    return static_cast<ber_tag_t>(v);
}

// Flattens and frees an element built by a benchmark, returning how many bytes it came to.
size_t flattenedLength(BerElement* ber) {
    // The flattened bytes and the element are freed separately, and the caller must not use `ber`
    // afterwards. Called inside the timed loops, so flattening and freeing count in the figures.
    berval* flat = nullptr;
    ber_flatten(ber, &flat);
    const size_t length = flat->bv_len;
    ber_bvfree(flat);
    ber_free(ber, 1);
    return length;
}

// The strings are made before the loop to keep them out of the timing. `bytes` grows with each
// pass, so it is already the total and is not multiplied by the iterations.
void BM_EncodeAddRequest20Attributes(benchmark::State& state) {
    std::vector<std::string> names, values;
    for (int i = 0; i < 20; ++i) {
        names.push_back("attribute" + std::to_string(i));
        values.push_back("value of attribute " + std::to_string(i));
    }
    size_t bytes = 0;
    for (auto _ : state) {
        BerElement* ber = ber_alloc_t(LBER_USE_DER);
        // Leaves three levels open, the message, the request and the attribute list, which the
        // "}}}" after the loop closes.
        ber_printf(ber, "{it{s{", 7, tg(0x68), "cn=benchmark,ou=people,dc=example,dc=com");
        for (int i = 0; i < 20; ++i) {
            // The bervals only point into `values` and the literal, so nothing here is freed. "V"
            // reads the array up to its null pointer.
            berval v1{static_cast<ber_len_t>(values[i].size()), values[i].data()};
            berval v2{4, const_cast<char*>("more")};
            berval* vals[] = {&v1, &v2, nullptr};
            ber_printf(ber, "{s[V]}", names[i].c_str(), vals);
        }
        ber_printf(ber, "}}}");
        bytes += flattenedLength(ber);
    }
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
}
BENCHMARK(BM_EncodeAddRequest20Attributes);

// (&(|(&(|(!(cn=a*))(sn=b))(uid=c))(mail=*))(objectClass=person)), closed level by level.
void BM_EncodeFilter5Levels(benchmark::State& state) {
    size_t bytes = 0;
    for (auto _ : state) {
        BerElement* ber = ber_alloc_t(LBER_USE_DER);
        // Opens seven levels and closes three, leaving the four outer and/or levels open. In the
        // next call each lone "}" after an item closes one of them, so the two formats must be
        // changed together.
        ber_printf(ber, "t{t{t{t{t{t{s{ts}}}", tg(0xa0), tg(0xa1), tg(0xa0), tg(0xa1), tg(0xa2),
                   tg(0xa4), "cn", tg(0x80), "a");
        ber_printf(ber, "t{ss}}t{ss}}ts}t{ss}}", tg(0xa3), "sn", "b", tg(0xa3), "uid", "c",
                   tg(0x87), "mail", tg(0xa3), "objectClass", "person");
        bytes += flattenedLength(ber);
    }
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
}
BENCHMARK(BM_EncodeFilter5Levels);

// Runs before the timing starts. Here "v" takes plain C strings, where "V" takes berval pointers.
std::vector<std::string> searchResponse(int entries) {
    std::vector<std::string> msgs;
    const char* vals[] = {"first value", "second value", "third value", "fourth", "fifth", nullptr};
    for (int i = 0; i < entries; ++i) {
        BerElement* ber = ber_alloc_t(LBER_USE_DER);
        const std::string dn = "cn=entry " + std::to_string(i) + ",ou=people,dc=example,dc=com";
        ber_printf(ber, "{it{s{{s[v]}}}}", 2, tg(0x64), dn.c_str(), "description", vals);
        berval* flat = nullptr;
        ber_flatten(ber, &flat);
        // Copied with its length, since BER bytes may include zeros.
        msgs.emplace_back(flat->bv_val, flat->bv_len);
        ber_bvfree(flat);
        ber_free(ber, 1);
    }
    return msgs;
}

void BM_DecodeSearchResponse1000(benchmark::State& state) {
    const std::vector<std::string> msgs = searchResponse(1000);
    size_t bytes = 0;
    for (auto _ : state) {
        for (const std::string& m : msgs) {
            berval bv{static_cast<ber_len_t>(m.size()), const_cast<char*>(m.data())};
            BerElement* ber = ber_init(&bv);
            ber_int_t id;
            ber_tag_t op;
            // Null at first, so that a scan that stops early does not leave std::free a wild
            // pointer.
            char *dn = nullptr, *type = nullptr;
            berval** values = nullptr;
            // "a" and "V" allocate what they return, hence the frees for each message. The two
            // outer levels are left unclosed, as nothing more is read from them.
            if (ber_scanf(ber, "{it{a{{a[V]}}", &id, &op, &dn, &type, &values) == LBER_ERROR)
                state.SkipWithError("decoding failed");
            ber_bvecfree(values);
            std::free(dn);
            std::free(type);
            ber_free(ber, 1);
            bytes += m.size();
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
    // The 1000 must match the number of entries given to searchResponse.
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * 1000);
}
BENCHMARK(BM_DecodeSearchResponse1000);

}  // namespace

BENCHMARK_MAIN();

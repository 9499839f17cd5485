// The glibc form of the iconv module interface: a gconv module (gconv_init, gconv, gconv_end)
// that reaches an _icv_ module through the loader, so glibc's iconv(3) and iconv command convert
// with it. The _icv_ module is the copy installed beside this object; gconv-modules in the same
// directory registers the names.
#include <dlfcn.h>
#include <gconv.h>

#include <strings.h>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "icv_loader.h"

#define ICV_GCONV_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// The gconv names this object is registered under, and the code-set names of the _icv_ module
// that converts them. Only conversions out of UTF-8 are registered: the bridge is always the last
// step of a chain.
struct Registration {
    const char* gconvFrom;
    const char* gconvTo;
    const char* fromcode;
    const char* tocode;
};

constexpr Registration kRegistrations[] = {
    {"ISO-10646/UTF8/", "BIG5-HKSCS-HESQUIN//", "UTF-8", "BIG5-HKSCS"},
};

const Registration* findRegistration(const char* from, const char* to) {
    for (const Registration& r : kRegistrations) {
        if (strcasecmp(r.gconvFrom, from) == 0 && strcasecmp(r.gconvTo, to) == 0) return &r;
    }
    return nullptr;
}

// The directory this object was loaded from, where the _icv_ module's copy lies.
bool ownDirectory(char* buf, size_t size) {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&findRegistration), &info) == 0 || info.dli_fname == nullptr)
        return false;
    const char* slash = std::strrchr(info.dli_fname, '/');
    if (slash == nullptr) return false;
    const size_t n = static_cast<size_t>(slash - info.dli_fname);
    if (n + 1 > size) return false;
    std::memcpy(buf, info.dli_fname, n);
    buf[n] = '\0';
    return true;
}

// The length of the ill-formed UTF-8 at p that //IGNORE skips: its lead byte and those following
// bytes that still fit a well-formed sequence, at least one byte. A complete sequence the module
// refuses (U+FFFE, U+FFFF) is skipped whole.
size_t invalidLength(const unsigned char* p, size_t n) {
    const unsigned char lead = p[0];
    size_t length = 0;
    unsigned char low = 0x80, high = 0xBF;  // of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return 1;
    }
    size_t i = 1;
    for (; i < length && i < n; ++i) {
        const bool fits = i == 1 ? p[i] >= low && p[i] <= high : (p[i] & 0xC0) == 0x80;
        if (!fits) break;
    }
    return i;
}

int gconvStatus(int error) {
    switch (error) {
        case EILSEQ:
            return __GCONV_ILLEGAL_INPUT;
        case EINVAL:
            return __GCONV_INCOMPLETE_INPUT;
        case E2BIG:
            return __GCONV_FULL_OUTPUT;
        default:
            return __GCONV_INTERNAL_ERROR;
    }
}

}  // namespace

ICV_GCONV_EXPORT int gconv_init(struct __gconv_step* step) {
    const Registration* r = findRegistration(step->__from_name, step->__to_name);
    if (r == nullptr) return __GCONV_NOCONV;
    char dir[4096];
    if (!ownDirectory(dir, sizeof dir)) return __GCONV_NOCONV;
    auto* module = static_cast<icv_module*>(std::calloc(1, sizeof(icv_module)));
    if (module == nullptr) return __GCONV_NOMEM;
    if (icv_module_load(dir, r->tocode, r->fromcode, module) != 0) {
        std::free(module);
        return __GCONV_NOCONV;
    }
    // The step is shared by every descriptor and thread: it holds only the module's entries.
    step->__data = module;
    step->__min_needed_from = 1;
    step->__max_needed_from = 4;
    step->__min_needed_to = 1;
    step->__max_needed_to = 2;
    step->__stateful = 0;
    return __GCONV_OK;
}

ICV_GCONV_EXPORT void gconv_end(struct __gconv_step* step) {
    auto* module = static_cast<icv_module*>(step->__data);
    icv_module_unload(module);
    std::free(module);
    step->__data = nullptr;
}

ICV_GCONV_EXPORT int gconv(struct __gconv_step* step, struct __gconv_step_data* data,
                           const unsigned char** inptrp, const unsigned char* inend,
                           unsigned char** outbufstart, size_t* irreversible, int do_flush,
                           int /*consume_incomplete*/) {
    if ((data->__flags & __GCONV_IS_LAST) == 0) return __GCONV_INTERNAL_ERROR;
    if (do_flush != 0) {
        // The module carries nothing between calls, so there is nothing to write.
        if (data->__statep != nullptr) std::memset(data->__statep, 0, sizeof *data->__statep);
        return __GCONV_EMPTY_INPUT;
    }
    const auto* module = static_cast<const icv_module*>(step->__data);
    unsigned char*& outbuf = outbufstart != nullptr ? *outbufstart : data->__outbuf;

    // A descriptor for this call only: the module ends every call in its initial state, and the
    // step may be in use by other threads.
    void* cd = module->open();
    if (cd == reinterpret_cast<void*>(-1)) return __GCONV_NOMEM;
    const char* in = reinterpret_cast<const char*>(*inptrp);
    size_t inleft = static_cast<size_t>(inend - *inptrp);
    char* out = reinterpret_cast<char*>(outbuf);
    size_t outleft = static_cast<size_t>(data->__outbufend - outbuf);
    size_t lost = 0;  // counted in *irreversible
    bool skipped = false;
    int status = __GCONV_EMPTY_INPUT;
    for (;;) {
        const size_t r = module->iconv(cd, &in, &inleft, &out, &outleft);
        if (r != static_cast<size_t>(-1)) {
            lost += r;  // the characters written as substitutes
            // Skipped input is reported once everything else is converted, as glibc's own
            // conversions report it under //IGNORE.
            if (skipped) status = __GCONV_ILLEGAL_INPUT;
            break;
        }
        const int error = errno;
        if (error == EILSEQ && (data->__flags & __GCONV_IGNORE_ERRORS) != 0) {
            const size_t n = invalidLength(reinterpret_cast<const unsigned char*>(in), inleft);
            in += n;
            inleft -= n;
            ++lost;
            skipped = true;
            continue;
        }
        status = gconvStatus(error);
        break;
    }
    module->close(cd);
    if (irreversible != nullptr) *irreversible += lost;
    *inptrp = reinterpret_cast<const unsigned char*>(in);
    outbuf = reinterpret_cast<unsigned char*>(out);
    ++data->__invocation_counter;
    return status;
}

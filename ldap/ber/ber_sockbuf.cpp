// Socket buffers: the record joining a connection's descriptor to its read-ahead buffer, limits
// and pluggable I/O functions, with its options and the adapters for the older I/O functions.
#include <cstring>

#include "lber_int.h"

namespace {

// These three options share a form: one bit in sb_options and no stored value. Together they make
// 0x001 | 0x002 | 0x008 = 0x00b; 0x004 is left out because the incoming size limit carries a
// number as well.
constexpr int kFlagOptions =
    LBER_SOCKBUF_OPT_TO_FILE | LBER_SOCKBUF_OPT_TO_FILE_ONLY | LBER_SOCKBUF_OPT_NO_READ_AHEAD;

// Overwrites the whole extended record, so functions set earlier through
// LBER_SOCKBUF_OPT_EXT_IO_FNS are lost. The socket argument is the Sockbuf itself, which is how
// the adapters find sb_read_fn and sb_write_fn; a byte copy of the record would still point at the
// original.
void vqlberi_install_compat_adapters(Sockbuf* sb) {
    sb->sb_ext_io_fns.lbextiofn_size = LBER_X_EXTIO_FNS_SIZE;
    sb->sb_ext_io_fns.lbextiofn_read = vqlberi_extread_compat;
    sb->sb_ext_io_fns.lbextiofn_write = vqlberi_extwrite_compat;
    sb->sb_ext_io_fns.lbextiofn_socket_arg = sb;
    sb->sb_ext_io_fns.lbextiofn_writev = nullptr;
}

}  // namespace

extern "C" {

// Zeroed memory means no read-ahead buffer, no options and no I/O functions. sb_sd is then 0,
// itself a valid descriptor number, until LBER_SOCKBUF_OPT_DESC sets it.
Sockbuf* ber_sockbuf_alloc(void) {
    return static_cast<Sockbuf*>(vqlberi_calloc(1, sizeof(Sockbuf)));
}

// Releases the read-ahead buffer and the record only; the descriptors in sb_sd and sb_copyfd are
// not closed here.
void ber_sockbuf_free(Sockbuf* sb) {
    if (!sb) return;
    vqlberi_free(sb->sb_rbuf);
    vqlberi_free(sb);
}

// Drops the extra socket argument to call the three-argument function. Setting either older
// function installs both adapters, so this one returns -1 while only a write function has been
// set.
int vqlberi_extread_compat(int fd, void* buf, int len, void* socketarg) {
    auto* sb = static_cast<Sockbuf*>(socketarg);
    return sb && sb->sb_read_fn ? sb->sb_read_fn(fd, buf, len) : -1;
}

int vqlberi_extwrite_compat(int fd, const void* buf, int len, void* socketarg) {
    auto* sb = static_cast<Sockbuf*>(socketarg);
    return sb && sb->sb_write_fn ? sb->sb_write_fn(fd, buf, len) : -1;
}

int ber_sockbuf_set_option(Sockbuf* sb, int option, void* value) {
    if (!sb) return -1;
    // Accepts exactly one flag bit: 0x008 passes, while 0x009 fails because 9 & 8 is not 0, then
    // falls through to the switch and returns -1.
    if (option & kFlagOptions && !(option & ~kFlagOptions) && (option & (option - 1)) == 0) {
        if (value)
            sb->sb_options |= option;
        else
            sb->sb_options &= ~option;
        return 0;
    }
    switch (option) {
        case LBER_SOCKBUF_OPT_MAX_INCOMING_SIZE:
            // The bit in sb_options records that a limit is set, apart from its size. Turning it
            // off clears only the bit, so the old number stays in sb_max_incoming.
            if (value) {
                sb->sb_max_incoming = *static_cast<const ber_len_t*>(value);
                sb->sb_options |= option;
            } else {
                sb->sb_options &= ~option;
            }
            return 0;
        case LBER_SOCKBUF_OPT_VALID_TAG:
            if (value) {
                sb->sb_valid_tag = *static_cast<const ber_tag_t*>(value);
                sb->sb_options |= option;
            } else {
                sb->sb_options &= ~option;
            }
            return 0;
        case LBER_SOCKBUF_OPT_DESC:
            if (!value) return -1;
            sb->sb_sd = *static_cast<const int*>(value);
            return 0;
        case LBER_SOCKBUF_OPT_COPYDESC:
            if (!value) return -1;
            sb->sb_copyfd = *static_cast<const int*>(value);
            return 0;
        case LBER_SOCKBUF_OPT_READ_FN:
            // The value is the function pointer itself, not its address, unlike the descriptor
            // options above.
            sb->sb_read_fn = reinterpret_cast<BERReadFn>(value);
            vqlberi_install_compat_adapters(sb);
            return 0;
        case LBER_SOCKBUF_OPT_WRITE_FN:
            sb->sb_write_fn = reinterpret_cast<BERWriteFn>(value);
            vqlberi_install_compat_adapters(sb);
            return 0;
        case LBER_SOCKBUF_OPT_EXT_IO_FNS: {
            // Null clears the extended record but leaves sb_read_fn and sb_write_fn as they were.
            if (!value) {
                std::memset(&sb->sb_ext_io_fns, 0, sizeof(sb->sb_ext_io_fns));
                return 0;
            }
            const auto* fns = static_cast<const lber_x_ext_io_fns*>(value);
            // The size member tells which layout the caller was built with; with 8-byte pointers
            // that is 40 for the full record and 32 for the older one. Any other size returns -1
            // and changes nothing.
            if (fns->lbextiofn_size == LBER_X_EXTIO_FNS_SIZE) {
                sb->sb_ext_io_fns = *fns;
                return 0;
            }
            if (fns->lbextiofn_size == LBER_X_EXTIO_FNS_SIZE_REV0) {
                // The older record ends before the gather-write member: do not read it.
                sb->sb_ext_io_fns.lbextiofn_size = LBER_X_EXTIO_FNS_SIZE;
                sb->sb_ext_io_fns.lbextiofn_read = fns->lbextiofn_read;
                sb->sb_ext_io_fns.lbextiofn_write = fns->lbextiofn_write;
                sb->sb_ext_io_fns.lbextiofn_socket_arg = fns->lbextiofn_socket_arg;
                // Clears a gather-write function left by an earlier full record, which would
                // otherwise be paired with the new socket argument.
                sb->sb_ext_io_fns.lbextiofn_writev = nullptr;
                return 0;
            }
            return -1;
        }
        default:
            return -1;
    }
}

int ber_sockbuf_get_option(Sockbuf* sb, int option, void* value) {
    if (!sb || !value) return -1;
    // A flag is reported as its own bit, not as 1: LBER_SOCKBUF_OPT_NO_READ_AHEAD gives 8 when on.
    if (option & kFlagOptions && !(option & ~kFlagOptions) && (option & (option - 1)) == 0) {
        *static_cast<int*>(value) = sb->sb_options & option;
        return 0;
    }
    switch (option) {
        case LBER_SOCKBUF_OPT_MAX_INCOMING_SIZE:
            *static_cast<ber_len_t*>(value) = sb->sb_max_incoming;
            return 0;
        case LBER_SOCKBUF_OPT_VALID_TAG:
            *static_cast<ber_tag_t*>(value) = sb->sb_valid_tag;
            return 0;
        case LBER_SOCKBUF_OPT_DESC:
            *static_cast<int*>(value) = sb->sb_sd;
            return 0;
        case LBER_SOCKBUF_OPT_COPYDESC:
            *static_cast<int*>(value) = sb->sb_copyfd;
            return 0;
        case LBER_SOCKBUF_OPT_READ_FN:
            *static_cast<BERReadFn*>(value) = sb->sb_read_fn;
            return 0;
        case LBER_SOCKBUF_OPT_WRITE_FN:
            *static_cast<BERWriteFn*>(value) = sb->sb_write_fn;
            return 0;
        case LBER_SOCKBUF_OPT_EXT_IO_FNS: {
            // The record is input as well as output: the caller must fill in lbextiofn_size before
            // the call.
            auto* fns = static_cast<lber_x_ext_io_fns*>(value);
            if (fns->lbextiofn_size == LBER_X_EXTIO_FNS_SIZE) {
                *fns = sb->sb_ext_io_fns;
                // The stored size is 0 until functions are installed, and the copy has just
                // overwritten the caller's size with it.
                fns->lbextiofn_size = LBER_X_EXTIO_FNS_SIZE;
                return 0;
            }
            if (fns->lbextiofn_size == LBER_X_EXTIO_FNS_SIZE_REV0) {
                // Only members that exist in the older layout are written, since the caller's
                // memory may end before lbextiofn_writev.
                fns->lbextiofn_read = sb->sb_ext_io_fns.lbextiofn_read;
                fns->lbextiofn_write = sb->sb_ext_io_fns.lbextiofn_write;
                fns->lbextiofn_socket_arg = sb->sb_ext_io_fns.lbextiofn_socket_arg;
                return 0;
            }
            return -1;
        }
        default:
            return -1;
    }
}

}  // extern "C"

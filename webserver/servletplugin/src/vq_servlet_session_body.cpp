// The servlet session's request body: reads by length and by line, the bytes available without
// waiting, and skipping. Bytes readLine or available grabbed from the server's buffer stay pending
// and are handed out first.
#include <cstring>

#include "vq_servlet_session_impl.h"
#include "vqcommon/vq_assert.h"

// Hands out the request body, taking pending bytes first and then the session's network buffer.
// pending_ points into that buffer's own storage and is no copy, so the buffer is read again only
// when pendingCount_ is 0. endOfInput_ stays set once raised: what is pending is still delivered,
// then the answer is -1. The single-byte read and skip both go through this read.
int VqServletSessionImpl::read(char* buffer, int length) {
    if (buffer == nullptr || length < 1) return 0;
    VQ_ASSERT(pendingCount_ >= 0);
    int count = 0;
    if (pendingCount_ > 0) {
        count = pendingCount_ < length ? pendingCount_ : length;
        std::memcpy(buffer, pending_, size_t(count));
        pending_ += count;
        pendingCount_ -= count;
    }
    if (endOfInput_) return count > 0 ? count : -1;
    INTprepare_vqapi_thread();
    while (count < length) {
        const int n = INTnetbuf_getbytes(sn_->inbuf, buffer + count, length - count);
        // Bytes gathered so far are still returned: with 3 pending and 4 more before the end, a
        // read of 10 gives 7 and the next one -1.
        if (n <= 0) {
            if (n < 0) endOfInput_ = 1;
            break;
        }
        count += n;
    }
    return count > 0 ? count : -1;
}

int VqServletSessionImpl::read() {
    unsigned char byte;
    // The byte is unsigned, so 0xFF comes back as 255 and cannot be mistaken for the -1 of the
    // end.
    return read(reinterpret_cast<char*>(&byte), 1) == 1 ? byte : -1;
}

int VqServletSessionImpl::readLine(char* buffer, int length) {
    if (buffer == nullptr || length <= 0) return 0;
    int count = 0;
    while (count < length) {
        if (pendingCount_ == 0) {
            if (endOfInput_) break;
            const int want = length - count < kGrabLimit ? length - count : kGrabLimit;
            INTprepare_vqapi_thread();
            const int n = INTnetbuf_grab(sn_->inbuf, want);
            if (n <= 0) {
                endOfInput_ = 1;
                break;
            }
            pending_ = sn_->inbuf->inbuf;
            pendingCount_ = n;
        }
        // The pending bytes lie inside what INTnetbuf_grab handed over.
        VQ_ASSERT(pendingCount_ > 0 && pending_ != nullptr);
        const char byte = static_cast<char>(*pending_++);
        --pendingCount_;
        buffer[count++] = byte;
        // The newline is stored and counted, and no terminating zero is written: "ab\n" gives 3.
        if (byte == '\n') break;
    }
    return count > 0 ? count : -1;
}

int VqServletSessionImpl::available(int max) {
    if (pendingCount_ > 0) return pendingCount_;
    if (endOfInput_) return -1;
    VqNetbuf* buf = sn_->inbuf;
    if (buf->pos < buf->cursize) return buf->cursize - buf->pos;
    const int room = buf->maxsize > 0 ? buf->maxsize : kGrabLimit;
    // A negative max asks for as much as the buffer holds: with maxsize 8192, -1 becomes 8192
    // while 100 stays 100.
    const int want = max < 0 || max > room ? room : max;
    if (want == 0) return 0;
    const int timeout = buf->rdtimeout;
    buf->rdtimeout = -1;
    INTprepare_vqapi_thread();
    const int n = INTnetbuf_grab(buf, want);
    // The buffer's own timeout is put back before the result is examined, so both exits leave it
    // as it was.
    buf->rdtimeout = timeout;
    if (n <= 0) {
        endOfInput_ = 1;
        return -1;
    }
    pending_ = buf->inbuf;
    pendingCount_ = n;
    return n;
}

int VqServletSessionImpl::skip(int count) {
    char piece[1024];
    while (count > 0) {
        // A short read is no failure, as the loop goes on with the rest: 2500 bytes may go as
        // 1024, 1024 and 452.
        const int n = read(piece, count < 1024 ? count : 1024);
        if (n <= 0) return 0;
        count -= n;
    }
    return 1;
}

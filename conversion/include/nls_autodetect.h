/* The record an encoding detector fills, shared by the detectors and NLS_Detect*.
 * C header. */
#ifndef VQ_NLS_AUTODETECT_H
#define VQ_NLS_AUTODETECT_H

#ifdef __cplusplus
extern "C" {
#endif

/* Field order is the published one. On LP64 the record is 24 bytes (pointer, three ints, padding),
 * not the original 16; nothing stores it, so only the order matters. */
typedef struct _NLS_AUTO_DETECT_RESULT {
    const char* name; /* detected encoding; owned by the detector or the library */
    int count;        /* evidence found: multi-byte sequences, escapes, or 1 for a plain verdict */
    int reserved;     /* detectors set 0, nothing reads it */
    int error;        /* non-zero when the buffer contradicts the encoding */
} _NLS_AUTO_DETECT_RESULT;

#ifdef __cplusplus
}
#endif

#endif

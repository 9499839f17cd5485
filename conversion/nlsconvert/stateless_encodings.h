// Which encodings nlsconvert may treat as stateless: their converters keep nothing from one
// character to the next, so lines converted together give what each gives alone.
#ifndef VQ_NLSCONVERT_STATELESS_ENCODINGS_H
#define VQ_NLSCONVERT_STATELESS_ENCODINGS_H

// `name` is a normalised encoding name. False for anything not known to be stateless (the
// ISO-2022 forms, HZ, UTF-7 and escaped Unicode keep shift states or pending characters).
bool isStatelessEncoding(const char* name);

#endif

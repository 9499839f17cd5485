// A test stand-in for a busy file (a running program or a loaded library on a system where such a
// file cannot be unlinked): linked into a test program, it makes unlinkat of the named file fail
// with ETXTBSY, while renaming it still works.
#pragma once

namespace uzptest {

// Files whose last path component is `name` cannot be unlinked; an empty name ends it.
void setBusyFileName(const char* name);

}  // namespace uzptest

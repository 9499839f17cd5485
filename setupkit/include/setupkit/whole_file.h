// Files replaced whole or not at all: the records, extraction logs and answer files of the setup
// programs are written under a pending name beside the file and renamed over it only once every
// byte is down, so a full disk, a descriptor limit or a kill never leaves a cut file that a later
// run would read as whole.
#ifndef VQ_WHOLE_FILE_H
#define VQ_WHOLE_FILE_H

#include <sys/types.h>

#include <cstdio>
#include <functional>
#include <string>

namespace vq {

// The name a new version of `path` is written under before it replaces the file:
// '<folder>/.<name>.new'. A run killed in between leaves it; the next write of the same file
// takes it over, and removing the file with removeWithPending takes it away.
std::string pendingName(const std::string& path);

// Writes `path` through `write`, which puts the text on the stream it is given and answers false
// when it could not. An existing regular file (reached through a link, the link kept) is
// replaced by the new one, which gets its owner where that can be set and its permission bits;
// a new file gets the umask's mode. Anything else that exists there (a device, a pipe) is
// written directly. Every write, the flush, the sync to disk and the close are checked: 0, or -1
// with the old file as it was and nothing left under the pending name.
int replaceFile(const std::string& path, const std::function<bool(FILE*)>& write);

// The same for a file that its owner alone may read: the new file gets exactly `mode`, whether
// it is new or replaces one, and is written at 0600 until then; a link in its place is not
// followed (-1 with errno ELOOP, the file it names left as it was).
int replacePrivateFile(const std::string& path, mode_t mode,
                       const std::function<bool(FILE*)>& write);

// Removes `path` and a pending name a killed run left beside it; unlink's result for `path`.
int removeWithPending(const std::string& path);

}  // namespace vq

#endif

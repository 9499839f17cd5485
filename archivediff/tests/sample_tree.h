// A tree of every kind of name murvane tells apart: directories, regular files (one sparse file
// past 4 GiB, times before 1970 and after 2038), symbolic links (one dangling), a FIFO, a block
// and a character device (mknod: the tests run as root), other owners, and a name with blanks.
#ifndef ARCHIVEDIFF_TESTS_SAMPLE_TREE_H
#define ARCHIVEDIFF_TESTS_SAMPLE_TREE_H

#include <string>
#include <vector>

#include "murvane_run.h"
#include "vqtest/command.h"

namespace archivediff_test {

inline std::string sampleTreeScript(const std::string& root) {
    return "set -e; cd " + vqtest::quote(root) +
           "; mkdir -p bin etc var/spool/lp dev empty"
           "; printf tool > bin/tool; chmod 755 bin/tool; ln -s tool bin/link"
           "; printf 'a=1\\n' > etc/conf; chown nobody:nogroup etc/conf"
           "; touch -d '2001-02-03 04:05:06' etc/conf; ln -s /nonexistent/target etc/dangling"
           "; printf job > var/spool/lp/job; mkfifo var/fifo"
           "; mknod dev/blk b 7 0; mknod dev/chr c 1 3; chgrp nogroup dev/blk"
           "; truncate -s 5000000123 big; touch -d '2100-01-01 00:00:01' future"
           "; printf past > past; touch -d '1960-01-01 00:00:00' past"
           "; printf blank > 'name with blanks'";
}

// Names below the root as find prints them with -printf '/%P\n' (the root itself excluded).
inline std::vector<std::string> findNames(const std::string& root) {
    return lines(vqtest::capture("cd " + vqtest::quote(root) +
                                 " && find . -mindepth 1 -printf '/%P\\n' | LC_ALL=C sort"));
}

}  // namespace archivediff_test

#endif

// ver: the one-line version identifier on standard error; nothing on standard output.
#include <stdio.h>

#include "build_info.h"
#include "commands.h"
#include "messages.h"

int ver(const Args&) {
    fprintf(stderr, "murvane %s %s\n", kMurvaneVersion, kMurvaneCommit);
    return kExitOk;
}

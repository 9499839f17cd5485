// The version of the project and the commit that murvane was built from, generated at build time.
#ifndef MURVANE_BUILD_INFO_H
#define MURVANE_BUILD_INFO_H

extern const char kMurvaneVersion[];
extern const char kMurvaneCommit[];

#endif

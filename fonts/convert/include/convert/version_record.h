// The record of texts that describe this build of the font library; the CIDFont writer puts some
// of them into its comment lines and the version natives return them.
#ifndef TESSMER_CONVERT_VERSION_RECORD_H
#define TESSMER_CONVERT_VERSION_RECORD_H

namespace tessmer {

struct VersionRecord {
    const char* v_pname;
    const char* v_version;
    const char* v_build;
    const char* v_full;
    const char* v_date;
    const char* v_time;
    const char* v_id;
};

extern const VersionRecord version;

}  // namespace tessmer

#endif

// The library's version record: the texts that describe this build, read by the version natives,
// the font sample page and the CIDFont writer.
#ifndef TESSMER_BASE_VERSION_H
#define TESSMER_BASE_VERSION_H

namespace tessmer {
namespace version {

constexpr const char* v_pname = "tessmer library";
constexpr const char* v_version = "2.1";
constexpr const char* v_build = "372";
constexpr const char* v_full = "2.1.372";
constexpr const char* v_date = "Apr 03, 2003";
constexpr const char* v_time = "16:21:02 PST";
// Where the build comes from.
constexpr const char* v_id = "tessmer library built from its own sources";

}  // namespace version
}  // namespace tessmer

#endif

// The extractor against the unzip command on the same archives: extracted trees and modes,
// listing totals, exit statuses, hook paths and CRCs, and names that try to leave the destination.
#include <gtest/gtest.h>

#include <sstream>

#include "unzip_test_support.h"

namespace {

using uzptest::archive;
using uzptest::freshDir;
using uzptest::sandbox;
using vqtest::capture;
using vqtest::exitCode;
using vqtest::quote;

const std::string kDriver = VQ_PROGRAM_UZP_DRIVER;

int unzipPeer(const std::string& args) {
    return exitCode("unzip " + args + " </dev/null >/dev/null 2>&1");
}
int ours(const std::string& args) {
    return exitCode(kDriver + " " + args + " </dev/null >/dev/null 2>&1");
}

// Every path with its mode and type (and the time of regular files, which both set from the
// archive), one line each, sorted.
std::string treeOf(const std::string& dir) {
    return capture("cd " + quote(dir) +
                   " && find . -mindepth 1 \\( -type f -printf '%m %y %p %T@\\n' \\) -o "
                   "-printf '%m %y %p %l\\n' | sort");
}

bool outsideIsEmpty() {
    return capture("ls -A " + quote(sandbox() + "/outside")).empty();
}

class PeerTree : public testing::TestWithParam<const char*> {};

TEST_P(PeerTree, ExtractsTheSameTreeAsUnzip) {
    std::string a = archive(GetParam());
    std::string ref = freshDir("ref"), mine = freshDir("ours");
    ASSERT_EQ(0, unzipPeer("-o -qq " + quote(a) + " -d " + quote(ref)));
    ASSERT_EQ(0, ours("-o -qq " + quote(a) + " -d " + quote(mine)));
    EXPECT_EQ(0, exitCode("diff -r --no-dereference " + quote(ref) + " " + quote(mine)));
    std::string tree = treeOf(ref);
    EXPECT_NE("", tree);
    EXPECT_EQ(tree, treeOf(mine));
    // Again over the extracted tree: -o replaces every file and the result stays the same.
    ASSERT_EQ(0, ours("-o -qq " + quote(a) + " -d " + quote(mine)));
    EXPECT_EQ(tree, treeOf(mine));
    EXPECT_EQ("", capture("find " + quote(mine) + " -name '*.deleteme'"));
}

INSTANTIATE_TEST_SUITE_P(Archives, PeerTree,
                         testing::Values("deflated.zip", "stored.zip", "bzip2.zip", "modes.zip"));

unsigned long unzipListingTotal(const std::string& a) {
    std::string out = capture("unzip -l " + quote(a) + " | tail -1");
    return std::stoul(out);
}

TEST(PeerListing, TotalEqualsUnzipL) {
    for (const char* name : {"deflated.zip", "stored.zip", "modes.zip", "sizes.zip"}) {
        std::string out = capture(kDriver + " -l " + quote(archive(name)));
        EXPECT_EQ("total " + std::to_string(unzipListingTotal(archive(name))) + "\n", out) << name;
    }
    EXPECT_EQ("total 4000\n", capture(kDriver + " -l " + quote(archive("sizes.zip"))));
}

struct StatusCase {
    const char* what;
    const char* archive;
    const char* extra;  // member patterns
    int unzip;          // what the unzip command gives
    int ours;           // what UzpAltMain gives
};

// Where the two differ, the extractor's value is the deliberate one: it never prompts, so an
// encrypted member is "unsupported" (81) where unzip fails to read a password (5); method 99 is
// the AES marker, and without its extra field libzip rejects the whole archive as inconsistent;
// members whose data overlap (each other or the central directory, as a member whose data runs
// past the end does) are refused as a possible zip bomb before anything is extracted.
const StatusCase kStatuses[] = {
    {"sound archive", "deflated.zip", "", 0, 0},
    {"missing archive", "missing.zip", "", 9, 9},
    {"a directory for an archive", "src", "", 9, 9},
    {"not a zip", "notzip.zip", "", 9, 9},
    {"truncated archive", "truncated.zip", "", 9, 9},
    {"CRC error in a member", "crc.zip", "", 2, 2},
    {"unknown compression method", "method.zip", "", 81, 81},
    {"method 99 without its AES field", "method99.zip", "", 81, 3},
    {"encrypted members", "encrypted.zip", "", 5, 81},
    {"empty archive", "empty.zip", "", 1, 1},
    {"unmatched pattern", "deflated.zip", "no-such-member", 11, 11},
    {"one of two patterns unmatched", "deflated.zip", "a.txt no-such-member", 11, 11},
    {"matching pattern", "deflated.zip", "'sub/*'", 0, 0},
    {"unsafe names stripped", "slip.zip", "", 1, 1},
    {"member data cut short", "short.zip", "", 12, 12},
    {"sixty members over one body", "bomb.zip", "", 12, 12},
    {"names to clean", "names.zip", "", 1, 1},
    {"a directory in the way of a file", "dir-then-file.zip", "", 50, 50},
};

TEST(PeerStatus, MatchesUnzipForEachDamage) {
    for (const StatusCase& c : kStatuses) {
        std::string args = " " + quote(archive(c.archive)) + " " + c.extra;
        EXPECT_EQ(c.unzip, unzipPeer("-o -qq" + args + " -d " + quote(freshDir("ref")))) << c.what;
        EXPECT_EQ(c.ours, ours("-o -qq" + args + " -d " + quote(freshDir("ours")))) << c.what;
    }
}

TEST(PeerStatus, ListingStatuses) {
    EXPECT_EQ(9, ours("-l " + quote(archive("notzip.zip"))));
    EXPECT_EQ(9, unzipPeer("-l " + quote(archive("notzip.zip"))));
    EXPECT_EQ(11, ours("-l " + quote(archive("deflated.zip")) + " nothing"));
    EXPECT_EQ(11, unzipPeer("-l " + quote(archive("deflated.zip")) + " nothing"));
    EXPECT_EQ(0, ours("-l " + quote(archive("encrypted.zip"))));
}

TEST(PeerStatus, DamagedMemberLeavesTheOthers) {
    std::string mine = freshDir("ours");
    EXPECT_EQ(2, ours("-o -qq " + quote(archive("crc.zip")) + " -d " + quote(mine)));
    // The member that failed its check is not left behind; the others are complete.
    EXPECT_NE(0, exitCode("test -e " + quote(mine + "/sub/deep/n")));
    EXPECT_EQ(0, exitCode("cmp -s " + quote(mine + "/sub/bin") + " " +
                          quote(sandbox() + "/fx/src/sub/bin")));
    std::string m = freshDir("ours");
    EXPECT_EQ(81, ours("-o -qq " + quote(archive("method.zip")) + " -d " + quote(m)));
    EXPECT_EQ("first\nlast\n", capture("ls " + quote(m)));
}

// Hook calls: each member's path is "<dir>/<name>" as `unzip -Z1` names it, with the CRC and size
// that Python's zipfile reads from the archive.
TEST(PeerHooks, PathsCrcsAndSizes) {
    std::string a = archive("deflated.zip");
    std::string mine = freshDir("hooks");
    std::string events = capture(kDriver + " -o -qq " + quote(a) + " -d " + quote(mine));
    std::string expected =
        capture(VQ_PYTHON
                " -c \"import sys, zipfile\n"
                "for i in zipfile.ZipFile(sys.argv[1]).infolist():\n"
                "    d = i.filename.endswith('/')\n"
                "    p = sys.argv[2] + '/' + i.filename\n"
                "    print('begin %s %d %d' % (p, 0 if d else i.CRC, 0 if d else i.file_size))\n"
                "    print('' if d else 'end %s %d 0' % (p, i.CRC))\" " +
                quote(a) + " " + quote(mine) + " | sed '/^$/d'");
    EXPECT_EQ(expected, events);
    std::string names = capture("unzip -Z1 " + quote(a) + " | sed 's|^|" + mine + "/|' | sort");
    EXPECT_EQ(names, capture("echo " + quote(events) + " | awk '/^begin/ {print $2}' | sort"));
    // A second run whose fileBegin skips everything writes nothing and reports no end.
    std::string again =
        capture("UZP_SKIP=1 " + kDriver + " -o -qq " + quote(a) + " -d " + quote(mine));
    EXPECT_EQ(std::string::npos, again.find("end "));
}

TEST(PeerSafety, UnsafeNamesStayInsideLikeUnzip) {
    for (const char* name : {"slip.zip", "link-abs.zip", "link-rel.zip"}) {
        std::string ref = freshDir("ref"), mine = freshDir("ours");
        int peer = unzipPeer("-o -qq " + quote(archive(name)) + " -d " + quote(ref));
        ASSERT_TRUE(outsideIsEmpty()) << "unzip wrote outside for " << name;
        EXPECT_EQ(peer, ours("-o -qq " + quote(archive(name)) + " -d " + quote(mine))) << name;
        EXPECT_TRUE(outsideIsEmpty()) << name;
        EXPECT_EQ(treeOf(ref), treeOf(mine)) << name;
    }
}

TEST(PeerSafety, NeverWritesThroughALinkLeftOnDisk) {
    // A link from an earlier archive (or anyone) points outside; a later archive writes below it.
    std::string mine = freshDir("ours");
    ASSERT_EQ(0, exitCode("ln -s " + quote(sandbox() + "/outside") + " " + quote(mine + "/link")));
    EXPECT_EQ(2, ours("-o -qq " + quote(archive("through-link.zip")) + " -d " + quote(mine)));
    EXPECT_TRUE(outsideIsEmpty());
}

TEST(PeerSafety, EnvironmentCannotRedirectOrWeaken) {
    std::string mine = freshDir("ours");
    std::string elsewhere = sandbox() + "/outside";
    EXPECT_EQ(1, exitCode("UNZIP='-j -: -d " + elsewhere + "' " + kDriver + " -o -qq " +
                          quote(archive("slip.zip")) + " -d " + quote(mine) + " >/dev/null 2>&1"));
    EXPECT_TRUE(outsideIsEmpty());
    EXPECT_EQ(0, exitCode("test -f " + quote(mine + "/c/d")));
}

// unzip extracts the first member of an overlapping set before it notices; this extractor checks
// first, so nothing at all is written.
TEST(PeerSafety, OverlappingMembersExtractNothing) {
    std::string mine = freshDir("ours");
    std::string err = capture(kDriver + " -o -qq " + quote(archive("bomb.zip")) + " -d " +
                              quote(mine) + " 2>&1 >/dev/null");
    EXPECT_EQ("error: invalid zip file with overlapped components (possible zip bomb)\n", err);
    EXPECT_EQ("", capture("ls -A " + quote(mine)));
}

// Control characters are dropped and a FAT host's "\\" separates, ".." included, as unzip does.
TEST(PeerSafety, NamesAreCleanedLikeUnzip) {
    std::string ref = freshDir("ref"), mine = freshDir("ours");
    ASSERT_EQ(1, unzipPeer("-o -qq " + quote(archive("names.zip")) + " -d " + quote(ref)));
    EXPECT_EQ(1, ours("-o -qq " + quote(archive("names.zip")) + " -d " + quote(mine)));
    EXPECT_TRUE(outsideIsEmpty());
    const std::string tree = treeOf(ref);
    EXPECT_NE(std::string::npos, tree.find("./outside/bs")) << tree;
    EXPECT_NE(std::string::npos, tree.find("./fat/sub/file")) << tree;
    EXPECT_EQ(tree, treeOf(mine));
}

// Only a file or a link makes room for a member: a directory in its way, from the same archive or
// already on disk (another product's files), stays with its contents, and the run reports it.
TEST(PeerSafety, ADirectoryInTheWayIsKept) {
    std::string ref = freshDir("ref"), mine = freshDir("ours");
    ASSERT_EQ(50, unzipPeer("-o -qq " + quote(archive("dir-then-file.zip")) + " -d " + quote(ref)));
    std::string err = capture(kDriver + " -o -qq " + quote(archive("dir-then-file.zip")) + " -d " +
                              quote(mine) + " 2>&1 >/dev/null");
    EXPECT_EQ("error:  cannot delete old " + mine + "/a\n        Is a directory\n", err);
    EXPECT_EQ(treeOf(ref), treeOf(mine));
    EXPECT_EQ("", capture("find " + quote(mine) + " -name '*.deleteme'"));

    std::string other = freshDir("other");
    ASSERT_EQ(0, exitCode("mkdir " + quote(other + "/a") + " && echo keep > " +
                          quote(other + "/a/keep")));
    EXPECT_EQ(50, ours("-o -qq " + quote(archive("dir-then-file.zip")) + " -d " + quote(other)));
    EXPECT_EQ("keep\n", capture("cat " + quote(other + "/a/keep")));
    EXPECT_EQ("", capture("find " + quote(other) + " -name '*.deleteme'"));
}

}  // namespace

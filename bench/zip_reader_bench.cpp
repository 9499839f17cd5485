// The resource library's zip reader beside `unzip -p` and Python's zipfile: a jar of 10,000
// .properties members made by Python's zipfile; zip_open and reading 1,000 named members
// in-process, against `unzip -p` with the same names (wall time) and Python opening the archive
// and reading them (timed inside Python). Prints the median of five runs and the ratio to the
// best peer (below 1 means faster).
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "res_zip.h"
#include "vqtest/temp_dir.h"
#include "wall_time.h"

namespace {

// Collects what the command writes to its standard output. A line longer than the buffer arrives
// in pieces that are joined again; if popen fails, the result is empty.
std::string output(const std::string& command) {
    std::string text;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[256];
        while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) text += buffer;
        pclose(pipe);
    }
    return text;
}

}  // namespace

int main() {
    const vqtest::TempDir folder("vqzipbench");
    if (folder.path().empty()) {
        std::fprintf(stderr, "no private folder\n");
        return 1;
    }
    const std::string& dir = folder.path();
    const std::string jar = dir + "/bench.jar";
    if (vqbench::run(std::string(VQ_PYTHON " ") + VQ_ARCHIVE_PEER + " bench " + dir + " 10000") !=
        0) {
        std::fprintf(stderr, "cannot build the archive\n");
        return 1;
    }
    std::vector<std::string> names;
    char name[64];
    // Every tenth member is read, m00000, m00010 and so on to m09990, so the 1,000 names are
    // spread over the whole archive. They must match the names the Python script gives its
    // members.
    for (int i = 0; i < 10000; i += 10) {
        std::snprintf(name, sizeof name, "com/acme/m%05d.properties", i);
        names.push_back(name);
    }
    std::string list;
    for (const std::string& n : names) list += " " + n;
    // The clock starts after the imports, so Python's start-up is not counted, whereas the time
    // for unzip below includes starting the shell and the process.
    const std::string python = VQ_PYTHON
                               " -c \"import sys, time, zipfile\n"
                               "names = sys.argv[2:]\n"
                               "start = time.perf_counter()\n"
                               "with zipfile.ZipFile(sys.argv[1]) as z:\n"
                               "    total = sum(len(z.read(n)) for n in names)\n"
                               "print(time.perf_counter() - start)\" " +
                               jar + list;

    std::vector<double> ours, unzip, zipfile;
    size_t bytes = 0;
    // The three readers take turns within each round, so a slow spell of the machine is less
    // likely to hit just one of them.
    for (int round = 0; round < 5; ++round) {
        ours.push_back(vqbench::seconds([&] {
            zip_t* zip = zip_open(jar.c_str());
            std::vector<char> buffer;
            // Reset in each round, so the printed total is that of one pass over the names.
            bytes = 0;
            for (const std::string& n : names) {
                struct stat st;
                // A member that cannot be read ends the program, since a time for fewer members
                // would not compare with the peers'.
                if (!zip_stat(zip, n.c_str(), &st)) std::abort();
                buffer.resize(static_cast<size_t>(st.st_size));
                if (zip_get(zip, n.c_str(), buffer.data(), buffer.size()) != 1) std::abort();
                bytes += buffer.size();
            }
            zip_close(zip);
        }));
        unzip.push_back(
            vqbench::seconds([&] { vqbench::run("unzip -p " + jar + list + " > /dev/null"); }));
        zipfile.push_back(std::strtod(output(python).c_str(), nullptr));
    }
    const double o = vqbench::median(ours), u = vqbench::median(unzip),
                 p = vqbench::median(zipfile);
    // The peer with the lower median sets the bar: with 0.010 s for ours, 0.040 for unzip and
    // 0.025 for Python, the ratio is 0.40 against Python.
    const double best = std::min(u, p);
    std::printf("10,000-member jar, 1,000 members read (%zu bytes), median of 5 runs\n", bytes);
    std::printf("zip_open + zip_get   %.4f s\n", o);
    std::printf("unzip -p             %.4f s\n", u);
    std::printf("Python zipfile       %.4f s\n", p);
    std::printf("ratio to the best peer (%s): %.2f\n", u < p ? "unzip -p" : "Python zipfile",
                o / best);
    return 0;
}

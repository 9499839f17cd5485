// Python's time.strftime and time.ctime as the peer for the install log's time stamps:
// the texts Python gives, under TZ=UTC, for every second of an interval.
#ifndef VQ_SETUPKIT_LOG_PEER_H
#define VQ_SETUPKIT_LOG_PEER_H

#include <ctime>
#include <set>
#include <sstream>
#include <string>

#include "vqtest/command.h"

namespace kittest {

// kind "stamp": strftime('[%y/%m/%d:%H:%M:%S] - '); kind "ctime": time.ctime().
inline std::set<std::string> pythonTimes(const char* kind, time_t from, time_t to) {
    std::string command = "TZ=UTC " VQ_PYTHON
                          " -c 'import sys, time\n"
                          "for t in range(int(sys.argv[2]), int(sys.argv[3]) + 1):\n"
                          "    print(time.strftime(\"[%y/%m/%d:%H:%M:%S] - \", time.localtime(t)) "
                          "if sys.argv[1] == \"stamp\" else time.ctime(t))' " +
                          std::string(kind) + " " + std::to_string(from) + " " + std::to_string(to);
    std::set<std::string> out;
    std::istringstream lines(vqtest::capture(command));
    std::string line;
    while (std::getline(lines, line)) out.insert(line);
    return out;
}

}  // namespace kittest

#endif

// The install log of a run: a private temporary file while the run goes on, copied under the
// server root at the end when the root's "setup" folder is there.
#include <unistd.h>

#include <cstdio>
#include <string>

#include "installer.h"
#include "setupkit/inst_util.h"
#include "setupkit/setup_log.h"

void Installer::startLogging() {
    logFile = InstUtil::createTempFile(nullptr, "setup-log.");
    setupSetLogFile(logFile.data());
    setupLogMessage(INFO, "Setup", "%s", "Start...");
}

void Installer::stopLogging() {
    setupLogMessage(INFO, "Setup", "%s", "DONE");
    // Without a server root and its "setup" folder the temporary log stays where it is (and the
    // silent road prints its path): a failed first run leaves nothing in a new server root, and
    // a run that never learnt its root writes nothing under "/".
    if (serverRoot.data() == nullptr || *serverRoot.data() == '\0' || logFile.data() == nullptr)
        return;
    std::string dir = std::string(serverRoot.data()) + "/setup";
    if (!InstUtil::dirExists(dir.c_str())) return;
    std::string target = dir + "/setup.log";
    if (InstUtil::copyFile(target.c_str(), logFile.data()) != 0) return;
    unlink(logFile.data());
    logFile = target.c_str();
}

void Installer::removeTempAnswerFile() {
    if (tempAnswerFile.data() != nullptr) unlink(tempAnswerFile.data());
    tempAnswerFile.clear();
    rememberAnswerFileForSignals(nullptr);
}

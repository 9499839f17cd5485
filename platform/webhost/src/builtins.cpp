// The server's own functions for directives: document-root, send-file, deny-existence and
// force-type (and check-acl, in acl.cpp); the content-type table; and the server's error pages.
#include <fcntl.h>
#include <fnmatch.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "host_internal.h"

namespace vqhost {

namespace {

struct MimeRow {
    const char* ext;
    VqContentInfo info;
};

const MimeRow kMimeTable[] = {
    {"html", {"text/html", nullptr, nullptr}},
    {"htm", {"text/html", nullptr, nullptr}},
    {"txt", {"text/plain", nullptr, nullptr}},
    {"css", {"text/css", nullptr, nullptr}},
    {"js", {"application/javascript", nullptr, nullptr}},
    {"json", {"application/json", nullptr, nullptr}},
    {"xml", {"text/xml", nullptr, nullptr}},
    {"png", {"image/png", nullptr, nullptr}},
    {"jpg", {"image/jpeg", nullptr, nullptr}},
    {"jpeg", {"image/jpeg", nullptr, nullptr}},
    {"gif", {"image/gif", nullptr, nullptr}},
    {"svg", {"image/svg+xml", nullptr, nullptr}},
    {"ico", {"image/x-icon", nullptr, nullptr}},
    {"pdf", {"application/pdf", nullptr, nullptr}},
    {"zip", {"application/zip", nullptr, nullptr}},
    {"jar", {"application/java-archive", nullptr, nullptr}},
    {"class", {"application/octet-stream", nullptr, nullptr}},
    {"bin", {"application/octet-stream", nullptr, nullptr}},
};

const VqContentInfo* findInfo(const char* uri) {
    const char* slash = std::strrchr(uri, '/');
    const char* dot = std::strrchr(slash == nullptr ? uri : slash, '.');
    if (dot == nullptr) return nullptr;
    for (const MimeRow& row : kMimeTable)
        if (strcasecmp(dot + 1, row.ext) == 0) return &row.info;
    return nullptr;
}

int documentRoot(VqPblock* pb, VqSession*, VqRequest* rq) {
    const char* root = INTpblock_findval("root", pb);
    std::string folder = root != nullptr ? root : (GetDocroot(rq) != nullptr ? GetDocroot(rq) : "");
    if (folder.empty()) return VQ_REQ_NOACTION;
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    // The uri was checked when the request was made; joining it cannot leave the folder.
    std::string path = folder + INTpblock_findval("uri", rq->reqpb);
    pblock_nvreplace("ppath", path.c_str(), rq->vars);
    rq->mark = VQ_MARK_DOCROOT;
    return VQ_REQ_PROCEED;
}

// The status for a file that could not be opened or examined. Only a name that leads nowhere is a
// missing file; a server short of descriptors or memory is unavailable for now, and any other
// failure (an I/O error, a loop of links) is the server's own; those two are logged.
int openFailureStatus(int err, const char* path) {
    switch (err) {
        case ENOENT:
        case ENOTDIR:
        case ENAMETOOLONG:
            return 404;
        case EACCES:
            return 403;
        default:
            break;
    }
    const bool unavailable = err == EMFILE || err == ENFILE || err == ENOMEM || err == EAGAIN;
    INTlog_ereport(VQ_LOG_FAILURE, "send-file: cannot open %s: %s", path, std::strerror(err));
    return unavailable ? 503 : 500;
}

int sendFile(VqPblock*, VqSession* sn, VqRequest* rq) {
    // A missing file is 404 whatever the method; only an existing one refuses other methods.
    const char* path = INTpblock_findval("ppath", rq->vars);
    int fd = path == nullptr ? -1 : open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    struct stat st = {};
    const int err = fd < 0 || fstat(fd, &st) != 0 ? errno : 0;
    if (path == nullptr || err != 0 || !S_ISREG(st.st_mode)) {
        int status = 404;  // no path, or something there that is no file
        if (path != nullptr && err != 0)
            status = openFailureStatus(err, path);
        else if (S_ISDIR(st.st_mode))
            status = 403;
        if (fd >= 0) close(fd);
        INThttp_status(sn, rq, status, nullptr);
        return VQ_REQ_ABORTED;
    }
    if (rq->method_num != VQ_METHOD_GET && rq->method_num != VQ_METHOD_HEAD) {
        close(fd);
        pblock_nvreplace("allow", "GET, HEAD", rq->srvhdrs);
        INThttp_status(sn, rq, 405, nullptr);
        return VQ_REQ_ABORTED;
    }
    if (INTpblock_findval("content-type", rq->srvhdrs) == nullptr) {
        const VqContentInfo* info = findInfo(path);
        pblock_nvreplace("content-type", info != nullptr ? info->type : "application/octet-stream",
                         rq->srvhdrs);
    }
    pblock_nvreplace("content-length", std::to_string(st.st_size).c_str(), rq->srvhdrs);
    // A whole file goes out from the file itself, so the worker is free at once however slowly
    // the client reads; inside a response already begun it is copied like any other output.
    SessionState* state = stateOf(sn);
    if (rq->method_num == VQ_METHOD_GET && state != nullptr && state->canSendFile(rq))
        return state->sendFile(rq, fd, st.st_size);
    if (INThttp_start_response(sn, rq) == VQ_REQ_ABORTED) {
        close(fd);
        return VQ_REQ_ABORTED;
    }
    int result = VQ_REQ_PROCEED;
    if (rq->method_num == VQ_METHOD_GET) {
        char buf[65536];
        off_t left = st.st_size;
        while (left > 0) {
            ssize_t n = read(fd, buf, sizeof buf);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0 || INTnet_write(sn->csd, buf, int(n)) < 0) {
                result = VQ_REQ_ABORTED;
                break;
            }
            left -= n;
        }
    }
    close(fd);
    return result;
}

int denyExistence(VqPblock* pb, VqSession* sn, VqRequest* rq) {
    const char* pattern = INTpblock_findval("path", pb);
    const char* path = INTpblock_findval("ppath", rq->vars);
    if (pattern != nullptr && (path == nullptr || fnmatch(pattern, path, 0) != 0))
        return VQ_REQ_NOACTION;
    INThttp_status(sn, rq, 404, nullptr);
    return VQ_REQ_ABORTED;
}

int forceType(VqPblock* pb, VqSession*, VqRequest* rq) {
    // "content-type" is how the servlet layer publishes a web application's MIME mappings;
    // "type" is the shorter spelling of configuration files.
    const char* type = INTpblock_findval("content-type", pb);
    if (type == nullptr) type = INTpblock_findval("type", pb);
    const char* ext = INTpblock_findval("ext", pb);
    const char* path = INTpblock_findval("ppath", rq->vars);
    if (type == nullptr) return VQ_REQ_NOACTION;
    if (ext != nullptr) {
        size_t n = path == nullptr ? 0 : std::strlen(path), e = std::strlen(ext);
        if (n < e || strcasecmp(path + n - e, ext) != 0) return VQ_REQ_NOACTION;
    }
    pblock_nvreplace("content-type", type, rq->srvhdrs);
    return VQ_REQ_PROCEED;
}

}  // namespace

void registerBuiltins() {
    INTfunc_insert("document-root", documentRoot);
    INTfunc_insert("send-file", sendFile);
    INTfunc_insert("deny-existence", denyExistence);
    INTfunc_insert("force-type", forceType);
    registerAclBuiltins();
}

const char* mimeTypeFor(const std::string& path) {
    const VqContentInfo* info = findInfo(path.c_str());
    return info == nullptr ? nullptr : info->type;
}

const char* reasonPhrase(int status) {
    switch (status) {
        case 200:
            return "OK";
        case 201:
            return "Created";
        case 204:
            return "No Content";
        case 301:
            return "Moved Permanently";
        case 302:
            return "Found";
        case 304:
            return "Not Modified";
        case 400:
            return "Bad Request";
        case 401:
            return "Unauthorized";
        case 403:
            return "Forbidden";
        case 404:
            return "Not Found";
        case 405:
            return "Method Not Allowed";
        case 408:
            return "Request Timeout";
        case 413:
            return "Payload Too Large";
        case 414:
            return "URI Too Long";
        case 431:
            return "Request Header Fields Too Large";
        case 500:
            return "Internal Server Error";
        case 501:
            return "Not Implemented";
        case 503:
            return "Service Unavailable";
        case 505:
            return "HTTP Version Not Supported";
        default:
            return status < 400 ? "OK" : "Error";
    }
}

std::string hostErrorPage(int status) {
    const char* reason = reasonPhrase(status);
    return "<HTML><HEAD><TITLE>" + std::to_string(status) + " " + reason +
           "</TITLE></HEAD>\n<BODY><H1>" + reason + "</H1></BODY></HTML>\n";
}

void sendHostErrorPage(VqSession* sn, VqRequest* rq) {
    const std::string page = hostErrorPage(rq->status);
    pblock_nvreplace("content-type", "text/html", rq->srvhdrs);
    pblock_nvreplace("content-length", std::to_string(page.size()).c_str(), rq->srvhdrs);
    if (INThttp_start_response(sn, rq) == VQ_REQ_PROCEED)
        INTnet_write(sn->csd, page.data(), int(page.size()));
}

}  // namespace vqhost

extern "C" const VqContentInfo* INTcinfo_find(const char* uri) {
    return uri == nullptr ? nullptr : vqhost::findInfo(uri);
}

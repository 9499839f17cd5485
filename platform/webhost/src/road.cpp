// The request road: NameTrans, PathCheck, ObjectType and Service directives of the default and
// the named object, error pages, child requests (internalRedirect) and URI translation.
#include <cstring>

#include "host_internal.h"

namespace vqhost {

namespace {

// Child requests may nest this deep; a loop of includes ends here with an error.
constexpr int kMaxDepth = 16;

VqObject* defaultObject(VqRequest* rq) {
    RequestState* st = stateOf(rq);
    return st->vs == nullptr ? nullptr : st->vs->objset.find("default");
}

VqObject* namedObject(VqRequest* rq) {
    RequestState* st = stateOf(rq);
    const char* name = INTpblock_findval("name", rq->vars);
    if (name == nullptr || st->vs == nullptr || std::strcmp(name, "default") == 0) return nullptr;
    return st->vs->objset.find(name);
}

int call(const Directive& d, VqSession* sn, VqRequest* rq) {
    return d.fn(d.params, sn, rq);
}

// PathCheck and ObjectType: every directive of the default object, then of the named one; an
// abort ends the stage.
int runAll(int cls, VqSession* sn, VqRequest* rq) {
    for (VqObject* obj : {defaultObject(rq), namedObject(rq)}) {
        if (obj == nullptr) continue;
        for (const Directive& d : obj->directives[cls])
            if (call(d, sn, rq) == VQ_REQ_ABORTED) return VQ_REQ_ABORTED;
    }
    return VQ_REQ_PROCEED;
}

// Service and Error: the named object's directives first; the first answer but "no action" ends.
int runFirst(int cls, VqSession* sn, VqRequest* rq, int errorCode) {
    VqObject* named = namedObject(rq);
    for (VqObject* obj : {named, defaultObject(rq)}) {
        if (obj == nullptr) continue;
        for (const Directive& d : obj->directives[cls]) {
            if (cls == VQ_DIR_ERROR) {
                // An Error directive without a code handles every error.
                const char* code = INTpblock_findval("code", d.params);
                if (code != nullptr && std::atoi(code) != errorCode) continue;
            }
            int r = call(d, sn, rq);
            if (r != VQ_REQ_NOACTION) return r;
        }
    }
    return VQ_REQ_NOACTION;
}

// A child request ends: the session may still name it as the starter of its response.
void freeChild(VqSession* sn, VqRequest* child, VqRequest* parent) {
    stateOf(sn)->release(child, parent);
    freeRequest(child);
}

}  // namespace

int runNameTrans(VqSession* sn, VqRequest* rq) {
    VqObject* obj = defaultObject(rq);
    bool claimed = false;
    if (obj != nullptr)
        for (const Directive& d : obj->directives[VQ_DIR_NAMETRANS]) {
            int r = call(d, sn, rq);
            if (r == VQ_REQ_PROCEED) {
                claimed = true;
                break;
            }
            if (r != VQ_REQ_NOACTION) return VQ_REQ_ABORTED;
        }
    if (!claimed) {
        // Nobody translated the path: the virtual server's document root applies.
        char* path =
            INTvs_translate_uri(stateOf(rq)->vs.get(), INTpblock_findval("uri", rq->reqpb));
        if (path != nullptr) {
            pblock_nvreplace("ppath", path, rq->vars);
            std::free(path);
        }
    }
    return VQ_REQ_PROCEED;
}

int runRoad(VqSession* sn, VqRequest* rq) {
    SessionState* st = stateOf(sn);
    if (runNameTrans(sn, rq) == VQ_REQ_ABORTED) return VQ_REQ_ABORTED;
    if (runAll(VQ_DIR_PATHCHECK, sn, rq) == VQ_REQ_ABORTED) return VQ_REQ_ABORTED;
    if (runAll(VQ_DIR_OBJECTTYPE, sn, rq) == VQ_REQ_ABORTED) return VQ_REQ_ABORTED;
    int r = runFirst(VQ_DIR_SERVICE, sn, rq, 0);
    if (r == VQ_REQ_NOACTION && !st->started) {
        INTlog_ereport(VQ_LOG_FAILURE, "no Service directive answered for %s",
                       INTpblock_findval("uri", rq->reqpb));
        rq->status = 500;
        return VQ_REQ_ABORTED;
    }
    return r;
}

void finishRequest(VqSession* sn, VqRequest* rq, int result) {
    SessionState* st = stateOf(sn);
    // Whether the road's own answer had begun (an error page sent below is whole).
    const bool begun = st->started;
    const char* url = INTpblock_findval("url", rq->vars);
    if (!st->started && rq->status >= 300 && rq->status < 400 && url != nullptr) {
        // A redirect: the target a server function left in "url" is where the client goes.
        pblock_nvreplace("location", url, rq->srvhdrs);
        sendHostErrorPage(sn, rq);
    } else if (!st->started && (result == VQ_REQ_ABORTED || rq->status >= 400)) {
        if (rq->status < 400) rq->status = 500;
        runFirst(VQ_DIR_ERROR, sn, rq, rq->status);
        if (!st->started) sendHostErrorPage(sn, rq);
    }
    if (rq != st->current) return;
    // A road that fails once its answer has begun cannot send the error page any more; the
    // answer is ended so that the client sees it cut short (a whole file was complete at once).
    if (result == VQ_REQ_ABORTED && begun && !st->gone && !st->fileSent) {
        INTlog_ereport(VQ_LOG_FAILURE,
                       "the answer to %s failed after it had begun; its connection is closed "
                       "without ending it",
                       uriOf(rq));
        st->fail();
        return;
    }
    st->finish();
}

}  // namespace vqhost

using namespace vqhost;

extern "C" int internalRedirect(VqSession* sn, VqRequest* rq, const char* uri, void* reserved,
                                int flag) {
    SessionState* st = stateOf(sn);
    RequestState* rs = stateOf(rq);
    if (st == nullptr || rs == nullptr || uri == nullptr || reserved != nullptr)
        return VQ_REQ_ABORTED;
    if (rs->depth >= kMaxDepth) {
        INTlog_ereport(VQ_LOG_FAILURE, "internal request %s nested too deep", uri);
        return VQ_REQ_ABORTED;
    }
    int status = 0;
    const char* method = INTpblock_findval("method", rq->reqpb);
    const char* protocol = INTpblock_findval("protocol", rq->reqpb);
    VqRequest* child = makeRequest(sn, rq, method, uri, protocol, rs->vs, &status);
    if (child == nullptr) return VQ_REQ_ABORTED;
    if (status != 0) {
        INTlog_ereport(VQ_LOG_FAILURE, "internal request for an unusable path %s", uri);
        freeChild(sn, child, rq);
        return VQ_REQ_ABORTED;
    }
    stateOf(child)->included = rs->included || flag == VQ_REDIRECT_INCLUDE;
    // A response already started (an error page forwarded to after its status was set) keeps
    // its status; otherwise the request forwarded to answers for rq.
    const bool startedBefore = st->started;
    int result = runRoad(sn, child);
    finishRequest(sn, child, result);
    if (flag == VQ_REDIRECT_FORWARD && !startedBefore) rq->status = child->status;
    freeChild(sn, child, rq);
    return result;
}

extern "C" char* INTservact_translate_uri(const char* uri, VqSession* sn) {
    SessionState* st = stateOf(sn);
    if (st == nullptr || st->current == nullptr || uri == nullptr) return nullptr;
    int status = 0;
    VqRequest* child =
        makeRequest(sn, st->current, "GET", uri, "HTTP/1.1", stateOf(st->current)->vs, &status);
    if (child == nullptr) return nullptr;
    char* path = nullptr;
    if (status == 0 && runNameTrans(sn, child) == VQ_REQ_PROCEED) {
        const char* ppath = INTpblock_findval("ppath", child->vars);
        if (ppath != nullptr) path = strdup(ppath);
    }
    freeChild(sn, child, st->current);
    return path;
}

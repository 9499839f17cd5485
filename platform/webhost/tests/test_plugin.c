/* A plug-in written in C for the server's tests: compiling it as C shows the interface header is
 * C. Its functions log what they see and answer with what the request carried. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "vqapi.h"

static int slot = -1;

static void restartHook(void* arg) {
    INTlog_ereport(VQ_LOG_INFORM, "tp restart hook %s", (const char*)arg);
}

static int vsInit(VqVirtualServer* incoming, const VqVirtualServer* current) {
    char* data = malloc(64);
    if (data == NULL) return VQ_REQ_ABORTED;
    snprintf(data, 64, "data-%s", INTvs_get_id(incoming));
    INTvs_set_data(incoming, slot, data);
    INTlog_ereport(VQ_LOG_INFORM, "tp vs init %s old=%s slot=%s", INTvs_get_id(incoming),
                   current != NULL ? INTvs_get_id(current) : "none",
                   (const char*)INTvs_get_data(incoming, slot));
    return VQ_REQ_PROCEED;
}

static int vsDestroy(VqVirtualServer* outgoing) {
    char* data = INTvs_get_data(outgoing, slot);
    INTlog_ereport(VQ_LOG_INFORM, "tp vs destroy %s slot=%s", INTvs_get_id(outgoing),
                   data != NULL ? data : "null");
    INTvs_set_data(outgoing, slot, NULL);
    free(data);
    return VQ_REQ_PROCEED;
}

static int writeText(VqSession* sn, const char* text) {
    return INTnet_write(sn->csd, text, (int)strlen(text));
}

/* Service named only through INTfunc_insert. */
static int insertedService(VqPblock* pb, VqSession* sn, VqRequest* rq) {
    (void)pb;
    pblock_nvreplace("content-type", "text/plain", rq->srvhdrs);
    INThttp_start_response(sn, rq);
    writeText(sn, "inserted\n");
    return VQ_REQ_PROCEED;
}

/* Init: logs its parameters in order; asks for the late phase; registers hooks and callbacks. */
int tp_init(VqPblock* pb, VqSession* sn, VqRequest* rq) {
    (void)sn;
    (void)rq;
    if (conf_is_late_init(pb)) {
        INTlog_ereport(VQ_LOG_INFORM, "tp init late order=%s", INTpblock_findval("order", pb));
        return VQ_REQ_PROCEED;
    }
    INTlog_ereport(VQ_LOG_INFORM, "tp init early order=%s", INTpblock_findval("order", pb));
    if (INTpblock_findval("late", pb) != NULL) INTpblock_nvinsert("LateInit", "yes", pb);
    if (INTpblock_findval("first", pb) != NULL) {
        slot = INTvs_alloc_slot();
        INTvs_register_cb(vsInit, vsDestroy);
        INTdaemon_atrestart(restartHook, "one");
        INTdaemon_atrestart(restartHook, "two");
        INTfunc_insert("tp-inserted", insertedService);
    }
    return VQ_REQ_PROCEED;
}

/* NameTrans: claims paths under "from" and names the object "object". */
int tp_nametrans(VqPblock* pb, VqSession* sn, VqRequest* rq) {
    (void)sn;
    const char* from = INTpblock_findval("from", pb);
    const char* uri = INTpblock_findval("uri", rq->reqpb);
    INTrequest_trace_point(rq, "tp-nametrans", uri);
    if (from == NULL || strncmp(uri, from, strlen(from)) != 0) return VQ_REQ_NOACTION;
    pblock_nvreplace("name", INTpblock_findval("object", pb), rq->vars);
    rq->mark = VQ_MARK_PLUGIN;
    return VQ_REQ_PROCEED;
}

/* Service: the request as the plug-in sees it, then the body. The first bytes come through
 * INTnetbuf_getbytes, the rest through INTnetbuf_grab. */
int tp_echo(VqPblock* pb, VqSession* sn, VqRequest* rq) {
    char line[512];
    char head[100];
    const char* query = INTpblock_findval("query", rq->reqpb);
    const char* header = INTpblock_findval("x-test", rq->headers);
    (void)pb;
    pblock_nvreplace("content-type", "text/plain", rq->srvhdrs);
    if (INThttp_start_response(sn, rq) != VQ_REQ_PROCEED) return VQ_REQ_ABORTED;
    snprintf(line, sizeof line, "method=%s\nuri=%s\nquery=%s\nheader=%s\nip=%s\nslot=%s\nbody=",
             INTpblock_findval("method", rq->reqpb), INTpblock_findval("uri", rq->reqpb),
             query != NULL ? query : "(none)", header != NULL ? header : "(none)",
             INTpblock_findval("ip", sn->client),
             (const char*)INTvs_get_data(INTrequest_get_vs(rq), slot));
    writeText(sn, line);
    int n = INTnetbuf_getbytes(sn->inbuf, head, sizeof head);
    if (n > 0) INTnet_write(sn->csd, head, n);
    while ((n = INTnetbuf_grab(sn->inbuf, 4096)) > 0) INTnet_write(sn->csd, sn->inbuf->inbuf, n);
    return n == VQ_IO_EOF || n > 0 ? VQ_REQ_PROCEED : VQ_REQ_ABORTED;
}

/* Service: "before", the page at "uri" through internalRedirect, "after". */
int tp_include(VqPblock* pb, VqSession* sn, VqRequest* rq) {
    pblock_nvreplace("content-type", "text/plain", rq->srvhdrs);
    INThttp_start_response(sn, rq);
    writeText(sn, "before\n");
    int r = internalRedirect(sn, rq, INTpblock_findval("uri", pb), 0, VQ_REDIRECT_INCLUDE);
    writeText(sn, r == VQ_REQ_PROCEED ? "after\n" : "after failed include\n");
    return VQ_REQ_PROCEED;
}

/* Service for child requests: shows the child's attributes and original request. */
int tp_child(VqPblock* pb, VqSession* sn, VqRequest* rq) {
    char line[256];
    (void)pb;
    snprintf(line, sizeof line, "child internal=%d orig-uri=%s\n",
             (rq->attributes & VQ_RQ_ATTR_INTERNAL) != 0,
             INTpblock_findval("uri", rq->orig_rq->reqpb));
    writeText(sn, line);
    return VQ_REQ_PROCEED;
}

/* Error: its own page for the status it was configured for. */
int tp_error(VqPblock* pb, VqSession* sn, VqRequest* rq) {
    char line[128];
    (void)pb;
    snprintf(line, sizeof line, "custom error %d for %s\n", rq->status,
             INTpblock_findval("uri", rq->reqpb));
    pblock_nvreplace("content-type", "text/plain", rq->srvhdrs);
    INThttp_start_response(sn, rq);
    writeText(sn, line);
    return VQ_REQ_PROCEED;
}

/* Service: sets the status of the query's "code=<number>" through INThttp_status, then writes a
 * body without announcing its length. */
int tp_status(VqPblock* pb, VqSession* sn, VqRequest* rq) {
    const char* query = INTpblock_findval("query", rq->reqpb);
    long code = query != NULL && strncmp(query, "code=", 5) == 0 ? strtol(query + 5, NULL, 10) : 0;
    (void)pb;
    INThttp_status(sn, rq, (int)code, NULL);
    pblock_nvreplace("content-type", "text/plain", rq->srvhdrs);
    if (INThttp_start_response(sn, rq) != VQ_REQ_PROCEED) return VQ_REQ_ABORTED;
    writeText(sn, "body\n");
    return VQ_REQ_PROCEED;
}

/* Service: waits until the file named by "gate" exists, then answers. */
int tp_gate(VqPblock* pb, VqSession* sn, VqRequest* rq) {
    const char* gate = INTpblock_findval("gate", pb);
    while (gate != NULL && access(gate, F_OK) != 0) INTsysthread_sleep(10);
    pblock_nvreplace("content-type", "text/plain", rq->srvhdrs);
    INThttp_start_response(sn, rq);
    writeText(sn, "through the gate\n");
    return VQ_REQ_PROCEED;
}

/* Service: what the session and the request say of the TLS connection and the client's
 * certificate, one "name=value" line each. */
int tp_certinfo(VqPblock* pb, VqSession* sn, VqRequest* rq) {
    static const char* const kCertAttributes[] = {"CN", "OU", "O", "C", "L", "ST", "E", "UID"};
    char line[1024];
    char* dn = NULL;
    char* url = INThttp_uri2url_dynamic("/x", NULL, sn, rq);
    const char* keysize = INTpblock_findval("keysize", sn->client);
    const char* secret = INTpblock_findval("secret-keysize", sn->client);
    size_t i;
    (void)pb;
    pblock_nvreplace("content-type", "text/plain", rq->srvhdrs);
    if (INThttp_start_response(sn, rq) != VQ_REQ_PROCEED) return VQ_REQ_ABORTED;
    snprintf(line, sizeof line, "security=%d\nurl=%s\nkeysize=%s\nsecret-keysize=%s\n",
             INTconf_security_active(), url, keysize ? keysize : "-", secret ? secret : "-");
    INTsystem_free(url);
    writeText(sn, line);
    /* The certificate's DER in base64, as the host hands it to every request. */
    if (INTpblock_findval("auth-cert", rq->vars) != NULL) {
        writeText(sn, "auth-cert=");
        writeText(sn, INTpblock_findval("auth-cert", rq->vars));
        writeText(sn, "\n");
    }
    if (sn->clientCert == NULL) return writeText(sn, "certificate=none\n") > 0 ? 0 : -1;
    if (ldapu_get_cert_subject_dn(sn->clientCert, &dn) == LDAPU_SUCCESS) {
        snprintf(line, sizeof line, "subject=%s\n", dn);
        writeText(sn, line);
        INTsystem_free(dn);
    }
    if (ldapu_get_cert_issuer_dn(sn->clientCert, &dn) == LDAPU_SUCCESS) {
        snprintf(line, sizeof line, "issuer=%s\n", dn);
        writeText(sn, line);
        INTsystem_free(dn);
    }
    for (i = 0; i < sizeof kCertAttributes / sizeof kCertAttributes[0]; ++i) {
        char** values = NULL;
        int which;
        for (which = 0; which < 2; ++which) {
            if (ldapu_get_cert_ava_val(sn->clientCert, which, kCertAttributes[i], &values) !=
                LDAPU_SUCCESS)
                continue;
            snprintf(line, sizeof line, "%s.%s=%s\n", which == 0 ? "subject" : "issuer",
                     kCertAttributes[i], values[0]);
            writeText(sn, line);
            ldapu_free_cert_ava_val(values);
        }
    }
    return VQ_REQ_PROCEED;
}

/* The number after "name=" in the query, or the fallback. */
static long queryNumber(VqRequest* rq, const char* name, long fallback) {
    const char* query = INTpblock_findval("query", rq->reqpb);
    size_t len = strlen(name);
    if (query == NULL || strncmp(query, name, len) != 0 || query[len] != '=') return fallback;
    return strtol(query + len + 1, NULL, 10);
}

/* Service: writes the query's "bytes=<n>" bytes of 'x' in pieces, without announcing their
 * length; with "fail" in the configuration it then fails (a plug-in that throws mid-answer). Logs
 * "tp bulk done" once it has written everything it could. */
int tp_bulk(VqPblock* pb, VqSession* sn, VqRequest* rq) {
    char piece[16384];
    long left = queryNumber(rq, "bytes", 0);
    int ok = 1;
    memset(piece, 'x', sizeof piece);
    pblock_nvreplace("content-type", "application/octet-stream", rq->srvhdrs);
    if (INThttp_start_response(sn, rq) != VQ_REQ_PROCEED) return VQ_REQ_ABORTED;
    while (ok && left > 0) {
        int n = left < (long)sizeof piece ? (int)left : (int)sizeof piece;
        ok = INTnet_write(sn->csd, piece, n) == n;
        left -= n;
    }
    INTlog_ereport(VQ_LOG_INFORM, "tp bulk done");
    return ok && INTpblock_findval("fail", pb) == NULL ? VQ_REQ_PROCEED : VQ_REQ_ABORTED;
}

/* Service: logs "tp wait begins", waits the configuration's "seconds", then answers. */
int tp_wait(VqPblock* pb, VqSession* sn, VqRequest* rq) {
    const char* seconds = INTpblock_findval("seconds", pb);
    INTlog_ereport(VQ_LOG_INFORM, "tp wait begins");
    INTsysthread_sleep(1000 * (seconds != NULL ? atoi(seconds) : 1));
    pblock_nvreplace("content-type", "text/plain", rq->srvhdrs);
    INThttp_start_response(sn, rq);
    writeText(sn, "waited\n");
    return VQ_REQ_PROCEED;
}

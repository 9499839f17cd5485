#!/usr/bin/env python3
"""The LDAP library's client beside ldapsearch, against one slapd holding 10,000 entries that this
script starts on a free loopback port (and stops):

  1. a subtree search returning every entry, printed as LDIF: bench/ldap_client_bench.c against
     `ldapsearch -LLL`, whole processes, in pairs (the order alternating), the outputs compared;
     wall time, entries per second and peak memory (maximum resident set) of each;
  2. 1,000 base searches on one connection: the client against `ldapsearch -f` (one search per
     line of a file, on one connection), in operations per second;
  3. the same 1,000 searches through the library's search-result cache, as whole processes and
     as the client times them inside its process.

Build the client without sanitizers first:
  cmake -S . -B build/rel -G Ninja -DCMAKE_BUILD_TYPE=Release -DVQ_BENCH=ON \
        -DVQ_SUBSYSTEMS="platform;ldap"
  ninja -C build/rel bench_ldap_client
  bench/ldap_vs_ldapsearch.py build/rel [pairs]
"""
import difflib
import os
import socket
import statistics
import subprocess
import sys
import tempfile
import time

ENTRIES = 10000
SEARCHES = 1000
SUFFIX = "dc=bench,dc=test"
SLAPD = "/usr/sbin/slapd"


def free_port():
    s = socket.socket()
    s.bind(("127.0.0.1", 0))
    port = s.getsockname()[1]
    s.close()
    return port


def ldif():
    out = [
        "dn: %s\nobjectClass: dcObject\nobjectClass: organization\ndc: bench\no: Bench\n" % SUFFIX,
        "dn: ou=people,%s\nobjectClass: organizationalUnit\nou: people\n" % SUFFIX,
    ]
    for i in range(ENTRIES):
        # A few values long enough to be folded, and some that LDIF writes in base64.
        out.append(
            "dn: uid=user%05d,ou=people,%s\n"
            "objectClass: inetOrgPerson\n"
            "uid: user%05d\ncn: User %05d\ncn: Benutzer %05d\nsn: Surname%05d\n"
            "givenName: %s\nmail: user%05d@bench.test\ntelephoneNumber: +1 555 %07d\n"
            "description: %s\n"
            % (i, SUFFIX, i, i, i, i, "J\u00f6rg" if i % 7 == 0 else "Given%d" % i, i, i,
               ("entry %05d of the benchmark directory, " % i) * (1 + i % 4)))
    return "\n".join(out)


def start_slapd(work):
    port = free_port()
    db = os.path.join(work, "db")
    os.makedirs(db)
    conf = os.path.join(work, "slapd.conf")
    with open(conf, "w") as f:
        f.write("""include /etc/ldap/schema/core.schema
include /etc/ldap/schema/cosine.schema
include /etc/ldap/schema/inetorgperson.schema
modulepath /usr/lib/ldap
moduleload back_mdb
pidfile %s/slapd.pid
loglevel none
sizelimit unlimited
database mdb
maxsize 1073741824
suffix "%s"
rootdn "cn=admin,%s"
directory %s
""" % (work, SUFFIX, SUFFIX, db))
    data = os.path.join(work, "data.ldif")
    with open(data, "w", encoding="utf-8") as f:
        f.write(ldif())
    subprocess.run(["/usr/sbin/slapadd", "-q", "-f", conf, "-l", data], check=True)
    proc = subprocess.Popen([SLAPD, "-f", conf, "-h", "ldap://127.0.0.1:%d/" % port, "-d", "0"],
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    for _ in range(100):
        if subprocess.run(["ldapsearch", "-x", "-H", "ldap://127.0.0.1:%d" % port, "-b", "",
                           "-s", "base"], stdout=subprocess.DEVNULL,
                          stderr=subprocess.DEVNULL).returncode == 0:
            return proc, port
        time.sleep(0.1)
    proc.terminate()
    sys.exit("slapd did not start")


def timed(cmd, out_path=None, inner=None):
    """Runs a whole process; its wall time in seconds. With inner (a list), the process's own
    report of the seconds its searches took is appended to it."""
    with open(out_path or os.devnull, "wb") as out:
        start = time.perf_counter()
        proc = subprocess.run(cmd, stdout=subprocess.PIPE if inner is not None else out,
                              stderr=subprocess.PIPE)
        elapsed = time.perf_counter() - start
    if proc.returncode != 0:
        sys.exit("%s failed: %s" % (cmd[0], proc.stderr.decode(errors="replace")))
    if inner is not None:
        inner.append(float(proc.stdout.split()[1]))
    return elapsed


def peak_memory(cmd, work):
    """The process's maximum resident set in KiB, as GNU time reports it (a child of this script
    would count the script's own memory from before its exec)."""
    report = os.path.join(work, "rss")
    subprocess.run(["/usr/bin/time", "-f", "%M", "-o", report] + cmd, check=True,
                   stdout=subprocess.DEVNULL)
    with open(report) as f:
        return int(f.read().split()[-1])


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    client = os.path.join(os.path.abspath(sys.argv[1]), "bench", "bench_ldap_client")
    pairs = int(sys.argv[2]) if len(sys.argv) > 2 else 5
    with tempfile.TemporaryDirectory() as work:
        slapd, port = start_slapd(work)
        try:
            url = "ldap://127.0.0.1:%d" % port
            ours_cmd = [client, "dump", str(port), SUFFIX]
            peer_cmd = ["ldapsearch", "-LLL", "-x", "-H", url, "-b", SUFFIX]
            # Warm both (and slapd's cache), and check that they print the same.
            ours_out = os.path.join(work, "ours.ldif")
            peer_out = os.path.join(work, "peer.ldif")
            timed(ours_cmd, ours_out)
            timed(peer_cmd, peer_out)
            with open(ours_out, "rb") as a, open(peer_out, "rb") as b:
                mine, theirs = a.read(), b.read()
            if mine != theirs:
                diff = difflib.unified_diff(theirs.decode().splitlines(),
                                            mine.decode().splitlines(), "ldapsearch", "client",
                                            lineterm="", n=1)
                sys.exit("the client's LDIF differs from ldapsearch's:\n" +
                         "\n".join(list(diff)[:30]))
            ours, peer = [], []
            for i in range(pairs):
                order = [(ours, ours_cmd), (peer, peer_cmd)]
                for sink, cmd in (order if i % 2 == 0 else order[::-1]):
                    sink.append(timed(cmd, os.path.join(work, "out.ldif")))
            n = ENTRIES + 2
            ot = statistics.median(ours)
            pt = statistics.median(peer)
            om = peak_memory(ours_cmd, work)
            pm = peak_memory(peer_cmd, work)
            print("Subtree search of %d entries printed as LDIF, median of %d pairs:" % (n, pairs))
            print("  library client: %.3f s, %.0f entries/s, peak %d KiB" % (ot, n / ot, om))
            print("  ldapsearch:     %.3f s, %.0f entries/s, peak %d KiB" % (pt, n / pt, pm))
            print("  time ratio client / ldapsearch: %.3f (goal <= 0.7); memory ratio %.3f"
                  % (ot / pt, om / pm))

            dn = "uid=user00042,ou=people," + SUFFIX
            lines = os.path.join(work, "lines")
            with open(lines, "w") as f:
                f.write("user00042\n" * SEARCHES)
            base_cmd = [client, "base", str(port), dn, str(SEARCHES)]
            peer_base = ["ldapsearch", "-LLL", "-x", "-H", url, "-b", dn, "-s", "base",
                         "-f", lines, "(uid=%s)"]
            ob, pb, cb = [], [], []
            oi, ci = [], []
            for i in range(pairs):
                order = [(ob, base_cmd, oi), (pb, peer_base, None),
                         (cb, base_cmd + ["cache"], ci)]
                for sink, cmd, inner in (order if i % 2 == 0 else order[::-1]):
                    sink.append(timed(cmd, inner=inner))
            o, p, c = (statistics.median(x) for x in (ob, pb, cb))
            print("%d base searches on one connection, median of %d runs:" % (SEARCHES, pairs))
            print("  library client: %.0f searches/s" % (SEARCHES / o))
            print("  ldapsearch -f:  %.0f searches/s" % (SEARCHES / p))
            print("  library client with the search-result cache: %.0f searches/s" %
                  (SEARCHES / c))
            print("  rate ratio client / ldapsearch: %.3f (goal >= 1); cached / uncached: %.1f"
                  % (p / o, o / c))
            o_in, c_in = statistics.median(oi), statistics.median(ci)
            print("  inside the client's process: %.0f searches/s uncached, %.0f cached (%.1f times)"
                  % (SEARCHES / o_in, SEARCHES / c_in, o_in / c_in))
        finally:
            slapd.terminate()
            slapd.wait()


if __name__ == "__main__":
    main()

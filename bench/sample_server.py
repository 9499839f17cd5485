"""vq-httpd with the sample configuration (webserver/examples) in a folder of its own, for the
benchmarks that drive it from Python: its document root and working folder in that folder, the
port and error log files there, and the lines given after the sample's (later lines override)."""

import os
import re
import subprocess
import sys
import time


def start(build, work, extra_lines):
    """Starts the server of the build in the folder work; the process and its port."""
    sample = os.path.join(build, "webserver/examples/vq-httpd.conf")
    if not os.path.exists(sample):
        sys.exit("no %s: build the target servlet_example (see --help)" % sample)
    os.makedirs(os.path.join(work, "docs"))
    os.makedirs(os.path.join(work, "run"))
    with open(sample) as f:
        config = re.sub(r"docroot=\S+", "docroot=" + os.path.join(work, "docs"), f.read())
    config += extra_lines + "PortFile port\nErrorLog errors\n"
    conf = os.path.join(work, "vq-httpd.conf")
    with open(conf, "w") as f:
        f.write(config)
    server = subprocess.Popen([os.path.join(build, "platform/webhost/vq-httpd"), "-c", conf],
                              cwd=work, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    port_file = os.path.join(work, "port")
    for _ in range(600):
        if os.path.exists(port_file) and open(port_file).read().endswith("\n"):
            return server, int(open(port_file).read())
        if server.poll() is not None:
            sys.exit("vq-httpd ended at start-up; see %s" % os.path.join(work, "errors"))
        time.sleep(0.1)
    sys.exit("vq-httpd wrote no port file")

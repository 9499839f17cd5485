// vq-httpd: the web server stand-in. Reads its configuration, starts the plug-ins it names,
// serves HTTP/1.1 on loopback, reconfigures on SIGHUP and shuts down cleanly on SIGTERM/SIGINT.
// The server runs inside libvq-httpd40, whose one server state the plug-ins it loads share.
#include "host_c.h"

int main(int argc, char** argv) {
    return INTserver_run(argc, argv);
}

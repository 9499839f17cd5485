#!/bin/sh
# The directory tests' slapd: the suite's test schema, the configuration root with a writing and
# a reading administrator, and a user directory, served through the LDAP library's fixture script
# on a free loopback port.
#
#   kit-slapd.sh start STATE_DIR    (writes STATE_DIR/state/env; exits non-zero when slapd fails)
#   kit-slapd.sh stop STATE_DIR
set -eu

here=$(cd "$(dirname "$0")" && pwd)
fixture="$here/../../../ldap/tests/fixture/slapd-fixture.sh"
data="$here/../data/directory"

case "${1:-}" in
start)
    [ $# -eq 2 ] || { echo "usage: $0 start STATE_DIR" >&2; exit 2; }
    state=$2
    mkdir -p "$state"
    # The kit adds a group's members after the group: its copy of the core schema makes
    # uniqueMember of groupOfUniqueNames optional.
    sed -e '/NAME .groupOfUniqueNames./,/MAY/{s/MUST ( uniqueMember \$ cn )/MUST cn/;s/MAY ( businessCategory/MAY ( uniqueMember $ businessCategory/}' \
        /etc/ldap/schema/core.schema >"$state/core.schema"
    grep -q 'MAY ( uniqueMember \$ businessCategory' "$state/core.schema" ||
        { echo "kit-slapd: the core schema did not take the change" >&2; exit 1; }
    sed -e "s|@CORE@|$state/core.schema|" -e "s|@DATA@|$data|" "$data/kit-slapd.conf.in" \
        >"$state/slapd.conf.in"
    exec sh "$fixture" serve "$state/state" "$state/slapd.conf.in" \
        o=QuenthalRoot "$data/seed-root.ldif" dc=users,dc=test "$data/seed-users.ldif"
    ;;
stop)
    [ $# -eq 2 ] || { echo "usage: $0 stop STATE_DIR" >&2; exit 2; }
    sh "$fixture" stop "$2/state"
    rm -rf "$2"
    ;;
*)
    echo "usage: $0 start|stop STATE_DIR" >&2
    exit 2
    ;;
esac

#!/bin/sh
# The directory tests' slapd: the suite's test schema, the configuration root with a writing and
# a reading administrator, and a user directory, served through the LDAP library's fixture script
# on a free loopback port. Scripts use it too (the README's example): start writes an env file of
# shell assignments, stop ends the instance by the process id recorded at its start, and seed adds
# what an administration server would have created for an installation.
#
#   kit-slapd.sh start STATE_DIR    (exits non-zero when slapd fails)
#   kit-slapd.sh seed STATE_DIR SERVER_ROOT [HOST [PRODUCT_NAME...]]
#   kit-slapd.sh stop STATE_DIR
#
# STATE_DIR/state/env holds the LDAP fixture's LDAPTEST_URL, LDAPTEST_PORT, LDAPTEST_ROOTPW,
# LDAPTEST_USERPW, LDAPTEST_DIR and LDAPTEST_LOG, and: KIT_URL (the configuration root's URL),
# KIT_PORT, KIT_PID, KIT_ROOT_DN and KIT_ROOT_PW (the directory's root), KIT_ADMIN_ID, KIT_ADMIN_DN
# and KIT_ADMIN_PW (the administrator who may write the configuration root).
#
# seed replaces the host entry HOST (default demo.example.test) under the domain example.test with
# a fresh one holding a server group whose vqConfigRoot is SERVER_ROOT and an entry for each
# product name (default "Demo Base" and "Demo Admin", the sample suite's products), and adds the
# domain's global preferences with its cn=UserDirectory entry (the fixture's user directory) when
# they are missing.
set -eu

here=$(cd "$(dirname "$0")" && pwd)
fixture="$here/../../../ldap/tests/fixture/slapd-fixture.sh"
data="$here/../data/directory"
domain="ou=example.test,o=QuenthalRoot"

# ldif_value NAME VALUE: one LDIF line, base64 when the value is not plain ASCII text.
ldif_value() {
    if printf '%s' "$2" | LC_ALL=C grep -q '^[!-9;=-~][ -~]*$' && [ "${2% }" = "$2" ]; then
        printf '%s: %s\n' "$1" "$2"
    else
        printf '%s:: %s\n' "$1" "$(printf '%s' "$2" | base64 -w0)"
    fi
}

seed() {
    state=$1 root=$2 host=${3:-demo.example.test}
    [ $# -gt 3 ] && shift 3 || set -- "Demo Base" "Demo Admin"
    . "$state/state/env"
    auth="-x -H $LDAPTEST_URL -D $KIT_ROOT_DN -w $KIT_ROOT_PW"
    # shellcheck disable=SC2086
    ldapdelete -r $auth "cn=$host,$domain" >/dev/null 2>&1 || true
    group="cn=Server Group,cn=$host,$domain"
    prefs="ou=Global Preferences,$domain"
    {
        # shellcheck disable=SC2086
        if ! ldapsearch $auth -s base -b "cn=UserDirectory,$prefs" >/dev/null 2>&1; then
            if ! ldapsearch $auth -s base -b "$prefs" >/dev/null 2>&1; then
                printf 'dn: %s\nobjectClass: organizationalUnit\nou: Global Preferences\n\n' "$prefs"
            fi
            printf 'dn: cn=UserDirectory,%s\nobjectClass: vqDirectoryInfo\ncn: UserDirectory\n' "$prefs"
            printf 'vqDirectoryURL: %sdc=users,dc=test\n\n' "$LDAPTEST_URL"
        fi
        printf 'dn: cn=%s,%s\nobjectClass: top\nobjectClass: vqHost\n' "$host" "$domain"
        printf 'objectClass: groupOfUniqueNames\ncn: %s\nserverHostname: %s\n' "$host" "$host"
        printf 'uniqueMember: %s\n\n' "$group"
        printf 'dn: %s\nobjectClass: vqAdminGroup\nobjectClass: groupOfUniqueNames\n' "$group"
        printf 'objectClass: vqDirectoryInfo\ncn: Server Group\nvqAdminGroupName: Server Group\n'
        ldif_value vqConfigRoot "$root"
        printf 'vqDirectoryInfoRef: cn=UserDirectory,%s\n\n' "$prefs"
        for product in "$@"; do
            printf 'dn: cn=%s,%s\nobjectClass: top\nobjectClass: groupOfUniqueNames\n' "$product" "$group"
            printf 'objectClass: vqApplication\ncn: %s\nvqProductName: %s\n\n' "$product" "$product"
        done
    } >"$state/seed.ldif"
    # shellcheck disable=SC2086
    ldapadd $auth -f "$state/seed.ldif" >"$state/seed.log" 2>&1 ||
        { cat "$state/seed.log" >&2; echo "kit-slapd: seeding failed" >&2; exit 1; }
}

case "${1:-}" in
start)
    [ $# -eq 2 ] || { echo "usage: $0 start STATE_DIR" >&2; exit 2; }
    mkdir -p "$2"
    state=$(cd "$2" && pwd)
    # The kit adds a group's members after the group: its copy of the core schema makes
    # uniqueMember of groupOfUniqueNames optional.
    sed -e '/NAME .groupOfUniqueNames./,/MAY/{s/MUST ( uniqueMember \$ cn )/MUST cn/;s/MAY ( businessCategory/MAY ( uniqueMember $ businessCategory/}' \
        /etc/ldap/schema/core.schema >"$state/core.schema"
    grep -q 'MAY ( uniqueMember \$ businessCategory' "$state/core.schema" ||
        { echo "kit-slapd: the core schema did not take the change" >&2; exit 1; }
    sed -e "s|@CORE@|$state/core.schema|" -e "s|@DATA@|$data|" "$data/kit-slapd.conf.in" \
        >"$state/slapd.conf.in"
    sh "$fixture" serve "$state/state" "$state/slapd.conf.in" \
        o=QuenthalRoot "$data/seed-root.ldif" dc=users,dc=test "$data/seed-users.ldif"
    . "$state/state/env"
    cat >>"$state/state/env" <<EOF2
KIT_URL='${LDAPTEST_URL}o=QuenthalRoot'
KIT_PORT='$LDAPTEST_PORT'
KIT_PID='$(cat "$LDAPTEST_DIR/fixture.pid")'
KIT_ROOT_DN='cn=Manager,o=QuenthalRoot'
KIT_ROOT_PW='$LDAPTEST_ROOTPW'
KIT_ADMIN_ID='admin'
KIT_ADMIN_DN='uid=admin,ou=Administrators,ou=TopologyManagement,o=QuenthalRoot'
KIT_ADMIN_PW='$LDAPTEST_USERPW'
EOF2
    ;;
seed)
    [ $# -ge 3 ] || { echo "usage: $0 seed STATE_DIR SERVER_ROOT [HOST [PRODUCT_NAME...]]" >&2; exit 2; }
    shift
    seed "$@"
    ;;
stop)
    [ $# -eq 2 ] || { echo "usage: $0 stop STATE_DIR" >&2; exit 2; }
    sh "$fixture" stop "$2/state"
    rm -rf "$2"
    ;;
*)
    echo "usage: $0 start|seed|stop STATE_DIR ..." >&2
    exit 2
    ;;
esac

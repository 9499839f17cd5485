#!/bin/sh
# Seeds of the certificate-name fuzz target: certificates made by openssl, as DER, whose names hold
# escapes, a multi-valued RDN, UTF-8 and the string types OpenSSL picks under its default mask
# (T61String, BMPString), written into the folder given.
#   name_seeds.sh <folder>
set -eu
out=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
printf '[req]\ndistinguished_name=dn\nstring_mask=default\n[dn]\n' > "$work/mask.cnf"
n=0
make() {
  n=$((n + 1))
  openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 1 \
    -keyout "$work/key" -out "$out/name$n.der" -outform DER "$@" 2>/dev/null
}
make -subj '/C=DE/O=a\, b+c/OU=x/CN=#lead'
make -multivalue-rdn -subj '/CN=one+UID=u1/emailAddress=e@example.org/DC=org'
make -utf8 -subj "$(printf '/CN=M\303\274ller \342\202\254/O=Probe')"
make -utf8 -config "$work/mask.cnf" -subj "$(printf '/CN=M\303\274ller/OU=\342\202\254uro/O=Probe')"

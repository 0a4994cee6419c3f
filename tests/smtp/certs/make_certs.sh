#!/usr/bin/env bash
# Makes the test certificates of the log submission tests (run once; the results are committed):
#   ca.pem                  the test authority the tests trust in their Wine prefix only
#   server.pem/.key         for "localhost", issued by the test authority
#   wrongname.pem/.key      for "other.test", issued by the test authority
#   selfsigned.pem/.key     for "localhost", issued by itself (trusted by nobody)
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")"
days=10950
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

openssl req -x509 -newkey rsa:2048 -nodes -keyout "$tmp/ca.key" -out ca.pem -days "$days" \
  -subj "/CN=Sentrova Test Authority" -addext "basicConstraints=critical,CA:TRUE" \
  -addext "keyUsage=critical,keyCertSign,cRLSign" 2>/dev/null

issue() {
  local name=$1 dns=$2
  openssl req -newkey rsa:2048 -nodes -keyout "$name.key" -out "$tmp/$name.csr" -subj "/CN=$dns" 2>/dev/null
  printf 'subjectAltName=DNS:%s\nextendedKeyUsage=serverAuth\nbasicConstraints=CA:FALSE\n' "$dns" > "$tmp/$name.ext"
  openssl x509 -req -in "$tmp/$name.csr" -CA ca.pem -CAkey "$tmp/ca.key" -CAcreateserial \
    -CAserial "$tmp/ca.srl" -out "$name.pem" -days "$days" -extfile "$tmp/$name.ext" 2>/dev/null
}
issue server localhost
issue wrongname other.test

openssl req -x509 -newkey rsa:2048 -nodes -keyout selfsigned.key -out selfsigned.pem -days "$days" \
  -subj "/CN=localhost" -addext "subjectAltName=DNS:localhost" -addext "extendedKeyUsage=serverAuth" 2>/dev/null
# The authority's key is not kept: nothing more can be issued in its name.

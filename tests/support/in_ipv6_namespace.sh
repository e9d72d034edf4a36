#!/bin/sh
# Runs a test program in a network namespace of its own, where the loopback
# interface also holds addresses of the documentation prefix 2001:db8::/32, so
# that tests can send between real IPv6 addresses of different networks while
# nothing leaves the namespace (it has no other interface). /etc/hosts is
# replaced there by one that names both loopbacks "localhost" and gives the
# names below.
#
#   in_ipv6_namespace.sh PROGRAM [ARGUMENT...]
#
# Inside, DADERI_IPV6_NAMESPACE=1 is set. Where no namespace can be made (no
# unshare, user namespaces switched off) the program runs here instead with
# DADERI_NO_IPV6_NAMESPACE holding the reason, and the tests that need the
# namespace skip with it.

ADDRESSES="2001:db8:1:2::10/64 2001:db8:1:2::11/64 2001:db8:1:3::10/64 2001:db8:2::1/64"

HOSTS='127.0.0.1 localhost
::1 localhost
# the server end of the tests
2001:db8:2::1 server.daderi.test
# an IPv4 address that works and an IPv6 one without a route
127.0.0.1 split.daderi.test
2001:db8:9::1 split.daderi.test
# neither address has a route
192.0.2.1 unreachable.daderi.test
2001:db8:9::1 unreachable.daderi.test
'

# Brings the loopback up with the addresses and puts the hosts file in place.
# Run inside the new namespaces only.
set_up_namespace() {
  ip link set lo up || return 1
  for a in $ADDRESSES; do
    ip -6 addr add "$a" dev lo || return 1
  done
  hosts=$(mktemp) || return 1
  printf '%s' "$HOSTS" > "$hosts" && mount --bind "$hosts" /etc/hosts
  status=$?
  # The bind mount keeps the file for as long as the namespace lives.
  rm -f "$hosts"
  return $status
}

case "${1:-}" in
  --probe)
    set_up_namespace
    exit $?
    ;;
  --inside)
    shift
    set_up_namespace || { echo "in_ipv6_namespace.sh: setting up the namespace failed" >&2; exit 1; }
    DADERI_IPV6_NAMESPACE=1 exec "$@"
    ;;
esac

[ $# -ge 1 ] || { echo "usage: in_ipv6_namespace.sh PROGRAM [ARGUMENT...]" >&2; exit 2; }

if ! command -v unshare >/dev/null 2>&1; then
  reason="unshare (util-linux) is not installed"
elif ! command -v ip >/dev/null 2>&1; then
  reason="ip (iproute2) is not installed"
elif ! reason=$(unshare -rnm sh "$0" --probe 2>&1); then
  reason=$(printf '%s' "unshare -rnm and setting up lo failed: $reason" | tr '\n' ' ')
else
  exec unshare -rnm sh "$0" --inside "$@"
fi
DADERI_NO_IPV6_NAMESPACE="$reason" exec "$@"

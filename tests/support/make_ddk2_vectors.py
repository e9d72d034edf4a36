#!/usr/bin/env python3
"""Prints the known-answer named knocks (DDK2) that the tests compare with.

The MACs come from Python's own hmac and hashlib, apart from the program's
code, so that a fault shared by the formatter and the checker still shows.
Run it and save the output as tests/signed_knock/named_knock_vectors.h.
"""
import hashlib
import hmac

KEYS = [
    ("kAliceSecretHex", "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f"),
    ("kBobSecretHex", "f0e1d2c3b4a5968778695a4b3c2d1e0f0f1e2d3c4b5a69788796a5b4c3d2e1f0"),
]

# (constant, key constant, name, action, time, nonce, address)
KNOCKS = [
    ("kAliceOpen", "kAliceSecretHex", "alice", "open", 1700000000,
     "00112233445566778899aabbccddeeff", "0.0.0.0"),
    ("kBobClose", "kBobSecretHex", "bob.ops-2", "close", 1700000000,
     "ffeeddccbbaa99887766554433221100", "203.0.113.7"),
    ("kAliceOpenIPv6", "kAliceSecretHex", "alice", "open", 1700000030,
     "0f0e0d0c0b0a09080706050403020100", "2001:db8::7"),
    ("kLongNameOpen", "kBobSecretHex", "a" * 32, "open", 1767225600,
     "4f1c0a9e2b7d4c3a8e6f5d1b0c9a7e2f", "::"),
]


def knock(secret_hex, name, action, time, nonce, address):
    signed = "DDK2 %s %s %d %s %s" % (name, action, time, nonce, address)
    mac = hmac.new(bytes.fromhex(secret_hex), signed.encode("ascii"), hashlib.sha256)
    return signed + " " + mac.hexdigest()


def main():
    secrets = dict(KEYS)
    print("// Known-answer named knocks, printed by tests/support/make_ddk2_vectors.py")
    print("// with Python's hmac and hashlib, apart from the program's code.")
    print("#ifndef DADERI_TESTS_SIGNED_KNOCK_NAMED_KNOCK_VECTORS_H")
    print("#define DADERI_TESTS_SIGNED_KNOCK_NAMED_KNOCK_VECTORS_H")
    print()
    for constant, secret in KEYS:
        print('constexpr char %s[] = "%s";' % (constant, secret))
    print()
    for constant, key, name, action, time, nonce, address in KNOCKS:
        print('constexpr char %s[] =' % constant)
        print('    "%s";' % knock(secrets[key], name, action, time, nonce, address))
    print()
    print("#endif")


if __name__ == "__main__":
    main()

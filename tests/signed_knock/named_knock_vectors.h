// Known-answer named knocks, printed by tests/support/make_ddk2_vectors.py
// with Python's hmac and hashlib, apart from the program's code.
#ifndef DADERI_TESTS_SIGNED_KNOCK_NAMED_KNOCK_VECTORS_H
#define DADERI_TESTS_SIGNED_KNOCK_NAMED_KNOCK_VECTORS_H

// Each secret is 64 lowercase hex digits, that is 32 bytes.
constexpr char kAliceSecretHex[] = "000819304d06603ce44daf5fc05ed62e689b1ee62bc7f7831c7e8cec6557a7c0";
constexpr char kBobSecretHex[] = "f0e379fd3f2021c24e83f8d09b900a7d2a3689b98c156033e6ab9adac102535a";

// Fields are separated by single blanks: the DDK2 magic, a key name, the action, a decimal time, a
// 32-digit hex nonce, an address, and last a 64-digit hex MAC.
constexpr char kAliceOpen[] =
    "DDK2 alice open 1700000000 00112233445566778899aabbccddeeff 0.0.0.0 0e49484fc5316dfb55c8239a187f9fc2fc8ac8bc562fefe076e68a35cf2ab735";
// The name holds a dot, a hyphen and a digit, and the address is not 0.0.0.0.
constexpr char kBobClose[] =
    "DDK2 bob.ops-2 close 1700000000 ffeeddccbbaa99887766554433221100 203.0.113.7 e77ac35d22444d3dde488c7fb366842e54257b1fdd44275881d4f2c005b53383";
// An IPv6 address fills the address field, with a time 30 seconds after the first two knocks.
constexpr char kAliceOpenIPv6[] =
    "DDK2 alice open 1700000030 0f0e0d0c0b0a09080706050403020100 2001:db8::7 778ce8a02971b95038d4b5a1399b2f2ac2e39cee244b41f06f5055126cd4544e";
// The name is 32 characters long, and the address is written as "::".
constexpr char kLongNameOpen[] =
    "DDK2 aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa open 1767225600 4f1c0a9e2b7d4c3a8e6f5d1b0c9a7e2f :: c8e78776bc020ad61967be41adcf1eb1950b0f808c92a73a647bbb2f2854057d";

#endif

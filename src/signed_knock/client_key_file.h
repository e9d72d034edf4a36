// The client key file "NAME.ddkey": what the holder of a team key needs to
// knock with it, written by Devededaza.exe --add-key and read by
// daderi-knock --key-file. A small text of "field=value" lines:
//   # Devededaza client key "alice": keep this file private.
//   name=alice
//   secret=<64 lower-case hex digits>
//   port=45678
// Line ends LF or CR LF; blank lines and lines starting with '#' are skipped.
// name and secret must be there, port may be left out (the client then takes
// its --port or the default); each field at most once, no other field, and
// no blanks around '=' or in a value. The secret is the key's own 256-bit
// secret, so the file is as private as the keys file: it is written with the
// data files' access list, and no text this module returns besides the
// file's own holds the secret.
#ifndef DADERI_SIGNED_KNOCK_CLIENT_KEY_FILE_H
#define DADERI_SIGNED_KNOCK_CLIENT_KEY_FILE_H

#include <cstddef>
#include <cstdint>
#include <string>

#include "keys_file.h"
#include "knock_crypto.h"

// A client key file is three short lines and a comment; anything much longer
// is not one, and is not read whole.
constexpr size_t kMostClientKeyFileBytes = 4096;
// The file name's ending, after the key's name.
extern const char kClientKeyFileSuffix[];

// One key as a client holds it. The secret is wiped when the object goes.
struct ClientKey {
  KeyName name;
  uint8_t secret[kKnockKeyBytes] = {};
  uint16_t port = 0;  // 0 when the file names none

  ClientKey() = default;
  ClientKey(const ClientKey&) = delete;
  ClientKey& operator=(const ClientKey&) = delete;
  ~ClientKey();
};

// The file's text for a key, with LF line ends; false when the name is not a
// key name or the port is 0.
bool FormatClientKeyFile(const char* name, const uint8_t (&secret)[kKnockKeyBytes], uint16_t port,
                         std::string* text);
// Reads a file's text into *key. False, with *reason saying what is wrong
// ("line 3: unknown field", "no secret", ...) and never quoting a value, for
// anything that is not a client key file as described above.
bool ParseClientKeyFile(const std::string& text, ClientKey* key, std::string* reason);

#endif

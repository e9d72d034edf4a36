/*
 * Checks the service's access-list text from ServicePermissionsSddl against a fixed table of
 * holders and rights. ParseDacl walks the "D:" text entry by entry. ParseAce splits each entry
 * into its six ';' fields, accepts only plain allow entries, and files every two-letter right
 * under its SID. Any other shape clears ok and records the failing text. The parameterized test
 * compares each holder's rights exactly. The second test lets no holder other than SY and BA hold
 * any right outside the read-only set.
 */
#include "service_permissions.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "test_support.h"

namespace {

// The service's access list as SID -> the two-letter rights it is allowed.
// Only plain allow entries without flags are accepted; anything else fails
// the parse, so a deny or inherited entry cannot slip past the table below.
struct ParsedDacl {
  // ok starts true and is only ever cleared. error then holds the first entry that failed.
  bool ok = true;
  std::string error;
  // A SID named in several entries gets the union of their rights.
  std::map<std::string, std::set<std::string>> rights;
};

std::vector<std::string> Split(const std::string& text, char separator) {
  std::vector<std::string> fields;
  std::stringstream stream(text);
  std::string field;
  while (std::getline(stream, field, separator)) fields.push_back(field);
  // getline drops a trailing empty field. Without this line, "A;;CC;;;" would give five fields
  // instead of six, and then f[5] would be empty and the entry rejected. Empty text gives no
  // fields.
  if (!text.empty() && text.back() == separator) fields.push_back("");
  return fields;
}

void ParseAce(const std::string& ace, ParsedDacl* dacl) {
  std::vector<std::string> f = Split(ace, ';');
  // The fields are type, flags, rights, two object GUIDs and SID. Only type "A", no flags, no
  // GUIDs, an even-length rights text and a non-empty SID pass.
  if (f.size() != 6 || f[0] != "A" || !f[1].empty() || !f[3].empty() || !f[4].empty() ||
      f[2].size() % 2 != 0 || f[5].empty()) {
    dacl->ok = false;
    dacl->error = "unexpected entry (" + ace + ")";
    return;
  }
  // Rights are taken two letters at a time, so "CCLC" gives CC and LC.
  for (size_t i = 0; i < f[2].size(); i += 2) dacl->rights[f[5]].insert(f[2].substr(i, 2));
}

ParsedDacl ParseDacl(const std::string& sddl) {
  ParsedDacl dacl;
  // Text that does not begin with "D:" fails, and so does "D:P(...)", since position 2 is then not
  // '('.
  if (sddl.rfind("D:", 0) != 0) return {false, "no access list first: " + sddl, {}};
  size_t at = 2;
  while (at < sddl.size()) {
    size_t close = sddl.find(')', at);
    if (sddl[at] != '(' || close == std::string::npos) {
      return {false, "not an entry at " + std::to_string(at) + ": " + sddl, {}};
    }
    ParseAce(sddl.substr(at + 1, close - at - 1), &dacl);
    // Parsing stops at the first rejected entry.
    if (!dacl.ok) return dacl;
    at = close + 1;
  }
  return dacl;
}

// These are the thirteen rights the first test compares, holder by holder.
const char* const kAllRights[] = {"CC", "DC", "LC", "SW", "RP", "WP", "DT",
                                  "LO", "CR", "SD", "RC", "WD", "WO"};
const char* const kReadRights[] = {"CC", "LC", "SW", "LO", "RC"};

struct HolderCase {
  const char* name;
  const char* sid;
  std::set<std::string> rights;
};

class ServicePermissionsTest : public ::testing::TestWithParam<HolderCase> {};

TEST_P(ServicePermissionsTest, HolderGetsExactlyItsRights) {
  ParsedDacl dacl = ParseDacl(ServicePermissionsSddl());
  ASSERT_TRUE(dacl.ok) << dacl.error;
  const HolderCase& c = GetParam();
  auto found = dacl.rights.find(c.sid);
  std::set<std::string> granted =
      found == dacl.rights.end() ? std::set<std::string>{} : found->second;
  // Comparing counts for every right fails on extra rights as well as missing ones.
  for (const char* right : kAllRights) {
    EXPECT_EQ(c.rights.count(right), granted.count(right)) << c.sid << " " << right;
  }
}

const std::set<std::string> kEverything(std::begin(kAllRights), std::end(kAllRights));
const std::set<std::string> kReadOnly(std::begin(kReadRights), std::end(kReadRights));

INSTANTIATE_TEST_SUITE_P(Holders, ServicePermissionsTest,
                         ::testing::Values(HolderCase{"system", "SY", kEverything},
                                           HolderCase{"administrators", "BA", kEverything},
                                           HolderCase{"interactive_users", "IU", kReadOnly},
                                           HolderCase{"service_logon_users", "SU", kReadOnly},
                                           HolderCase{"authenticated_users", "AU", kReadOnly},
                                           HolderCase{"users", "BU", {}},
                                           HolderCase{"everyone", "WD", {}},
                                           HolderCase{"anonymous", "AN", {}},
                                           HolderCase{"guests", "BG", {}}),
                         CaseName());

// Start, stop, pause, reconfigure, control codes, delete and the permissions
// themselves: nobody but SYSTEM and Administrators holds any of them.
TEST(ServicePermissionsText, OnlySystemAndAdministratorsHoldAnyControllingRight) {
  ParsedDacl dacl = ParseDacl(ServicePermissionsSddl());
  ASSERT_TRUE(dacl.ok) << dacl.error;
  for (const auto& [sid, rights] : dacl.rights) {
    if (sid == "SY" || sid == "BA") continue;
    // These are the rights that change or control the service. Every right the other holders do
    // hold must then be in kReadOnly.
    for (const char* right : {"DC", "RP", "WP", "DT", "CR", "SD", "WD", "WO"}) {
      EXPECT_EQ(0u, rights.count(right)) << sid << " " << right;
    }
    for (const std::string& right : rights) EXPECT_EQ(1u, kReadOnly.count(right)) << sid << right;
  }
}

}  // namespace

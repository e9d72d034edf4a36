/*
 * Checks ParsePortList, which reads a comma-separated list of tcp/N and udp/N entries and named
 * presets into a PortList. It also checks FormatPortList, which writes the canonical sorted text,
 * and the helpers that turn a list into rule inputs. A table of cases runs through one
 * parameterized test. For a good list it compares the canonical text and reparses it; for a bad
 * one it compares the refusal reason and checks that the list was left alone. Two plain tests
 * cover EveryPort, ProtocolGetsRule and LocalPortValue, including the length of the longest local
 * port value.
 */
#include "port_list.h"

#include <gtest/gtest.h>

#include <string>

#include "test_support.h"

namespace {

// A list of n distinct TCP ports from 1000 on.
std::string TcpPorts(int n) {
  std::string text;
  // Entries start at tcp/1000, so TcpPorts(3) is "tcp/1000,tcp/1001,tcp/1002" and TcpPorts(64)
  // ends at tcp/1063.
  for (int i = 0; i < n; ++i) text += (i ? ",tcp/" : "tcp/") + std::to_string(1000 + i);
  return text;
}

struct ListCase {
  const char* name;
  std::string text;
  bool good;
  // The canonical text of an accepted list, or the reason of a refusal.
  std::string result;
};

// Lets gtest show a failing case by its input text instead of by the bytes of the struct.
void PrintTo(const ListCase& c, std::ostream* os) { *os << '"' << c.text << '"'; }

class ParsePortListTest : public ::testing::TestWithParam<ListCase> {};

TEST_P(ParsePortListTest, ReadsOrSaysWhy) {
  const ListCase& c = GetParam();
  PortList list;
  // A success shows that the parse replaced the whole list, since no good case yields udp/7; a
  // refusal must leave exactly this value.
  list.udp = {7};  // a refusal must leave the list as it was
  std::string reason;
  ASSERT_EQ(c.good, ParsePortList(c.text.c_str(), &list, &reason)) << reason;
  if (c.good) {
    EXPECT_EQ(c.result, FormatPortList(list));
    PortList again;
    // Reparsing the canonical text must give an equal list, so what FormatPortList writes reads
    // back as the same ports.
    ASSERT_TRUE(ParsePortList(FormatPortList(list).c_str(), &again, nullptr));
    EXPECT_EQ(list, again);
  } else {
    EXPECT_EQ(c.result, reason);
    EXPECT_EQ(std::vector<uint16_t>{7}, list.udp);
    EXPECT_TRUE(list.tcp.empty());
  }
}

// In the bound cases, TcpPorts(64) plus tcp/1000 and tcp/1063 stays at 64 ports because both
// repeat. TcpPorts(63) plus rdp adds tcp/3389 and udp/3389, making 65 ports, and is refused. The
// reason quotes the entry with each control character as '?' and cuts it to 24 characters plus
// "...", so a 40-character entry shows 24.
INSTANTIATE_TEST_SUITE_P(
    Cases, ParsePortListTest,
    ::testing::Values(
        ListCase{"empty_is_every_port", "", true, ""},
        ListCase{"blanks_are_every_port", " \t ", true, ""},
        ListCase{"one_tcp", "tcp/22", true, "tcp/22"},
        ListCase{"sorted_tcp_first", "udp/53,tcp/3389,tcp/22", true, "tcp/22,tcp/3389,udp/53"},
        ListCase{"lowest_and_highest", "tcp/65535,udp/1", true, "tcp/65535,udp/1"},
        ListCase{"preset_rdp", "rdp", true, "tcp/3389,udp/3389"},
        ListCase{"preset_ssh", "ssh", true, "tcp/22"},
        ListCase{"preset_winrm", "winrm", true, "tcp/5985,tcp/5986"},
        ListCase{"presets_and_entries", "ssh,udp/500,rdp", true, "tcp/22,tcp/3389,udp/500,udp/3389"},
        ListCase{"repeats_count_once", "tcp/22,ssh,tcp/22,rdp,udp/3389", true,
                 "tcp/22,tcp/3389,udp/3389"},
        ListCase{"upper_case_names", "TCP/3389,Udp/53,RDP,Ssh", true, "tcp/22,tcp/3389,udp/53,udp/3389"},
        ListCase{"blanks_around_entries", " tcp/22 ,\trdp ", true, "tcp/22,tcp/3389,udp/3389"},
        ListCase{"sixty_four_ports", TcpPorts(64), true, TcpPorts(64)},
        ListCase{"repeats_do_not_count_toward_the_bound", TcpPorts(64) + ",tcp/1000,tcp/1063", true,
                 TcpPorts(64)},
        ListCase{"sixty_five_ports", TcpPorts(65), false, "bad port list: more than 64 ports"},
        ListCase{"preset_past_the_bound", TcpPorts(63) + ",rdp", false,
                 "bad port list: more than 64 ports"},
        ListCase{"port_zero", "tcp/0", false, "bad port list: bad port in \"tcp/0\""},
        ListCase{"port_too_big", "udp/65536", false, "bad port list: bad port in \"udp/65536\""},
        ListCase{"port_far_too_big", "tcp/99999999", false,
                 "bad port list: bad port in \"tcp/99999999\""},
        ListCase{"leading_zero", "tcp/022", false, "bad port list: bad port in \"tcp/022\""},
        ListCase{"no_port", "tcp/", false, "bad port list: bad port in \"tcp/\""},
        ListCase{"signed_port", "tcp/+22", false, "bad port list: bad port in \"tcp/+22\""},
        ListCase{"port_range", "tcp/20-21", false, "bad port list: bad port in \"tcp/20-21\""},
        ListCase{"blank_inside_entry", "tcp/ 22", false, "bad port list: bad port in \"tcp/ 22\""},
        ListCase{"other_protocol", "icmp/8", false, "bad port list: unknown entry \"icmp/8\""},
        ListCase{"bare_number", "3389", false, "bad port list: unknown entry \"3389\""},
        ListCase{"unknown_preset", "ftp", false, "bad port list: unknown entry \"ftp\""},
        ListCase{"colon_instead_of_slash", "tcp:22", false,
                 "bad port list: unknown entry \"tcp:22\""},
        ListCase{"leading_comma", ",tcp/22", false, "bad port list: empty entry"},
        ListCase{"trailing_comma", "tcp/22,", false, "bad port list: empty entry"},
        ListCase{"trailing_comma_and_blank", "tcp/22, ", false, "bad port list: empty entry"},
        ListCase{"two_commas", "tcp/22,,udp/53", false, "bad port list: empty entry"},
        ListCase{"semicolons", "tcp/22;udp/53", false,
                 "bad port list: bad port in \"tcp/22;udp/53\""},
        // What is quoted back stays printable and short, so it can go into a log line.
        ListCase{"unprintable_quoted_safely", "ssh\r\n[x] forged", false,
                 "bad port list: unknown entry \"ssh??[x] forged\""},
        ListCase{"long_entry_cut", std::string(40, 'x'), false,
                 "bad port list: unknown entry \"" + std::string(24, 'x') + "...\""}),
    CaseName());

// An empty list means every port: both protocols get a rule and the local port value is empty. A
// list naming only one protocol gives the other protocol no rule.
TEST(PortList, RulesAndTheirLocalPorts) {
  PortList every;
  EXPECT_TRUE(every.EveryPort());
  EXPECT_TRUE(ProtocolGetsRule(every, PortProtocol::kTcp));
  EXPECT_TRUE(ProtocolGetsRule(every, PortProtocol::kUdp));
  EXPECT_EQ("", LocalPortValue(every, PortProtocol::kTcp));
  EXPECT_EQ("", LocalPortValue(every, PortProtocol::kUdp));

  PortList some;
  ASSERT_TRUE(ParsePortList("tcp/3389,ssh,winrm", &some, nullptr));
  EXPECT_FALSE(some.EveryPort());
  EXPECT_TRUE(ProtocolGetsRule(some, PortProtocol::kTcp));
  EXPECT_FALSE(ProtocolGetsRule(some, PortProtocol::kUdp));
  // The TCP value joins the ports in ascending order with commas and no protocol prefix; presets
  // add their own ports to it.
  EXPECT_EQ("22,3389,5985,5986", LocalPortValue(some, PortProtocol::kTcp));
  EXPECT_EQ("", LocalPortValue(some, PortProtocol::kUdp));

  PortList udpOnly;
  ASSERT_TRUE(ParsePortList("udp/3389", &udpOnly, nullptr));
  EXPECT_FALSE(ProtocolGetsRule(udpOnly, PortProtocol::kTcp));
  EXPECT_TRUE(ProtocolGetsRule(udpOnly, PortProtocol::kUdp));
  EXPECT_EQ("3389", LocalPortValue(udpOnly, PortProtocol::kUdp));
}

TEST(PortList, TheLongestLocalPortValueStaysShort) {
  std::string text;
  for (int i = 0; i < 64; ++i) text += (i ? ",tcp/" : "tcp/") + std::to_string(65535 - i);
  PortList list;
  ASSERT_TRUE(ParsePortList(text.c_str(), &list, nullptr));
  // The 64 ports from 65535 down to 65472 all have five digits, so the value is 64 times 5 digits
  // plus 63 commas, 383 bytes.
  EXPECT_EQ(64u * 6 - 1, LocalPortValue(list, PortProtocol::kTcp).size());
}

}  // namespace

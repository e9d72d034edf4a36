#include "socket_shim.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

struct FormatCase {
  uint32_t address;
  const char* text;
};

TEST(FormatIPv4, WritesDottedDecimal) {
  // Addresses are host-order integers whose top byte is written first: 0xC0A80114 has bytes C0 A8
  // 01 14, written as 192.168.1.20.
  const FormatCase cases[] = {{0x7F000001, "127.0.0.1"},
                              {0, "0.0.0.0"},
                              {0xFFFFFFFF, "255.255.255.255"},
                              {0x0A00640A, "10.0.100.10"},
                              {0xC0A80114, "192.168.1.20"}};
  for (const FormatCase& c : cases) {
    char text[64];
    FormatIPv4(c.address, text, sizeof text);
    EXPECT_STREQ(c.text, text);
  }
}

TEST(FormatIPv4, CutsToTheBuffer) {
  char text[6] = "xxxxx";
  FormatIPv4(0xC0A80114, text, sizeof text);
  EXPECT_STREQ("192.1", text);
}

// Every text FormatIPv4 writes reads back to its address; every other
// spelling of an address is refused, so one address has one text.
TEST(ParseIPv4, ReadsOnlyWhatFormatIPv4Writes) {
  const uint32_t addresses[] = {0x7F000001, 0, 0xFFFFFFFF, 0x0A00640A, 0xC0A80114};
  for (uint32_t address : addresses) {
    char text[16];
    FormatIPv4(address, text, sizeof text);
    // Starting from 1 makes the address 0 case pass only if ParseIPv4 actually writes its result.
    uint32_t read = 1;
    EXPECT_TRUE(ParseIPv4(text, strlen(text), &read)) << text;
    EXPECT_EQ(address, read) << text;
  }
  // Refused: leading zeros ("01", "00", "000"), a value over 255, surrounding spaces, an empty
  // field, four digits, a sign, and extra characters.
  const char* const refused[] = {"",          "1.2.3",        "1.2.3.4.5",  "01.2.3.4",
                                 "1.2.3.00",  "256.0.0.1",    "1.2.3.4 ",   " 1.2.3.4",
                                 "1..3.4",    "1.2.3.",       "1234.1.1.1", "1.2.3.-4",
                                 "1.2.3.4x",  "000.000.0.0"};
  for (const char* text : refused) {
    uint32_t read = 7;
    EXPECT_FALSE(ParseIPv4(text, strlen(text), &read)) << '"' << text << '"';
    // A refused text must leave the output as it was.
    EXPECT_EQ(7u, read) << text;
  }
}

// Only the given length counts: a field inside a longer text.
TEST(ParseIPv4, ReadsTheGivenLengthOnly) {
  const char text[] = "10.0.0.5 rest";
  uint32_t read = 0;
  EXPECT_TRUE(ParseIPv4(text, 8, &read));
  EXPECT_EQ(0x0A000005u, read);
  EXPECT_FALSE(ParseIPv4(text, 9, &read));
  EXPECT_FALSE(ParseIPv4(text, 7, &read));
}

// A receiving and a sending socket on 127.0.0.1.
class SocketShimTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(StartSocketLayer()); }
  static void TearDownTestSuite() { StopSocketLayer(); }

  void SetUp() override {
    receiver_ = OpenUdpSocket();
    sender_ = OpenUdpSocket();
    ASSERT_NE(kInvalidSocket, receiver_);
    ASSERT_NE(kInvalidSocket, sender_);
    // Binding to port 0 lets the system choose the port, which LocalPort reads into port_. The
    // sender is never bound.
    ASSERT_TRUE(BindUdpSocket(receiver_, kLoopbackAddress, 0));
    port_ = LocalPort(receiver_);
    ASSERT_NE(0, port_);
  }
  void TearDown() override {
    CloseUdpSocket(receiver_);
    CloseUdpSocket(sender_);
  }

  void Send(const std::string& bytes) {
    // ASSERT_TRUE in a helper returns only from the helper; the failure is still recorded for the
    // test.
    ASSERT_TRUE(SendDatagram(sender_, kLoopbackAddress, port_, bytes.data(),
                             static_cast<int32_t>(bytes.size())));
  }
  // Waits for and receives one datagram into a 512-byte buffer.
  int32_t Receive(std::string* bytes, uint32_t* from) {
    // -100 marks a wait that timed out.
    if (WaitReadable(receiver_, 5000) != 1) return -100;
    char buffer[512];
    int32_t n = ReceiveDatagram(receiver_, buffer, sizeof buffer, from);
    // A zero-length datagram leaves bytes as it was.
    if (n > 0) bytes->assign(buffer, static_cast<size_t>(n));
    return n;
  }

  ShimSocket receiver_ = kInvalidSocket;
  ShimSocket sender_ = kInvalidSocket;
  uint16_t port_ = 0;
};

// The address comes back in host byte order, as the other calls take it.
TEST_F(SocketShimTest, ResolvesADottedAddress) {
  uint32_t address = 0;
  ASSERT_TRUE(ResolveIPv4("127.1.2.3", &address));
  EXPECT_EQ(0x7F010203u, address);
}

TEST_F(SocketShimTest, WaitTimesOutWhenNothingArrives) {
  EXPECT_EQ(0, WaitReadable(receiver_, 50));
}

TEST_F(SocketShimTest, DatagramsUpToTheBufferArriveWholeAndLongerOnesAreDropped) {
  // The sends are queued in this order, so the first Receive meets the 513-byte datagram, which
  // must come back as a negative count rather than cut.
  Send(std::string(513, 'x'));
  Send(std::string(512, 'y'));
  Send("");
  Send("knock");

  std::string bytes;
  uint32_t from = 0;
  EXPECT_LT(Receive(&bytes, &from), 0) << "a 513-byte datagram must not be cut to 512";
  EXPECT_EQ(512, Receive(&bytes, &from));
  EXPECT_EQ(std::string(512, 'y'), bytes);
  EXPECT_EQ(kLoopbackAddress, from);
  // The empty datagram arrives as a count of 0.
  EXPECT_EQ(0, Receive(&bytes, &from));
  EXPECT_EQ(5, Receive(&bytes, &from));
  EXPECT_EQ("knock", bytes);
}

// The worker drains its queue with it: it must never wait, and must tell an
// empty queue from an over-long datagram it dropped.
TEST_F(SocketShimTest, ReceivingWhatWaitsNeverBlocksAndTellsAnEmptyQueue) {
  char buffer[512];
  uint32_t from = 0;
  // Nothing has been sent yet, so the call must return kNothingWaiting at once.
  EXPECT_EQ(kNothingWaiting, ReceiveWaitingDatagram(receiver_, buffer, sizeof buffer, &from));

  Send(std::string(513, 'x'));
  Send("knock");
  ASSERT_EQ(1, WaitReadable(receiver_, 5000));
  // The over-long datagram is dropped and reported as -1, a value distinct from kNothingWaiting.
  // The next wait then finds "knock".
  EXPECT_EQ(-1, ReceiveWaitingDatagram(receiver_, buffer, sizeof buffer, &from));
  ASSERT_EQ(1, WaitReadable(receiver_, 5000));
  ASSERT_EQ(5, ReceiveWaitingDatagram(receiver_, buffer, sizeof buffer, &from));
  EXPECT_EQ("knock", std::string(buffer, 5));
  EXPECT_EQ(kLoopbackAddress, from);
  EXPECT_EQ(kNothingWaiting, ReceiveWaitingDatagram(receiver_, buffer, sizeof buffer, &from));
}

TEST_F(SocketShimTest, BindOfAHeldPortFailsWithAnError) {
  ShimSocket second = OpenUdpSocket();
  // The receiver already holds port_ on the same address, so this bind must fail and leave a
  // nonzero error.
  EXPECT_FALSE(BindUdpSocket(second, kLoopbackAddress, port_));
  EXPECT_NE(0, LastSocketError());
  CloseUdpSocket(second);
}

}  // namespace

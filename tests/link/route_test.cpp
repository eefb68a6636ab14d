/*
 * Checks how settings become a pair of addresses, the headset's and the one this PC uses to reach
 * it, and which message comes out when that fails. Winsock has to be running before any of it, so
 * a global environment starts it ahead of the first test. The tests on the plain fixture use
 * numeric addresses and localhost, while those on RouteHosts depend on a prepared hosts file and
 * are skipped without it.
 */
#include "native/link/route.h"

#include <gtest/gtest.h>

#include <winsock2.h>
#include <ws2tcpip.h>

#include <cstdlib>
#include <stdexcept>
#include <string>

namespace {

class Winsock : public ::testing::Environment {
 public:
  void SetUp() override {
    WSADATA data;
    ASSERT_EQ(WSAStartup(MAKEWORD(2, 2), &data), 0);
  }
  void TearDown() override { WSACleanup(); }
};
// Initialised before main, so the environment is registered by the time the tests run. GoogleTest
// takes ownership of the object, so nothing here may delete it.
const auto* const winsock = ::testing::AddGlobalTestEnvironment(new Winsock);

// Success yields a placeholder text, so a test expecting an error fails with a readable
// difference.
std::string routeError(const vl::Settings& s) {
  try {
    vl::resolveRoute(s);
  } catch (const std::runtime_error& e) {
    return e.what();
  }
  return "(no error)";
}

vl::Settings hostSettings(const std::string& host) {
  vl::Settings s;
  s.host = host;
  return s;
}

// The PC's own address on its default route, from a socket of our own.
std::string ownAddressToward(const char* ip) {
  SOCKET s = socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(22);
  inet_pton(AF_INET, ip, &to.sin_addr);
  // Connecting a datagram socket sends nothing; it makes the system choose a route and a local
  // address, which getsockname then reads.
  connect(s, reinterpret_cast<sockaddr*>(&to), sizeof(to));
  sockaddr_in local{};
  int len = sizeof(local);
  getsockname(s, reinterpret_cast<sockaddr*>(&local), &len);
  closesocket(s);
  char text[64] = {};
  inet_ntop(AF_INET, &local.sin_addr, text, sizeof(text));
  return text;
}

TEST(Route, UsbHasNoAddressesButIsValidatedFirst) {
  vl::Settings s;
  s.usb = true;
  const vl::Route r = vl::resolveRoute(s);
  EXPECT_EQ(r.headsetAddress, "");
  EXPECT_EQ(r.localAddress, "");
  // USB needs no address, yet a username with a blank is still refused, so validation comes before
  // the USB shortcut.
  s.user = "bad user";
  EXPECT_EQ(routeError(s), "Enter a valid SSH username.");
}

TEST(Route, InvalidSettingsGiveTheValidationMessage) {
  vl::Settings s = hostSettings("-frame");
  std::string expected;
  try {
    s.validate();
  } catch (const std::runtime_error& e) {
    expected = e.what();
  }
  // The wording comes from validate itself, so it can change without touching this test. This line
  // makes sure that validate did refuse the host.
  ASSERT_FALSE(expected.empty());
  EXPECT_EQ(routeError(s), expected);
}

TEST(Route, LoopbackGivesLoopbackForBoth) {
  for (const char* host : {"127.0.0.1", "localhost"}) {
    const vl::Route r = vl::resolveRoute(hostSettings(host));
    EXPECT_EQ(r.headsetAddress, "127.0.0.1") << host;
    EXPECT_EQ(r.localAddress, "127.0.0.1") << host;
  }
}

TEST(Route, NumericAddressComesBackUnchangedWithTheLocalSide) {
  // The bench's range is routed through the default route; nothing is sent.
  const vl::Route r = vl::resolveRoute(hostSettings("198.18.200.9"));
  EXPECT_EQ(r.headsetAddress, "198.18.200.9");
  EXPECT_EQ(r.localAddress, ownAddressToward("198.18.200.9"));
  EXPECT_NE(r.localAddress, "0.0.0.0");
  EXPECT_NE(r.localAddress, "");
}

TEST(Route, SendsNothing) {
  // A listener on the headset's port sees no datagram from the check.
  SOCKET listener = socket(AF_INET, SOCK_DGRAM, 0);
  ASSERT_NE(listener, INVALID_SOCKET);
  sockaddr_in at{};
  at.sin_family = AF_INET;
  at.sin_port = htons(22);
  inet_pton(AF_INET, "127.0.0.3", &at.sin_addr);
  // Bound before the route is resolved, so that a datagram sent by the check would be queued here.
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&at), sizeof(at)), 0) << WSAGetLastError();
  const vl::Route r = vl::resolveRoute(hostSettings("127.0.0.3"));
  EXPECT_EQ(r.headsetAddress, "127.0.0.3");
  // The local side is the source address the system picks for the route, not a copy of the
  // destination.
  EXPECT_EQ(r.localAddress, "127.0.0.1");
  // A blocking recv would wait for a datagram that is never supposed to come.
  u_long nonBlocking = 1;
  ioctlsocket(listener, FIONBIO, &nonBlocking);
  Sleep(100);
  char buffer[64];
  EXPECT_EQ(recv(listener, buffer, sizeof(buffer), 0), SOCKET_ERROR);
  // This error means an empty queue, which tells silence apart from a broken socket.
  EXPECT_EQ(WSAGetLastError(), WSAEWOULDBLOCK);
  closesocket(listener);
}

TEST(Route, UnreachableAddressHasNoRoute) {
  // The bench marks one address of its range unreachable for this test.
  const char* unreachable = std::getenv("VL_UNREACHABLE_ADDRESS");
  // A missing variable fails this test instead of skipping it, and stops before the null pointer
  // reaches std::string.
  ASSERT_NE(unreachable, nullptr);
  EXPECT_EQ(routeError(hostSettings(unreachable)), "No route to the headset.");
}

// These need the private hosts file of tests/link/private-hosts.sh (names resolved from it alone).
class RouteHosts : public ::testing::Test {
 protected:
  void SetUp() override {
    // Skipping in SetUp keeps the test body from running.
    if (std::getenv("VL_PRIVATE_HOSTS") == nullptr) {
      GTEST_SKIP() << "runs in route_hosts_test";
    }
  }
};

// The name is not in the hosts file, so a lookup would end in an error; empty addresses without
// one show that none was made.
TEST_F(RouteHosts, UsbLooksNothingUp) {
  vl::Settings s = hostSettings("headset-not-listed");
  s.usb = true;
  const vl::Route r = vl::resolveRoute(s);
  EXPECT_EQ(r.headsetAddress, "");
  EXPECT_EQ(r.localAddress, "");
}

// A name with only an IPv6 address gets the same message as an unknown one.
TEST_F(RouteHosts, IPv6OnlyNameCannotBeResolved) {
  EXPECT_EQ(routeError(hostSettings("headset-v6")), "Cannot resolve the headset. Try its IPv4 address.");
}

TEST_F(RouteHosts, IPv6LoopbackNameIsMappedToIPv4Loopback) {
  // glibc answers an IPv4 query for a hosts-file name on ::1 with 127.0.0.1.
  const vl::Route r = vl::resolveRoute(hostSettings("ip6-localhost"));
  EXPECT_EQ(r.headsetAddress, "127.0.0.1");
  EXPECT_EQ(r.localAddress, "127.0.0.1");
}

TEST_F(RouteHosts, UnknownNameCannotBeResolved) {
  EXPECT_EQ(routeError(hostSettings("headset-not-listed")), "Cannot resolve the headset. Try its IPv4 address.");
}

TEST_F(RouteHosts, SeveralAddressesUseTheFirstForBoth) {
  // "multi" is 127.0.0.9 first, then 198.18.200.9.
  const vl::Route r = vl::resolveRoute(hostSettings("multi"));
  EXPECT_EQ(r.headsetAddress, "127.0.0.9");
  EXPECT_EQ(r.localAddress, "127.0.0.1");
}

TEST_F(RouteHosts, UpperCaseNameResolves) {
  const vl::Route r = vl::resolveRoute(hostSettings("Frame-Test"));
  EXPECT_EQ(r.headsetAddress, "127.0.0.7");
  EXPECT_EQ(r.localAddress, "127.0.0.1");
}

}  // namespace

#include "net/HttpClient.h"
#include "net/ProxyCredentials.h"
#include "net/ProxyEndpoint.h"
#include "net/TransferFault.h"
#include "tests/support/FreePort.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <httplib.h>
#include <string>
#include <thread>

namespace inkwarden {
namespace {

TEST(ProxyEndpointTest, ReadsWhatResolversAnswer) {
    // Credentials come apart from the address, decoded; the address never carries them.
    const auto signed_in = ParseProxyAddress("http://alice:p%40ss%3Aword@proxy.example:3128");
    ASSERT_TRUE(signed_in);
    EXPECT_EQ(signed_in->user, "alice");
    EXPECT_EQ(signed_in->password, "p@ss:word");
    EXPECT_EQ(signed_in->Name(), "proxy.example:3128");
    EXPECT_EQ(signed_in->Address(), "http://proxy.example:3128");

    // Default ports, the library's name for plain SOCKS, IPv6 hosts in brackets.
    EXPECT_EQ(ParseProxyAddress("socks5://gate")->Address(), "socks5://gate:1080");
    EXPECT_EQ(ParseProxyAddress("socks://gate")->Address(), "socks4://gate:1080");
    EXPECT_EQ(ParseProxyAddress("HTTP://gate")->Address(), "http://gate:80");
    EXPECT_EQ(ParseProxyAddress("http://[::1]:8080")->Name(), "[::1]:8080");

    // Not a proxy the transfer library can use.
    for (const char* address :
         {"direct://", "ftp://gate:21", "http://", "http://gate:99999", "not an address", ""}) {
        EXPECT_FALSE(ParseProxyAddress(address)) << address;
    }
}

TEST(ProxyCredentialsTest, ThoseOfTheProxyComeBeforeThoseForEveryProxy) {
    EXPECT_FALSE(ProxyCredentialsFor("nowhere.example:1"));
    RememberProxyCredentials("", {"everyone", "a"});
    RememberProxyCredentials("gate.example:3128", {"gate-user", "b"});
    EXPECT_EQ(ProxyCredentialsFor("gate.example:3128")->user, "gate-user");
    EXPECT_EQ(ProxyCredentialsFor("other.example:8080")->user, "everyone");
}

// The environment's proxy, through the desktop's resolver (outside a desktop session), and
// the causes that name it. One process-wide resolver: the variable changes between requests.
class ProxyCauseTest : public ::testing::Test {
protected:
    void SetUp() override {
        ::unsetenv("XDG_CURRENT_DESKTOP");
        ::unsetenv("no_proxy");
        ::unsetenv("NO_PROXY");
        TakeLastingFault();
    }
    void TearDown() override { ::unsetenv("http_proxy"); }
};

TEST_F(ProxyCauseTest, ARefusingProxyIsNamedAndTriedAgainLikeTheNetwork) {
    const int closed = test::FreePort::Find();
    const std::string proxy = "127.0.0.1:" + std::to_string(closed);
    ::setenv("http_proxy", ("http://" + proxy).c_str(), 1);
    HttpClient client;
    const HttpResponse response = client.Post("http://service.invalid/api", "{}", "X-A: b");
    EXPECT_EQ(response.status, 0);
    EXPECT_EQ(response.fault, TransferFault::PROXY_REFUSED);
    EXPECT_EQ(response.cause, "the proxy " + proxy + " refused the connection");
    EXPECT_TRUE(IsRetryableFault(response.fault));
    EXPECT_EQ(TakeLastingFault().fault, TransferFault::NONE);
}

TEST_F(ProxyCauseTest, AProxyAskingForASignInIsALastingFault) {
    // A proxy that answers every request with 407.
    httplib::Server server;
    server.Post(".*", [](const httplib::Request&, httplib::Response& reply) {
        reply.status = 407;
        reply.set_header("Proxy-Authenticate", "Basic realm=\"office\"");
    });
    const int port = server.bind_to_any_port("127.0.0.1");
    std::thread serving([&] { server.listen_after_bind(); });
    EXPECT_TRUE(test::FreePort::WaitListening(port, 5000));
    const std::string proxy = "127.0.0.1:" + std::to_string(port);
    ::setenv("http_proxy", ("http://" + proxy).c_str(), 1);

    HttpClient client;
    const HttpResponse response = client.Post("http://service.invalid/api", "{}", "X-A: b");
    EXPECT_EQ(response.status, 0);
    EXPECT_EQ(response.fault, TransferFault::PROXY_AUTH_REQUIRED);
    EXPECT_EQ(response.cause, "the proxy " + proxy + " asks for a user name and password");
    const LastingFault lasting = TakeLastingFault();
    EXPECT_EQ(lasting.fault, TransferFault::PROXY_AUTH_REQUIRED);
    EXPECT_EQ(lasting.proxy, proxy);
    EXPECT_EQ(TakeLastingFault().fault, TransferFault::NONE); // taken once
    server.stop();
    serving.join();
}

} // namespace
} // namespace inkwarden

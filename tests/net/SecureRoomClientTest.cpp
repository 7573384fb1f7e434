// RoomClient over wss:// through a TLS proxy in front of a real room service, the way a deployment runs it.
// The certificates are made by the test: the client accepts one only when it chains to an authority it was
// told to trust and names the host it connected to.

#include <gtest/gtest.h>

#include <functional>
#include <thread>

#include "TlsTestSupport.h"
#include "net/RoomClient.h"
#include "server/Server.h"

namespace {

using namespace std::chrono_literals;
using testing_support::IssuedCertificate;
using testing_support::TempFile;
using testing_support::TestAuthority;
using testing_support::TlsProxy;

// Records what a client reports, so a test can pump until something changes here and then check
// it. The fields are plain and unsynchronised: the tests read them between polls, on the thread
// that does the polling.
struct Listener : net::RoomListener {
    void OnConnectedToMaster() override { connected = true; }
    void OnJoinedRoom() override { joined = true; }
    void OnRemoteCall(const net::RemoteCall& call) override { calls.push_back(call.method); }
    void OnDisconnected(const net::DisconnectCause& cause) override { disconnect = cause; }

    bool connected = false;
    bool joined = false;
    std::vector<std::string> calls;
    // Empty until a disconnect is reported, so it tells both whether one came and why. Check that
    // it holds a value before reading the cause.
    std::optional<net::DisconnectCause> disconnect;
};

class SecureRoomClientTest : public ::testing::Test {
  protected:
    // The initialiser of caFile calls authority, so authority must stay declared above it: members
    // are built in declaration order, whatever this list says.
    SecureRoomClientTest() : caFile(authority.CertificatePem()) {
        server::ServerSettings settings;
        // Port 0 lets the system pick a free port, which service->Port() then reports, so runs
        // side by side do not collide.
        settings.port = 0;
        service = std::make_unique<server::Server>(settings);
        service->Start();
    }
    ~SecureRoomClientTest() override {
        // The proxy forwards to the service's port, so it goes first, while the service still
        // runs. Resetting is harmless when a test started no proxy.
        proxy.reset();
        service->Stop();
    }

    // The names in the certificate are what the tests vary, so each starts its own proxy. This
    // must come before Url(), which reads the port through the proxy pointer.
    void StartProxy(const std::vector<std::string>& altNames) {
        proxy = std::make_unique<TlsProxy>(service->Port(), authority.Issue(altNames));
    }

    std::string Url(const std::string& host) const {
        return "wss://" + host + ":" + std::to_string(proxy->Port()) + "/";
    }

    // Polls the clients until the condition holds; false after a minute.
    static bool PumpUntil(std::initializer_list<net::RoomClient*> clients,
                          const std::function<bool()>& done) {
        const auto deadline = std::chrono::steady_clock::now() + 60s;
        while (std::chrono::steady_clock::now() < deadline) {
            // Polling comes before the check, so done() judges the state these polls left behind.
            // When one client waits for something another sends, both must be in the list.
            for (net::RoomClient* client : clients) client->Poll();
            if (done()) return true;
            std::this_thread::sleep_for(1ms);
        }
        return false;
    }

    TestAuthority authority;
    TempFile caFile;
    std::unique_ptr<server::Server> service;
    std::unique_ptr<TlsProxy> proxy;
};

TEST_F(SecureRoomClientTest, ATrustedCertificateForTheHostCarriesAWholeRoom) {
    StartProxy({"DNS:localhost"});
    net::RoomClient secure;
    Listener heard;
    secure.AddListener(&heard);
    secure.SetServerUrl(Url("localhost"));
    secure.SetGameVersion("Develop-1.0");
    secure.SetTrustedCaFile(caFile.Path().string());
    ASSERT_TRUE(secure.Connect());
    // Waits for either outcome, so a refused connection ends the wait with its reason instead of
    // using up the minute.
    ASSERT_TRUE(PumpUntil({&secure}, [&] { return heard.connected || heard.disconnect; }));
    // The streamed text is evaluated only on failure. Then connected is false, so the wait ended
    // on disconnect and the optional holds a cause.
    ASSERT_TRUE(heard.connected) << heard.disconnect->reason;
    ASSERT_TRUE(secure.CreateRoom("7", 2, false));
    ASSERT_TRUE(PumpUntil({&secure}, [&] { return secure.InRoom(); }));

    // A player on the plain address meets the one behind the proxy.
    net::RoomClient plain;
    Listener plainHeard;
    plain.AddListener(&plainHeard);
    plain.SetServerUrl("ws://127.0.0.1:" + std::to_string(service->Port()));
    plain.SetGameVersion("Develop-1.0");
    ASSERT_TRUE(plain.Connect());
    ASSERT_TRUE(PumpUntil({&plain}, [&] { return plain.IsConnectedAndReady(); }));
    ASSERT_TRUE(plain.JoinRoom("7"));
    // Both views must agree before calls are sent: plain knows it is in, and secure counts two
    // players. The first wait for InRoom() is what makes CurrentRoom() usable here.
    ASSERT_TRUE(PumpUntil({&secure, &plain},
                          [&] { return plain.InRoom() && secure.CurrentRoom()->PlayerCount() == 2; }));
    ASSERT_TRUE(plain.Call(0, "MovePiece", net::Target::Others, std::vector<int32_t>{12, 9}));
    ASSERT_TRUE(secure.Call(0, "CheckReady", net::Target::Others, 1));
    ASSERT_TRUE(
        PumpUntil({&secure, &plain}, [&] { return !heard.calls.empty() && !plainHeard.calls.empty(); }));
    // Comparing the whole list also proves there was no echo: had Others included the sender,
    // "CheckReady" would stand here too.
    EXPECT_EQ(heard.calls, std::vector<std::string>{"MovePiece"});
    EXPECT_EQ(plainHeard.calls, std::vector<std::string>{"CheckReady"});
    EXPECT_GE(secure.RoundTripMs(), 0) << "pings cross the proxy too";

    secure.Disconnect();
    ASSERT_TRUE(PumpUntil({&secure}, [&] { return heard.disconnect.has_value(); }));
    EXPECT_EQ(heard.disconnect->kind, net::DisconnectCause::Kind::ClientRequest);
    // The listener is declared after its client and so destroyed before it. Removing it keeps the
    // client from holding a pointer to a dead object.
    secure.RemoveListener(&heard);
    plain.RemoveListener(&plainHeard);
}

struct RefusedCase {
    const char* name;
    std::vector<std::string> altNames;  // of the proxy's certificate
    std::string host;                   // of the address the client is given
    // When false, SetTrustedCaFile is not called and the client is left with its default trust.
    bool trustTestAuthority;
    const char* reasonPart;  // the refusal must say this
};

class SecureRefusalTest : public SecureRoomClientTest, public ::testing::WithParamInterface<RefusedCase> {};

INSTANTIATE_TEST_SUITE_P(
    Certificates, SecureRefusalTest,
    ::testing::Values(
        RefusedCase{"AnAuthorityTheSystemDoesNotKnow", {"DNS:localhost"}, "localhost", false, "not trusted"},
        RefusedCase{"AnotherHostName", {"DNS:rooms.example.org"}, "localhost", true, "not for localhost"},
        RefusedCase{
            "ANameWhereTheAddressWasDialled", {"DNS:localhost"}, "127.0.0.1", true, "not for 127.0.0.1"},
        RefusedCase{"AWildcardOverTwoLabels", {"DNS:*.localhost"}, "localhost", true, "not for localhost"}),
    [](const ::testing::TestParamInfo<RefusedCase>& param) { return std::string(param.param.name); });

TEST_P(SecureRefusalTest, IsAFailedConnectionThatSaysWhy) {
    const RefusedCase& c = GetParam();
    StartProxy(c.altNames);
    net::RoomClient client;
    Listener heard;
    client.AddListener(&heard);
    client.SetServerUrl(Url(c.host));
    client.SetGameVersion("Develop-1.0");
    if (c.trustTestAuthority) client.SetTrustedCaFile(caFile.Path().string());
    // Connect() returns true even here: it only starts the attempt, and the refusal arrives later
    // through OnDisconnected while polling.
    ASSERT_TRUE(client.Connect());
    ASSERT_TRUE(PumpUntil({&client}, [&] { return heard.connected || heard.disconnect; }));
    ASSERT_FALSE(heard.connected) << "the connection must not be made";
    EXPECT_EQ(heard.disconnect->kind, net::DisconnectCause::Kind::ConnectFailed);
    EXPECT_NE(heard.disconnect->reason.find(c.reasonPart), std::string::npos) << heard.disconnect->reason;
    EXPECT_FALSE(client.IsConnected());
    client.RemoveListener(&heard);
}

TEST_F(SecureRoomClientTest, AnAddressCertifiedByIpIsAccepted) {
    StartProxy({"IP:127.0.0.1"});
    net::RoomClient client;
    Listener heard;
    client.AddListener(&heard);
    client.SetServerUrl(Url("127.0.0.1"));
    client.SetGameVersion("Develop-1.0");
    client.SetTrustedCaFile(caFile.Path().string());
    ASSERT_TRUE(client.Connect());
    ASSERT_TRUE(PumpUntil({&client}, [&] { return heard.connected || heard.disconnect; }));
    EXPECT_TRUE(heard.connected) << heard.disconnect->reason;
    client.RemoveListener(&heard);
}

TEST_F(SecureRoomClientTest, AnUnreadableAuthorityFileIsAFailedConnection) {
    StartProxy({"DNS:localhost"});
    net::RoomClient client;
    Listener heard;
    client.AddListener(&heard);
    client.SetServerUrl(Url("localhost"));
    // The directory exists but the file does not. The reason must name the file, which tells this
    // failure from an ordinary untrusted certificate.
    client.SetTrustedCaFile((caFile.Path().parent_path() / "no-such-authority.pem").string());
    ASSERT_TRUE(client.Connect());
    ASSERT_TRUE(PumpUntil({&client}, [&] { return heard.disconnect.has_value(); }));
    EXPECT_EQ(heard.disconnect->kind, net::DisconnectCause::Kind::ConnectFailed);
    EXPECT_NE(heard.disconnect->reason.find("no-such-authority.pem"), std::string::npos)
        << heard.disconnect->reason;
    client.RemoveListener(&heard);
}

}  // namespace

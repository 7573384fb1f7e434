#pragma once

// wss:// for tests: a certificate authority made at test time (nothing on disk but what a test writes), the
// server certificates it signs, and a TLS-terminating proxy on an ephemeral loopback port that passes every
// connection on to a plain ws:// room service, the way an operator's proxy does.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace testing_support {

struct IssuedCertificate {
    std::string certificatePem;
    std::string keyPem;
};

class TestAuthority {
  public:
    explicit TestAuthority(const std::string& name = "Moonfold Test CA");
    ~TestAuthority();
    TestAuthority(const TestAuthority&) = delete;
    TestAuthority& operator=(const TestAuthority&) = delete;

    std::string CertificatePem() const;
    // A server certificate for these subject alternative names ("DNS:localhost", "IP:127.0.0.1").
    IssuedCertificate Issue(const std::vector<std::string>& altNames) const;

  private:
    struct Impl;
    std::unique_ptr<Impl> impl;
};

// A file in the temporary folder holding `text`; removed with the object.
class TempFile {
  public:
    explicit TempFile(const std::string& text);
    ~TempFile();
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;
    const std::filesystem::path& Path() const { return path; }

  private:
    std::filesystem::path path;
};

class TlsProxy {
  public:
    // Listens on 127.0.0.1 (an ephemeral port) with `certificate`, and connects each client to
    // 127.0.0.1:backendPort.
    TlsProxy(uint16_t backendPort, const IssuedCertificate& certificate);
    // Stops listening, cuts every connection and ends its thread.
    ~TlsProxy();
    TlsProxy(const TlsProxy&) = delete;
    TlsProxy& operator=(const TlsProxy&) = delete;

    uint16_t Port() const;
    // TLS handshakes that failed (a client that refused the certificate, say).
    int FailedHandshakes() const;

    struct Impl;

  private:
    std::unique_ptr<Impl> impl;
};

}  // namespace testing_support

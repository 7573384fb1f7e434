/*
 * Builds throwaway X.509 certificates with OpenSSL and runs a TLS-terminating proxy with Asio. The
 * authority holds one P-256 key and a self-signed certificate, and signs a fresh key pair for each
 * request, handed back as PEM text. The proxy loads such a pair, accepts on loopback and gives
 * each client a pair of sockets joined by two independent copy loops. Its socket work runs on a
 * single thread once the constructor is done, so the handlers share buffers and the connection
 * list without locks; only the failure count is atomic, because callers read it from other
 * threads.
 */
#include "TlsTestSupport.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/write.hpp>
#include <fstream>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace testing_support {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

namespace {

struct KeyFree {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct CertFree {
    void operator()(X509* cert) const { X509_free(cert); }
};
using Key = std::unique_ptr<EVP_PKEY, KeyFree>;
using Cert = std::unique_ptr<X509, CertFree>;

// Turns an OpenSSL failure into an exception, so a broken setup stops at the call named in `what`
// and not later in a puzzling handshake error.
void Check(bool ok, const char* what) {
    if (!ok) throw std::runtime_error(std::string("test certificate: ") + what + " failed");
}

Key NewKey() {
    Key key(EVP_EC_gen("P-256"));
    Check(key != nullptr, "EVP_EC_gen");
    return key;
}

// The context tells OpenSSL which certificates to derive values such as "hash" or "keyid:always"
// from. For a self-signed certificate, issuer and subject are the same object. X509_add_ext stores
// a copy, so the extension made here must still be freed.
void AddExtension(X509* cert, X509* issuer, int nid, const std::string& value) {
    X509V3_CTX context;
    X509V3_set_ctx(&context, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value.c_str());
    Check(extension != nullptr, "X509V3_EXT_conf_nid");
    X509_add_ext(cert, extension, -1);
    X509_EXTENSION_free(extension);
}

// A certificate for `key` named `commonName`, valid from an hour ago for a day, not yet signed.
Cert NewCertificate(EVP_PKEY* key, const std::string& commonName, long serial) {
    Cert cert(X509_new());
    Check(cert != nullptr, "X509_new");
    // The field counts from zero: 2 means X.509 version 3, the version that allows extensions.
    X509_set_version(cert.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), serial);
    // Both limits are seconds relative to now. Starting an hour back keeps the certificate valid
    // for a peer whose clock runs slightly behind.
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), 24 * 3600);
    X509_set_pubkey(cert.get(), key);
    X509_NAME* name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8,
                               reinterpret_cast<const unsigned char*>(commonName.c_str()), -1, -1, 0);
    return cert;
}

// `write` gets a memory BIO and must return 1 on success, as the PEM_write_bio functions do.
template <class Write>
std::string ToPem(Write write) {
    BIO* bio = BIO_new(BIO_s_mem());
    Check(bio != nullptr && write(bio) == 1, "PEM_write");
    char* data = nullptr;
    const long size = BIO_get_mem_data(bio, &data);
    // The bytes still belong to the BIO, so they are copied out before it is freed.
    std::string pem(data, static_cast<size_t>(size));
    BIO_free(bio);
    return pem;
}

}  // namespace

// ---- TestAuthority ----

struct TestAuthority::Impl {
    Key key;
    Cert cert;
    // The authority's own certificate has serial 1, so issued ones count up from 2. It is mutable
    // because Issue is const yet must use a new serial each time.
    mutable long nextSerial = 2;
};

// Issuer and subject names are made equal, and the certificate is signed with its own key. The
// signature covers the names and extensions, so signing has to come last. The subject key
// identifier is needed later: Issue refers to it in the certificates it signs.
TestAuthority::TestAuthority(const std::string& name) : impl(std::make_unique<Impl>()) {
    impl->key = NewKey();
    impl->cert = NewCertificate(impl->key.get(), name, 1);
    X509_set_issuer_name(impl->cert.get(), X509_get_subject_name(impl->cert.get()));
    AddExtension(impl->cert.get(), impl->cert.get(), NID_basic_constraints, "critical,CA:TRUE");
    AddExtension(impl->cert.get(), impl->cert.get(), NID_key_usage, "critical,keyCertSign,cRLSign");
    AddExtension(impl->cert.get(), impl->cert.get(), NID_subject_key_identifier, "hash");
    Check(X509_sign(impl->cert.get(), impl->key.get(), EVP_sha256()) > 0, "X509_sign");
}

TestAuthority::~TestAuthority() = default;

std::string TestAuthority::CertificatePem() const {
    return ToPem([&](BIO* bio) { return PEM_write_bio_X509(bio, impl->cert.get()); });
}

IssuedCertificate TestAuthority::Issue(const std::vector<std::string>& altNames) const {
    Key key = NewKey();
    Cert cert = NewCertificate(key.get(), "Moonfold test server", impl->nextSerial++);
    X509_set_issuer_name(cert.get(), X509_get_subject_name(impl->cert.get()));
    std::string names;
    for (const std::string& altName : altNames) names += (names.empty() ? "" : ",") + altName;
    AddExtension(cert.get(), impl->cert.get(), NID_basic_constraints, "critical,CA:FALSE");
    AddExtension(cert.get(), impl->cert.get(), NID_ext_key_usage, "serverAuth");
    // Copies the key identifier from the authority's certificate; "always" makes this fail if the
    // authority has none.
    AddExtension(cert.get(), impl->cert.get(), NID_authority_key_identifier, "keyid:always");
    // With an empty list the extension is left out altogether, since OpenSSL would reject an empty
    // value.
    if (!names.empty()) AddExtension(cert.get(), impl->cert.get(), NID_subject_alt_name, names);
    Check(X509_sign(cert.get(), impl->key.get(), EVP_sha256()) > 0, "X509_sign");
    // The null cipher writes the private key unencrypted, so the proxy can load it without a
    // password.
    return {ToPem([&](BIO* bio) { return PEM_write_bio_X509(bio, cert.get()); }), ToPem([&](BIO* bio) {
                return PEM_write_bio_PrivateKey(bio, key.get(), nullptr, nullptr, 0, nullptr, nullptr);
            })};
}

// ---- TempFile ----

TempFile::TempFile(const std::string& text) {
    static std::atomic<int> counter = 0;
    // The process id keeps parallel test processes apart, the counter keeps objects within one
    // process apart.
    path = std::filesystem::temp_directory_path() /
           ("moonfold-test-" + std::to_string(getpid()) + "-" + std::to_string(counter++) + ".pem");
    std::ofstream out(path, std::ios::binary);
    out << text;
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

TempFile::~TempFile() {
    // The error_code overload keeps the destructor from throwing, also when the file is already
    // gone.
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
}

// ---- TlsProxy ----

namespace {

// One client: TLS towards it, plain TCP towards the service, bytes passed on both ways until either ends.
class Pipe : public std::enable_shared_from_this<Pipe> {
  public:
    // `backend` takes its executor from `client`, which is declared first and so already built.
    // `failures` is kept by reference and must outlive the pipe.
    Pipe(tcp::socket socket, asio::ssl::context& tls, tcp::endpoint backendEndpoint,
         std::atomic<int>& failures)
        : client(std::move(socket), tls),
          backend(client.get_executor()),
          endpoint(backendEndpoint),
          failedHandshakes(failures) {}

    // Needs a shared_ptr owner already in place, so it can't be called from the constructor. The
    // handlers hold `self`, which keeps the pipe alive while an operation is pending. The service
    // is contacted only after a successful handshake, and a failed connection to it is not counted
    // as a failed handshake.
    void Start() {
        client.async_handshake(
            asio::ssl::stream_base::server, [self = shared_from_this()](boost::system::error_code ec) {
                if (ec) {
                    ++self->failedHandshakes;
                    return self->Shutdown();
                }
                self->backend.async_connect(self->endpoint, [self](boost::system::error_code connectEc) {
                    if (connectEc) return self->Shutdown();
                    self->PumpFromClient();
                    self->PumpFromBackend();
                });
            });
    }

    // Closing makes pending operations finish with an error, and their handlers call this again;
    // the ignored error codes make the repeat harmless. Once the last handler is gone, the pipe is
    // destroyed.
    void Shutdown() {
        boost::system::error_code ignored;
        client.lowest_layer().close(ignored);
        backend.close(ignored);
    }

  private:
    // Reads whatever has arrived, up to 16 KB, writes all of it, and only then reads again. That
    // order matters: the buffer must stay untouched until the write is done.
    void PumpFromClient() {
        client.async_read_some(asio::buffer(fromClient),
                               [self = shared_from_this()](boost::system::error_code ec, std::size_t size) {
                                   if (ec) return self->Shutdown();
                                   asio::async_write(self->backend, asio::buffer(self->fromClient, size),
                                                     [self](boost::system::error_code writeEc, std::size_t) {
                                                         if (writeEc) return self->Shutdown();
                                                         self->PumpFromClient();
                                                     });
                               });
    }

    void PumpFromBackend() {
        backend.async_read_some(asio::buffer(fromBackend),
                                [self = shared_from_this()](boost::system::error_code ec, std::size_t size) {
                                    if (ec) return self->Shutdown();
                                    asio::async_write(self->client, asio::buffer(self->fromBackend, size),
                                                      [self](boost::system::error_code writeEc, std::size_t) {
                                                          if (writeEc) return self->Shutdown();
                                                          self->PumpFromBackend();
                                                      });
                                });
    }

    asio::ssl::stream<tcp::socket> client;
    tcp::socket backend;
    const tcp::endpoint endpoint;
    std::atomic<int>& failedHandshakes;
    std::array<char, 16 * 1024> fromClient{};
    std::array<char, 16 * 1024> fromBackend{};
};

}  // namespace

// `context` is declared first so that it is destroyed last, after the acceptor that uses it. The
// pipes are held weakly: their pending handlers own them, and entries for ended ones simply fail
// to lock.
struct TlsProxy::Impl {
    asio::io_context context{1};
    asio::ssl::context tls{asio::ssl::context::tls_server};
    tcp::acceptor acceptor{context};
    tcp::endpoint backend;
    std::vector<std::weak_ptr<Pipe>> pipes;
    std::atomic<int> failedHandshakes = 0;
    uint16_t port = 0;
    std::thread thread;

    // Each accepted connection queues the next accept, so one is always waiting and run() has work
    // until an accept fails.
    void Accept() {
        acceptor.async_accept([this](boost::system::error_code ec, tcp::socket socket) {
            if (ec) return;  // closed by the destructor
            auto pipe = std::make_shared<Pipe>(std::move(socket), tls, backend, failedHandshakes);
            pipes.push_back(pipe);
            pipe->Start();
            Accept();
        });
    }
};

TlsProxy::TlsProxy(uint16_t backendPort, const IssuedCertificate& certificate)
    : impl(std::make_unique<Impl>()) {
    impl->tls.use_certificate_chain(asio::buffer(certificate.certificatePem));
    impl->tls.use_private_key(asio::buffer(certificate.keyPem), asio::ssl::context::pem);
    impl->backend = tcp::endpoint(asio::ip::make_address("127.0.0.1"), backendPort);
    // Port 0 lets the system pick a free port; the real number can be read back only after bind.
    const tcp::endpoint listen(asio::ip::make_address("127.0.0.1"), 0);
    impl->acceptor.open(listen.protocol());
    impl->acceptor.bind(listen);
    impl->acceptor.listen();
    impl->port = impl->acceptor.local_endpoint().port();
    // The first accept must be queued before the thread starts, or run() would find no work and
    // return at once.
    impl->Accept();
    impl->thread = std::thread([this] { impl->context.run(); });
}

TlsProxy::~TlsProxy() {
    // The sockets belong to the proxy's thread, so closing them is posted there. Capturing `this`
    // is fine because the join below waits for that thread.
    asio::post(impl->context, [this] {
        boost::system::error_code ignored;
        impl->acceptor.close(ignored);
        for (auto& weak : impl->pipes) {
            if (auto pipe = weak.lock()) pipe->Shutdown();
        }
    });
    impl->thread.join();  // run() returns once the last operation has ended
}

uint16_t TlsProxy::Port() const {
    return impl->port;
}

int TlsProxy::FailedHandshakes() const {
    return impl->failedHandshakes.load();
}

}  // namespace testing_support

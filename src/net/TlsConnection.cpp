// wss://: the WebSocket over TLS (OpenSSL), the server's certificate checked against the system's
// authorities (and an extra authority file when given) and against the host of the address.

#include <boost/asio/ssl.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket/ssl.hpp>

#include "net/StreamConnection.h"

namespace net::detail {

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;

bool IsIpAddress(const std::string& host) {
    beast::error_code ec;
    asio::ip::make_address(host, ec);
    return !ec;
}

// What a failed TLS handshake means to a person: the certificate check's own words when that failed.
std::string TlsFailure(SSL* ssl, const ServiceUrl& url, const beast::error_code& ec) {
    const long verify = SSL_get_verify_result(ssl);
    if (verify == X509_V_ERR_HOSTNAME_MISMATCH || verify == X509_V_ERR_IP_ADDRESS_MISMATCH) {
        return "the server's certificate is not for " + url.host + " (" +
               X509_verify_cert_error_string(verify) + ")";
    }
    if (verify != X509_V_OK) {
        return "the server's certificate is not trusted: " +
               std::string(X509_verify_cert_error_string(verify));
    }
    return "TLS handshake with " + url.host + " failed: " + ec.message();
}

class TlsLayer {
  public:
    using Stream = beast::ssl_stream<beast::tcp_stream>;

    // The system's certificate authorities, and `caFile` (PEM) as well when one is given.
    explicit TlsLayer(const std::string& caFile) {
        beast::error_code ec;
        tls.set_verify_mode(asio::ssl::verify_peer, ec);
        SSL_CTX_set_min_proto_version(tls.native_handle(), TLS1_2_VERSION);
        tls.set_default_verify_paths(ec);
        if (ec) {
            setupError = "cannot read the system's certificate authorities: " + ec.message();
            return;
        }
        if (!caFile.empty()) {
            tls.load_verify_file(caFile, ec);
            if (ec) setupError = "cannot read the certificate authority file " + caFile + ": " + ec.message();
        }
    }

    std::string SetUpError() const { return setupError; }

    void Emplace(std::optional<websocket::stream<Stream>>& ws, asio::io_context& context) {
        ws.emplace(context, tls);
    }

    template <class Done>
    void Handshake(websocket::stream<Stream>& ws, const ServiceUrl& url, Done done) {
        // The certificate must name the host of the address: checked by OpenSSL during the handshake.
        SSL* ssl = ws.next_layer().native_handle();
        X509_VERIFY_PARAM* param = SSL_get0_param(ssl);
        X509_VERIFY_PARAM_set_hostflags(param, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
        if (IsIpAddress(url.host)) {
            X509_VERIFY_PARAM_set1_ip_asc(param, url.host.c_str());
        } else {
            X509_VERIFY_PARAM_set1_host(param, url.host.c_str(), url.host.size());
            SSL_set_tlsext_host_name(ssl, url.host.c_str());  // SNI: a proxy may serve several names
        }
        ws.next_layer().async_handshake(
            asio::ssl::stream_base::client, [&ws, url, done = std::move(done)](beast::error_code ec) mutable {
                done(ec ? TlsFailure(ws.next_layer().native_handle(), url, ec) : std::string());
            });
    }

  private:
    asio::ssl::context tls{asio::ssl::context::tls_client};
    std::string setupError;
};

}  // namespace

template class StreamConnection<TlsLayer>;

std::shared_ptr<Transport::Impl::Connection> MakeTlsConnection(Transport::Impl& owner, uint64_t generation,
                                                               const ServiceUrl& url,
                                                               const std::string& caFile) {
    return std::make_shared<StreamConnection<TlsLayer>>(owner, generation, url, caFile);
}

}  // namespace net::detail

// ws://: the WebSocket straight over TCP.

#include "net/StreamConnection.h"

namespace net::detail {

namespace {

namespace websocket = boost::beast::websocket;

// The layer StreamConnection needs under its WebSocket, here with nothing between it and TCP.
class PlainLayer {
  public:
    using Stream = boost::beast::tcp_stream;

    std::string SetUpError() const { return {}; }
    // emplace destroys a stream already held, so each attempt starts with a new one.
    void Emplace(std::optional<websocket::stream<Stream>>& ws, boost::asio::io_context& context) {
        ws.emplace(context);
    }
    template <class Done>
    void Handshake(websocket::stream<Stream>&, const ServiceUrl&, Done done) {
        // No negotiation takes place, so done runs at once, inside this call.
        done(std::string());
    }
};

}  // namespace

// Makes the compiler generate the template's members for this layer here.
template class StreamConnection<PlainLayer>;

std::shared_ptr<Transport::Impl::Connection> MakePlainConnection(Transport::Impl& owner, uint64_t generation,
                                                                 const ServiceUrl& url) {
    return std::make_shared<StreamConnection<PlainLayer>>(owner, generation, url);
}

}  // namespace net::detail

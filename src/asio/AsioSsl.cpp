// The compiled parts of Asio's TLS streams (see CMakeLists.txt).

#include <boost/asio/ssl/impl/src.hpp>

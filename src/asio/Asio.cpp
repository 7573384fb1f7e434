// The compiled parts of Asio and Beast, once for every program (see CMakeLists.txt).

#include <boost/asio/impl/src.hpp>
#include <boost/beast/src.hpp>

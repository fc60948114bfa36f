// The one unit that compiles the functions Asio, Asio's TLS streams and
// Beast leave out of their headers under separate compilation.
#include <boost/asio/impl/src.hpp>
#include <boost/asio/ssl/impl/src.hpp>
#include <boost/beast/src.hpp>

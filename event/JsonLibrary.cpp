// Boost.JSON's own sources, compiled here once: the library is used from its headers, so the
// program links no shared Boost library and the package depends on none.
#include <boost/json/src.hpp>

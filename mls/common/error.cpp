/*
 * Streams an Error as its description alone, without its family or code.
 */
#include "mls/common/error.h"

#include <ostream>

namespace mls {

std::ostream& operator<<(std::ostream& out, const Error& error) { return out << error.description(); }

}  // namespace mls

/*
 * Keeps the command line and platform reference, and derives the trusted origin from the first
 * accepted Setup address, none before it.
 */
#include "shell/core/delegate/tavorin_delegate.h"

namespace tavorin::shell {

TavorinDelegate::TavorinDelegate(std::vector<std::string> arguments, Platform& platform)
    : arguments_(std::move(arguments)), platform_(platform) {}

std::optional<Origin> TavorinDelegate::trustedOrigin() const {
  if (!localOrigin) {
    return std::nullopt;
  }
  return originOf(*localOrigin);
}

}  // namespace tavorin::shell

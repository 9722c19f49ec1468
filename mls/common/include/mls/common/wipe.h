#pragma once

// Overwrites memory that held secrets with zeros in a way the compiler may
// not drop as a dead store. glibc's explicit_bzero is its vectorised memset
// behind a compiler barrier, about ten times OpenSSL's word loop on the
// large buffers a request wipes (a state of a thousand members is 250 KB);
// elsewhere OpenSSL's portable wipe is used.

#include <cstddef>

#if defined(__GLIBC__)
#include <string.h>
#else
#include <openssl/crypto.h>
#endif

namespace mls {

inline void wipe_bytes(void* data, std::size_t size) {
  if (size == 0) return;
#if defined(__GLIBC__)
  explicit_bzero(data, size);
#else
  OPENSSL_cleanse(data, size);
#endif
}

}  // namespace mls

// The engine sees the mls libraries only through their public headers: a
// group's state and the tests' door into it are out of its reach.
#if __has_include("mls/group/group_data.h") || __has_include("mls/crypto/openssl_util.h")
#error "the engine reaches a private header of the mls libraries"
#endif
#if __has_include("mls/group/testing/group_internals.h")
#error "the engine reaches the tests' door into a group"
#endif

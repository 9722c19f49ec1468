/*
 * Does X25519 key import, public-key export and Diffie-Hellman by calling one provider's X25519
 * key-management and key-exchange functions directly, without EVP key contexts. find_provider
 * fetches the key manager and the exchange by name from the default library context, requires both
 * to come from the same provider, and copies the needed function pointers out of that provider's
 * dispatch tables. provider() builds that table once, in a function-local static, and hands it out
 * only when every pointer is set. import_key, the X25519Key factories, public_key and derive all
 * call through this shared read-only table, and the destructor and move assignment free key
 * objects with the same provider's key_free.
 */
#include "x25519.h"

#include <openssl/core_dispatch.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/params.h>
#include <openssl/provider.h>

#include <memory>
#include <string_view>

#include "openssl_util.h"

namespace mls::crypto::detail {

namespace {

// Byte length of every X25519 private key, public key and shared secret here; imports, the
// public-key export and derive all insist on exactly this length.
constexpr std::size_t kX25519Size = 32;
// Compared with each colon-separated algorithm name the provider reports.
constexpr std::string_view kName = "X25519";

// The X25519 functions of the provider that implements X25519 key
// management in the default library context, looked up once per process and
// never changed after: a process-wide immutable table. The fetched key
// manager and exchange hold a reference on the provider, so it stays loaded
// while the pointers are in use.
struct Provider {
  std::unique_ptr<EVP_KEYMGMT, Deleter<&EVP_KEYMGMT_free>> keymgmt;
  std::unique_ptr<EVP_KEYEXCH, Deleter<&EVP_KEYEXCH_free>> keyexch;
  void* provctx = nullptr;
  OSSL_FUNC_keymgmt_new_fn* key_new = nullptr;
  OSSL_FUNC_keymgmt_free_fn* key_free = nullptr;
  OSSL_FUNC_keymgmt_import_fn* key_import = nullptr;
  OSSL_FUNC_keymgmt_get_params_fn* key_get_params = nullptr;
  OSSL_FUNC_keyexch_newctx_fn* exchange_new = nullptr;
  OSSL_FUNC_keyexch_freectx_fn* exchange_free = nullptr;
  OSSL_FUNC_keyexch_init_fn* exchange_init = nullptr;
  OSSL_FUNC_keyexch_set_peer_fn* exchange_set_peer = nullptr;
  OSSL_FUNC_keyexch_derive_fn* exchange_derive = nullptr;

  // All ten members must be set because callers invoke them with no further null checks; if any
  // one is missing, provider() reports no X25519 at all.
  bool ready() const {
    return provctx != nullptr && key_new != nullptr && key_free != nullptr && key_import != nullptr &&
           key_get_params != nullptr && exchange_new != nullptr && exchange_free != nullptr &&
           exchange_init != nullptr && exchange_set_peer != nullptr && exchange_derive != nullptr;
  }
};

// Whether "X25519" is one of the colon-separated names.
bool names_x25519(std::string_view names) {
  // Takes one name per pass: for "A:X25519" the first pass compares "A" and drops it with its
  // colon; the second finds no colon, so substr with npos takes "X25519" whole. An empty string
  // returns false.
  while (!names.empty()) {
    const std::size_t end = names.find(':');
    if (names.substr(0, end) == kName) return true;
    if (end == std::string_view::npos) break;
    names.remove_prefix(end + 1);
  }
  return false;
}

// The provider's functions for X25519 under one operation; null when absent.
const OSSL_DISPATCH* x25519_functions(const OSSL_PROVIDER* provider, int operation) {
  // Filled in by the query but not consulted, since the table is released right after the search.
  int no_cache = 0;
  const OSSL_ALGORITHM* algorithm = OSSL_PROVIDER_query_operation(provider, operation, &no_cache);
  const OSSL_DISPATCH* found = nullptr;
  // The algorithm array ends at an entry whose names are null; a null array from the query finds
  // nothing. Only the first X25519 entry counts.
  for (const OSSL_ALGORITHM* a = algorithm; a != nullptr && a->algorithm_names != nullptr; ++a) {
    if (names_x25519(a->algorithm_names)) {
      found = a->implementation;
      break;
    }
  }
  // The function tables are the provider's own and outlive the query.
  if (algorithm != nullptr) OSSL_PROVIDER_unquery_operation(provider, operation, algorithm);
  return found;
}

Provider find_provider() {
  Provider p;
  // Null library context and null property query; if this fetch fails, every pointer stays null
  // and ready() is false.
  p.keymgmt.reset(EVP_KEYMGMT_fetch(nullptr, "X25519", nullptr));
  if (!p.keymgmt) return p;
  const OSSL_PROVIDER* provider = EVP_KEYMGMT_get0_provider(p.keymgmt.get());
  // The exchange from the same provider, so that it takes the key objects
  // its key manager makes.
  p.keyexch.reset(EVP_KEYEXCH_fetch(nullptr, "X25519", nullptr));
  // A missing exchange, or one from another provider, returns p with its function pointers unset;
  // p still owns whatever was fetched.
  if (!p.keyexch || EVP_KEYEXCH_get0_provider(p.keyexch.get()) != provider) return p;
  const OSSL_DISPATCH* keymgmt = x25519_functions(provider, OSSL_OP_KEYMGMT);
  const OSSL_DISPATCH* keyexch = x25519_functions(provider, OSSL_OP_KEYEXCH);
  if (keymgmt == nullptr || keyexch == nullptr) return p;
  // Dispatch tables end at function_id 0; unneeded ids are skipped, and a needed id that is absent
  // leaves its pointer null, which ready() catches.
  for (const OSSL_DISPATCH* f = keymgmt; f->function_id != 0; ++f) {
    switch (f->function_id) {
      case OSSL_FUNC_KEYMGMT_NEW:
        p.key_new = OSSL_FUNC_keymgmt_new(f);
        break;
      case OSSL_FUNC_KEYMGMT_FREE:
        p.key_free = OSSL_FUNC_keymgmt_free(f);
        break;
      case OSSL_FUNC_KEYMGMT_IMPORT:
        p.key_import = OSSL_FUNC_keymgmt_import(f);
        break;
      case OSSL_FUNC_KEYMGMT_GET_PARAMS:
        p.key_get_params = OSSL_FUNC_keymgmt_get_params(f);
        break;
      default:
        break;
    }
  }
  for (const OSSL_DISPATCH* f = keyexch; f->function_id != 0; ++f) {
    switch (f->function_id) {
      case OSSL_FUNC_KEYEXCH_NEWCTX:
        p.exchange_new = OSSL_FUNC_keyexch_newctx(f);
        break;
      case OSSL_FUNC_KEYEXCH_FREECTX:
        p.exchange_free = OSSL_FUNC_keyexch_freectx(f);
        break;
      case OSSL_FUNC_KEYEXCH_INIT:
        p.exchange_init = OSSL_FUNC_keyexch_init(f);
        break;
      case OSSL_FUNC_KEYEXCH_SET_PEER:
        p.exchange_set_peer = OSSL_FUNC_keyexch_set_peer(f);
        break;
      case OSSL_FUNC_KEYEXCH_DERIVE:
        p.exchange_derive = OSSL_FUNC_keyexch_derive(f);
        break;
      default:
        break;
    }
  }
  // Every key object and exchange context is later created against this one provider context.
  p.provctx = OSSL_PROVIDER_get0_provider_ctx(provider);
  return p;
}

// Null when the library offers no usable X25519.
const Provider* provider() {
  // Initialized once and thread-safely under the language rules, and never retried, so a failed
  // lookup stays failed for the life of the process.
  static const Provider p = find_provider();
  return p.ready() ? &p : nullptr;
}

// An empty view means that part is absent; otherwise it must be exactly 32 bytes. For example, a
// 31-byte private key returns null before any provider call. selection tells key_import which
// parts to read.
void* import_key(int selection, BytesView private_key, BytesView public_key) {
  const Provider* p = provider();
  if (p == nullptr) return nullptr;
  if ((!private_key.empty() && private_key.size() != kX25519Size) ||
      (!public_key.empty() && public_key.size() != kX25519Size)) {
    return nullptr;
  }
  RawKeyParams params(private_key, public_key);
  void* key = p->key_new(p->provctx);
  if (key == nullptr) return nullptr;
  // On a refused import the fresh key object is freed here, so the caller only ever sees null.
  if (p->key_import(key, selection, params.list) != 1) {
    p->key_free(key);
    return nullptr;
  }
  return key;
}

}  // namespace

X25519Key::~X25519Key() {
  // A key exists only when the provider was found.
  if (key_ != nullptr) provider()->key_free(key_);
}

// Frees the key held here before taking over the other's, then empties the other, so exactly one
// object owns each provider key. Self-assignment changes nothing.
X25519Key& X25519Key::operator=(X25519Key&& other) noexcept {
  if (this != &other) {
    if (key_ != nullptr) provider()->key_free(key_);
    key_ = other.key_;
    other.key_ = nullptr;
  }
  return *this;
}

X25519Key X25519Key::from_private(BytesView private_key) {
  // An empty view gives an empty key without calling the provider; the key-pair selection is
  // requested with only the private part supplied.
  if (private_key.empty()) return {};
  return X25519Key(import_key(OSSL_KEYMGMT_SELECT_KEYPAIR, private_key, {}));
}

X25519Key X25519Key::from_key_pair(BytesView private_key, BytesView public_key) {
  // Both parts must be non-empty here; import_key then requires 32 bytes for each.
  if (private_key.empty() || public_key.empty()) return {};
  return X25519Key(import_key(OSSL_KEYMGMT_SELECT_KEYPAIR, private_key, public_key));
}

X25519Key X25519Key::from_public(BytesView public_key) {
  if (public_key.empty()) return {};
  return X25519Key(import_key(OSSL_KEYMGMT_SELECT_PUBLIC_KEY, {}, public_key));
}

Bytes X25519Key::public_key() const {
  // The export writes into a 32-byte buffer through get_params. A provider failure or a reported
  // size other than 32 yields empty Bytes rather than a partly filled buffer.
  if (key_ == nullptr) return {};
  Bytes out(kX25519Size);
  OSSL_PARAM params[] = {OSSL_PARAM_construct_octet_string(OSSL_PKEY_PARAM_PUB_KEY, out.data(), out.size()),
                         OSSL_PARAM_construct_end()};
  if (provider()->key_get_params(key_, params) != 1 || params[0].return_size != kX25519Size) return {};
  return out;
}

bool X25519Key::derive(const X25519Key& peer, std::uint8_t* out) const {
  if (key_ == nullptr || peer.key_ == nullptr) return false;
  const Provider* p = provider();
  // p needs no null check: a non-empty key can only have been made while provider() returned the
  // table. A fresh exchange context is made per call, so calls share only the read-only table.
  void* exchange = p->exchange_new(p->provctx);
  if (exchange == nullptr) return false;
  std::size_t length = 0;
  // Each step runs only if the previous one returned 1: init with this key, set the peer, then
  // derive at most 32 bytes. The length check refuses a shorter secret.
  const bool ok = p->exchange_init(exchange, key_, nullptr) == 1 && p->exchange_set_peer(exchange, peer.key_) == 1 &&
                  p->exchange_derive(exchange, out, &length, kX25519Size) == 1 && length == kX25519Size;
  // Freed on every path once created, whether or not the derivation succeeded.
  p->exchange_free(exchange);
  return ok;
}

}  // namespace mls::crypto::detail

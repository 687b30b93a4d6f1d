/*
 * Computes SHA-256 through OpenSSL, in pieces or in one call, and CRC-32 through zlib, and writes
 * bytes as lowercase hex. A Sha256 is ready once constructed, takes updates and ends with one
 * finish; a failure in OpenSSL goes to fatal and is not returned.
 */
#include "yvex/hash.hpp"

#include <openssl/evp.h>
#include <zlib.h>

#include "yvex/fatal.hpp"

namespace yvex {

struct Sha256::State {
  EVP_MD_CTX* ctx = nullptr;
  // Freeing a null context is allowed, so a failed creation needs no check here.
  ~State() { EVP_MD_CTX_free(ctx); }
};

Sha256::Sha256() : state_(std::make_unique<State>()) {
  state_->ctx = EVP_MD_CTX_new();
  if (!state_->ctx || EVP_DigestInit_ex(state_->ctx, EVP_sha256(), nullptr) != 1) {
    fatal("SHA-256 could not be initialised");
  }
}
Sha256::~Sha256() = default;
Sha256::Sha256(Sha256&&) noexcept = default;
Sha256& Sha256::operator=(Sha256&&) noexcept = default;

void Sha256::update(std::span<const std::uint8_t> bytes) {
  // An empty span may hold a null pointer and adds nothing to the digest.
  if (!bytes.empty() && EVP_DigestUpdate(state_->ctx, bytes.data(), bytes.size()) != 1) {
    fatal("SHA-256 update failed");
  }
}

// Ends the context: no update or finish may follow on this object.
Sha256Digest Sha256::finish() {
  Sha256Digest out{};
  unsigned int len = 0;
  if (EVP_DigestFinal_ex(state_->ctx, out.data(), &len) != 1 || len != out.size()) {
    fatal("SHA-256 finish failed");
  }
  return out;
}

Sha256Digest sha256(std::span<const std::uint8_t> bytes) {
  Sha256 h;
  h.update(bytes);
  return h.finish();
}

std::string to_hex(std::span<const std::uint8_t> bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (auto b : bytes) {
    out += kDigits[b >> 4];
    out += kDigits[b & 15];
  }
  return out;
}

// Passing the result for one block as `previous` continues it over the next; 0 starts afresh.
std::uint32_t crc32(std::span<const std::uint8_t> bytes, std::uint32_t previous) {
  uLong crc = previous;
  std::size_t done = 0;
  // zlib takes the length as uInt; feed large spans in pieces.
  while (done < bytes.size()) {
    std::size_t n = std::min<std::size_t>(bytes.size() - done, 1u << 30);
    crc = ::crc32(crc, bytes.data() + done, static_cast<uInt>(n));
    done += n;
  }
  return static_cast<std::uint32_t>(crc);
}

}  // namespace yvex

// Windows' side of sha1.h: the system's own cryptography (BCrypt).
#include <windows.h>
#include <bcrypt.h>

#include "util/platform/sha1.h"

namespace vormap {

// Opens and closes the system's SHA-1 provider on each call. It returns false as soon as any
// BCrypt step reports a non-zero status.
bool sha1_digest(const void* data, size_t length, std::array<uint8_t, 20>* digest) {
  BCRYPT_ALG_HANDLE algorithm = nullptr;
  if (BCryptOpenAlgorithmProvider(&algorithm, BCRYPT_SHA1_ALGORITHM, nullptr, 0) != 0) return false;
  BCRYPT_HASH_HANDLE hash = nullptr;
  bool ok = BCryptCreateHash(algorithm, &hash, nullptr, 0, nullptr, 0, 0) == 0;
  const auto* p = static_cast<const uint8_t*>(data);
  while (ok && length > 0) {
    // Each call takes a ULONG length, so the data goes in pieces of at most 2^30 bytes; 3 GiB, for
    // example, goes as three pieces.
    const ULONG piece = length > (1u << 30) ? (1u << 30) : static_cast<ULONG>(length);
    ok = BCryptHashData(hash, const_cast<PUCHAR>(p), piece, 0) == 0;
    p += piece;
    length -= piece;
  }
  ok = ok && BCryptFinishHash(hash, digest->data(), static_cast<ULONG>(digest->size()), 0) == 0;
  // The hash handle is destroyed before the provider it came from is closed.
  if (hash != nullptr) BCryptDestroyHash(hash);
  BCryptCloseAlgorithmProvider(algorithm, 0);
  return ok;
}

}  // namespace vormap

/* MD5 (RFC 1321) and HMAC-MD5 (RFC 2104) for SMTP AUTH CRAM-MD5. Portable. */
#ifndef VOSCA_NET_MD5_H
#define VOSCA_NET_MD5_H

#include <stddef.h>
#include <stdint.h>

enum { MD5_DIGEST_SIZE = 16, MD5_BLOCK_SIZE = 64 };

struct Md5 {
  uint32_t state[4];
  uint64_t length; /* bytes hashed so far */
  uint8_t block[MD5_BLOCK_SIZE];
};

void md5_begin(Md5 *md5);
void md5_add(Md5 *md5, const void *data, size_t length);
void md5_end(Md5 *md5, uint8_t digest[MD5_DIGEST_SIZE]);
void md5_digest(const void *data, size_t length, uint8_t digest[MD5_DIGEST_SIZE]);

void hmac_md5(const void *key, size_t key_length, const void *message, size_t message_length,
              uint8_t digest[MD5_DIGEST_SIZE]);

/* The digest as 32 lower-case hexadecimal digits and a NUL. */
void md5_hex(const uint8_t digest[MD5_DIGEST_SIZE], char text[2 * MD5_DIGEST_SIZE + 1]);

#endif

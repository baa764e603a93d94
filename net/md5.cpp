/*
 * Computes MD5 digests incrementally, and HMAC-MD5 on top of them, with a hexadecimal formatter
 * for the result. An Md5 record is started by md5_begin, fed by any number of md5_add calls and
 * finished by md5_end. md5_end sends the padding and the bit length through md5_add itself, so the
 * last blocks use the same buffering. A record must be begun again before reuse. md5_digest and
 * hmac_md5 run this sequence for inputs given whole.
 */
#include "net/md5.h"

#include <string.h>

/* Per-step left rotations of the four rounds. */
static const uint32_t SHIFTS[4][4] = {{7, 12, 17, 22}, {5, 9, 14, 20}, {4, 11, 16, 23},
                                      {6, 10, 15, 21}};

/* floor(abs(sin(i + 1)) * 2^32), as the algorithm defines its constants. */
static const uint32_t SINES[64] = {
  0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
  0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
  0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
  0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
  0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
  0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
  0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
  0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391,
};

// n always comes from SHIFTS (4 to 23), so the right shift by 32 - n never becomes the undefined
// shift by 32.
static uint32_t rotate(uint32_t x, uint32_t n) { return (x << n) | (x >> (32 - n)); }

// Reads the 64-byte block as sixteen little-endian words and runs the 64 steps on copies of the
// state words. i / 16 picks each step's round function and message word; e.g. step 17 is in round
// 1 and uses word (5 * 17 + 1) % 16 = 6. The results are then added back into the state.
static void transform(uint32_t state[4], const uint8_t block[MD5_BLOCK_SIZE])
{
  uint32_t words[16];
  for (int i = 0; i < 16; ++i)
    words[i] = (uint32_t)block[4 * i] | (uint32_t)block[4 * i + 1] << 8 |
               (uint32_t)block[4 * i + 2] << 16 | (uint32_t)block[4 * i + 3] << 24;
  uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
  for (uint32_t i = 0; i < 64; ++i) {
    uint32_t f, g;
    switch (i / 16) {
    case 0: f = (b & c) | (~b & d); g = i; break;
    case 1: f = (d & b) | (~d & c); g = (5 * i + 1) % 16; break;
    case 2: f = b ^ c ^ d; g = (3 * i + 5) % 16; break;
    default: f = c ^ (b | ~d); g = (7 * i) % 16; break;
    }
    uint32_t next = b + rotate(a + f + SINES[i] + words[g], SHIFTS[i / 16][i % 4]);
    // The registers move one place per step, and the new value enters as b.
    a = d;
    d = c;
    c = b;
    b = next;
  }
  state[0] += a;
  state[1] += b;
  state[2] += c;
  state[3] += d;
}

void md5_begin(Md5 *md5)
{
  md5->state[0] = 0x67452301;
  md5->state[1] = 0xefcdab89;
  md5->state[2] = 0x98badcfe;
  md5->state[3] = 0x10325476;
  md5->length = 0;
}

void md5_add(Md5 *md5, const void *data, size_t length)
{
  const uint8_t *bytes = (const uint8_t *)data;
  // The bytes waiting in the partial block follow from the running total; e.g. after 70 bytes, 6
  // are buffered.
  size_t used = (size_t)(md5->length % MD5_BLOCK_SIZE);
  md5->length += length;
  while (length > 0) {
    size_t n = MD5_BLOCK_SIZE - used < length ? MD5_BLOCK_SIZE - used : length;
    memcpy(md5->block + used, bytes, n);
    used += n;
    bytes += n;
    length -= n;
    // A full block is hashed at once, so block never holds 64 unprocessed bytes between calls.
    if (used == MD5_BLOCK_SIZE) {
      transform(md5->state, md5->block);
      used = 0;
    }
  }
}

void md5_end(Md5 *md5, uint8_t digest[MD5_DIGEST_SIZE])
{
  // The bit count is taken before padding, because the padding's own md5_add calls also raise
  // length.
  uint64_t bits = md5->length * 8;
  static const uint8_t PAD[MD5_BLOCK_SIZE] = {0x80};
  // E.g. 10 buffered bytes get 46 padding bytes to reach 56; 60 buffered bytes get 60 to reach
  // 120, which spills into a second block.
  size_t used = (size_t)(md5->length % MD5_BLOCK_SIZE);
  /* the padding leaves room for the 8-byte length at the end of a block */
  md5_add(md5, PAD, used < 56 ? 56 - used : 120 - used);
  uint8_t length[8];
  for (int i = 0; i < 8; ++i)
    length[i] = (uint8_t)(bits >> (8 * i));
  // The 8 length bytes complete the final block, so the state is final after this call.
  md5_add(md5, length, sizeof length);
  // Each state word is written least significant byte first.
  for (int i = 0; i < 16; ++i)
    digest[i] = (uint8_t)(md5->state[i / 4] >> (8 * (i % 4)));
}

void md5_digest(const void *data, size_t length, uint8_t digest[MD5_DIGEST_SIZE])
{
  Md5 md5;
  md5_begin(&md5);
  md5_add(&md5, data, length);
  md5_end(&md5, digest);
}

// Keys longer than a block are first hashed to 16 bytes; shorter keys are zero-filled to 64 bytes.
// The inner hash covers the key block XOR 0x36 followed by the message. The outer hash covers the
// key block XOR 0x5c followed by the inner digest.
void hmac_md5(const void *key, size_t key_length, const void *message, size_t message_length,
              uint8_t digest[MD5_DIGEST_SIZE])
{
  uint8_t block[MD5_BLOCK_SIZE] = {0};
  if (key_length > MD5_BLOCK_SIZE)
    md5_digest(key, key_length, block);
  else if (key_length > 0)
    memcpy(block, key, key_length);
  uint8_t pad[MD5_BLOCK_SIZE];
  uint8_t inner[MD5_DIGEST_SIZE];
  Md5 md5;
  for (int i = 0; i < MD5_BLOCK_SIZE; ++i)
    pad[i] = block[i] ^ 0x36;
  md5_begin(&md5);
  md5_add(&md5, pad, sizeof pad);
  md5_add(&md5, message, message_length);
  md5_end(&md5, inner);
  for (int i = 0; i < MD5_BLOCK_SIZE; ++i)
    pad[i] = block[i] ^ 0x5c;
  md5_begin(&md5);
  md5_add(&md5, pad, sizeof pad);
  md5_add(&md5, inner, sizeof inner);
  md5_end(&md5, digest);
}

// text needs 33 bytes. Each byte becomes its high nibble's digit followed by its low nibble's
// digit.
void md5_hex(const uint8_t digest[MD5_DIGEST_SIZE], char text[2 * MD5_DIGEST_SIZE + 1])
{
  static const char DIGITS[] = "0123456789abcdef";
  for (int i = 0; i < MD5_DIGEST_SIZE; ++i) {
    text[2 * i] = DIGITS[digest[i] >> 4];
    text[2 * i + 1] = DIGITS[digest[i] & 15];
  }
  text[2 * MD5_DIGEST_SIZE] = 0;
}

/*
 * Builds and reads the byte layouts of a few network messages: ICMP echo requests and the IPv4
 * packets carrying their replies, DNS MX queries and answers, and a reply listing adapter
 * descriptors with DNS server addresses. Each reader takes a buffer and its length and checks
 * offsets against that length before reading. A reader stops on the first field that does not fit,
 * returning 0, an empty result or whatever records it has found so far.
 */
#include "net/net_parsers.h"

#include <string.h>

#include <algorithm>

static uint16_t read_big16(const uint8_t *p) { return (uint16_t)(p[0] << 8 | p[1]); }

static uint16_t read_little16(const uint8_t *p) { return (uint16_t)(p[0] | p[1] << 8); }

static uint32_t read_little32(const uint8_t *p)
{
  return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

static void write_little16(uint8_t *p, uint16_t value)
{
  p[0] = (uint8_t)value;
  p[1] = (uint8_t)(value >> 8);
}

// Sums the bytes as little-endian 16-bit words, an odd last byte as a low byte, then folds carries
// back into 16 bits and complements; e.g. a sum of 0x1FFFE folds to 0xFFFF and yields 0.
uint16_t net_internet_checksum(const uint8_t *bytes, size_t length)
{
  uint32_t sum = 0;
  size_t i = 0;
  for (; i + 1 < length; i += 2)
    sum += read_little16(bytes + i);
  if (i < length)
    sum += bytes[i];
  while (sum >> 16)
    sum = (sum & 0xFFFF) + (sum >> 16);
  return (uint16_t)~sum;
}

void net_build_echo_request(uint8_t request[ECHO_REQUEST_SIZE], uint16_t identifier,
                            uint16_t sequence, uint32_t timestamp)
{
  memset(request, 0, ECHO_REQUEST_SIZE);
  request[0] = 8;
  write_little16(request + 4, identifier);
  write_little16(request + 6, sequence);
  write_little16(request + 8, (uint16_t)timestamp);
  write_little16(request + 10, (uint16_t)(timestamp >> 16)); /* the 32 bits, low word first */
  // The data after the 12-byte header is the bytes 32, 33, 34 and so on, one per data byte.
  for (int i = 0; i < ECHO_DATA_SIZE; ++i)
    request[12 + i] = (uint8_t)(32 + i);
  // The checksum field at bytes 2 and 3 is still zero from the memset when the sum is taken, as
  // the checksum requires.
  write_little16(request + 2, net_internet_checksum(request, ECHO_REQUEST_SIZE));
}

int net_read_echo_reply(const uint8_t *packet, size_t length, EchoReply *reply)
{
  // The high nibble of the first byte is the IP version; the low nibble is the header length in
  // 4-byte words, so 0x45 gives 20.
  if (length < 20 || packet[0] >> 4 != 4)
    return 0;
  /* options make the header longer than 20 bytes */
  size_t header = (size_t)(packet[0] & 0x0F) * 4;
  // The 12 bytes after the IP header hold the ICMP type up to the end of the 32-bit timestamp; the
  // TTL sits at byte 8 of the IP header.
  if (header < 20 || length < header + 12)
    return 0;
  const uint8_t *icmp = packet + header;
  reply->ttl = packet[8];
  reply->type = icmp[0];
  reply->identifier = read_little16(icmp + 4);
  reply->sequence = read_little16(icmp + 6);
  reply->timestamp = read_little32(icmp + 8);
  return 1;
}

std::string net_mx_query(const char *domain, size_t length)
{
  // A trailing dot is dropped, so "mx.org." and "mx.org" give the same query; a leading dot or two
  // dots in a row still fail as empty labels.
  if (length > 0 && domain[length - 1] == '.')
    --length;
  if (length == 0 || length > DNS_MAX_NAME_TEXT)
    return std::string();
  static const uint8_t header[12] = {
    DNS_QUERY_ID >> 8, DNS_QUERY_ID & 0xFF, 0x01, 0x00, 0, 1, 0, 0, 0, 0, 0, 0,
  };
  std::string query((const char *)header, sizeof header);
  size_t start = 0;
  // After the last label `start` becomes length + 1 and ends the loop; "mx.org" yields the labels
  // 2 "mx" and 3 "org".
  while (start <= length) {
    const char *dot = (const char *)memchr(domain + start, '.', length - start);
    size_t end = dot ? (size_t)(dot - domain) : length;
    size_t label = end - start;
    if (label == 0 || label > DNS_MAX_LABEL)
      return std::string();
    query += (char)label;
    query.append(domain + start, label);
    start = end + 1;
  }
  // The root label's zero byte, then type and class as big-endian 16-bit values whose high bytes
  // are zero.
  static const char question_end[5] = {0, 0, DNS_TYPE_MX, 0, DNS_CLASS_IN};
  query.append(question_end, sizeof question_end);
  return query;
}

/* Compression pointers followed per name: a name of 255 bytes has at most
 * 127 labels, so more jumps than that can only be a loop. */
enum { DNS_MAX_JUMPS = 127 };

/* Reads the name at *at. *at moves past the name's bytes in place (up to and
 * including its first pointer); `text`, when given, receives the labels
 * joined with ".". 0 when the name leaves the answer, is longer than 255
 * bytes or loops. */
static int read_name(const uint8_t *answer, size_t length, size_t *at, std::string *text)
{
  size_t position = *at;
  size_t encoded = 0; /* the name's length in labels, as a length limit */
  int jumps = 0;
  bool jumped = false;
  if (text)
    text->clear();
  for (;;) {
    if (position >= length)
      return 0;
    uint8_t label = answer[position];
    if ((label & 0xC0) == 0xC0) {
      if (position + 1 >= length || ++jumps > DNS_MAX_JUMPS)
        return 0;
      // Only the first pointer fixes where the caller resumes: two bytes past it, whatever later
      // jumps visit.
      if (!jumped)
        *at = position + 2;
      jumped = true;
      // The pointer is a 14-bit offset from the start of the answer.
      position = (size_t)(label & 0x3F) << 8 | answer[position + 1];
      continue;
    }
    if (label & 0xC0)
      return 0; /* the reserved label kinds */
    // Each label costs its length byte plus its bytes, the final zero byte included.
    encoded += 1u + label;
    if (encoded > DNS_MAX_NAME || position + 1 + label > length)
      return 0;
    if (label == 0)
      break;
    if (text) {
      if (!text->empty())
        *text += '.';
      text->append((const char *)answer + position + 1, label);
    }
    position += 1u + label;
  }
  if (!jumped)
    *at = position + 1;
  return 1;
}

std::vector<MxRecord> net_read_mx_answer(const uint8_t *answer, size_t length)
{
  std::vector<MxRecord> records;
  if (length < 12)
    return records;
  uint16_t questions = read_big16(answer + 4);
  uint16_t answers = read_big16(answer + 6);
  size_t at = 12;
  // Each question is skipped as its name plus 4 bytes of type and class.
  for (uint16_t i = 0; i < questions; ++i) {
    if (!read_name(answer, length, &at, nullptr) || length - at < 4)
      return records;
    at += 4;
  }
  for (uint16_t i = 0; i < answers; ++i) {
    // A record's fixed part after its name is type, class, 32-bit TTL and data length: 10 bytes.
    if (!read_name(answer, length, &at, nullptr) || length - at < 10)
      return records;
    uint16_t type = read_big16(answer + at);
    uint16_t data_length = read_big16(answer + at + 8);
    at += 10;
    if (length - at < data_length)
      return records;
    size_t data_end = at + data_length;
    if (type == DNS_TYPE_MX) {
      /* the exchange's name must lie in the record's data; its pointers may
       * lead anywhere in the answer */
      size_t name_at = at + 2;
      MxRecord record;
      // MX data needs at least the 2-byte preference and a 1-byte name.
      if (data_length < 3 || !read_name(answer, length, &name_at, &record.name) ||
          name_at > data_end)
        return records;
      record.preference = read_big16(answer + at);
      records.push_back(record);
    }
    at = data_end;
  }
  return records;
}

enum { DHCP_DESCRIPTORS_AT = 32, DHCP_DESCRIPTOR_SIZE = 44 };

void net_read_dhcp_dns_servers(const uint8_t *reply, size_t length, std::vector<uint32_t> *servers,
                               size_t capacity)
{
  if (length < 4)
    return;
  // The adapter count opens the reply; descriptors of 44 bytes start at offset 32, each beginning
  // with the length and offset of its address list.
  uint32_t adapters = read_little32(reply);
  for (uint32_t i = 0; i < adapters; ++i) {
    size_t descriptor = DHCP_DESCRIPTORS_AT + (size_t)i * DHCP_DESCRIPTOR_SIZE;
    if (descriptor > length || length - descriptor < DHCP_DESCRIPTOR_SIZE)
      return;
    uint32_t list_length = read_little32(reply + descriptor);
    uint32_t list_offset = read_little32(reply + descriptor + 4);
    // A descriptor whose list lies outside the reply is skipped rather than ending the read.
    if (list_offset > length || length - list_offset < list_length)
      continue;
    for (uint32_t at = 0; at + 4 <= list_length; at += 4) {
      // `capacity` caps the total list; an address already present is not added again, and each is
      // kept in its stored byte order.
      if (servers->size() >= capacity)
        return;
      uint32_t address;
      memcpy(&address, reply + list_offset + at, 4);
      if (std::find(servers->begin(), servers->end(), address) == servers->end())
        servers->push_back(address);
    }
  }
}

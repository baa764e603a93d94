#ifndef VOSCA_NET_NET_PARSERS_H
#define VOSCA_NET_NET_PARSERS_H

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

/* What the internet functions send and read back, portable so that it is
 * tested and fuzzed on every build: the ICMP echo request and its reply,
 * the DNS mail-exchanger query and its answer, and the DNS server list that
 * the DHCP virtual device of the Windows 9x family returns. Every reader is
 * bounded by the length it is given, whatever the bytes claim. */

/* ICMP echo. */
enum {
  ECHO_REQUEST_SIZE = 44,
  ECHO_DATA_SIZE = 32, /* the payload after the 12 bytes of header and timestamp */
  ECHO_REPLY_TYPE = 0
};

/* RFC 1071: the one's complement of the one's-complement sum of the 16-bit
 * words (an odd last byte padded with zero), in the machine's order. */
uint16_t net_internet_checksum(const uint8_t *bytes, size_t length);

/* The 44-byte request: type 8, code 0, checksum, then identifier, sequence
 * and timestamp in the machine's (little-endian) order, then the bytes 32 to
 * 63. */
void net_build_echo_request(uint8_t request[ECHO_REQUEST_SIZE], uint16_t identifier,
                            uint16_t sequence, uint32_t timestamp);

struct EchoReply {
  uint8_t ttl;
  uint8_t type;
  uint16_t identifier; /* as the request wrote them: the machine's order */
  uint16_t sequence;
  uint32_t timestamp;
};

/* Reads an IPv4 packet as a raw ICMP socket receives it: the ICMP message
 * starts where the header length of the IP header says. 1 when the packet
 * is long enough for the type, identifier, sequence and timestamp. */
int net_read_echo_reply(const uint8_t *packet, size_t length, EchoReply *reply);

/* DNS mail-exchanger lookup (RFC 1035). */
enum {
  DNS_QUERY_ID = 0x5643,
  DNS_TYPE_MX = 15,
  DNS_CLASS_IN = 1,
  DNS_MAX_LABEL = 63,
  DNS_MAX_NAME_TEXT = 253, /* the text of a name: 255 bytes in labels */
  DNS_MAX_NAME = 255
};

/* The query for the MX records of `domain` (n + 18 bytes for a domain of n
 * bytes, a final dot dropped), without the TCP length prefix. Empty for a
 * domain whose labels cannot be encoded: an empty label, a label over 63
 * bytes or a name over 253 bytes would corrupt the length bytes. */
std::string net_mx_query(const char *domain, size_t length);

struct MxRecord {
  std::string name;
  uint16_t preference;
};

/* The MX records of an answer, in the order received. Records of other
 * types (a CNAME before the records of its target, say) are skipped by
 * their data length. Reading stops at the first record that does not fit
 * the answer, whose name is too long or whose compression pointers loop;
 * the records before it are kept. */
std::vector<MxRecord> net_read_mx_answer(const uint8_t *answer, size_t length);

/* The reply of the DHCP virtual device: the adapter count, then from byte
 * 32 one 44-byte descriptor per adapter whose first two 32-bit words give
 * the length and the offset (from the reply's start) of its DNS server
 * addresses. Appends each address (4 bytes, network order as stored) not
 * yet in `servers` while it holds fewer than `capacity`. */
void net_read_dhcp_dns_servers(const uint8_t *reply, size_t length, std::vector<uint32_t> *servers,
                               size_t capacity);

#endif

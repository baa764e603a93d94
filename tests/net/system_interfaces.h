// The system's own view of the network interfaces, from its IP helper
// tables, written the way the IPConfig tests compare them. A unit of its
// own: the IP helper headers bring the automation value tags, which the
// engine's tags (VT_...) cannot meet.
#pragma once

#include <string>

// The interface count, then one line per interface in the table's order:
// type name|addresses|masks|default gateway|description (at most two
// addresses and masks, joined by commas).
std::string systemInterfaceListing();

// The hardware address of each interface as IPConfig writes it, joined by
// blanks.
std::string systemHardwareAddresses();

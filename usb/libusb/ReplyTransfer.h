// How many bytes of a bulk IN transfer count as a reply.
#pragma once

#include <cstdint>

// result and transferred are what libusb_bulk_transfer gave for a read into buffer. A completed
// transfer counts whole. A transfer that timed out after bytes arrived counts only when they
// are exactly one whole packet (its 32-byte header and the DataLength it declares): a unit that
// leaves out the zero-length packet after a reply of a multiple of the packet size ends that
// way. Anything else counts as nothing read.
uint32_t AcceptedReplyBytes(int result, int transferred, const uint8_t* buffer);

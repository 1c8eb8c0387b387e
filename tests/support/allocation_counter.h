#pragma once

namespace support {

// How many times operator new has run in this program, where it links
// allocation_counter.cpp (which replaces the global operator new).
long allocations();

}  // namespace support

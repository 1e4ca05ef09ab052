#pragma once

#include <cstddef>

// A large block (a log's list or bytes: tens of megabytes) written once into
// fresh memory costs the kernel a fault for every 4 KiB of it; huge pages spare
// most of them.
namespace huge_pages {

// Asks for huge pages over the whole 2 MiB pages inside the block, before it
// is first written. Only a hint: nothing changes where the system says no.
void advise(const void *data, std::size_t size);

} // namespace huge_pages

#pragma once

#include <cstddef>

// Asks the system to back a large block that is about to be filled at once
// with large pages. On a virtual machine the first touch of every 4 KiB page
// costs tens of microseconds: the rooms of a large hotel, read and stored at
// logon, touch thousands of them. Only whole 2 MiB stretches inside the block
// can take a large page; a block smaller than that, or a system without
// large pages, is left as it is. Nothing about the block's contents changes.
void AdviseLargePages(void *begin, std::size_t bytes);

// A block of memory for `bytes` that large pages can back (aligned to them,
// its whole 2 MiB stretches advised as above); release with FreeLargeBlock.
// Null when the memory cannot be had.
void *AllocateLargeBlock(std::size_t bytes);
void FreeLargeBlock(void *block);

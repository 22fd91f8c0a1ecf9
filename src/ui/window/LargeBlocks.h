#pragma once

namespace tarn {

// How the C library hands out blocks of a megabyte or more: each in pages of its own,
// never from the heap that small blocks share, and free memory at the heap's top kept
// for reuse up to 32 MiB.
//
// An array that grows by doubling, as the table's row header does with one entry per
// row, is then moved to its larger place by the kernel remapping its pages, where
// from the heap it is copied, and every page it copies into is fresh: at a few
// hundred thousand rows a megabyte or more, each page a fault, in one step of the
// interface thread (6 to 10 ms on a virtual machine, where a fault is dear). The
// library decides this itself by default, but it raises its own bound each time a
// large block is freed, to the size of that block, so that after the first large
// image or listing the arrays grow in the heap again. Keeping the heap's freed top as the library would
// by default after such a block keeps the small blocks it hands out from faulting
// anew.
//
// Call once, at the start of main(). Whether the library took the settings.
bool placeLargeBlocksApart();

// The size from which a block is placed apart.
inline constexpr int largeBlockBytes = 1 << 20;

}  // namespace tarn

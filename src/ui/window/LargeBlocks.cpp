#include "ui/window/LargeBlocks.h"

#include <malloc.h>

namespace tarn {

bool placeLargeBlocksApart()
{
    // Setting either bound stops the library from moving both of them on its own.
    constexpr int keptHeapTop = 32 << 20;
    const bool placed = mallopt(M_MMAP_THRESHOLD, largeBlockBytes) == 1;
    const bool kept = mallopt(M_TRIM_THRESHOLD, keptHeapTop) == 1;
    return placed && kept;
}

}  // namespace tarn

#include "ui/window/LargeBlocks.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <malloc.h>

namespace tarn {
namespace {

// Read back through a volatile, so that the compiler keeps each block it is given.
void* volatile kept = nullptr;

std::size_t placedApartBytes()
{
    return mallinfo2().hblkhd;
}

// A large block freed raises the library's own bound to its size, after which a
// growing array of some megabytes would be copied in the heap at each doubling: with
// the bounds set, one of a megabyte or more still takes pages of its own, and grows
// by having them remapped.
TEST(LargeBlocks, AGrowingArrayKeepsPagesOfItsOwnAfterALargerBlockWasFreed)
{
    ASSERT_TRUE(placeLargeBlocksApart());
    kept = std::malloc(std::size_t{16} << 20);
    ASSERT_NE(kept, nullptr);
    std::memset(kept, 1, std::size_t{16} << 20);
    std::free(kept);

    const std::size_t before = placedApartBytes();
    constexpr std::size_t size = std::size_t{2} << 20;
    kept = std::malloc(size);
    ASSERT_NE(kept, nullptr);
    std::memset(kept, 1, size);
    EXPECT_GE(placedApartBytes(), before + size) << "the array was placed in the heap";
    kept = std::realloc(kept, 2 * size);
    ASSERT_NE(kept, nullptr);
    EXPECT_GE(placedApartBytes(), before + 2 * size) << "the grown array was placed in the heap";
    std::free(kept);

    // A small block stays in the heap.
    const std::size_t apart = placedApartBytes();
    kept = std::malloc(static_cast<std::size_t>(largeBlockBytes) / 4);
    EXPECT_EQ(placedApartBytes(), apart);
    std::free(kept);
}

}  // namespace
}  // namespace tarn

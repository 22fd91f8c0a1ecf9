#include "core/storage/MultipartETag.h"

#include <gtest/gtest.h>

namespace tarn {
namespace {

// The parts' ETags are the MD5s of "part one" and "part two"; the object's, as S3
// computes it, was worked out apart from this code.
TEST(MultipartETag, IsTheMd5OfThePartsMd5sAndTheirNumber) {
    const std::string first = "3303e12af474ca11d85ed2966a932992";
    const std::string second = "3ea4e15b91a17dc76052c56cfcdf67a2";
    const std::string made = "0732917abc3288784e318ac0aab1757a-2";
    // In any order given, quoted or not, in either case.
    EXPECT_EQ(MultipartETag::of({{1, "\"" + first + "\""}, {2, "\"" + second + "\""}}), made);
    EXPECT_EQ(MultipartETag::of({{2, second}, {1, "\"3303E12AF474CA11D85ED2966A932992\""}}), made);
    EXPECT_EQ(MultipartETag::normalised("\"" + made + "\""), made);
    EXPECT_EQ(MultipartETag::normalised("0732917ABC3288784E318AC0AAB1757A-2"), made);

    // No part, or a part whose ETag is no MD5, makes no ETag to compare with.
    EXPECT_EQ(MultipartETag::of({}), std::nullopt);
    EXPECT_EQ(MultipartETag::of({{1, "\"" + first + "\""}, {2, "\"not-an-md5\""}}), std::nullopt);
    EXPECT_EQ(MultipartETag::of({{1, "\"" + first.substr(0, 31) + "g\""}}), std::nullopt);
}

}  // namespace
}  // namespace tarn

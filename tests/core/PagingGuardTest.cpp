#include "core/storage/ListingPagingError.h"
#include "core/storage/PagingGuard.h"

#include <gtest/gtest.h>

#include <functional>

using namespace tarn;

namespace {

S3Listing page(std::vector<std::string> keys, bool truncated, std::optional<std::string> token,
               std::optional<std::string> marker = std::nullopt) {
    S3Listing listing;
    for (std::string& key : keys) {
        if (key.ends_with('/')) {
            listing.prefixes.push_back({std::move(key)});
        } else {
            listing.objects.push_back({std::move(key), 1});
        }
    }
    listing.isTruncated = truncated;
    listing.nextContinuationToken = std::move(token);
    listing.nextMarker = std::move(marker);
    return listing;
}

std::optional<ListingPagingError::Reason> faultOf(const std::function<void()>& pages) {
    try {
        pages();
    } catch (const ListingPagingError& error) {
        return error.reason();
    }
    return std::nullopt;
}

}  // namespace

TEST(PagingGuard, FollowsTokensToTheLastPage) {
    PagingGuard guard;
    EXPECT_EQ(guard.next(page({"a", "b", "d/"}, true, "t1")), "t1");
    // An empty page with a token is S3's way past many deleted versions.
    EXPECT_EQ(guard.next(page({}, true, "t2")), "t2");
    EXPECT_EQ(guard.next(page({}, true, "t3")), "t3");
    EXPECT_EQ(guard.next(page({"c"}, false, std::nullopt)), std::nullopt);
    // The last page may name a token; it is not followed.
    EXPECT_EQ(PagingGuard().next(page({"a"}, false, "ignored")), std::nullopt);
}

TEST(PagingGuard, EndsPagingThatCannotGoOn) {
    using Reason = ListingPagingError::Reason;
    struct Case {
        const char* name;
        std::function<void(PagingGuard&)> pages;
        Reason reason;
    };
    const Case cases[] = {
        {"truncated without a token", [](PagingGuard& g) { g.next(page({"a"}, true, std::nullopt)); },
         Reason::noContinuationToken},
        {"truncated with an empty token", [](PagingGuard& g) { g.next(page({"a"}, true, "")); },
         Reason::noContinuationToken},
        {"the first listing version", [](PagingGuard& g) { g.next(page({"a"}, true, std::nullopt, "a")); },
         Reason::olderListingVersion},
        {"the token ignored, the same token again",
         [](PagingGuard& g) {
             g.next(page({"a", "b"}, true, "t"));
             g.next(page({"a", "b"}, true, "t"));
         },
         Reason::pageRepeated},
        {"the token ignored, a new token each time",
         [](PagingGuard& g) {
             g.next(page({"a", "b/"}, true, "t1"));
             g.next(page({"a", "b/"}, true, "t2"));
         },
         Reason::pageRepeated},
        {"a token given two pages before",
         [](PagingGuard& g) {
             g.next(page({"a"}, true, "t1"));
             g.next(page({"b"}, true, "t2"));
             g.next(page({"c"}, true, "t1"));
         },
         Reason::pageRepeated},
        // Pages in a round under fresh tokens: each page differs from the one just
        // before it, but goes no further than what was listed.
        {"pages A, B, A under fresh tokens",
         [](PagingGuard& g) {
             g.next(page({"a", "b"}, true, "t1"));
             g.next(page({"c", "d/"}, true, "t2"));
             g.next(page({"a", "b"}, true, "t3"));
         },
         Reason::pageRepeated},
        {"a page of entries listed before, in another order",
         [](PagingGuard& g) {
             g.next(page({"a", "b", "c"}, true, "t1"));
             g.next(page({"c", "a"}, true, "t2"));
         },
         Reason::pageRepeated},
        {"a page that goes back before the last entry listed",
         [](PagingGuard& g) {
             g.next(page({"k/1", "k/2"}, true, "t1"));
             g.next(page({"k/0"}, true, "t2"));
         },
         Reason::pageRepeated},
        {"a page that goes no further, after an empty one",
         [](PagingGuard& g) {
             g.next(page({"a", "b"}, true, "t1"));
             g.next(page({}, true, "t2"));
             g.next(page({"b"}, true, "t3"));
         },
         Reason::pageRepeated},
    };
    for (const Case& c : cases) {
        PagingGuard guard;
        EXPECT_EQ(faultOf([&] { c.pages(guard); }), c.reason) << c.name;
    }
    // A page that repeats one before it but ends the listing ends it as it is.
    PagingGuard ending;
    ending.next(page({"a"}, true, "t1"));
    EXPECT_EQ(ending.next(page({"a"}, false, std::nullopt)), std::nullopt);
}

TEST(PagingGuard, FollowsPagesThatOverlapOrGoOnInByteOrder) {
    PagingGuard guard;
    // Keys and folders come in ascending byte order (UTF-8), interleaved.
    EXPECT_EQ(guard.next(page({"a/", "b", "c/"}, true, "t1")), "t1");
    // A page may begin with what the one before ended with, as long as it goes on.
    EXPECT_EQ(guard.next(page({"c/", "d"}, true, "t2")), "t2");
    // "é" comes after every ASCII key: byte order, not the alphabet's.
    EXPECT_EQ(guard.next(page({"e", "\xC3\xA9"}, true, "t3")), "t3");
    EXPECT_EQ(guard.next(page({"\xC3\xA9x"}, false, std::nullopt)), std::nullopt);
}

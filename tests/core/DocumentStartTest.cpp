/*
 * Feeds DocumentStart the pieces of a body in order and checks, piece by piece, whether feed
 * reports a byte of the document itself. A byte-order mark, the declaration, a comment or a
 * document type before the first element never counts, even when cut across pieces.
 */
#include "core/storage/DocumentStart.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using tarn::DocumentStart;

// Which pieces of a body, as they arrive, hold a byte of the document itself other
// than white space: what may stand before the first element never does, wherever a
// piece ends.
TEST(DocumentStart, OnlyTheDocumentsOwnBytesCount) {
    // counted holds one expected answer for each entry of pieces, matched by position.
    const struct Case {
        const char* name;
        std::vector<std::string> pieces;
        std::vector<bool> counted;
    } cases[] = {
        {"spaces, then the document", {" \n", "\t\r\n", "<ListBucketResult>"}, {false, false, true}},
        {"the declaration, then spaces",
         {"<?xml version=\"1.0\" encoding=\"UTF-8\"?>", "\n", " ", "<Error>"},
         {false, false, false, true}},
        {"spaces around the declaration", {"  ", "<?xml version=\"1.0\"?>", "  ", "<a/>"}, {false, false, false, true}},
        {"a declaration cut anywhere", {"<", "?x", "ml ? >", "?", ">", " ", "<a>"}, {false, false, false, false, false,
                                                                                   false, true}},
        {"a byte-order mark", {"\xEF\xBB", "\xBF<?xml version=\"1.0\"?>", " ", "<a>"}, {false, false, false, true}},
        {"a comment holding what looks like an end", {"<!-- a -> b --", ">", " <a>"}, {false, false, true}},
        {"a document type with an internal subset",
         {"<!DOCTYPE r [<!ENTITY e \">\">", "]>", " ", "<r>"},
         {false, false, false, true}},
        {"spaces inside the document", {"<a>", " ", "\n", "x"}, {true, false, false, true}},
        {"plain text", {"Service Unavailable"}, {true}},
        {"a stray byte after the declaration", {"<?xml?>", " x"}, {false, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh DocumentStart for each case, so no state from the case before carries over.
        DocumentStart document;
        for (std::size_t i = 0; i < c.pieces.size(); ++i) {
            // In the cut declaration, none of "<", "?x", "ml ? >", "?", ">" or " " counts; only
            // "<a>" does.
            EXPECT_EQ(document.feed(c.pieces[i]), c.counted[i]) << "piece " << i;
        }
        // Every case holds at least one counted piece, so started() is true at the end of each.
        EXPECT_TRUE(document.started());
    }
}

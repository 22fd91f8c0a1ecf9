/*
 * Picks which names a question lists: with shownLines 5, seven things give four names and more of
 * 3.
 */
#include "app/state/AlertNames.h"

namespace tarn {

AlertNames AlertNames::firstOf(std::size_t total, const std::function<QString(std::size_t)>& nameAt) {
    AlertNames named;
    const std::size_t shown = total <= shownLines ? total : shownLines - 1;
    for (std::size_t i = 0; i < shown; ++i) named.names.push_back(nameAt(i));
    named.more = total - shown;
    return named;
}

}  // namespace tarn

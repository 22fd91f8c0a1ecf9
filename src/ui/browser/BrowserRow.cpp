#include "ui/browser/BrowserRow.h"

#include <unordered_map>
#include <vector>

namespace tarn {

static_assert(sizeof(BrowserRow) == 16, "a row of a long folder costs 16 bytes");

namespace {

// The tasks placeholder rows have shown, each by the number it was given first. A
// handful in a session (an upload of a folder is one task), kept for its length:
// rows of the main thread only.
struct TaskNumbers {
    std::vector<Uuid> ids;
    std::unordered_map<Uuid, std::uint32_t> numbers;
};

TaskNumbers& taskNumbers()
{
    static TaskNumbers table;
    return table;
}

}  // namespace

Uuid BrowserRow::taskID() const
{
    const TaskNumbers& table = taskNumbers();
    return kind == Kind::uploading && position < table.ids.size() ? table.ids[position] : Uuid();
}

void BrowserRow::setTaskID(const Uuid& id)
{
    TaskNumbers& table = taskNumbers();
    const auto [number, added] = table.numbers.try_emplace(id, static_cast<std::uint32_t>(table.ids.size()));
    if (added) {
        table.ids.push_back(id);
    }
    position = number->second;
}

}  // namespace tarn

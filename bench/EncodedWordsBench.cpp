// Decoding the encoded words of one stored metadata value, as the inspector and the
// metadata sheet show it. A stranger chooses the value: the goal is that a value of
// 100 KB decodes in under 10 ms whatever its shape, the time growing with the length
// alone.
#include "core/storage/UserMetadata.h"
#include "core/text/EncodedWords.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

constexpr std::size_t kValueBytes = 100 * 1024;

std::string repeated(std::string_view unit, std::size_t bytes) {
    std::string value;
    value.reserve(bytes + unit.size());
    while (value.size() < bytes) value += unit;
    return value;
}

// The shapes of a value: every "=?" starting a word that never ends; one word of the
// whole value, as a server writes a long one; many short words with space between.
std::string valueOfShape(std::int64_t shape, std::size_t bytes) {
    switch (shape) {
    case 0:
        return repeated("=?cs?Q?x", bytes);
    case 1:
        return "=?UTF-8?B?" + repeated("5YyX5Lqs", bytes) + "?=";
    default:
        return repeated("=?UTF-8?Q?caf=C3=A9?= ", bytes);
    }
}

constexpr const char* kShapeNames[] = {"unended word starts", "one long word", "short words"};

// One value decoded again and again: the encoded words alone, and the whole of what
// the interface shows of a value read (decoded, and made valid UTF-8 text).
void BM_DecodeMetadataValue(benchmark::State& state, std::string (*decode)(std::string_view)) {
    const std::string value = valueOfShape(state.range(0), kValueBytes);
    for (auto _ : state) benchmark::DoNotOptimize(decode(value));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * value.size()));
    state.SetLabel(kShapeNames[state.range(0)]);
}
BENCHMARK_CAPTURE(BM_DecodeMetadataValue, encodedWords, &tarn::EncodedWords::decoded)
    ->DenseRange(0, 2)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_DecodeMetadataValue, shownValue, &tarn::UserMetadata::shownValue)
    ->DenseRange(0, 2)
    ->Unit(benchmark::kMillisecond);

}  // namespace

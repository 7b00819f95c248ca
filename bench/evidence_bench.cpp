// Evidence rendering against plain passes over the same text, at two sizes, so
// that growth faster than linear shows as a rising ratio.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "QuenbyCore/foundation/Uuid.h"
#include "QuenbyCore/memory/evidence/MemoryActivityTextSharing.h"
#include "QuenbyCore/memory/prompts/MemoryPromptBuilder.h"

namespace {

using namespace quenby;

std::string treeText(int lines) {
    std::string t;
    for (int i = 0; i < lines; ++i)
        t += "focused.0." + std::to_string(i) + " role=\"AXStaticText\" value=\"line " + std::to_string(i) +
             " of the document 文本\"\n";
    return t;
}

std::vector<HistoryEvent> events(int count) {
    std::vector<HistoryEvent> out;
    for (int i = 0; i < count; ++i) {
        HistoryEvent e;
        e.id = Uuid::random();
        e.timestamp = Timestamp::fromWholeUnixSeconds(1714554000 + i);
        e.kind = i % 3 ? HistoryEventKind::mouseClick : HistoryEventKind::keyboardTextInput;
        e.application = ApplicationContext{"Mail", 1, "com.example.mail", false};
        e.window = WindowContext{"Inbox", "https://mail.example.com/inbox?x=1", 7};
        out.push_back(std::move(e));
    }
    return out;
}

void BM_EvidenceLines(benchmark::State& state) {
    const auto list = events(static_cast<int>(state.range(0)));
    for (auto _ : state)
        for (const auto& e : list) benchmark::DoNotOptimize(MemoryPromptBuilder::eventEvidenceLine(e));
}

void BM_EvidenceLinesBaseline(benchmark::State& state) {
    const auto list = events(static_cast<int>(state.range(0)));
    for (auto _ : state)
        for (const auto& e : list) benchmark::DoNotOptimize(encodeCompact(json::encodeValue(e)));
}

void BM_Excerpt(benchmark::State& state) {
    const std::string tree = treeText(static_cast<int>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(MemoryPromptBuilder::semanticAccessibilityExcerpt(tree, 2400));
}

void BM_ExcerptBaseline(benchmark::State& state) {
    const std::string tree = treeText(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        std::string copy = tree;
        std::transform(copy.begin(), copy.end(), copy.begin(), [](unsigned char c) { return std::tolower(c); });
        benchmark::DoNotOptimize(copy);
    }
}

std::string sharedActivity(int records) {
    const std::string big(2000, 'x');
    std::string out;
    for (int i = 0; i < records; ++i)
        out += (out.empty() ? "" : "\n") + MemoryPromptBuilder::evidenceRecordLine(
                                               {{"id", std::to_string(i)}, {"editor_value", big + std::to_string(i % 4)}});
    return out;
}

void BM_SharedText(benchmark::State& state) {
    const auto text = sharedActivity(static_cast<int>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(MemoryActivityTextSharing::encode(text));
}

void BM_SharedTextBaseline(benchmark::State& state) {
    const auto text = sharedActivity(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        std::string copy = text;
        benchmark::DoNotOptimize(copy);
    }
}

BENCHMARK(BM_EvidenceLines)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EvidenceLinesBaseline)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Excerpt)->Arg(512)->Arg(5000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExcerptBaseline)->Arg(512)->Arg(5000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SharedText)->Arg(50)->Arg(500)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SharedTextBaseline)->Arg(50)->Arg(500)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

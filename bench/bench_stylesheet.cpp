// Style-sheet costs that screens pay: loading the application's sheet at start-up, styling a
// table cell (every row of every list, on every reload), converting argument texts.
#include <benchmark/benchmark.h>

#include "app/stylesheet/FennowlarkStylesheet.h"
#include "app/stylesheet/KVStyleSheetLogger.h"
#include "app/stylesheet/KVStyleSheetTools.h"
#include "ui/Label.h"

namespace {

// Times loading the sheet from disk, styling one label and converting argument texts. The path
// lookup stays outside the timed loops, and so does the sheet's construction except where loading
// is what is measured. Each benchmark first swaps the shared logger's sink for one that drops its
// text, so that log output does not count.
std::string sheetPath() { return KVStyleSheetTools::getFullFilePath("FennowlarkStylesheet"); }

void quiet() { KVStyleSheetLogger::defaultLogger().setSink([](const std::string&) {}); }

void BM_LoadApplicationSheet(benchmark::State& state) {
    quiet();
    std::string path = sheetPath();
    for (auto _ : state) {
        FennowlarkStylesheet sheet(path);
        benchmark::DoNotOptimize(sheet.stylesDict().size());
    }
}
BENCHMARK(BM_LoadApplicationSheet)->Unit(benchmark::kMicrosecond);

void BM_StyleTableCell(benchmark::State& state) {
    quiet();
    FennowlarkStylesheet sheet(sheetPath());
    auto label = std::make_shared<ui::Label>(ui::Rect(0, 0, 300, 44));
    // The same label is styled again and again, so after the first pass it already carries these
    // styles.
    for (auto _ : state) sheet.styleElementWithStyles(*label, "General.tableView.cell General.tableView.cell2");
}
BENCHMARK(BM_StyleTableCell);

void BM_ConvertArguments(benchmark::State& state) {
    quiet();
    FennowlarkStylesheet sheet(sheetPath());
    const char* texts[] = {"0x412E22", "$mainUIColor", "UIControlStateHighlighted", "yes", "1,234.5", "nil"};
    // One iteration converts all six texts, so the reported time is for six conversions.
    for (auto _ : state)
        for (const char* t : texts) benchmark::DoNotOptimize(sheet.argumentProcessor()->convertArgumentToObject(t));
}
BENCHMARK(BM_ConvertArguments);

}  // namespace

BENCHMARK_MAIN();

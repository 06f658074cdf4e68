// The headless program's pictures of its screens and the images its screens name: loading every
// image of the library (what the start-up's screens ask for, most never drawn), drawing them,
// and a screen's picture painted and written as a PNG.
#include <benchmark/benchmark.h>

#include <QImage>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "ui/ImageLibrary.h"
#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/View.h"
#include "ui/qt/QtApplication.h"
#include "ui/qt/QtImageDecoder.h"
#include "ui/qt/QtRenderer.h"
#include "support/TempFolder.h"

namespace {

std::vector<std::string> libraryImageNames() {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(std::string(FENNOWLARK_RESOURCES_DIR) + "/images"))
        if (e.path().extension() == ".svg") names.push_back(e.path().stem().string() + ".png");
    return names;
}

// Arg 0: every image looked up (sizes for layout); Arg 1: and each drawn once.
void BM_LoadLibraryImages(benchmark::State& state) {
    ui::qt::ensureApplication();
    const auto names = libraryImageNames();
    for (auto _ : state) {
        ui::ImageLibrary::shared().clear();
        ui::qt::releaseDecodedImages();
        for (const auto& name : names) {
            ui::Image image = ui::Image::named(name);
            if (state.range(0)) benchmark::DoNotOptimize(ui::qt::pixelsOf(image).constBits());
            benchmark::DoNotOptimize(image.size());
        }
    }
    state.counters["images"] = double(names.size());
}
BENCHMARK(BM_LoadLibraryImages)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// A phone screen: a full-screen background drawing, a header and rows of text.
std::shared_ptr<ui::View> phoneScreen() {
    auto root = std::make_shared<ui::View>(ui::Rect{0, 0, 320, 480});
    root->setBackgroundColor(ui::Color::white());
    auto background = std::make_shared<ui::ImageView>(ui::Image::named("background_settings.png"));
    background->setFrame({0, 20, 320, 460});
    root->addSubview(background);
    for (int i = 0; i < 9; ++i) {
        auto label = std::make_shared<ui::Label>(ui::Rect{16, 40 + 46.0f * float(i), 288, 30});
        label->setText("Ride " + std::to_string(i + 1) + "   42.7 km   1:53:20");
        root->addSubview(label);
    }
    return root;
}

// Arg 0: a new image for each picture; Arg 1: one buffer painted again.
void BM_ScreenPicturePaint(benchmark::State& state) {
    ui::qt::ensureApplication();
    auto screen = phoneScreen();
    QImage canvas;
    for (auto _ : state) {
        if (state.range(0)) {
            ui::qt::renderInto(*screen, canvas, 2);
        } else {
            canvas = ui::qt::renderToImage(*screen, 2);
        }
        benchmark::DoNotOptimize(canvas.constBits());
    }
}
BENCHMARK(BM_ScreenPicturePaint)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_ScreenPictureWritePng(benchmark::State& state) {
    ui::qt::ensureApplication();
    auto screen = phoneScreen();
    const QImage picture = ui::qt::renderToImage(*screen, 2);
    const testsupport::TempFolder folder("bench-picture");
    const std::string path = (folder / "picture.png").string();
    for (auto _ : state) ui::qt::savePng(picture, path);
    state.counters["bytes"] = double(std::filesystem::file_size(path));
}
BENCHMARK(BM_ScreenPictureWritePng)->Unit(benchmark::kMillisecond);

// As the screen recorder writes: the picture's own buffer becomes the rows and holds the
// compressed bytes; painted again (untimed) before each.
void BM_ScreenPictureWritePngReusing(benchmark::State& state) {
    ui::qt::ensureApplication();
    auto screen = phoneScreen();
    QImage canvas;
    const testsupport::TempFolder folder("bench-picture");
    const std::string path = (folder / "picture.png").string();
    for (auto _ : state) {
        state.PauseTiming();
        ui::qt::renderInto(*screen, canvas, 2);
        state.ResumeTiming();
        ui::qt::savePngReusing(canvas, path);
    }
    state.counters["bytes"] = double(std::filesystem::file_size(path));
}
BENCHMARK(BM_ScreenPictureWritePngReusing)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

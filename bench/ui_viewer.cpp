// What the viewer costs: an image file opened until its text is painted, against QPlainTextEdit
// doing the same; a selection change near the end of a small and of a large text; the row
// breaks of a large text in a proportional font.
#include "image/ImageLoader.h"
#include "image/ViewText.h"
#include "ui/TextLayout.h"
#include "ui/TextViewer.h"

#include <QApplication>
#include <QImage>
#include <QPlainTextEdit>

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <random>

namespace {

constexpr int kWidth = 337;
constexpr int kHeight = 441;

// Temporary image files (a 64-byte header and `size` random bytes), made once per size.
class ImageFiles {
public:
    ~ImageFiles() {
        std::error_code ec;
        for (const auto& [size, path] : paths_)
            std::filesystem::remove(path, ec);
    }

    const std::filesystem::path& get(std::int64_t size) {
        auto [it, added] = paths_.try_emplace(size);
        if (added) {
            it->second = std::filesystem::temp_directory_path() /
                         ("zebrin_bench_" + std::to_string(size) + ".xex");
            std::mt19937 random(static_cast<unsigned>(size));
            std::vector<char> bytes(static_cast<std::size_t>(size + 64));
            for (char& b : bytes)
                b = static_cast<char>(random());
            std::ofstream(it->second, std::ios::binary)
                .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        }
        return it->second;
    }

private:
    std::map<std::int64_t, std::filesystem::path> paths_;
};

ImageFiles& imageFiles() {
    static ImageFiles files;
    return files;
}

QByteArray openViewText(const std::filesystem::path& path) {
    const zebrin::Bytes image = zebrin::loadImage(path);
    QByteArray text(static_cast<qsizetype>(image.size()), Qt::Uninitialized);
    zebrin::buildViewText(image, std::span<char>(text.data(), image.size()));
    return text;
}

template <class Widget> void showSized(Widget& widget) {
    widget.resize(kWidth, kHeight);
    widget.show();
    QApplication::processEvents();
}

void BM_OpenToPainted_TextViewer(benchmark::State& state) {
    const auto& path = imageFiles().get(state.range(0));
    zebrin::TextViewer viewer;
    showSized(viewer);
    QImage frame(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        viewer.setText(openViewText(path));
        viewer.render(&frame);
        benchmark::DoNotOptimize(frame.constBits());
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

void BM_OpenToPainted_QPlainTextEdit(benchmark::State& state) {
    const auto& path = imageFiles().get(state.range(0));
    QPlainTextEdit edit;
    edit.setReadOnly(true);
    showSized(edit);
    QImage frame(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        edit.setPlainText(QString::fromLatin1(openViewText(path)));
        edit.render(&frame);
        benchmark::DoNotOptimize(frame.constBits());
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

// The window's way to select: start, then length; each iteration moves the selection so it
// really changes, and lets the pending paint run.
void BM_SelectionChange_TextViewer(benchmark::State& state) {
    const std::int64_t size = state.range(0);
    zebrin::TextViewer viewer;
    showSized(viewer);
    viewer.setText(openViewText(imageFiles().get(size)));
    QApplication::processEvents();
    std::int64_t turn = 0;
    for (auto _ : state) {
        viewer.setSelStart(size - 5000 + (turn++ % 2) * 1000);
        viewer.setSelLength(3000);
        QApplication::processEvents();
    }
}

// A proportional font breaks rows in one pass over the text.
void BM_ProportionalLayout(benchmark::State& state) {
    const QByteArray text = openViewText(imageFiles().get(state.range(0)));
    zebrin::TextLayout::Advances advances;
    for (std::size_t code = 0; code < advances.size(); ++code)
        advances[code] = 128 + static_cast<std::int32_t>(code % 7) * 64;
    zebrin::TextLayout layout;
    for (auto _ : state) {
        layout.layout(
            std::span<const char>(text.constData(), static_cast<std::size_t>(text.size())),
            advances, 333 * 64);
        benchmark::DoNotOptimize(layout.rowCount());
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

} // namespace

BENCHMARK(BM_OpenToPainted_TextViewer)
    ->Arg(64 << 10)
    ->Arg(1 << 20)
    ->Arg(16 << 20)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenToPainted_QPlainTextEdit)
    ->Arg(64 << 10)
    ->Arg(1 << 20)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenToPainted_QPlainTextEdit)
    ->Arg(16 << 20)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SelectionChange_TextViewer)
    ->Arg(64 << 10)
    ->Arg(16 << 20)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ProportionalLayout)->Arg(16 << 20)->Unit(benchmark::kMillisecond);

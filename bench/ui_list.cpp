// What the position list costs when an image is full of signatures: 64 MiB of "cmc " lists
// 16,777,216 positions. SEARCH in the real window until the list is painted; the last entry
// picked by key and by mouse; DEL in the middle and at the end of the list.
#include "BenchDialogs.h"
#include "ui/PositionList.h"
#include "ui/Unit1.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

constexpr qsizetype kImageSize = qsizetype(64) << 20;

// The window, shown, with 64 MiB of "cmc " as its view text (CMC 2.0 is chosen: one position
// before each signature), searched once. Made once for all the benchmarks.
zebrin::TForm1& fullWindow() {
    static const std::unique_ptr<zebrin::TForm1> form = [] {
        auto f = std::make_unique<zebrin::TForm1>(std::make_unique<BenchDialogs>());
        f->viewtext = QByteArray("cmc ").repeated(kImageSize / 4);
        f->show();
        f->B_searClick();
        QApplication::processEvents();
        return f;
    }();
    return *form;
}

void pressKey(QWidget* widget, Qt::Key key) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(widget, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
    QApplication::sendEvent(widget, &release);
}

void clickAt(QWidget* widget, QPoint at) {
    const QPointF local(at);
    const QPointF global(widget->mapToGlobal(at));
    QMouseEvent press(QEvent::MouseButtonPress, local, global, Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(widget, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, local, global, Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(widget, &release);
}

// SEARCH replaces a list as long as the new one, which is freed on the way.
void BM_SearchAndFill(benchmark::State& state) {
    zebrin::TForm1& form = fullWindow();
    for (auto _ : state) {
        form.B_searClick();
        QApplication::processEvents();
    }
    state.counters["entries"] = form.List1->count();
    state.SetBytesProcessed(state.iterations() * kImageSize);
}

// From the first entry to the last with End, painted.
void BM_PickLastByKey(benchmark::State& state) {
    zebrin::TForm1& form = fullWindow();
    zebrin::PositionList* list = form.List1;
    list->setFocus();
    for (auto _ : state) {
        state.PauseTiming();
        list->selectEntry(0);
        QApplication::processEvents();
        state.ResumeTiming();
        pressKey(list, Qt::Key_End);
        QApplication::processEvents();
    }
    if (list->firstSelected() != list->count() - 1)
        state.SkipWithError("End did not pick the last entry");
}

// The scroll bar dragged to the end, then a click on the last entry, painted.
void BM_PickLastByClick(benchmark::State& state) {
    zebrin::TForm1& form = fullWindow();
    zebrin::PositionList* list = form.List1;
    for (auto _ : state) {
        state.PauseTiming();
        list->selectEntry(0);
        QApplication::processEvents();
        state.ResumeTiming();
        list->verticalScrollBar()->setValue(list->verticalScrollBar()->maximum());
        QApplication::processEvents();
        clickAt(list->viewport(), list->entryRect(list->count() - 1).center());
        QApplication::processEvents();
    }
    if (list->firstSelected() != list->count() - 1)
        state.SkipWithError("the click did not pick the last entry");
}

// DEL of the entry picked `percent` of the way down the list (100: the last), painted.
void BM_Delete(benchmark::State& state) {
    zebrin::TForm1& form = fullWindow();
    zebrin::PositionList* list = form.List1;
    const double where = static_cast<double>(state.range(0)) / 100;
    for (auto _ : state) {
        state.PauseTiming();
        list->selectEntry(static_cast<int>((list->count() - 1) * where));
        QApplication::processEvents();
        state.ResumeTiming();
        form.b_delClick();
        QApplication::processEvents();
    }
    state.counters["entries"] = list->count();
}

BENCHMARK(BM_SearchAndFill)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_PickLastByKey)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PickLastByClick)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Delete)->Arg(50)->Arg(100)->ArgNames({"percent"})->Unit(benchmark::kMillisecond);

} // namespace

// One frame of the panel's animated mark, drawn offscreen as the widget paints
// it, at the sizes the panel shows it (the capsule's and the headers' 32 and
// 34 points, the empty radar's 46), awake (the idle motion, five frames a
// second) and with an event playing (every frame). The baseline is a widget of
// the same size painting one cached image, through the same paint path. A
// second pair repaints the mark inside a shown capsule window, so that the
// window's own work (its backing store, the capsule under the mark) counts too.
// The ratios are printed after the benchmark table.

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QWidget>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>

#include "AmbrelKit/RecordingPanelActions.h"
#include "AmbrelKit/panel/AmbrelFieldMark.h"
#include "AmbrelKit/panel/CapsuleWorkReceiptController.h"
#include "AmbrelKit/panel/WorkCapsuleView.h"
#include "QuenbyCore/foundation/Clock.h"
#include "RatioReporter.h"

namespace {

using namespace ambrel;
using quenby::Timestamp;

QApplication& application() {
    static int argc = 1;
    static char name[] = "field_mark_bench";
    static char* argv[] = {name, nullptr};
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication* instance = new QApplication(argc, argv);
    return *instance;
}

// A widget that paints one cached image filling it, as a mark would at best.
class CachedImageWidget final : public QWidget {
public:
    explicit CachedImageWidget(const QImage& image, QWidget* parent = nullptr) : QWidget(parent), image_(image) {
        setAttribute(Qt::WA_TranslucentBackground);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.drawImage(QPointF(0, 0), image_);
    }

private:
    QImage image_;
};

struct Clocked {
    quenby::ManualClock clock{Timestamp::fromWholeUnixSeconds(1'800'000'000)};
    quenby::ManualScheduler main{clock};
};

QImage target(QSize size) {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

// The mark's own frame rendered into a reused image, as its paint event does.
void BM_MarkFrame(benchmark::State& state) {
    application();
    Clocked c;
    AmbrelFieldMark mark(c.main);
    const double size = static_cast<double>(state.range(0));
    mark.configure(size, state.range(1) != 0, std::nullopt);
    mark.resize(mark.sizeHint());
    QImage image = target(mark.size());
    for (auto _ : state) {
        c.clock.advance(AmbrelFrameTicker::slowInterval);
        image.fill(Qt::transparent);
        mark.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        benchmark::DoNotOptimize(image.constBits());
    }
}

// The same with an event's pulse and rings playing, restarted before it ends.
void BM_MarkEventFrame(benchmark::State& state) {
    application();
    Clocked c;
    AmbrelFieldMark mark(c.main);
    const double size = static_cast<double>(state.range(0));
    mark.configure(size, false, std::nullopt);
    mark.resize(mark.sizeHint());
    QImage image = target(mark.size());
    int frame = 0;
    for (auto _ : state) {
        if (frame++ % 30 == 0) {
            state.PauseTiming();
            mark.configure(size, false, AmbrelFieldEvent{quenby::Uuid::random(), AmbrelFieldEventKind::atRisk,
                                                         c.clock.now(), false});
            state.ResumeTiming();
        }
        c.clock.advance(AmbrelFrameTicker::interval);
        image.fill(Qt::transparent);
        mark.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        benchmark::DoNotOptimize(image.constBits());
    }
}

// The baseline: one cached image of the mark's size, through the same path.
void BM_CachedImage(benchmark::State& state) {
    application();
    Clocked c;
    AmbrelFieldMark mark(c.main);
    mark.configure(static_cast<double>(state.range(0)), false, std::nullopt);
    mark.resize(mark.sizeHint());
    CachedImageWidget widget(mark.renderFrame(mark.now()));
    widget.resize(mark.size());
    QImage image = target(widget.size());
    for (auto _ : state) {
        image.fill(Qt::transparent);
        widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        benchmark::DoNotOptimize(image.constBits());
    }
}

// A tick in the shown capsule window: the mark's frame timer fires, and the
// window repaints what it asked for (the mark with what lies under it) into
// its backing store.
struct CapsuleWindow {
    Clocked c;
    testing::RecordingPanelActions actions;
    CapsuleWorkReceiptController receipts{c.main};
    WorkCapsuleView view{actions, receipts, c.main};
    CapsuleWindow() {
        view.setWindowFlags(Qt::FramelessWindowHint);
        view.setAttribute(Qt::WA_TranslucentBackground);
        view.show();
        QApplication::processEvents();
    }
};

void BM_CapsuleTick(benchmark::State& state) {
    application();
    CapsuleWindow window;
    for (auto _ : state) {
        window.c.main.advance(AmbrelFrameTicker::slowInterval);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
    }
}

// The baseline in the same window: a cached image over the mark's rectangle.
void BM_CapsuleCachedImage(benchmark::State& state) {
    application();
    CapsuleWindow window;
    AmbrelFieldMark& orb = window.view.orb();
    auto* stand = new CachedImageWidget(orb.renderFrame(orb.now()), &window.view);
    stand->setGeometry(orb.geometry());
    orb.hide();
    stand->show();
    QApplication::processEvents();
    for (auto _ : state) {
        stand->update();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
    }
}

void sizes(benchmark::internal::Benchmark* b) {
    for (int size : {32, 34, 46})
        for (int active : {0, 1}) b->Args({size, active});
}

BENCHMARK(BM_CachedImage)->Arg(32)->Arg(34)->Arg(46);
BENCHMARK(BM_MarkFrame)->Apply(sizes);
BENCHMARK(BM_MarkEventFrame)->Arg(32)->Arg(46);
BENCHMARK(BM_CapsuleCachedImage);
BENCHMARK(BM_CapsuleTick);

// Keeps each benchmark's time per iteration for the summary.
}  // namespace

int main(int argc, char** argv) {
    application();
    auto seconds = quenby::bench::runBenchmarks(argc, argv, /*byFullName=*/true);
    if (!seconds) return 1;

    auto& s = *seconds;
    auto report = [&](const std::string& name, const std::string& baseline) {
        if (!s.count(name) || !s.count(baseline)) return;
        std::printf("%-28s %7.1f us, %-26s %6.1f us: ratio %.1fx\n", name.c_str() + 3, s[name] * 1e6,
                    baseline.c_str() + 3, s[baseline] * 1e6, s[name] / s[baseline]);
    };
    for (const char* size : {"32", "34", "46"}) {
        const std::string baseline = std::string("BM_CachedImage/") + size;
        for (const char* active : {"0", "1"}) report(std::string("BM_MarkFrame/") + size + "/" + active, baseline);
        report(std::string("BM_MarkEventFrame/") + size, baseline);
    }
    report("BM_CapsuleTick", "BM_CapsuleCachedImage");
    return 0;
}

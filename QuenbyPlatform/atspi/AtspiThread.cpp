#include "QuenbyPlatform/atspi/AtspiThread.h"

#include <pthread.h>

#include <atspi/atspi.h>

// libatspi answers roles, names, states and children from its cache, which it
// keeps current from the bus's change signals, only while this loop is set
// (atspi_event_main sets it for a loop on GLib's default context). The AT-SPI
// thread runs such a loop on its own context and sets it itself; without it
// every one of those reads is a round trip to the application.
extern "C" GMainLoop* atspi_main_loop;

namespace quenby::platform::atspi {

namespace {

// A thread busy with one task for longer than this may hold focus events back.
constexpr std::chrono::milliseconds kStallBudget{200};

}  // namespace

AtspiThread& AtspiThread::shared() {
    static AtspiThread* thread = new AtspiThread();
    return *thread;
}

AtspiThread::Busy::Busy() {
    auto& thread = shared();
    if (thread.busyDepth_++ == 0) thread.busySince_.store(steadyMicroseconds());
}

AtspiThread::Busy::~Busy() {
    auto& thread = shared();
    if (--thread.busyDepth_ == 0) thread.busySince_.store(0);
}

bool AtspiThread::stalled() const {
    const int64_t since = busySince_.load();
    return since != 0 &&
           steadyMicroseconds() - since > std::chrono::duration_cast<std::chrono::microseconds>(kStallBudget).count();
}

void AtspiThread::post(std::function<void()> task) { attach(g_idle_source_new(), std::move(task)); }

void AtspiThread::postWithin(unsigned seconds, std::function<void()> task) {
    attach(g_timeout_source_new_seconds(seconds), std::move(task));
}

void AtspiThread::attach(GSource* source, std::function<void()> task) {
    auto* heap = new std::function<void()>(std::move(task));
    g_source_set_priority(source, G_PRIORITY_DEFAULT);
    g_source_set_callback(
        source,
        [](gpointer data) -> gboolean {
            Busy busy;
            (*static_cast<std::function<void()>*>(data))();
            return G_SOURCE_REMOVE;
        },
        heap, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
    g_source_attach(source, context_);
    g_source_unref(source);
}

AtspiThread::AtspiThread() {
    context_ = g_main_context_new();
    std::promise<void> started;
    auto startedFuture = started.get_future();
    std::thread([this, &started] {
        threadId_ = std::this_thread::get_id();
        pthread_setname_np(pthread_self(), "atspi");
        g_main_context_push_thread_default(context_);
        const int status = atspi_init();
        initialized_ = status == 0 || status == 1;
        if (initialized_) {
            atspi_set_main_context(context_);
            atspi_set_timeout(kCallTimeoutMilliseconds, -1);
        }
        loop_ = g_main_loop_new(context_, FALSE);
        if (initialized_) atspi_main_loop = loop_;
        started.set_value();
        g_main_loop_run(loop_);
    }).detach();
    startedFuture.wait();
}

GSource* attachedSource(GSource* source, GSourceFunc callback, void* data) {
    g_source_set_callback(source, callback, data, nullptr);
    g_source_attach(source, AtspiThread::shared().context());
    return source;
}

void removeSource(GSource*& source) {
    if (!source) return;
    g_source_destroy(source);
    g_source_unref(std::exchange(source, nullptr));
}

}  // namespace quenby::platform::atspi

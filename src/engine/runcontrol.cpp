#include "runcontrol.h"

#include <QCoreApplication>
#include <QThread>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace cribanel {

namespace {
thread_local RunControl* t_current = nullptr;

RunOutcome runCatching(const RunWork& work)
{
    RunOutcome outcome;
    try {
        work();
    } catch (const Cancelled&) {
        outcome.cancelled = true;
    } catch (...) {
        outcome.error = std::current_exception();
    }
    return outcome;
}
}  // namespace

RunScope::RunScope(RunControl& control) : m_saved(t_current) { t_current = &control; }
RunScope::~RunScope() { t_current = m_saved; }

RunControl* RunControl::current() { return t_current; }

void RunControl::throwIfCancelled()
{
    if (t_current && t_current->cancelled())
        throw Cancelled{};
}

void RunControl::report(const QString& text)
{
    if (t_current && t_current->onReport)
        t_current->onReport(text);
}

void RunControl::onMainThread(const std::function<void()>& f)
{
    RunControl* rc = t_current;
    QCoreApplication* app = QCoreApplication::instance();
    if (!rc || !app || QThread::currentThread() == app->thread()) {
        f();
        return;
    }
    struct Call {
        std::mutex m;
        std::condition_variable cv;
        bool started = false, done = false, abandoned = false;
        std::exception_ptr error;
    };
    auto call = std::make_shared<Call>();
    // `f` stays alive while this thread waits; once the wait is abandoned the
    // posted call does nothing.
    QMetaObject::invokeMethod(
        app,
        [call, &f] {
            {
                std::lock_guard lock(call->m);
                if (call->abandoned)
                    return;
                call->started = true;
            }
            try {
                f();
            } catch (...) {
                call->error = std::current_exception();
            }
            {
                std::lock_guard lock(call->m);
                call->done = true;
            }
            call->cv.notify_all();
        },
        Qt::QueuedConnection);
    std::unique_lock lock(call->m);
    while (!call->done) {
        if (!call->started && rc->cancelled()) {
            call->abandoned = true;
            throw Cancelled{};
        }
        call->cv.wait_for(lock, std::chrono::milliseconds(20));
    }
    if (call->error)
        std::rethrow_exception(call->error);
}

void runOnThreads(int extra, const std::function<void(int)>& body)
{
    RunControl* control = t_current;
    std::vector<std::thread> threads;
    for (int i = 1; i <= extra; ++i) {
        try {
            threads.emplace_back([control, &body, i] {
                if (control) {
                    RunScope scope(*control);
                    body(i);
                } else {
                    body(i);
                }
            });
        } catch (const std::system_error&) {
            break;  // no more threads: the others do the work
        }
    }
    struct Join {
        std::vector<std::thread>& threads;
        ~Join()
        {
            for (std::thread& t : threads)
                t.join();
        }
    } join{threads};
    body(0);
}

int threadsFor(int items, int cap)
{
    const int cores = int(std::max(1u, std::thread::hardware_concurrency()));
    return std::max(1, std::min({cores, items, cap}));
}

void runHere(const RunWork& work, const RunDone& done)
{
    const RunOutcome outcome = runCatching(work);
    if (done)
        done(outcome);
}

// ---------------------------------------------------------------------------

struct EngineRunner::State {
    RunControl control;
    RunWork work;
    RunOutcome outcome;
    quint64 serial = 0;
    std::mutex m;
    std::condition_variable cv;
    bool ended = false;

    void waitEnded()
    {
        std::unique_lock lock(m);
        cv.wait(lock, [this] { return ended; });
    }
};

EngineRunner::EngineRunner(QObject* parent) : QObject(parent)
{
    // One worker thread for the runner's life: the engine's connection is
    // always used from it, and its memory stays warm from run to run.
    m_thread = new QThread;
    m_thread->setObjectName(QStringLiteral("cribanel-engine"));
    m_thread->setStackSize(kStackBytes);
    m_worker = new QObject;
    m_worker->moveToThread(m_thread);
    m_thread->start();
}

EngineRunner::~EngineRunner()
{
    if (m_state) {
        m_state->control.cancel();
        m_state->waitEnded();
    }
    m_thread->quit();
    m_thread->wait();
    delete m_worker;
    delete m_thread;
}

bool EngineRunner::start(RunWork work, RunDone done)
{
    if (m_state)
        return false;
    static quint64 serials = 0;
    auto state = std::make_shared<State>();
    state->work = std::move(work);
    state->serial = ++serials;
    // Reports reach the window through its event loop; a report still queued
    // when the runner is gone is dropped with it.
    state->control.onReport = [this](const QString& text) {
        QMetaObject::invokeMethod(this, [this, text] { emit progress(text); }, Qt::QueuedConnection);
    };
    m_state = state;
    m_done = std::move(done);
    emit started();
    QMetaObject::invokeMethod(m_worker, [this, state] {
        {
            RunScope scope(state->control);
            state->outcome = runCatching(state->work);
            // A cancel that came while the work was finishing still wins: the
            // window asked for everything to stay as it was.
            if (state->control.cancelled())
                state->outcome = RunOutcome{true, {}};
            state->work = nullptr;  // what the work captured is released on its own thread
        }
        // The end is posted while the runner surely lives (it waits for `ended`).
        const quint64 serial = state->serial;
        QMetaObject::invokeMethod(this, [this, serial] {
            if (m_state && m_state->serial == serial)
                workEnded();
        }, Qt::QueuedConnection);
        {
            std::lock_guard lock(state->m);
            state->ended = true;
        }
        state->cv.notify_all();
    }, Qt::QueuedConnection);
    return true;
}

void EngineRunner::cancel()
{
    if (m_state)
        m_state->control.cancel();
}

void EngineRunner::cancelAndWait()
{
    if (!m_state)
        return;
    m_state->control.cancel();
    workEnded();
}

void EngineRunner::workEnded()
{
    m_state->waitEnded();
    // A cancel asked for on this thread before the end was seen here wins,
    // even when the worker got to its end first.
    const RunOutcome outcome = m_state->control.cancelled() ? RunOutcome{true, {}} : m_state->outcome;
    m_state.reset();
    RunDone done = std::move(m_done);
    m_done = nullptr;
    if (done)
        done(outcome);
    emit finished();
}

}  // namespace cribanel

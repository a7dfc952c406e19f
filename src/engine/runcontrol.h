#pragma once
// Long engine work (reading tables, running a query, writing an export) runs
// on a worker thread of its own, with a large stack, while the window that
// started it stays responsive. The work reports progress and stops promptly
// when it is cancelled; the window receives the outcome on its own thread.
#include <QObject>
#include <QString>

#include <atomic>
#include <exception>
#include <functional>
#include <memory>

class QThread;

namespace cribanel {

// Thrown inside a run that was cancelled. Deliberately not an Error: nothing
// reports it, and code that re-words errors lets it pass unchanged.
struct Cancelled {};

// What a run can see of its control: the cancel request and a way to say
// what it is doing. Reached from anywhere in the run through current().
class RunControl {
public:
    RunControl() = default;
    RunControl(const RunControl&) = delete;
    RunControl& operator=(const RunControl&) = delete;

    void cancel() { m_cancelled.store(true, std::memory_order_relaxed); }
    bool cancelled() const { return m_cancelled.load(std::memory_order_relaxed); }

    // The control of the run this thread is doing, or nullptr (plain synchronous calls).
    static RunControl* current();
    // Throws Cancelled when this thread's run was cancelled; nothing outside a run.
    static void throwIfCancelled();
    // Tells the window what the run is doing now; nothing outside a run.
    static void report(const QString& text);
    // Runs `f` on the application's main thread and waits for it: dialogs
    // asked for by the work (a table password) are shown there. Outside a run,
    // or on the main thread, `f` runs at once. Throws Cancelled when the run
    // is cancelled before `f` started.
    static void onMainThread(const std::function<void()>& f);

    // Set by the runner: where reports go (called on the worker thread).
    std::function<void(const QString&)> onReport;

private:
    std::atomic<bool> m_cancelled{false};
};

// Makes `control` this thread's run control while it lives: the runner does
// it on its worker; tools and tests may run work on their own thread.
class RunScope {
public:
    explicit RunScope(RunControl& control);
    ~RunScope();
    RunScope(const RunScope&) = delete;
    RunScope& operator=(const RunScope&) = delete;

private:
    RunControl* m_saved;
};

// Numbered pieces of one job (items 0..n-1) shared among threads, each
// taking the next; once an item has failed, no later one is handed out and
// the later ones running may stop (abandoned()), while earlier ones still
// run: the failure that counts is the first in item order, as when the items
// run one by one.
class WorkQueue {
public:
    explicit WorkQueue(int items) : m_items(items), m_firstFailure(items) {}
    int items() const { return m_items; }
    // The next item, or -1 when none is left to start.
    int take()
    {
        const int k = m_next.fetch_add(1);
        return k < m_items && k <= m_firstFailure.load() ? k : -1;
    }
    void failed(int item)
    {
        int f = m_firstFailure.load();
        while (item < f && !m_firstFailure.compare_exchange_weak(f, item)) {
        }
    }
    // The first item that failed; items() when none did.
    int firstFailure() const { return m_firstFailure.load(); }
    bool abandoned(int item) const { return m_firstFailure.load() < item; }
    // No further item starts, and every running one is abandoned.
    void stop() { m_firstFailure.store(-1); }

private:
    const int m_items;
    std::atomic<int> m_next{0};
    std::atomic<int> m_firstFailure;
};

// Runs `body(i)` on the calling thread (i = 0) and on `extra` more threads
// (i = 1..), each under the calling thread's run control, and returns when
// every one has ended. Fewer threads run when the system gives no more.
// `body` must not throw on the extra threads.
void runOnThreads(int extra, const std::function<void(int)>& body);

// The threads worth using for one job of `items` pieces: one per core, at
// most `items` and `cap`.
int threadsFor(int items, int cap);

// How a run ended.
struct RunOutcome {
    bool cancelled = false;
    std::exception_ptr error;  // the exception the work threw, if any
    bool ok() const { return !cancelled && !error; }
};

using RunWork = std::function<void()>;
using RunDone = std::function<void(const RunOutcome&)>;

// Runs `work` right here, then `done` with its outcome: the synchronous way,
// for callers without a window of their own.
void runHere(const RunWork& work, const RunDone& done);

// One run at a time on the runner's worker thread. `done` is called on the
// thread that owns the runner, after the work has ended; the runner emits started()
// before the work starts, progress() while it runs and finished() after done.
class EngineRunner : public QObject {
    Q_OBJECT
public:
    // Stack of the worker: deeply nested input is parsed and run there.
    static constexpr unsigned kStackBytes = 16u * 1024u * 1024u;

    explicit EngineRunner(QObject* parent = nullptr);
    // Cancels a run still going, waits for it and ends the worker; the run's `done` is not called.
    ~EngineRunner() override;

    bool isRunning() const { return m_state != nullptr; }
    // Starts `work`; returns false (and does nothing) while another run is going.
    bool start(RunWork work, RunDone done);
    // Asks the running work to stop; it ends with outcome.cancelled.
    void cancel();
    // Cancels and blocks until the work has ended, then calls `done`.
    void cancelAndWait();

signals:
    void started();
    void progress(const QString& text);
    void finished();

private:
    void workEnded();

    struct State;
    std::shared_ptr<State> m_state;
    QThread* m_thread = nullptr;
    QObject* m_worker = nullptr;  // lives in m_thread: the work is posted to it
    RunDone m_done;
};

}  // namespace cribanel

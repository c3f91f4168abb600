#include "console/access/PrintWorker.h"

#include <atomic>
#include <condition_variable>
#include <mutex>

#include <QDeadlineTimer>
#include <QList>
#include <QPointer>
#include <QThread>
#include <QTimer>

#include "console/access/WMIPrint.h"
#include "platform/TsanAnnotations.h"

namespace hlv {

namespace {

// A request's call goes to its lane, and its answer back, as a Qt queued event. Qt orders
// them under locks of its own that ThreadSanitizer cannot see in an uninstrumented Qt: the
// two hand-offs are told to it here, on a token the request carries, so that what a call
// writes and its answer reads counts as ordered, while a dropped answer's state read
// anyway still shows as the race it is.
using HandOffToken = std::shared_ptr<char>;

void handOff(const HandOffToken& token)
{
    tsan::release(token.get());
}

void takeOver(const HandOffToken& token)
{
    tsan::acquire(token.get());
}

} // namespace

// A call's question to the window's thread (askWindow) and its answer. The lane posts the
// question and waits under the mutex; the window's thread answers it, or releases it when
// the call's request is dropped. Nothing is posted to the worker once it was released: a
// worker releases every wait before it goes.
struct PrintWorker::WindowWait
{
    std::mutex mutex;
    std::condition_variable changed;
    QObject* window = nullptr; // the worker, on the window's thread
    bool released = false;
    quint64 asked = 0;    // the questions put so far
    quint64 answered = 0; // the question last answered, and its answer
    std::optional<QString> answer;

    // The window's thread says what it wrote to the lane also on the object itself: its
    // locks may be taken inside Qt's event dispatch, where ThreadSanitizer is told to look
    // away (scripts/tsan-suppressions.txt).
    void release()
    {
        {
            const std::lock_guard lock(mutex);
            released = true;
            tsan::release(this);
        }
        changed.notify_all();
    }
};

namespace {

thread_local std::shared_ptr<PrintWorker::WindowWait> t_wait;
thread_local bool t_onLane = false;
thread_local bool t_attended = true;
thread_local bool t_connectionLost = false;
std::atomic<int> g_runningLanes{0};

// The objects of a lane: its thread, the object on it that runs its calls, and the object on
// the window's thread that takes its answers and its end for the worker.
struct LaneObjects
{
    QThread* thread;
    QObject* lane;
    QObject* inbox;
};

// Frees a lane whose thread has ended, on the window's thread: its lane object first (it
// belongs to that thread), then its inbox and the thread. Nothing of a lane is freed by the
// lane's own thread, and nothing it signals to is freed or disconnected while its thread
// runs: Qt tidies a connection away on whichever thread uses it last, and the window's
// thread, which called its slot, must be the one.
void freeEnded(const LaneObjects& objects)
{
    tsan::acquire(&g_runningLanes); // see laneEnded()
    delete objects.lane;
    delete objects.inbox;
    delete objects.thread;
}

// The last thing a lane's thread does with anything of ours (run on that thread as its event
// loop has ended): what it did is handed to the window's thread, which frees the lane once
// it sees the thread ended.
void laneEnded()
{
    tsan::release(&g_runningLanes);
    --g_runningLanes;
}

// The lanes that close() left to a server that did not answer (the window's thread only).
// Each is freed once its call has returned and its thread has ended: at the next close(),
// else at the end of the process, which waits a moment for them. A program that ends while
// one still waits (main() leaves it to the process's end) frees none.
class AbandonedLanes
{
public:
    ~AbandonedLanes() { free(QDeadlineTimer(1000)); }
    void add(const LaneObjects& lane)
    {
        free(QDeadlineTimer(0));
        m_lanes.append(lane);
    }
    void free(QDeadlineTimer deadline)
    {
        m_lanes.removeIf([deadline](const LaneObjects& lane) {
            if (!lane.thread->wait(deadline)) {
                return false;
            }
            freeEnded(lane);
            return true;
        });
    }

private:
    QList<LaneObjects> m_lanes;
};

AbandonedLanes& abandonedLanes()
{
    static AbandonedLanes lanes;
    return lanes;
}

} // namespace

// The part of a lane that lives on the lane's thread: its connection and the calls it runs.
class PrintLane : public QObject
{
    Q_OBJECT

public:
    PrintLane(PrintSystem& printSystem, QString server)
        : m_printSystem(printSystem)
        , m_server(std::move(server))
    {}

    // On the lane's thread.
    // call is left empty: what it holds (the state its request shares with the window) is let
    // go here, before the answer is handed back, so that the window's thread holds it last.
    void run(quint64 id, PrintWorker::Call& call, bool attended, bool closeAfter, const HandOffToken& token,
             std::shared_ptr<PrintWorker::WindowWait> wait)
    {
        takeOver(token);
        t_onLane = true;
        t_attended = attended;
        t_wait = std::move(wait);
        if (!m_connection && !m_server.isEmpty()) {
            // Each call tries again: a server lost a moment ago may be back.
            m_connectError.clear();
            m_connection = m_printSystem.connect(m_server, &m_connectError);
            if (!m_connection && m_connectError.isEmpty()) {
                m_connectError = QStringLiteral("The print server \"%1\" cannot be reached.").arg(m_server);
            }
        }
        t_connectionLost = false;
        call(m_connection.get(), m_server.isEmpty() ? QStringLiteral("No print server is named.") : m_connectError);
        call = nullptr;
        // The window's thread may have released the wait meanwhile (a drop or a close): what
        // it wrote there is taken over before this thread lets the wait go, perhaps last.
        if (t_wait) {
            tsan::acquire(t_wait.get());
        }
        t_wait.reset();
        t_attended = true;
        if (t_connectionLost) {
            m_connection.reset();
        }
        if (closeAfter) {
            finish();
        }
        handOff(token);
        Q_EMIT done(id);
    }

    // On the lane's thread: the connection goes, on this thread, then the thread ends (and
    // the window's thread frees this object).
    void finish()
    {
        // The window's thread read the connection's answers for every answer it took (see
        // answered()).
        tsan::acquire(this);
        m_connection.reset();
        QThread::currentThread()->quit();
    }

    // A call found the server gone: the next call connects again.
    void forgetConnection() { m_connection.reset(); }

Q_SIGNALS:
    void done(quint64 id);

private:
    PrintSystem& m_printSystem;
    QString m_server;
    std::unique_ptr<PrintServer> m_connection;
    QString m_connectError;
};

PrintWorker::PrintWorker(PrintSystem& printSystem, QObject* parent)
    : QObject(parent)
    , m_printSystem(printSystem)
{}

PrintWorker::~PrintWorker()
{
    close();
}

int PrintWorker::runningLanes()
{
    return g_runningLanes.load();
}

void PrintWorker::connectionLost()
{
    t_connectionLost = true;
}

bool PrintWorker::currentCallAttended()
{
    return !t_onLane || t_attended;
}

bool PrintWorker::onLane()
{
    return t_onLane;
}

std::optional<QString> PrintWorker::askWindow(std::function<std::optional<QString>()> ask)
{
    const std::shared_ptr<WindowWait> wait = t_wait;
    if (!t_onLane || !wait) {
        return std::nullopt;
    }
    std::unique_lock lock(wait->mutex);
    tsan::acquire(wait.get());
    if (wait->released) {
        return std::nullopt;
    }
    // Each question its own answer: one call may ask again (a password the server refused).
    const quint64 question = ++wait->asked;
    QMetaObject::invokeMethod(wait->window, tsan::handedOver([wait, question, ask = std::move(ask)] {
                                  {
                                      const std::lock_guard check(wait->mutex);
                                      tsan::acquire(wait.get());
                                      if (wait->released) {
                                          return; // dropped before the window came to it
                                      }
                                  }
                                  std::optional<QString> answer = ask();
                                  {
                                      const std::lock_guard done(wait->mutex);
                                      wait->answer = std::move(answer);
                                      wait->answered = question;
                                      tsan::release(wait.get());
                                  }
                                  wait->changed.notify_all();
                              }),
                              Qt::QueuedConnection);
    wait->changed.wait(lock, [&] {
        tsan::acquire(wait.get());
        return wait->answered == question || wait->released;
    });
    return wait->released ? std::nullopt : std::exchange(wait->answer, std::nullopt);
}

PrintWorker::Lane PrintWorker::startLane(const QString& server)
{
    Lane lane;
    lane.thread = new QThread;
    lane.thread->setObjectName(QStringLiteral("print:") + server);
    lane.worker = new PrintLane(m_printSystem, server);
    lane.worker->moveToThread(lane.thread);
    ++g_runningLanes;
    connect(lane.thread, &QThread::finished, lane.thread, &laneEnded, Qt::DirectConnection);
    // The lane's answers and its end come to its inbox, which lives until the lane is freed
    // (see freeEnded()), and go on to the worker while it has the lane: a worker that closed
    // or went meanwhile hears nothing.
    lane.inbox = new QObject;
    QPointer<PrintWorker> self = this;
    PrintLane* worker = lane.worker;
    connect(
        lane.worker, &PrintLane::done, lane.inbox,
        [self, worker](quint64 id) {
            if (self && !self->m_closed) {
                // What the lane wrote for the answer is taken over in answered().
                tsan::release(worker);
                self->answered(id);
            }
        },
        Qt::QueuedConnection);
    QThread* thread = lane.thread;
    connect(lane.thread, &QThread::finished, lane.inbox, [self, thread] {
        if (!self || self->m_closed) {
            return; // close() has taken the lane over
        }
        for (Lane& ending : self->m_lanes) {
            if (ending.thread == thread) {
                ending.ended = true;
            }
        }
        self->reapEnded();
    });
    lane.thread->start();
    m_lanes.append(lane);
    return lane;
}

void PrintWorker::reapEnded()
{
    // A thread has said it ended a moment before it has: one not done yet is looked at again
    // at a later turn of the event loop, never waited for.
    bool later = false;
    m_lanes.removeIf([&later](const Lane& lane) {
        if (!lane.ended) {
            return false;
        }
        if (!lane.thread->wait(QDeadlineTimer(0))) {
            later = true;
            return false;
        }
        freeEnded({lane.thread, lane.worker, lane.inbox});
        return true;
    });
    if (later) {
        QTimer::singleShot(1, this, &PrintWorker::reapEnded);
    }
}

void PrintWorker::retire(Lane& lane)
{
    if (lane.worker) {
        PrintLane* worker = lane.worker;
        QMetaObject::invokeMethod(worker, tsan::handedOver([worker] { worker->finish(); }), Qt::QueuedConnection);
    }
    lane = Lane{};
}

void PrintWorker::bind(const QString& server)
{
    // What was asked of the previous lane is no longer wanted.
    const QList<quint64> ids = m_pending.keys();
    for (quint64 id : ids) {
        drop(id);
    }
    retire(m_current);
    m_boundServer = server;
    ++m_bindGeneration;
    if (!m_closed) {
        m_current = startLane(server);
    }
}

quint64 PrintWorker::postOn(Lane& lane, Call call, std::function<void()> deliver, bool attended, bool closeAfter)
{
    const quint64 id = ++m_nextId;
    if (m_closed || !lane.worker) {
        return id; // never pending: a wait on it returns at once
    }
    auto token = std::make_shared<char>(0);
    auto wait = std::make_shared<WindowWait>();
    wait->window = this;
    m_pending.insert(id, Pending{wait, std::move(deliver), nullptr, nullptr, token});
    PrintLane* worker = lane.worker;
    attended = attended && !m_unattended;
    handOff(token);
    QMetaObject::invokeMethod(
        worker, tsan::handedOver([worker, id, call = std::move(call), attended, closeAfter, token, wait]() mutable {
            worker->run(id, call, attended, closeAfter, token, std::move(wait));
        }),
        Qt::QueuedConnection);
    return id;
}

quint64 PrintWorker::post(Call call, std::function<void()> deliver, bool attended)
{
    if (!m_current.worker && !m_closed) {
        m_current = startLane(m_boundServer);
    }
    return postOn(m_current, std::move(call), std::move(deliver), attended, false);
}

quint64 PrintWorker::postTo(const QString& server, Call call, std::function<void()> deliver, bool attended)
{
    if (m_closed) {
        return ++m_nextId;
    }
    Lane lane = startLane(server);
    return postOn(lane, std::move(call), std::move(deliver), attended, true);
}

void PrintWorker::forgetConnection()
{
    if (PrintLane* worker = m_current.worker) {
        QMetaObject::invokeMethod(worker, tsan::handedOver([worker] { worker->forgetConnection(); }),
                                  Qt::QueuedConnection);
    }
}

void PrintWorker::awaitAnswer(quint64 id, std::coroutine_handle<> step, bool* answer)
{
    const auto it = m_pending.find(id);
    if (it == m_pending.end()) {
        // Cannot happen (await_ready saw it pending); the step must still go on.
        m_dropped.append(step);
        QTimer::singleShot(0, this, &PrintWorker::resumeDropped);
        return;
    }
    it->step = step;
    it->answer = answer;
}

void PrintWorker::resumeDropped()
{
    if (m_dropped.isEmpty()) {
        return;
    }
    // A step that goes on may drop requests of its own: take the list as it stands each time.
    while (!m_dropped.isEmpty()) {
        const QList<std::coroutine_handle<>> steps = std::exchange(m_dropped, {});
        for (std::coroutine_handle<> step : steps) {
            step.resume();
        }
    }
    if (idle()) {
        Q_EMIT becameIdle();
    }
}

void PrintWorker::answered(quint64 id)
{
    const auto it = m_pending.find(id);
    if (it == m_pending.end()) {
        return; // dropped: superseded, or given up
    }
    Pending pending = std::move(*it);
    m_pending.erase(it);
    pending.wait->release(); // its call has returned: nothing waits any more
    takeOver(pending.handOff);
    if (pending.deliver) {
        pending.deliver();
    }
    if (pending.step) {
        *pending.answer = true;
        pending.step.resume();
    }
    if (idle()) {
        Q_EMIT becameIdle();
    }
}

void PrintWorker::drop(quint64 id)
{
    const auto it = m_pending.find(id);
    if (it == m_pending.end()) {
        return;
    }
    const std::coroutine_handle<> step = it->step;
    it->wait->release(); // a question of its call to the window goes unanswered
    m_pending.erase(it);
    if (step) {
        // It goes on from the event loop, not inside the caller of drop() (a search's bind).
        if (m_dropped.isEmpty()) {
            QTimer::singleShot(0, this, &PrintWorker::resumeDropped);
        }
        m_dropped.append(step);
    }
    if (idle()) {
        Q_EMIT becameIdle();
    }
}

void PrintWorker::close(int graceMs)
{
    if (m_closed) {
        return;
    }
    m_closed = true;
    const QList<quint64> ids = m_pending.keys();
    for (quint64 id : ids) {
        drop(id);
    }
    // Every step that awaited an answer comes to its end now, while its window still lives.
    resumeDropped();
    retire(m_current);
    // Every other lane was told to end when it was retired (or ends after its one call).
    const QList<Lane> lanes = m_lanes;
    // A lane held up by a server that does not answer is not waited for: the program ends
    // without it.
    const QDeadlineTimer grace(graceMs);
    for (const Lane& lane : lanes) {
        // The lane is this close's to free: what it still answers, or says of its end, comes
        // to nobody (the worker is closed).
        const LaneObjects objects{lane.thread, lane.worker, lane.inbox};
        if (lane.thread->wait(grace)) {
            freeEnded(objects);
        } else {
            m_abandoned = true; // left running, freed once it has ended
            abandonedLanes().add(objects);
        }
    }
    m_lanes.clear();
}

// ---------------------------------------------------------------------------------------

ServerLink::ServerLink(PrintWorker& worker, QString server, bool attended)
    : m_worker(worker)
    , m_server(std::move(server))
    , m_bindGeneration(worker.bindGeneration())
    , m_attended(attended)
{}

ServerLink ServerLink::oneOff(PrintWorker& worker, QString server)
{
    ServerLink link(worker, std::move(server));
    link.m_oneOff = true;
    return link;
}

Task<bool> ServerLink::ask(PrintWorker::Call call, Fate* fate)
{
    // A search made during the wait may destroy this object: nothing of it is read after
    // the wait. The step may have ended its own life by the time the answer comes: fate is
    // the caller's, who keeps it across the wait.
    PrintWorker& worker = m_worker;
    if (fate) {
        *fate = Fate::NotAsked;
    }
    if (m_oneOff) {
        // A lane of its own: the bound server's lane and its binds do not concern it.
        const quint64 id = worker.postTo(m_server, std::move(call), {}, m_attended);
        if (fate && worker.isPending(id)) {
            *fate = Fate::Dropped;
        }
        const bool done = co_await worker.answerOf(id);
        if (done && fate) {
            *fate = Fate::Answered;
        }
        co_return done;
    }
    // A connection of a server the worker has left answers nothing: its calls would reach
    // the server bound since.
    if (worker.closed() || worker.bindGeneration() != m_bindGeneration) {
        co_return false;
    }
    if (fate) {
        *fate = Fate::Dropped;
    }
    const bool done = co_await worker.ask(std::move(call), m_attended);
    if (done && fate) {
        *fate = Fate::Answered;
    }
    co_return done;
}

Task<PrintResult> ServerLink::run(std::function<PrintResult(PrintServer&)> fn, bool* answered, Fate* fate)
{
    // What the call fills in is read only once answered (a dropped call's lane may still be
    // writing it).
    const QString name = m_server;
    if (answered) {
        *answered = false;
    }
    Fate own = Fate::NotAsked;
    Fate* const told = fate ? fate : &own;
    auto result = std::make_shared<PrintResult>(PrintResult::failure(QString()));
    PrintWorker::Call call = [result, fn](PrintServer* server, const QString& connectError) {
        *result = server ? fn(*server) : PrintResult::failure(connectError);
    };
    const bool done = co_await ask(std::move(call), told);
    if (!done) {
        if (*told == Fate::NotAsked) {
            co_return PrintResult::failure(QStringLiteral("The print server \"%1\" is no longer connected.").arg(name));
        }
        co_return PrintResult::failure(QStringLiteral("The print server \"%1\" did not answer.").arg(name));
    }
    if (answered) {
        *answered = true;
    }
    co_return *result;
}

namespace {

// The queue of that name among the server's printers.
std::optional<PrinterInfo> queueAmong(const QList<PrinterInfo>& printers, const QString& queue)
{
    for (const PrinterInfo& printer : printers) {
        if (printer.queueName() == queue) {
            return printer;
        }
    }
    return std::nullopt;
}

} // namespace

Task<bool> ServerLink::readQueue(const QString& queue, QueueReading& out)
{
    auto reading = std::make_shared<QueueReading>();
    PrintWorker::Call call = [reading, queue](PrintServer* server, const QString& connectError) {
        if (!server) {
            reading->error = connectError;
            return;
        }
        QList<PrinterInfo> printers;
        const PrintResult listed = server->printers(printers);
        if (!listed) {
            reading->error = listed.error;
            PrintWorker::connectionLost();
            return;
        }
        reading->listed = true;
        reading->queue = queueAmong(printers, queue);
        if (reading->queue) {
            server->queueJobs(queue, reading->jobs);
        }
    };
    const bool done = co_await ask(std::move(call));
    if (done) {
        out = *reading;
    }
    co_return done;
}

Task<bool> ServerLink::readQueueHolding(const QString& queue, std::optional<PrinterInfo>& found,
                                        std::function<QList<qint64>(const QList<PrintJobInfo>&)> hold)
{
    auto reading = std::make_shared<std::optional<PrinterInfo>>();
    PrintWorker::Call call = [reading, queue, hold](PrintServer* server, const QString&) {
        QList<PrinterInfo> printers;
        if (!server || !server->printers(printers)) {
            return;
        }
        *reading = queueAmong(printers, queue);
        QList<PrintJobInfo> jobs;
        if (*reading && hold && server->queueJobs(queue, jobs)) {
            for (qint64 id : hold(jobs)) {
                server->pauseJob(queue, id);
            }
        }
    };
    const bool done = co_await ask(std::move(call));
    if (done) {
        found = *reading;
    }
    co_return done;
}

Task<bool> ServerLink::pauseAllJobs(const QString& queue, std::optional<PrinterInfo>& found, PrintResult& refused)
{
    struct Outcome
    {
        std::optional<PrinterInfo> found;
        PrintResult refused;
    };
    auto outcome = std::make_shared<Outcome>();
    PrintWorker::Call call = [outcome, queue](PrintServer* server, const QString&) {
        QList<PrinterInfo> printers;
        if (!server || queue.isEmpty() || !server->printers(printers)) {
            return;
        }
        outcome->found = queueAmong(printers, queue);
        QList<PrintJobInfo> jobs;
        if (outcome->found && server->queueJobs(outcome->found->queueName(), jobs)) {
            for (const PrintJobInfo& job : std::as_const(jobs)) {
                if (PrintResult held = server->pauseJob(outcome->found->queueName(), job.JobId);
                    !held && outcome->refused) {
                    outcome->refused = std::move(held);
                }
            }
        }
    };
    const bool done = co_await ask(std::move(call));
    if (done) {
        found = outcome->found;
        refused = outcome->refused;
    }
    co_return done;
}

Task<bool> ServerLink::holdWaitingJobs(const QString& queue)
{
    PrintWorker::Call call = [queue](PrintServer* server, const QString&) {
        QList<PrintJobInfo> jobs;
        if (server && server->queueJobs(queue, jobs)) {
            for (const PrintJobInfo& job : std::as_const(jobs)) {
                if (job.ownStatus.value_or(0) != JobStatus::Printing) {
                    server->pauseJob(queue, job.JobId);
                }
            }
        }
    };
    co_return co_await ask(std::move(call));
}

Task<bool> ServerLink::releaseJobs(const QString& queue, const QList<JobRelease>& releases)
{
    PrintWorker::Call call = [releases, queue](PrintServer* server, const QString&) {
        if (!server) {
            return;
        }
        for (const JobRelease& release : releases) {
            for (qint64 id : release.jobIds) {
                server->resumeJob(queue, id);
            }
            if (release.resumeQueue) {
                server->resumeQueue(queue);
            }
        }
    };
    co_return co_await ask(std::move(call));
}

Task<bool> ServerLink::allJobs(JobsReading& out)
{
    auto reading = std::make_shared<JobsReading>();
    PrintWorker::Call call = [reading](PrintServer* server, const QString&) {
        reading->connected = server != nullptr;
        if (server) {
            reading->listed = static_cast<bool>(server->jobs(reading->jobs));
            if (!reading->listed) {
                PrintWorker::connectionLost();
            }
        }
    };
    const bool done = co_await ask(std::move(call));
    if (done) {
        out = *reading;
    }
    co_return done;
}

Task<bool> ServerLink::findPrinter(const QString& printer, std::optional<PrinterInfo>& found, QString& page)
{
    struct Found
    {
        std::optional<PrinterInfo> printer;
        QString page;
    };
    auto reading = std::make_shared<Found>();
    PrintWorker::Call call = [reading, printer](PrintServer* server, const QString&) {
        PrinterInfo info;
        if (server && WMIPrint::findPrinter(*server, printer, info, reading->page)) {
            reading->printer = info;
        }
    };
    const bool done = co_await ask(std::move(call));
    if (done) {
        found = reading->printer;
        page = reading->page;
    }
    co_return done;
}

Task<bool> ServerLink::printTestPage(const QString& printer, int& refusals)
{
    auto count = std::make_shared<int>(0);
    PrintWorker::Call call = [printer, count](PrintServer* server, const QString&) {
        QList<PrinterInfo> printers;
        if (!server || printer.isEmpty() || !server->printers(printers)) {
            return;
        }
        for (const PrinterInfo& p : std::as_const(printers)) {
            // Compared as plain text, whatever characters the name holds.
            if ((p.Name == printer || p.ShareName == printer) &&
                server->printTestPage(p.Name) == TestPageResult::AccessDenied) {
                ++*count;
            }
        }
    };
    const bool done = co_await ask(std::move(call));
    if (done) {
        refusals = *count;
    }
    co_return done;
}

Task<bool> ServerLink::listPrinters(PrintResult& listed, QList<PrinterInfo>& out)
{
    struct Reading
    {
        PrintResult listed = PrintResult::failure(QString());
        QList<PrinterInfo> printers;
    };
    auto reading = std::make_shared<Reading>();
    PrintWorker::Call call = [reading](PrintServer* server, const QString& connectError) {
        reading->listed = server ? server->printers(reading->printers) : PrintResult::failure(connectError);
    };
    const bool done = co_await ask(std::move(call));
    if (done) {
        listed = reading->listed;
        out = reading->printers;
    }
    co_return done;
}

Task<PrintResult> ServerLink::printers(QList<PrinterInfo>& out)
{
    auto list = std::make_shared<QList<PrinterInfo>>();
    bool answered = false;
    const std::function<PrintResult(PrintServer&)> call = [list](PrintServer& s) {
        return s.printers(*list);
    };
    const PrintResult r = co_await run(call, &answered);
    if (answered) {
        out = *list;
    }
    co_return r;
}

Task<PrintResult> ServerLink::queueJobs(const QString& queue, QList<PrintJobInfo>& out)
{
    auto list = std::make_shared<QList<PrintJobInfo>>();
    bool answered = false;
    const QString name = queue;
    const std::function<PrintResult(PrintServer&)> call = [list, name](PrintServer& s) {
        return s.queueJobs(name, *list);
    };
    const PrintResult r = co_await run(call, &answered);
    if (answered) {
        out = *list;
    }
    co_return r;
}

Task<PrintResult> ServerLink::pauseQueue(const QString& queue)
{
    const QString name = queue;
    const std::function<PrintResult(PrintServer&)> call = [name](PrintServer& s) {
        return s.pauseQueue(name);
    };
    co_return co_await run(call);
}

Task<PrintResult> ServerLink::resumeQueue(const QString& queue)
{
    const QString name = queue;
    const std::function<PrintResult(PrintServer&)> call = [name](PrintServer& s) {
        return s.resumeQueue(name);
    };
    co_return co_await run(call);
}

Task<PrintResult> ServerLink::resumeJob(const QString& queue, qint64 jobId, Fate* fate)
{
    const QString name = queue;
    const std::function<PrintResult(PrintServer&)> call = [name, jobId](PrintServer& s) {
        return s.resumeJob(name, jobId);
    };
    co_return co_await run(call, nullptr, fate);
}

Task<PrintResult> ServerLink::pauseJob(const QString& queue, qint64 jobId)
{
    const QString name = queue;
    const std::function<PrintResult(PrintServer&)> call = [name, jobId](PrintServer& s) {
        return s.pauseJob(name, jobId);
    };
    co_return co_await run(call);
}

Task<PrintResult> ServerLink::removeJob(const QString& queue, qint64 jobId, Fate* fate)
{
    const QString name = queue;
    const std::function<PrintResult(PrintServer&)> call = [name, jobId](PrintServer& s) {
        return s.removeJob(name, jobId);
    };
    co_return co_await run(call, nullptr, fate);
}

Task<PrintResult> ServerLink::purgeQueue(const QString& queue, Fate* fate)
{
    const QString name = queue;
    const std::function<PrintResult(PrintServer&)> call = [name](PrintServer& s) {
        return s.purgeQueue(name);
    };
    co_return co_await run(call, nullptr, fate);
}

Task<PrintResult> ServerLink::setJobPriority(const QString& queue, qint64 jobId, qint64 priority)
{
    const QString name = queue;
    const std::function<PrintResult(PrintServer&)> call = [name, jobId, priority](PrintServer& s) {
        return s.setJobPriority(name, jobId, priority);
    };
    co_return co_await run(call);
}

Task<PrintResult> ServerLink::holdQueue(const QString& queue, Fate* fate)
{
    const QString name = queue;
    const std::function<PrintResult(PrintServer&)> call = [name](PrintServer& s) {
        return s.holdQueue(name);
    };
    co_return co_await run(call, nullptr, fate);
}

} // namespace hlv

#include "PrintWorker.moc"

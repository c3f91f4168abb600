// The interleaving explorer: every action and automatic step of the console, run over the
// gated simulated print system, first alone to count its waits (each held server call, each
// box the program waits for, each polling tick a pass spans), then again once for every wait
// and every interference, the interference made at that wait. After each run the servers'
// state, the audit and the job log are held against what the action started on.
//
// A new action or a new wait is a row of the table below, not a test of its own.
#include <algorithm>
#include <iostream>
#include <map>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "console/access/PrintWorker.h"
#include "console/ui/ConsoleContext.h"
#include "console/ui/FrmMain.h"
#include "console/ui/JobListWidget.h"
#include "console/ui/frmAction.h"
#include "platform/Database.h"
#include "platform/Dialogs.h"
#include "platform/GeneralDate.h"
#include "platform/print/SimPrintStore.h"
#include "platform/print/SimPrintSystem.h"
#include "support/FakeClock.h"
#include "support/FakeEnvironment.h"
#include "support/FakeProcessControl.h"
#include "support/GatedPrintSystem.h"
#include "support/RecordingShell.h"
#include "support/ScriptedDialogs.h"
#include "support/WaitFor.h"

namespace hlv::test {
namespace {

// Builds, for each row of an action table, a fresh console window over two simulated print servers
// (PS1 with queues Sales and Admin, PS2 with Sales) whose calls pass through a gate that the test
// holds and steps. ExplorerRun::open writes the settings, loads the window and records the
// starting server, queue, selected job, listed jobs and a World snapshot. drive then starts the
// action while a 1 ms driver timer counts each open box and each held server call as a wait, and
// makes the chosen Interference at wait n. check compares a new World snapshot and the new audit
// rows with the row's Reach. The parameterised test drives each row alone to learn its wait count,
// then repeats open, drive and check for every wait and every Interference, and reports all
// violations together.
const QString kPS1 = QStringLiteral("PS1");
const QString kPS2 = QStringLiteral("PS2");
const QString kSales = QStringLiteral("Sales");
const QString kAdmin = QStringLiteral("Admin");
// Every seeded and added job gets this submit time, so transactionOf() builds each job's log
// transaction id from it and the job id alone.
const QDateTime kSubmitted(QDate(2026, 3, 14), QTime(9, 15, 30));
// The favourites: one loaded by hand, one an interference loads, one that loads by its time
// (the fake clock's 9:30 AM).
const QString kFavAdmin = QStringLiteral("PS1 | Admin | AQ On | AR Off");
// Loaded by the Favourite interference through mnuFav_Click(1); it points at PS2, so loading it
// moves the window off the server the action started on.
const QString kFavOther = QStringLiteral("PS2 | Sales | AQ Off | AR Off");
// Put into slot 2, checked, only by the FavouriteByTime row.
const QString kFavTimed = QStringLiteral("PS1 | Admin | AQ On | AR Off | Print | 9:30 AM | AA");

// Swallows the timers' own ticks: the explorer makes every tick itself.
class TickBlocker : public QObject
{
public:
    // Returning true for Timer events drops them, so Timer1 and Timer2 never fire on their own;
    // every other event passes through.
    bool eventFilter(QObject*, QEvent* event) override { return event->type() == QEvent::Timer; }
};

// What an action may change on the servers.
enum class Reach {
    Nothing,  // reads only
    Selected, // the job selected (and asked about) when it started
    Listed,   // the jobs its queue listed when it started
    Queue,    // its queue and any job of it
};

// The outside happenings that can land at one wait; interfere() gives each its effect.
enum class Interference {
    SameKey,
    OtherQueue,
    OtherServer,
    NewSearch,
    Favourite,
    PollTick,
    SelectedCancelled,
    JobAdded,
    JobHeld,
    Close,
};
// Lists every enumerator once; its size times a row's wait count is the number of interference
// runs, e.g. 3 waits x 10 = 30 runs.
constexpr Interference kInterferences[] = {
    Interference::SameKey,   Interference::OtherQueue, Interference::OtherServer,       Interference::NewSearch,
    Interference::Favourite, Interference::PollTick,   Interference::SelectedCancelled, Interference::JobAdded,
    Interference::JobHeld,   Interference::Close,
};
// Gives the label used in the report and the one that HLV_EXPLORER_ONLY matches after the colon,
// as in "2:a polling tick".
const char* nameOf(Interference k)
{
    switch (k) {
    case Interference::SameKey:
        return "same key again";
    case Interference::OtherQueue:
        return "another queue";
    case Interference::OtherServer:
        return "another server";
    case Interference::NewSearch:
        return "a new search";
    case Interference::Favourite:
        return "a favourite";
    case Interference::PollTick:
        return "a polling tick";
    case Interference::SelectedCancelled:
        return "the selected job cancelled";
    case Interference::JobAdded:
        return "a job added";
    case Interference::JobHeld:
        return "a job held";
    case Interference::Close:
        return "the window closed";
    }
    // Reached only for a value outside the enumerators.
    return "?";
}

class ExplorerRun;

// One row of the table: how the window is made ready, how the action starts (its Task, when
// it has one) and what it may change.
struct ActionRow
{
    const char* name;
    Reach reach;
    bool autoQueue; // AutoQueue on before the start
    QString queue;  // the queue it works on (empty: the queue shown at the start)
    // Runs after the load, the favourites and AutoQueue, before the start snapshot is taken; may
    // be empty.
    std::function<void(ExplorerRun&)> prepare;
    // Starts the action and returns the predicate that drive() polls for its end; SameKey calls it
    // a second time when again is empty.
    std::function<std::function<bool()>(ExplorerRun&)> start;
    // The same key pressed again, when that is not a second start (a box ticked again unticks it).
    std::function<void(ExplorerRun&)> again = {};
};

// Moves the Task into a shared_ptr held by the returned lambda, so the task lives as long as any
// copy of the predicate, which reports done().
template <typename T> std::function<bool()> holdTask(Task<T>&& task)
{
    auto held = std::make_shared<Task<T>>(std::move(task));
    return [held] {
        return held->done();
    };
}
// For actions that run to their end inside start() or through a tick: the end is then judged only
// by the idle worker, the empty gate and the closed boxes.
std::function<bool()> noTask()
{
    return [] {
        return true;
    };
}

struct JobState
{
    QString server;
    QString queue;
    qint64 id = 0;
    // The raw status bits; check() compares only the JobStatus::Paused bit.
    quint32 status = 0;
};
struct World
{
    std::map<QString, JobState> jobs;  // by "server/id"
    std::map<QString, quint32> queues; // by "server/queue"
    QSet<QString> resumedMarks;        // transaction ids marked Resumed in the job log
    QSet<QString> deletedMarks;
    // Count of HLV_Audit rows at snapshot time; auditSince() skips that many to get the rows
    // written after it.
    int auditRows = 0;
};

// One run: a fresh window over fresh servers, the action, the interference and the checks.
class ExplorerRun
{
public:
    // Each run gets its own scratch directory, settings path and simulated servers, so no run sees
    // another's files. Seeds six jobs: on PS1/Sales two paused and one not, on PS1/Admin one
    // paused and one not, on PS2/Sales one paused; ids keeps their ids under short keys.
    ExplorerRun()
    {
        env.appDataPath = m_dir.filePath(QStringLiteral("appdata"));
        env.tempPath = m_dir.filePath(QStringLiteral("temp"));
        m_simDir = m_dir.filePath(QStringLiteral("sim"));
        QDir().mkpath(env.appDataPath);
        QDir().mkpath(env.tempPath);
        QDir().mkpath(m_simDir);
        auto gated = std::make_unique<GatedPrintSystem>(std::make_unique<SimPrintSystem>(m_simDir));
        // The raw pointer is taken before ownership moves into system, which keeps the gate alive
        // for the window's whole life.
        gate = gated.get();
        system = std::move(gated);
        addQueue(kPS1, kSales);
        addQueue(kPS1, kAdmin);
        addQueue(kPS2, kSales);
        ids[QStringLiteral("s1")] = addJob(kPS1, kSales, QStringLiteral("ann"), true);
        ids[QStringLiteral("s2")] = addJob(kPS1, kSales, QStringLiteral("bob"), true);
        ids[QStringLiteral("s3")] = addJob(kPS1, kSales, QStringLiteral("carl"), false);
        ids[QStringLiteral("a1")] = addJob(kPS1, kAdmin, QStringLiteral("ann"), true);
        ids[QStringLiteral("a2")] = addJob(kPS1, kAdmin, QStringLiteral("dora"), false);
        ids[QStringLiteral("b1")] = addJob(kPS2, kSales, QStringLiteral("ann"), true);
    }
    // Releases both servers first so a call still held at the gate can finish, destroys the window
    // before the context it was built on, then waits for every PrintWorker lane to stop before the
    // stores and the directory go.
    ~ExplorerRun()
    {
        for (const QString& s : {kPS1, kPS2}) {
            gate->release(s);
        }
        window.reset();
        context.reset();
        waitFor([] { return PrintWorker::runningLanes() == 0; });
    }

    // Creates one SimPrintStore per server on first use and keeps it in m_stores, so later calls
    // for the same server share it.
    sim::SimPrintStore& store(const QString& server)
    {
        auto& slot = m_stores[server];
        if (!slot) {
            QString error;
            slot = sim::SimPrintStore::create(m_simDir, server, server, &error);
        }
        return *slot;
    }
    void addQueue(const QString& server, const QString& queue)
    {
        sim::NewQueue def;
        def.name = queue;
        store(server).addQueue(def);
    }
    // Every job has the same pages, size, host and submit time, so jobs differ only by queue,
    // owner, pause state and the id the store fills in.
    qint64 addJob(const QString& server, const QString& queue, const QString& owner, bool paused)
    {
        sim::NewJob def;
        def.queue = queue;
        def.document = QStringLiteral("Doc ") + owner;
        def.owner = owner;
        def.host = QStringLiteral("PC7");
        def.pages = 2;
        def.size = 2048;
        def.paused = paused;
        def.submitted = kSubmitted;
        qint64 id = 0;
        store(server).addJob(def, id);
        return id;
    }

    // Returns false when the settings file cannot be written or any wait gives up; the test
    // asserts on it.
    bool open(const ActionRow& row)
    {
        QFile ini(env.appDataPath + QStringLiteral("/hlv.ini"));
        if (!ini.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            return false;
        }
        // Written before the context exists so the window reads it at load: it starts on PS1/Sales
        // with the audit on. PollAQ's 6000 is the interval check() treats as AutoQueue's polling.
        ini.write("[Halvern]\nServer=PS1\nQueue=Sales\nAudit=True\nStartMax=False\nPollNorm=10000\nPollAQ=6000\n"
                  "PollAQactive=10\n");
        ini.close();
        context = std::make_unique<ConsoleContext>(*system, dialogs, shell, clock, env, processes);
        context->templatePath = QStringLiteral(HLV_BIN_DIR "/hlv.mdb");
        context->programDir = QStringLiteral(HLV_BIN_DIR);
        context->startJobMonitor = false;
        window = std::make_unique<FrmMain>(*context);
        FrmMain& w = *window;
        // Installed before Form_Load, so from the start only tick() and the explorer's own calls
        // run Timer2_Timer.
        w.Timer1.installEventFilter(&m_blocker);
        w.Timer2.installEventFilter(&m_blocker);
        // The load's Task is kept alive by the predicate until both it and the worker are done.
        auto load = holdTask(w.Form_Load());
        if (!waitFor([&] { return load() && w.printWorker().idle(); })) {
            return false;
        }
        // Slot 0 is loaded by the FavouriteByHand row, slot 1 by the Favourite interference; both
        // start unchecked.
        fillFavourite(0, kFavAdmin, false);
        fillFavourite(1, kFavOther, false);
        // AutoQueue is ticked and its follow-up work waited out before prepare, so its effects are
        // part of the start snapshot, not of the action.
        if (row.autoQueue) {
            FrmMain::setValue(w.chkAutoQueue, 1);
            if (!waitFor([&] { return w.printWorker().idle(); })) {
                return false;
            }
        }
        if (row.prepare) {
            row.prepare(*this);
        }
        // Also waits out a polling tick in progress, so the snapshot is taken at rest.
        if (!waitFor([&] { return w.printWorker().idle() && !w.pollTickRunning(); })) {
            return false;
        }
        startServer = w.serverBoxText();
        // A row that names a queue is judged against that queue, e.g. the favourite rows switch to
        // Admin and may act only there.
        startQueue = row.queue.isEmpty() ? w.queueBoxText() : row.queue;
        // selectedId stays -1 when no row is selected.
        const std::optional<int> sel =
            w.JobList->selectedRow() >= 0 ? std::optional<int>(w.JobList->selectedRow()) : std::nullopt;
        if (sel) {
            selectedId = w.JobList->columnTexts(9).value(*sel).toLongLong();
        }
        // Column 9 is read as the job id, here and wherever the list is matched with job ids.
        for (const QString& id : w.JobList->columnTexts(9)) {
            listedIds.insert(id.toLongLong());
        }
        // Taken last, so nothing done by the load or by prepare is charged to the action.
        before = world();
        return true;
    }

    // Index i addresses both the menu entry and its button; checked marks a favourite that loads
    // by its time.
    void fillFavourite(int i, const QString& caption, bool checked)
    {
        QAction* entry = window->mnuFav[static_cast<size_t>(i)];
        entry->setText(caption);
        entry->setChecked(checked);
        entry->setEnabled(true);
        entry->setVisible(true);
        window->favbutton[static_cast<size_t>(i)]->setVisible(true);
    }
    // When the id is not among the shown rows the selection is left as it is.
    void selectJob(qint64 id)
    {
        const QStringList shown = window->JobList->columnTexts(9);
        const int row = static_cast<int>(shown.indexOf(QString::number(id)));
        if (row >= 0) {
            window->JobList->selectRow(row);
        }
    }
    // A tick as the polling timer makes it, at the clock's time.
    void tick() { window->Timer2_Timer(); }

    // Reads jobs and queues from the stores directly, not through the gate, so a held server never
    // stalls the snapshot. When the job log database cannot be opened the marks are empty and
    // auditRows is 0.
    World world()
    {
        World out;
        for (const QString& server : {kPS1, kPS2}) {
            QList<PrintJobInfo> jobs;
            store(server).jobs(jobs);
            for (const PrintJobInfo& job : std::as_const(jobs)) {
                out.jobs[server + QLatin1Char('/') + QString::number(job.JobId)] =
                    JobState{server, job.queueName(), job.JobId, job.Status()};
            }
            QList<PrinterInfo> printers;
            store(server).printers(printers, server);
            for (const PrinterInfo& p : std::as_const(printers)) {
                out.queues[server + QLatin1Char('/') + p.queueName()] = p.Status;
            }
        }
        auto db = Database::open(env.appDataPath + QStringLiteral("/hlv.mdb"));
        if (db) {
            Query q(*db, QStringLiteral("SELECT TransactionID, Resumed, Deleted FROM HLV_Log"));
            while (q.next()) {
                // A non-empty Resumed or Deleted column counts as the mark.
                if (!q.value(1).toString().isEmpty()) {
                    out.resumedMarks.insert(q.value(0).toString());
                }
                if (!q.value(2).toString().isEmpty()) {
                    out.deletedMarks.insert(q.value(0).toString());
                }
            }
            out.auditRows = db->scalar(QStringLiteral("SELECT COUNT(*) FROM HLV_Audit")).value_or(0).toInt();
        }
        return out;
    }
    // Returns "Action|Description" for each row after the first rows, in rowid order; e.g. rows =
    // 3 with 5 rows in the table returns the 4th and 5th. Empty when the database cannot be
    // opened.
    QStringList auditSince(int rows)
    {
        QStringList out;
        auto db = Database::open(env.appDataPath + QStringLiteral("/hlv.mdb"));
        if (!db) {
            return out;
        }
        Query q(*db, QStringLiteral("SELECT Action, Description FROM HLV_Audit ORDER BY rowid"));
        int i = 0;
        while (q.next()) {
            if (i++ >= rows) {
                out.append(q.value(0).toString() + QLatin1Char('|') + q.value(1).toString());
            }
        }
        return out;
    }
    // The job id, a dash and the submit time as generalDateText writes it; the same form check()
    // looks for in the job log.
    static QString transactionOf(qint64 id)
    {
        return QString::number(id) + QLatin1Char('-') + generalDateText(kSubmitted);
    }

    // ---- the drive ----
    // Runs the action to its end, counting its waits; at wait interfereAt (0: none) makes
    // the interference. Returns the waits counted.
    int drive(const ActionRow& row, int interfereAt, Interference k)
    {
        FrmMain& w = *window;
        m_row = &row;
        m_interfereAt = interfereAt;
        m_kind = k;
        m_waits = 0;
        m_ticks = 0;
        m_finished = false;
        // Cleared so a leftover predicate from an earlier drive is never polled.
        m_done = {};
        // Twenty Yes answers and three "7" text answers cover the prompts of the action and of any
        // interference made during it.
        for (int i = 0; i < 20; ++i) {
            dialogs.msgAnswers.push_back(MsgBoxResult::Yes);
        }
        dialogs.textAnswers = {QStringLiteral("7"), QStringLiteral("7"), QStringLiteral("7")};
        // With nestedLoop set, open boxes show in dialogs.openBoxes, and step() counts each as a
        // wait before closing it.
        dialogs.nestedLoop = true;
        // Both servers are held before the start, so even the action's first server call is caught
        // at the gate and counted.
        gate->hold(kPS1);
        gate->hold(kPS2);
        // The driver runs step() every millisecond; rescue runs letThrough(), which does anything
        // only while step() is inside an interference.
        QTimer driver;
        driver.setInterval(1);
        QObject::connect(&driver, &QTimer::timeout, [this] { step(); });
        QTimer rescue;
        rescue.setInterval(1);
        QObject::connect(&rescue, &QTimer::timeout, [this] { letThrough(); });
        rescue.start();
        QElapsedTimer since;
        qint64 longest = 0;
        // The beat timer runs on the window's thread, so the longest gap between its 20 ms beats,
        // or since the last one, is how long that thread was held.
        QTimer beat;
        QObject::connect(&beat, &QTimer::timeout, [&] { longest = std::max(longest, since.restart()); });
        since.start();
        beat.start(20);
        driver.start();
        // m_started is set only after start() returns, so step() never polls m_done while the
        // action is still being started, e.g. inside a box opened by the start itself.
        m_done = row.start(*this);
        m_started = true;
        // Up to 60 s; an action that does not end within it is reported as a violation rather than
        // failing the test outright.
        const bool ended = waitFor([this] { return m_finished; }, 60000);
        driver.stop();
        beat.stop();
        stall = std::max(longest, since.elapsed());
        dialogs.nestedLoop = false;
        // Released after the driver stops, so calls still queued drain uncounted before the
        // checks.
        gate->release(kPS1);
        gate->release(kPS2);
        if (!ended) {
            violations << QStringLiteral("the action did not come to its end");
        }
        // Waits up to 20 s for the worker and any polling tick, or for the window to be unloaded,
        // so check() reads the final state.
        waitFor([&w] { return w.printWorker().idle() && (!w.pollTickRunning() || w.isUnloaded()); }, 20000);
        m_started = false;
        return m_waits;
    }

    // While an interference runs (inside step()), what it waits for is let through uncounted:
    // a timer does not fire again while its own slot runs, so another one does this.
    void letThrough()
    {
        // Outside step() the driver itself handles boxes and the gate; acting here as well would
        // let waits through uncounted.
        if (!m_inStep) {
            return;
        }
        if (dialogs.openBoxes > 0) {
            dialogs.closeBoxes();
        }
        // A waiting server is stepped only while no earlier step is still untaken, so at most one
        // step is let go at a time.
        for (const QString& s : gate->waitingServers()) {
            if (gate->untakenSteps() == 0) {
                gate->step(s);
            }
        }
    }

    // Each call handles one thing: an open box, a held server call, the end check, or nothing; the
    // m_inStep guard keeps a nested event loop inside an interference from re-entering it.
    void step()
    {
        FrmMain& w = *window;
        if (m_inStep) {
            return;
        }
        m_inStep = true;
        // Any box or held call means the action is still moving, so the idle count starts over.
        if (dialogs.openBoxes > 0 || !gate->waitingServers().isEmpty()) {
            m_idleSteps = 0;
        }
        if (dialogs.openBoxes > 0) {
            wait();
            dialogs.closeBoxes();
        } else if (gate->untakenSteps() == 0 && !gate->waitingServers().isEmpty()) {
            wait();
            if (gate->untakenSteps() == 0 && !gate->waitingServers().isEmpty()) {
                gate->step(gate->waitingServers().constFirst());
            }
        } else if (m_started && !m_tickDue && m_done() && w.printWorker().idle() &&
                   (!w.pollTickRunning() || w.isUnloaded()) && gate->waiting() == 0 && gate->untakenSteps() == 0) {
            // A step let go with detach() may look idle between two of its waits for a turn
            // of the event loop: the end is taken only once nothing moved for a while.
            if (++m_idleSteps < 10) {
                m_inStep = false;
                return;
            }
            m_idleSteps = 0;
            // A pass that goes on over the polling ticks: each tick it spans is a wait.
            if (!w.isUnloaded() && w.ResumeAllPending && m_ticks < 2) {
                ++m_ticks;
                wait();
                m_tickDue = true;
                // Run on the next turn of the event loop with the window as context, so it is
                // dropped if the window is destroyed; m_tickDue keeps the end check off until it
                // has run.
                QTimer::singleShot(0, &w, [this] {
                    m_tickDue = false;
                    tick();
                });
            } else {
                // Nothing pending, or two ticks already made: the run is over.
                m_finished = true;
            }
        } else {
            m_idleSteps = 0;
        }
        m_inStep = false;
    }
    void wait()
    {
        // Waits are counted from 1, so m_interfereAt 0 never matches and the run has no
        // interference; e.g. m_interfereAt 3 interferes on the third wait.
        ++m_waits;
        if (m_waits == m_interfereAt) {
            interfere(m_kind);
        }
    }

    // Called from step() with m_inStep set, so boxes and gate calls the interference itself opens
    // are let through by letThrough().
    void interfere(Interference k)
    {
        FrmMain& w = *window;
        switch (k) {
        case Interference::SameKey:
            // Rows whose key toggles (the AutoQueue ones) undo themselves; otherwise the action is
            // started again and its predicate is not kept, so the end still rests on the first
            // start's m_done.
            if (m_row->again) {
                m_row->again(*this);
            } else {
                m_row->start(*this);
            }
            break;
        case Interference::OtherQueue: {
            // Picks Sales when Admin is shown, otherwise Admin; findText gives -1 when that queue
            // is not listed, and then nothing happens.
            const int other = w.CurrentPrintQueue->findText(w.queueBoxText() == kAdmin ? kSales : kAdmin);
            if (other >= 0) {
                detach(w.selectQueueEntry(other));
            }
            break;
        }
        case Interference::OtherServer:
            // A search on PS2, away from the server the action started on.
            w.CurrentPrinter->setEditText(kPS2);
            detach(w.FindPrintQueues_Click());
            break;
        case Interference::NewSearch:
            // A search on the server the window is bound to, replacing the current list.
            w.CurrentPrinter->setEditText(w.boundServerName());
            detach(w.FindPrintQueues_Click());
            break;
        case Interference::Favourite:
            // Loads kFavOther, PS2/Sales.
            w.mnuFav_Click(1);
            break;
        case Interference::PollTick:
            tick();
            break;
        case Interference::SelectedCancelled: {
            // Cancelled on the server, and the live list drops its row: the selection moves
            // on to the next row, as the list does.
            const int row = w.JobList->selectedRow();
            if (row >= 0) {
                const qint64 id = w.JobList->columnTexts(9).value(row).toLongLong();
                // The job goes into outside only when the store really removed it, so check() does
                // not excuse a job that is still there.
                if (store(kPS1).removeJob(id)) {
                    outside.insert(kPS1 + QStringLiteral("/") + QString::number(id));
                }
                w.JobList->removeRow(row);
                if (row < w.JobList->rowCount()) {
                    w.JobList->selectRow(row);
                }
            }
            break;
        }
        case Interference::JobAdded: {
            // Added paused to the start queue on PS1; its id is in outside, and since it is not in
            // the before snapshot check() never weighs it as the action's.
            const qint64 id = addJob(kPS1, startQueue, QStringLiteral("eve"), true);
            outside.insert(kPS1 + QStringLiteral("/") + QString::number(id));
            break;
        }
        case Interference::JobHeld: {
            // s3 is the one unpaused Sales job, paused on the store directly.
            const qint64 id = ids.value(QStringLiteral("s3"));
            store(kPS1).pauseJob(kSales, id);
            outside.insert(kPS1 + QStringLiteral("/") + QString::number(id));
            break;
        }
        case Interference::Close:
            w.close();
            break;
        }
    }

    // ---- the checks ----
    void check(const ActionRow& row)
    {
        FrmMain& w = *window;
        const World after = world();
        QSet<QString> released;
        QSet<QString> removed;
        // A job is allowed only on the start server and queue, and then only as far as the row's
        // Reach goes.
        const auto allowedJob = [&](const JobState& job) {
            if (job.server != startServer || job.queue != startQueue) {
                return false;
            }
            switch (row.reach) {
            case Reach::Nothing:
                return false;
            case Reach::Selected:
                return job.id == selectedId;
            case Reach::Listed:
                return listedIds.contains(job.id);
            case Reach::Queue:
                return true;
            }
            return false;
        };
        // Only jobs present at the start are weighed; jobs the interference changed are skipped.
        for (const auto& [key, job] : before.jobs) {
            if (outside.contains(key)) {
                continue;
            }
            const auto now = after.jobs.find(key);
            const bool gone = now == after.jobs.end();
            // Released means paused before and not now, held the reverse; a job still there with
            // its pause bit unchanged is skipped.
            const bool releasedNow =
                !gone && (job.status & JobStatus::Paused) && !(now->second.status & JobStatus::Paused);
            const bool heldNow = !gone && !(job.status & JobStatus::Paused) && (now->second.status & JobStatus::Paused);
            if (!gone && !releasedNow && !heldNow) {
                continue;
            }
            const QString what = gone          ? QStringLiteral("removed")
                                 : releasedNow ? QStringLiteral("released")
                                               : QStringLiteral("held");
            // A job outside the reach is reported, yet still recorded below so its log marks are
            // checked too.
            if (!allowedJob(job)) {
                violations << QStringLiteral("job %1 of %2/%3 %4 (the action started on %5/%6)")
                                  .arg(job.id)
                                  .arg(job.server, job.queue, what, startServer, startQueue);
            }
            if (gone) {
                removed.insert(transactionOf(job.id));
            } else if (releasedNow) {
                released.insert(transactionOf(job.id));
            }
        }
        // A queue's status may change only on the start queue and only for a row whose reach is
        // not Nothing; a queue gone since the start is not weighed.
        for (const auto& [key, status] : before.queues) {
            const auto now = after.queues.find(key);
            if (now != after.queues.end() && now->second != status &&
                (row.reach == Reach::Nothing || key != startServer + QLatin1Char('/') + startQueue)) {
                violations << QStringLiteral("queue %1 changed (the action started on %2/%3)")
                                  .arg(key, startServer, startQueue);
            }
        }
        // One audit row and one log mark per job acted on, and no mark on a job it did not
        // act on.
        const QStringList audit = auditSince(before.auditRows);
        // Counts audit rows by the start of their "Action|Description" text.
        const auto rows = [&audit](const QString& prefix) {
            return static_cast<int>(
                std::count_if(audit.cbegin(), audit.cend(), [&](const QString& r) { return r.startsWith(prefix); }));
        };
        // A job the interference changed itself may still be acted on (a listed job held
        // from outside is released by a pass): its marks count as its release's.
        const QSet<QString> newResumed = after.resumedMarks - before.resumedMarks;
        const QSet<QString> newDeleted = after.deletedMarks - before.deletedMarks;
        int outsideReleases = 0;
        // A Resumed mark on an outside job counts as one release of its own, and the job leaves
        // released, so it takes its audit row off the count instead.
        for (const QString& key : std::as_const(outside)) {
            const QString t = transactionOf(key.section(QLatin1Char('/'), 1).toLongLong());
            outsideReleases += newResumed.contains(t) ? 1 : 0;
            released.remove(t);
        }
        // The transaction ids of every job the interference touched, whatever it did to them.
        QSet<QString> outsideMarks;
        for (const QString& key : std::as_const(outside)) {
            outsideMarks.insert(transactionOf(key.section(QLatin1Char('/'), 1).toLongLong()));
        }
        // A window closed while the server was asked cannot record what the server did.
        const bool closed = w.isUnloaded();
        // E.g. two listed jobs released plus an outside job held and then released: 3 Resume Job
        // rows minus 1 = 2, matching released.size() = 2. A closed window may have fewer rows,
        // never more.
        const int resumeRows = rows(QStringLiteral("Job|Resume Job")) - outsideReleases;
        if (resumeRows > released.size() || (!closed && resumeRows != released.size())) {
            violations << QStringLiteral("%1 \"Resume Job\" audit rows for %2 jobs released")
                              .arg(resumeRows)
                              .arg(released.size());
        }
        // Every release needs its new Resumed mark unless the window was closed.
        for (const QString& t : released) {
            if (!newResumed.contains(t) && !closed) {
                violations << QStringLiteral("job %1 released without its log mark").arg(t);
            }
        }
        // A new Resumed mark must belong to a released job or to one the interference touched.
        for (const QString& t : newResumed) {
            if (!released.contains(t) && !outsideMarks.contains(t)) {
                violations << QStringLiteral("job %1 marked Resumed but not released").arg(t);
            }
        }
        for (const QString& t : removed) {
            if (!newDeleted.contains(t) && !closed) {
                violations << QStringLiteral("job %1 deleted without its log mark").arg(t);
            }
        }
        for (const QString& t : newDeleted) {
            // A job cancelled from outside was not deleted by the action: no mark of its own.
            const bool addedOrHeld = outsideMarks.contains(t) && m_kind != Interference::SelectedCancelled;
            if (!removed.contains(t) && !addedOrHeld) {
                violations << QStringLiteral("job %1 marked Deleted but not deleted").arg(t);
            }
        }
        // What an action sets belongs to its own server and queue.
        for (const QString& r : audit) {
            // The exact prefix with nothing after it means AutoQueue was enabled with an empty
            // queue name.
            if (r == QStringLiteral("AutoQueue|Enable AutoQueue - ")) {
                violations << QStringLiteral("AutoQueue enabled with no queue shown");
            }
        }
        // The window's own state is checked only while it is still loaded.
        if (!w.isUnloaded()) {
            if (FrmMain::value(w.chkAutoQueue) == 1) {
                QString enabledOn;
                for (const QString& r : auditSince(0)) {
                    if (r.startsWith(QStringLiteral("AutoQueue|Enable AutoQueue - "))) {
                        // 29 is the length of "AutoQueue|Enable AutoQueue - ", so this takes the
                        // queue name; over the whole audit the last such row wins.
                        enabledOn = r.mid(29);
                    }
                }
                if (w.queueBoxText().isEmpty() || enabledOn != w.queueBoxText()) {
                    violations << QStringLiteral("AutoQueue ticked on \"%1\" but enabled for \"%2\"")
                                      .arg(w.queueBoxText(), enabledOn);
                }
            } else {
                // With AutoQueue off, both printer menu items must be enabled and Timer2 must not
                // be left at PollAQ's 6000.
                if (!w.MenuPause->isEnabled() || !w.MenuResume->isEnabled()) {
                    violations << QStringLiteral("AutoQueue off but Pause/Resume Printer greyed");
                }
                if (w.Timer2.interval() == 6000) {
                    violations << QStringLiteral("AutoQueue off but the polling at AutoQueue's interval");
                }
            }
            // A Resume All still pending must be for the server and queue the window shows.
            if (w.ResumeAllPending && (w.serverBoxText() != startServer || w.queueBoxText() != startQueue)) {
                violations << QStringLiteral("a Resume All pending for %1/%2 while %3/%4 is shown")
                                  .arg(startServer, startQueue, w.serverBoxText(), w.queueBoxText());
            }
        }
        // kWindowStallLimitMs bounds the longest gap the beat timer saw in drive().
        if (stall > kWindowStallLimitMs) {
            violations << QStringLiteral("the window's thread held %1 ms").arg(stall);
        }
    }

    FakeEnvironment env;
    FakeClock clock;
    ScriptedDialogs dialogs;
    RecordingShell shell;
    FakeProcessControl processes;
    // Points into system, which owns it.
    GatedPrintSystem* gate = nullptr;
    std::unique_ptr<PrintSystem> system;
    std::unique_ptr<ConsoleContext> context;
    std::unique_ptr<FrmMain> window;
    QHash<QString, qint64> ids;
    QString startServer;
    QString startQueue;
    // -1 when nothing was selected at the start.
    qint64 selectedId = -1;
    QSet<qint64> listedIds;
    QSet<QString> outside; // jobs the interference changed itself
    World before;
    qint64 stall = 0;
    QStringList violations;

private:
    // In memory where the system offers it: a run writes the job log and the servers' files
    // afresh, and a thousand runs would mostly wait on the disk.
    static QString scratchTemplate()
    {
        // Uses /dev/shm when the directory exists, otherwise the system temp directory.
        return QDir(QStringLiteral("/dev/shm")).exists() ? QStringLiteral("/dev/shm/hlv-explorer-XXXXXX")
                                                         : QDir::tempPath() + QStringLiteral("/hlv-explorer-XXXXXX");
    }
    // Initialised before the constructor body runs, so its paths are ready there.
    QTemporaryDir m_dir{scratchTemplate()};
    QString m_simDir;
    std::map<QString, std::unique_ptr<sim::SimPrintStore>> m_stores;
    TickBlocker m_blocker;
    // Points into the static action table and is set afresh by each drive().
    const ActionRow* m_row = nullptr;
    int m_interfereAt = 0;
    Interference m_kind = Interference::SameKey;
    int m_waits = 0;
    int m_ticks = 0;
    bool m_inStep = false;
    // Consecutive driver calls that found nothing moving; reaching 10 ends the run.
    int m_idleSteps = 0;
    bool m_started = false;
    // Set while a polling tick is scheduled but has not yet run, so the end is not taken before
    // it.
    bool m_tickDue = false;
    bool m_finished = false;
    std::function<bool()> m_done;
};

// s1 is the first paused job of PS1/Sales, which the window shows at start.
void selectFirstPaused(ExplorerRun& r)
{
    r.selectJob(r.ids.value(QStringLiteral("s1")));
}

// The table of actions.
const std::vector<ActionRow>& actions()
{
    // Built once; its order fixes the test parameter indices, and its names become the test names.
    static const std::vector<ActionRow> table = {
        {"ResumeJob",
         Reach::Selected,
         false,
         {},
         selectFirstPaused,
         [](ExplorerRun& r) {
             return holdTask(r.window->MenuResumeJob_Click());
         }},
        {"ResumeJobUnderAutoQueue",
         Reach::Queue,
         true,
         {},
         selectFirstPaused,
         [](ExplorerRun& r) {
             return holdTask(r.window->MenuResumeJob_Click());
         }},
        {"PauseJob",
         Reach::Selected,
         false,
         {},
         [](ExplorerRun& r) { r.selectJob(r.ids.value(QStringLiteral("s3"))); },
         [](ExplorerRun& r) {
             return holdTask(r.window->MenuPauseJob_Click());
         }},
        {"DeleteJob",
         Reach::Selected,
         false,
         {},
         selectFirstPaused,
         [](ExplorerRun& r) {
             return holdTask(r.window->MenuRemove_Click());
         }},
        {"Priority",
         Reach::Nothing,
         false,
         {},
         selectFirstPaused,
         [](ExplorerRun& r) {
             return holdTask(r.window->MenuPriority_Click());
         }},
        {"Comment",
         Reach::Nothing,
         false,
         {},
         selectFirstPaused,
         [](ExplorerRun& r) {
             return holdTask(r.window->mnuLogComment_Click());
         }},
        {"PopupPrint",
         Reach::Selected,
         false,
         {},
         selectFirstPaused,
         [](ExplorerRun& r) {
             // The popup lives on the stack and its click runs to its end before start() returns,
             // so the row needs no Task.
             frmAction popup(*r.window);
             popup.PrintButton_Click();
             return noTask();
         }},
        {"PopupDelete",
         Reach::Selected,
         false,
         {},
         selectFirstPaused,
         [](ExplorerRun& r) {
             frmAction popup(*r.window);
             popup.DeleteButton_Click();
             return noTask();
         }},
        {"ResumeAll",
         Reach::Listed,
         false,
         {},
         {},
         [](ExplorerRun& r) {
             return holdTask(r.window->mnuresumealljobs_Click());
         }},
        {"ResumeAllUnderAutoQueue",
         Reach::Listed,
         true,
         {},
         {},
         [](ExplorerRun& r) {
             return holdTask(r.window->mnuresumealljobs_Click());
         }},
        {"PauseAll",
         Reach::Queue,
         false,
         {},
         {},
         [](ExplorerRun& r) {
             return holdTask(r.window->mnupausealljobs_Click());
         }},
        {"DeleteAll",
         Reach::Queue,
         false,
         {},
         {},
         [](ExplorerRun& r) {
             return holdTask(r.window->MenuPurge_Click());
         }},
        {"PausePrinter",
         Reach::Queue,
         false,
         {},
         {},
         [](ExplorerRun& r) {
             return holdTask(r.window->MenuPause_Click());
         }},
        {"ResumePrinter",
         Reach::Queue,
         false,
         {},
         {},
         [](ExplorerRun& r) {
             return holdTask(r.window->MenuResume_Click());
         }},
        {"PrinterProperties",
         Reach::Nothing,
         false,
         {},
         {},
         [](ExplorerRun& r) {
             return holdTask(r.window->mnuPrinterProperties_Click());
         }},
        {"TestPage",
         Reach::Nothing,
         false,
         {},
         {},
         [](ExplorerRun& r) {
             return holdTask(r.window->mnutestpage_Click());
         }},
        {"AutoQueueOn",
         Reach::Queue,
         false,
         {},
         {},
         [](ExplorerRun& r) {
             // Its again unticks the box, so a second press undoes the first rather than starting
             // twice.
             FrmMain::setValue(r.window->chkAutoQueue, 1);
             return noTask();
         },
         [](ExplorerRun& r) {
             FrmMain::setValue(r.window->chkAutoQueue, 0);
         }},
        {"AutoQueueOff",
         Reach::Queue,
         true,
         {},
         {},
         [](ExplorerRun& r) {
             FrmMain::setValue(r.window->chkAutoQueue, 0);
             return noTask();
         },
         [](ExplorerRun& r) {
             FrmMain::setValue(r.window->chkAutoQueue, 1);
         }},
        {"AutoQueueTick",
         Reach::Queue,
         true,
         {},
         {},
         [](ExplorerRun& r) {
             // One polling tick with AutoQueue already on before the start.
             r.tick();
             return noTask();
         }},
        {"AutoReleasePrint",
         Reach::Listed,
         true,
         {},
         [](ExplorerRun& r) {
             // Release by time at the fake clock's 9:30 AM with the first option;
             // AutoReleaseDelete picks the second.
             FrmMain::setValue(r.window->chkTimed, 1);
             r.window->optTimed[0]->setChecked(true);
             r.window->txtTimed->setText(QStringLiteral("9:30 AM"));
         },
         [](ExplorerRun& r) {
             r.tick();
             return noTask();
         }},
        {"AutoReleaseDelete",
         Reach::Queue,
         true,
         {},
         [](ExplorerRun& r) {
             FrmMain::setValue(r.window->chkTimed, 1);
             r.window->optTimed[1]->setChecked(true);
             r.window->txtTimed->setText(QStringLiteral("9:30 AM"));
         },
         [](ExplorerRun& r) {
             r.tick();
             return noTask();
         }},
        {"Exceptions",
         Reach::Listed,
         true,
         {},
         [](ExplorerRun& r) { r.window->settings().Exceptions = QStringLiteral("ann"); },
         [](ExplorerRun& r) {
             r.tick();
             return noTask();
         }},
        {"FavouriteByHand",
         Reach::Queue,
         false,
         kAdmin,
         {},
         [](ExplorerRun& r) {
             r.window->mnuFav_Click(0);
             return noTask();
         }},
        {"FavouriteByTime", Reach::Queue, false, kAdmin, [](ExplorerRun& r) { r.fillFavourite(2, kFavTimed, true); },
         [](ExplorerRun& r) {
             r.tick();
             return noTask();
         }},
        {"Search",
         Reach::Nothing,
         false,
         {},
         {},
         [](ExplorerRun& r) {
             // A search again on the start server, which may change nothing on the servers.
             r.window->CurrentPrinter->setEditText(kPS1);
             return holdTask(r.window->FindPrintQueues_Click());
         }},
        {"QueueChoice",
         Reach::Nothing,
         false,
         {},
         {},
         [](ExplorerRun& r) {
             // Picks the Admin entry of the queue box, which may change nothing on the servers.
             return holdTask(r.window->selectQueueEntry(r.window->CurrentPrintQueue->findText(kAdmin)));
         }},
    };
    return table;
}

// The parameter is an index into actions().
class InterleavingExplorer : public ::testing::TestWithParam<size_t>
{};

TEST_P(InterleavingExplorer, EveryWaitEveryInterference_ActsOnlyOnWhatItStartedOn)
{
    // at() throws on an index past the table's end.
    const ActionRow& row = actions().at(GetParam());
    int waits = 0;
    {
        // Scoped so the lone run's window, worker lanes and files are gone before the interference
        // runs begin.
        ExplorerRun alone;
        ASSERT_TRUE(alone.open(row));
        waits = alone.drive(row, 0, Interference::SameKey);
        // When set, the lone run's new audit rows are printed too.
        if (qEnvironmentVariableIsSet("HLV_EXPLORER_ONLY")) {
            std::cout << alone.auditSince(alone.before.auditRows).join(QStringLiteral("\n")).toStdString() << std::endl;
        }
        alone.check(row);
        EXPECT_TRUE(alone.violations.isEmpty())
            << row.name << " alone: " << alone.violations.join(QStringLiteral("; ")).toStdString();
    }
    const int kinds = static_cast<int>(std::size(kInterferences));
    std::cout << "explorer: " << row.name << ": " << waits << " waits x " << kinds
              << " interferences = " << waits * kinds << " runs" << std::endl;
    RecordProperty("waits", waits);
    QStringList found;
    for (int n = 1; n <= waits; ++n) {
        for (const Interference k : kInterferences) {
            // Read each time, so one run can be picked by its "wait:interference" label while the
            // rest are skipped.
            const QString only = qEnvironmentVariable("HLV_EXPLORER_ONLY"); // "wait:interference", to look at one run
            if (!only.isEmpty() && only != QString::number(n) + QLatin1Char(':') + QString::fromLatin1(nameOf(k))) {
                continue;
            }
            // A fresh window and fresh servers for each pair, so no run inherits another's state.
            ExplorerRun run;
            ASSERT_TRUE(run.open(row));
            run.drive(row, n, k);
            run.check(row);
            if (!only.isEmpty()) {
                std::cout << run.auditSince(run.before.auditRows).join(QStringLiteral("\n")).toStdString() << std::endl;
            }
            // Every violation is kept with its row, wait and interference, and all are printed
            // before the one expectation below.
            for (const QString& v : std::as_const(run.violations)) {
                found << QStringLiteral("%1 | wait %2 | %3 | %4")
                             .arg(QString::fromLatin1(row.name))
                             .arg(n)
                             .arg(QString::fromLatin1(nameOf(k)), v);
            }
        }
    }
    for (const QString& f : std::as_const(found)) {
        std::cout << "violation: " << f.toStdString() << std::endl;
    }
    EXPECT_TRUE(found.isEmpty()) << found.size() << " violations";
}

// One test per table row, named after the row.
INSTANTIATE_TEST_SUITE_P(Actions, InterleavingExplorer, ::testing::Range<size_t>(0, actions().size()),
                         [](const ::testing::TestParamInfo<size_t>& param) {
                             return std::string(actions().at(param.param).name);
                         });

} // namespace
} // namespace hlv::test

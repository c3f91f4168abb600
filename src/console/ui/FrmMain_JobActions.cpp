// The Jobs menu's commands on the selected job: release, hold, delete, priority, comment.
//
// A row is tied to its print job only by the ID column: every job of the queue whose name
// equals that text is acted on, and the walk never stops at the first match.
#include <cmath>
#include <limits>

#include <QCheckBox>
#include <QLocale>

#include "console/access/PrintWorker.h"
#include "console/ui/ConsoleContext.h"
#include "console/ui/FrmMain.h"
#include "console/ui/FrmMain_ActionSupport.h"
#include "console/ui/JobListWidget.h"
#include "console/ui/frmAction.h"
#include "platform/Clock.h"
#include "platform/Dialogs.h"
#include "platform/Environment.h"
#include "store/JobLogStore.h"

namespace hlv {

namespace {

// The priority answer as a 32-bit whole number, halves rounded to even as the classic
// conversion does; nothing when the answer is no number or does not fit.
std::optional<qint64> priorityFromAnswer(const QString& answer)
{
    bool ok = false;
    double value = answer.toDouble(&ok);
    if (!ok) {
        value = QLocale::system().toDouble(answer, &ok);
    }
    if (!ok || !std::isfinite(value)) {
        return std::nullopt;
    }
    const double rounded = std::nearbyint(value);
    if (rounded < std::numeric_limits<qint32>::min() || rounded > std::numeric_limits<qint32>::max()) {
        return std::nullopt;
    }
    return static_cast<qint64>(rounded);
}

} // namespace

Task<QList<PrintJobInfo>> FrmMain::rowJobs(std::optional<JobRowValues> row, ActionScope scope)
{
    // Every job whose name is the row's ID: the walk never stops at the first.
    QList<PrintJobInfo> matched;
    if (!row || row->ID.isEmpty()) {
        co_return matched;
    }
    const QList<PrintJobInfo> jobs = co_await scopeJobs(scope);
    for (const PrintJobInfo& job : jobs) {
        if (job.queueJobName() == row->ID) {
            matched.append(job);
        }
    }
    co_return matched;
}

void FrmMain::recordRelease(const JobRowValues& row, const QString& server, const QString& queue,
                            const QString& jobName, bool first)
{
    // One audit record per release; a row whose job has left the queue records nothing.
    if (first) {
        writeAudit(QStringLiteral("Job"), QStringLiteral("Resume Job"));
    }
    actions::writeJobLogFields(*this, transactionIdOf(row),
                               jobLogFields(JobLogKind::Release, row, server, queue, m_ctx.clock.now(),
                                            m_ctx.environment.userName(), m_ctx.environment.computerName()));
    actions::countPrintedPages(*this, row.Pages);
    LastReleasedJob = jobName;
}

Task<void> FrmMain::MenuResumeJob_Click()
{
    // A second release while one is under way would record and release the job again.
    const actions::ActionInProgress inProgress(m_actionsWaiting, QStringLiteral("Resume Job"));
    if (inProgress.refused()) {
        co_return;
    }
    co_await releaseSelectedJob();
}

Task<bool> FrmMain::releaseSelectedJob()
{
    const std::optional<JobRowValues> row = actions::selectedRow(*this);
    const ActionScope scope = co_await actionScope();
    if (m_unloaded) {
        co_return false;
    }
    if (queueBoxText() == scope.shownQueue) {
        CurrentQueue = scope.queue;
    }
    if (!row) {
        actions::showStatus(*this, ActionText::ResumeJob);
        yieldToEvents();
        co_return false;
    }
    const bool released = co_await releaseJobRow(*row, scope);
    co_return released;
}

Task<bool> FrmMain::releaseJobRow(JobRowValues row, ActionScope scope)
{
    actions::showStatus(*this, ActionText::ResumeJob);

    // AutoQueue as the operator (or the pass) found it when the release started.
    const bool autoQueue = value(chkAutoQueue) == 1;
    const quint64 search = m_searchGeneration;
    const QString queue = scope.queueName();
    bool released = false;
    const QList<PrintJobInfo> jobs = co_await scopeJobs(scope);
    if (m_unloaded) {
        co_return false;
    }
    for (const PrintJobInfo& job : jobs) {
        if (job.queueJobName() != row.ID) {
            continue;
        }
        // Recorded once the server has released it: a job cancelled meanwhile from outside
        // was not released, and has no record of a release.
        // A release whose answer was dropped (a search meanwhile) was asked of the server,
        // which has most likely done it: it is recorded as well.
        ServerLink::Fate fate = ServerLink::Fate::NotAsked;
        // Known as released from the moment it is asked: a refresh under AutoQueue that reads
        // the queue meanwhile must not hold it again.
        LastReleasedJob = job.queueJobName();
        const PrintResult result = co_await scope.container->resumeJob(queue, job.JobId, &fate);
        if (m_unloaded) {
            co_return released;
        }
        if (result || fate == ServerLink::Fate::Dropped) {
            recordRelease(row, scope.server, scope.shownQueue, job.queueJobName(), !released);
            released = true;
        }
        yieldToEvents();
    }

    // AutoQueue holds the queue paused: resuming it lets the released job print, and the
    // fast interval lets the polling loop hold the queue again as soon as the job is gone.
    // A row that no longer stands for a job of the queue (the list not yet refreshed)
    // releases nothing, so the queue stays held and the polling keeps its pace. The pace is
    // set only while AutoQueue still runs on the release's queue.
    if (released && autoQueue) {
        if (scope.container && scope.queue) {
            co_await scope.container->resumeQueue(queue);
        }
        if (m_unloaded) {
            co_return released;
        }
        co_await CurrentPrintQueue_Click();
        if (!m_unloaded && value(chkAutoQueue) == 1 && search == m_searchGeneration &&
            ActiveQueue == scope.shownQueue) {
            actions::restartPollTimer(*this, m_settings.PollAQactive);
        }
    }
    if (!m_unloaded) {
        yieldToEvents();
    }
    co_return released;
}

Task<void> FrmMain::MenuPauseJob_Click()
{
    const actions::ActionInProgress inProgress(m_actionsWaiting, QStringLiteral("Pause Job"));
    if (inProgress.refused()) {
        co_return;
    }
    actions::showStatus(*this, ActionText::PauseJob);
    writeAudit(QStringLiteral("Job"), QStringLiteral("Pause Job"));
    // The row, server and queue of the press, whatever is shown after the waits.
    const std::optional<JobRowValues> row = actions::selectedRow(*this);
    const ActionScope scope = co_await actionScope();
    if (m_unloaded) {
        co_return;
    }
    if (queueBoxText() == scope.shownQueue) {
        CurrentQueue = scope.queue;
    }
    const QList<PrintJobInfo> jobs = co_await rowJobs(row, scope);
    for (const PrintJobInfo& job : jobs) {
        if (m_unloaded) {
            co_return;
        }
        co_await scope.container->pauseJob(scope.queueName(), job.JobId);
    }
    if (m_unloaded) {
        co_return;
    }
    co_await CurrentPrintQueue_Click();
    if (!m_unloaded) {
        yieldToEvents();
    }
}

Task<void> FrmMain::MenuRemove_Click()
{
    // A second removal while one is under way would record the job's deletion again.
    const actions::ActionInProgress inProgress(m_actionsWaiting, QStringLiteral("Remove Job"));
    if (inProgress.refused()) {
        co_return;
    }
    Timer2.stop();
    // Without a selected row there is nothing to ask about; the timer still runs again.
    const std::optional<JobRowValues> asked = actions::selectedRow(*this);
    if (!asked) {
        Timer2.start();
        co_return;
    }
    // The job asked about, with its server and queue: the box's own event loop runs while
    // it is open (refreshes, job events, the operator's choices), and the answer is about
    // this job, not about whatever row is selected when the box closes.
    const ActionScope scope = co_await actionScope();
    if (m_unloaded) {
        co_return;
    }
    const auto finish = [this] {
        detach(CurrentPrintQueue_Click());
        if (m_unloaded) {
            return;
        }
        yieldToEvents();
        Timer2.start();
    };
    const int answer = m_ctx.dialogs.msgBox(deleteQuestion(*asked), 20, QString(ActionText::Warning));
    if (m_unloaded) {
        co_return;
    }
    if (answer != MsgBoxResult::Yes) {
        finish();
        co_return;
    }
    actions::showStatus(*this, ActionText::RemoveJob);
    writeAudit(QStringLiteral("Job"), QStringLiteral("Remove Job"));
    if (queueBoxText() == scope.shownQueue) {
        CurrentQueue = scope.queue;
    }
    bool isNumber = false;
    const qint64 id = asked->ID.toLongLong(&isNumber);
    // The job is removed only while it still exists: one cancelled meanwhile from outside is
    // not recorded as deleted here, and no other job is removed in its place. A search made
    // meanwhile has left the asked job's server: the link then removes nothing.
    if (isNumber && scope.container && scope.queue) {
        // A removal whose answer was dropped (a search meanwhile) was asked of the server,
        // which has most likely done it: it is recorded as well.
        ServerLink::Fate fate = ServerLink::Fate::NotAsked;
        const PrintResult removed = co_await scope.container->removeJob(scope.queueName(), id, &fate);
        if (m_unloaded) {
            co_return;
        }
        if (removed || fate == ServerLink::Fate::Dropped) {
            actions::writeJobLogFields(*this, transactionIdOf(*asked),
                                       jobLogFields(JobLogKind::Delete, *asked, scope.server, scope.shownQueue,
                                                    m_ctx.clock.now(), m_ctx.environment.userName(),
                                                    m_ctx.environment.computerName()));
            actions::countDeletedPages(*this, asked->Pages);
        }
    }
    yieldToEvents();
    if (!m_unloaded) {
        finish();
    }
}

Task<void> FrmMain::MenuPriority_Click()
{
    // The job the box asks about: its own event loop runs while it is open.
    const std::optional<JobRowValues> row = actions::selectedRow(*this);
    const ActionScope scope = co_await actionScope();
    if (m_unloaded) {
        co_return;
    }
    const QString answer =
        m_ctx.dialogs.inputBox(QString(ActionText::PriorityPrompt), productName(), QString()).trimmed();
    if (answer.isEmpty() || m_unloaded) {
        co_return;
    }
    actions::showStatus(*this, ActionText::ChangePriority);
    writeAudit(QStringLiteral("Job"), QStringLiteral("Change Priority"));
    if (queueBoxText() == scope.shownQueue) {
        CurrentQueue = scope.queue;
    }
    const std::optional<qint64> priority = priorityFromAnswer(answer);
    const QList<PrintJobInfo> jobs = co_await rowJobs(row, scope);
    for (const PrintJobInfo& job : jobs) {
        if (m_unloaded || !priority) {
            co_return;
        }
        co_await scope.container->setJobPriority(scope.queueName(), job.JobId, *priority);
    }
    if (!m_unloaded) {
        yieldToEvents();
    }
}

Task<void> FrmMain::mnuLogComment_Click()
{
    // The job the box asks about: its own event loop runs while it is open.
    const std::optional<JobRowValues> row = actions::selectedRow(*this);
    const ActionScope scope = co_await actionScope();
    if (m_unloaded) {
        co_return;
    }
    // The answer is stored as typed: blanks alone are a comment, an empty answer is none.
    const QString answer =
        m_ctx.dialogs.inputBox(QString(ActionText::CommentPrompt), QString(ActionText::CommentTitle), QString());
    if (answer.isEmpty() || m_unloaded) {
        co_return;
    }
    if (queueBoxText() == scope.shownQueue) {
        CurrentQueue = scope.queue;
    }
    const QList<PrintJobInfo> jobs = co_await rowJobs(row, scope);
    if (m_unloaded) {
        co_return;
    }
    for (qsizetype i = 0; row && i < jobs.size(); ++i) {
        const QString key = transactionIdOf(*row);
        jobLog().LogJobField(key, QStringLiteral("Comments"), answer);
        jobLog().LogJobField(key, QStringLiteral("HLV Computer"), m_ctx.environment.computerName());
        jobLog().LogJobField(key, QStringLiteral("HLV User"), m_ctx.environment.userName());
    }
    yieldToEvents();
}

void FrmMain::showQuickAction()
{
    // One popup at a time: a second double click brings the open one forward, which lays
    // it out and reads the selected job again.
    if (auto* open = findChild<frmAction*>(); open && open->isVisible()) {
        open->raise();
        open->activateWindow();
        open->Form_Activate();
        return;
    }
    auto* popup = new frmAction(*this, this);
    popup->show();
}

void FrmMain::mnuJobProperties_Click()
{
    // The entry stays hidden and disabled: the print systems offer no job properties page.
}

} // namespace hlv

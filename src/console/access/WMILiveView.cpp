/*
 * Keeps the console's all-jobs list and selected-queue list in step with a print server, and logs
 * each job the first time it is seen. A refresh runs in two halves around a single jobs query, and
 * the surface yields to window events between them. Monitor events are queued by OnJobEvent and
 * applied together by applyJobEvents, either from a single-shot timer or at the start of any
 * refresh or filter, so that queued events come before the rebuild. m_logged is shared by the walk
 * and the events and saves a job-log lookup for jobs already known. New keys go to the store in
 * one call per walk or batch.
 */
#include "console/access/WMILiveView.h"

#include <algorithm>
#include <functional>
#include <utility>

#include <QCoreApplication>
#include <QDateTime>
#include <QSet>

#include "jobmonitor/JobDetailRecord.h"
#include "platform/Clock.h"
#include "platform/Dialogs.h"
#include "platform/GeneralDate.h"
#include "platform/PrintSystem.h"
#include "platform/print/StatusText.h"
#include "store/JobLogStore.h"
#include "store/JobLogTable.h"

namespace hlv {

namespace {

// Colours are in the 0xBBGGRR order that setSearchProgress takes, so the blue byte comes first and
// 0xFF0000 lights the blue lamp.
constexpr quint32 kLampBlue = 0xFF0000;
constexpr quint32 kLampOrange = 0x0080FF;
constexpr quint32 kLampGreen = 0x00FF00;
// While events keep coming, the shortest time between two batches.
constexpr qint64 kBatchIntervalMs = 50;

// Every status except exactly "Printing" or "Printed" adds Pages and Size to a new job's log
// entry, and so does an empty or unknown status.
bool writesPages(const QString& status)
{
    return status != QStringLiteral("Printing") && status != QStringLiteral("Printed");
}

} // namespace

// The comparisons are exact and case-sensitive, so "ok" or an empty text gets 3.
int jobStatusIcon(const QString& statusText)
{
    if (statusText == QStringLiteral("OK")) {
        return 1;
    }
    if (statusText == QStringLiteral("Spooling")) {
        return 4;
    }
    if (statusText == QStringLiteral("Printing") || statusText == QStringLiteral("Printed")) {
        return 2;
    }
    if (statusText == QStringLiteral("Paused")) {
        return 5;
    }
    return 3;
}

// Integer division drops the remainder: 1536 bytes gives "1KB", 1023 gives "0KB", and a missing
// size gives "KB" alone.
QString jobSizeText(std::optional<qint64> bytes)
{
    return (bytes ? QString::number(*bytes / 1024) : QString()) + QStringLiteral("KB");
}

JobRow searchRowFromJob(const PrintJobInfo& job)
{
    return searchRowFromJob(job, generalDateText(job.TimeSubmitted));
}

// The order here sets the 11-column layout: index 3 is Printer (kPrinterSubItem - 1), 4 Pages, 6
// Priority, 7 Size, 8 Submitted, 9 ID, and 10 Name, the last column that name() reads.
// finishRefresh picks these indexes by number, so reordering breaks the log entries.
JobRow searchRowFromJob(const PrintJobInfo& job, const QString& submitted)
{
    JobRow row;
    row.text = GetJobStatusText(static_cast<qint64>(job.StatusMask));
    row.icon = jobStatusIcon(row.text);
    row.subItems = {job.Document,
                    job.HostPrintQueue,
                    job.Owner,
                    job.queueName(),
                    job.TotalPages ? QString::number(*job.TotalPages) : QString(),
                    QString::number(job.PagesPrinted),
                    QString::number(job.Priority),
                    jobSizeText(job.Size),
                    submitted,
                    QString::number(job.JobId),
                    job.Name};
    return row;
}

JobRow jobListRowFromSearchRow(const JobRow& searchRow)
{
    JobRow row;
    row.text = searchRow.text;
    row.icon = searchRow.icon;
    // Keeps items 0–2 and everything from index 4 on, skipping only index 3 (Printer). An 11-item
    // row gives 3 + 7 = 10 items.
    row.subItems = searchRow.subItems.mid(0, 3) + searchRow.subItems.mid(kPrinterSubItem);
    return row;
}

// Linear scan top to bottom that returns the first exact match. An empty name matches a row with
// no sub-items, because name() returns an empty string for it.
int JobRowList::findByName(const QString& name) const
{
    for (int i = 0; i < rowCount(); ++i) {
        if (row(i).name() == name) {
            return i;
        }
    }
    return -1;
}

void JobRowList::addRows(const QList<JobRow>& rows)
{
    for (const JobRow& row : rows) {
        addRow(row);
    }
}

// Removing from the highest index down keeps the lower indexes valid. For {2, 5}, 5 goes first,
// then 2. Ascending order would remove 2 first and shift the old row 6 into slot 5. Each index
// must appear once.
void JobRowList::removeRows(const QList<int>& indexes)
{
    QList<int> bottomUp = indexes;
    std::sort(bottomUp.begin(), bottomUp.end(), std::greater<>());
    for (const int index : std::as_const(bottomUp)) {
        removeRow(index);
    }
}

int findRowByName(const JobRowList& list, const QString& name)
{
    return list.findByName(name);
}

WMILiveView::WMILiveView(LiveViewSurface& surface, JobLogStore& log, const Clock& clock, Dialogs& dialogs)
    : m_surface(surface)
    , m_log(log)
    , m_clock(clock)
    , m_dialogs(dialogs)
{
    // Single-shot, so each batch gets one timeout; OnJobEvent starts it again for the next batch.
    m_batch.setSingleShot(true);
    QObject::connect(&m_batch, &QTimer::timeout, [this] { applyJobEvents(); });
}

QString WMILiveView::nowText() const
{
    return generalDateText(m_clock.now());
}

void WMILiveView::RefreshJobList(PrintServer* server, const QString& Server, const QString& Queue)
{
    Q_UNUSED(Server); // the jobs come from the bound server, whatever name the caller passes
    // Waiting events are applied before the query; events that arrive during the yield are applied
    // by finishRefresh before its walk.
    const QDateTime start = beginRefresh();
    // One query for every job of the server; a failed query leaves nothing to walk.
    QList<PrintJobInfo> jobs;
    bool queried = false;
    if (server) {
        queried = static_cast<bool>(server->jobs(jobs));
    }
    m_surface.yieldToEvents();
    finishRefresh(queried, jobs, Queue, start);
}

QDateTime WMILiveView::beginRefresh()
{
    // Waiting events are applied before the clear, so their new jobs still reach m_logged and the
    // log queue, even though their rows are wiped.
    applyJobEvents();
    m_surface.searchList().clear();
    m_surface.setSearchStatus(QStringLiteral("Connection Initiated"));
    m_surface.setInfoPanel(QStringLiteral("Connection Initiated"));
    const QDateTime start = m_clock.now();

    m_surface.setSearchProgress(kLampBlue);
    m_surface.setBusyPointer(true);
    m_surface.setInfoPanel(QStringLiteral("Connecting to Server"));
    m_surface.setSearchProgress(kLampOrange);

    m_surface.setSearchStatus(QStringLiteral("Finding printers with jobs"));
    m_surface.setInfoPanel(QStringLiteral("Finding Jobs"));
    return start;
}

void WMILiveView::finishRefresh(bool queried, const QList<PrintJobInfo>& jobs, const QString& Queue,
                                const QDateTime& start)
{
    // Applies the events that were queued while the window yielded.
    applyJobEvents();
    m_surface.setSearchStatus(QStringLiteral("Retrieving Data"));
    m_surface.setInfoPanel(QStringLiteral("Retrieving Data"));
    // Rows that job events added during the yield are dropped here: the walk relists them.
    m_surface.searchList().clear();
    if (!Queue.isEmpty()) {
        m_surface.jobList().clear();
    }
    // A queue named in the queue box gets its list rebuilt from the all-jobs rows at the
    // end; the walk fills the queue's list only when nothing rebuilds it, so a refresh
    // fills each list once.
    const QString queueBox = m_surface.queueBoxText();
    // Queue "P1" with an empty queue box means the walk fills the queue list. If the box holds
    // "P2", the walk skips it and FilterQueueJobs rebuilds the list from "P2" at the end.
    const bool fillQueueList = !Queue.isEmpty() && queueBox.isEmpty();

    if (queried) {
        const QString serverBox = m_surface.boundServerName();
        // One look-up of the listed jobs and one write of the new ones, after the walk.
        QStringList keys;
        QStringList submitted; // each job's time, written once for its key, row and log entry
        keys.reserve(jobs.size());
        submitted.reserve(jobs.size());
        // Keys and times are collected only for named jobs, in the same order as the walk below,
        // so one counter (next) indexes both lists. Job 7 gets a key starting "7-" followed by its
        // submit-time text.
        for (const PrintJobInfo& job : std::as_const(jobs)) {
            if (!job.Name.isEmpty()) {
                submitted << generalDateText(job.TimeSubmitted);
                keys << QString::number(job.JobId) + QLatin1Char('-') + submitted.last();
            }
        }
        // An empty result means the log could not be read; the walk then stops after its first
        // named job.
        const std::optional<QSet<QString>> logged = m_log.LoggedJobs(keys);
        QList<joblog::JobEntry> newJobs;
        QList<JobRow> searchRows;
        QList<JobRow> queueRows;
        qsizetype next = 0;
        for (const PrintJobInfo& job : std::as_const(jobs)) {
            if (job.Name.isEmpty()) {
                continue;
            }
            searchRows.append(searchRowFromJob(job, submitted.at(next)));
            const QStringList& shown = searchRows.last().subItems;
            const QString& queueName = shown.at(kPrinterSubItem - 1);
            if (fillQueueList && queueName == Queue) {
                queueRows.append(jobListRowFromSearchRow(searchRows.last()));
            }

            const QString& key = keys.at(next++);
            // The row is appended before this check, so the job being looked at when the log turns
            // out unreadable is still listed.
            if (!logged) {
                // An unreadable job log ends the walk; the rows listed so far stay.
                break;
            }
            if (!logged->contains(key)) {
                // The texts the row shows, shared with it.
                newJobs.append({key,
                                {
                                    {QStringLiteral("Server"), serverBox},
                                    {QStringLiteral("Queue"), queueName},
                                    {QStringLiteral("Description"), job.Document},
                                    {QStringLiteral("Computer"), job.HostPrintQueue},
                                    {QStringLiteral("User"), job.Owner},
                                    {QStringLiteral("Name"), shown.at(9)},
                                    {QStringLiteral("Time Submitted"), shown.at(8)},
                                    {QStringLiteral("Priority"), shown.at(6)},
                                }});
                // Pages and Size are added to the entry only for statuses that writesPages
                // accepts.
                if (writesPages(searchRows.last().text)) {
                    newJobs.last().fields.append({QStringLiteral("Pages"), shown.at(4)});
                    newJobs.last().fields.append({QStringLiteral("Size"), shown.at(7)});
                }
            }
        }
        m_surface.searchList().addRows(searchRows);
        m_surface.jobList().addRows(queueRows);
        // From now on the listed jobs are known logged: their events do not look again.
        m_logged.clear();
        if (logged) {
            m_logged = *logged;
            for (const joblog::JobEntry& entry : std::as_const(newJobs)) {
                m_logged.insert(entry.key);
            }
        }
        if (!newJobs.isEmpty()) {
            m_log.LogNewJobs(newJobs);
        }
    }

    m_surface.setBusyPointer(false);
    m_surface.setSearchProgress(kLampGreen);

    // The clock is read on each call, so the two texts can differ. Whole epoch seconds are
    // subtracted: a start at 10.9 s and an end at 11.1 s show "1 seconds".
    const auto closingText = [this, &start] {
        const QDateTime now = m_clock.now();
        const qint64 seconds = now.toSecsSinceEpoch() - start.toSecsSinceEpoch();
        return QStringLiteral("Retrieved Jobs (") + QString::number(seconds) + QStringLiteral(" seconds) ") +
               generalDateText(now);
    };
    m_surface.setSearchStatus(closingText());
    m_surface.setInfoPanel(closingText());

    // The filter uses the queue box, not the Queue argument.
    if (!queueBox.isEmpty()) {
        FilterQueueJobs(queueBox);
    }
}

void WMILiveView::FilterQueueJobs(const QString& Queue)
{
    // Waiting events are applied first so the rebuild sees their rows.
    applyJobEvents();
    JobRowList& jobList = m_surface.jobList();
    JobRowList& searchList = m_surface.searchList();
    jobList.clear();
    QList<JobRow> rows;
    const int count = searchList.rowCount();
    for (int i = 0; i < count; ++i) {
        const JobRow row = searchList.row(i);
        // Rows with fewer than the 11 all-jobs sub-items are skipped.
        if (row.subItems.size() >= kSearchListSubItems && row.subItems.at(kPrinterSubItem - 1) == Queue) {
            rows.append(jobListRowFromSearchRow(row));
        }
    }
    jobList.addRows(rows);
}

// Replaces the first row with the same name; if there is none, appends at the bottom.
void WMILiveView::upsert(JobRowList& list, const JobRow& row)
{
    const int index = findRowByName(list, row.name());
    if (index >= 0) {
        list.setRow(index, row);
    } else {
        list.addRow(row);
    }
}

void WMILiveView::OnJobEvent(const QString& strAction, const QString& strDetail)
{
    m_events.append({strAction, strDetail});
    if (!m_batch.isActive()) {
        // If the last batch was 20 ms ago, the timer waits 30 ms. If it was 80 ms ago, or there
        // has been no batch yet, the wait is 0: the next turn of the event loop.
        const qint64 since = m_sinceBatch.isValid() ? m_sinceBatch.elapsed() : kBatchIntervalMs;
        m_batch.start(static_cast<int>(std::max<qint64>(0, kBatchIntervalMs - since)));
    }
}

void WMILiveView::applyJobEvents()
{
    // Stopping the timer keeps a direct call and a timeout from both applying the same wait.
    m_batch.stop();
    if (m_events.isEmpty()) {
        return;
    }
    // The queue is emptied before any work, so events that arrive meanwhile go to the next batch.
    const QList<std::pair<QString, QString>> events = std::exchange(m_events, {});
    m_sinceBatch.start();

    JobRowList& searchList = m_surface.searchList();
    JobRowList& jobList = m_surface.jobList();
    const QString queueBox = m_surface.queueBoxText();
    const QString server = m_surface.boundServerName();
    QList<joblog::JobEntry> newJobs;
    // New rows in a row of "New" events are placed together, before any other change.
    QList<JobRow> searchAdds;
    QList<JobRow> queueAdds;
    // Rows of a run of "Deleted" events leave together too: a list takes them out in one
    // step, whatever row is selected.
    QSet<QString> searchRemovals;
    QSet<QString> queueRemovals;
    // Names are looked up when the removals are placed; names not found are ignored.
    const auto placeRemovals = [&] {
        for (auto [list, names] : {std::pair{&searchList, &searchRemovals}, std::pair{&jobList, &queueRemovals}}) {
            QList<int> indexes;
            indexes.reserve(names->size());
            for (const QString& gone : std::as_const(*names)) {
                if (const int index = findRowByName(*list, gone); index >= 0) {
                    indexes.append(index);
                }
            }
            names->clear();
            if (!indexes.isEmpty()) {
                list->removeRows(indexes);
            }
        }
    };
    // Removals go before adds. A waiting removal always came before the waiting adds, because a
    // "Deleted" event places any waiting adds first, so event order is kept.
    const auto placeAdds = [&] {
        placeRemovals();
        searchList.addRows(std::exchange(searchAdds, {}));
        jobList.addRows(std::exchange(queueAdds, {}));
    };
    QString said;
    for (const auto& [strAction, strDetail] : events) {
        bool complete = false;
        const QStringList d = readJobDetailRecord(strDetail, &complete);
        // A record short of its twelve fields cannot be placed in either list: it is dropped.
        if (!complete) {
            continue;
        }
        JobRow searchRow;
        // Field 0 is the status; fields 1–11 are the all-jobs sub-items. Fields 10 and 9 (ID and
        // Submitted) form the same "id-time" key that the refresh walk builds, and field 11 is the
        // row name.
        searchRow.text = GetJobStatusText(QVariant(d.at(0)));
        searchRow.icon = jobStatusIcon(searchRow.text);
        searchRow.subItems = d.mid(1, kSearchListSubItems);
        const QString key = d.at(10) + QLatin1Char('-') + d.at(9);
        const QString name = d.at(11);

        // Every event logs its job when it is not logged yet, whatever the action.
        if (!m_logged.contains(key)) {
            m_logged.insert(key);
            newJobs.append(joblog::newJobEntry(key, server, d, writesPages(searchRow.text)));
        }

        // Field 4 is the Printer column. An empty queue box matches only jobs with an empty
        // printer.
        const bool inSelectedQueue = d.at(4) == queueBox;
        if (strAction == QStringLiteral("New")) {
            if (inSelectedQueue) {
                queueAdds.append(jobListRowFromSearchRow(searchRow));
            }
            searchAdds.append(std::move(searchRow));
            said = QStringLiteral("New Job ");
        } else if (strAction == QStringLiteral("Modified")) {
            // Places everything waiting so that the upsert can find a job added earlier in this
            // batch.
            placeAdds();
            upsert(searchList, searchRow);
            if (inSelectedQueue) {
                upsert(jobList, jobListRowFromSearchRow(searchRow));
            }
            said = QStringLiteral("Updated Job ");
        } else if (strAction == QStringLiteral("Deleted")) {
            if (!searchAdds.isEmpty() || !queueAdds.isEmpty()) {
                placeAdds();
            }
            searchRemovals.insert(name);
            if (inSelectedQueue) {
                queueRemovals.insert(name);
            }
            // A job that left the server sends no further events: it need not be known.
            m_logged.remove(key);
            said = QStringLiteral("Deleted Job ");
        }
    }
    // Places whatever the last run of events left waiting.
    placeAdds();

    if (!newJobs.isEmpty()) {
        m_log.QueueNewJobs(newJobs);
    }
    // Only the last recognised action is shown; unknown actions leave the status texts unchanged.
    if (!said.isEmpty()) {
        m_surface.setSearchStatus(said + nowText());
        m_surface.setInfoPanel(said + nowText());
    }
}

void WMILiveView::OnConnectEvent(const QString& strConnect)
{
    // The event comes from the monitor: the box is shown without waiting for the operator,
    // so that the events behind it are not held up.
    if (strConnect == QStringLiteral("WMI Connection Error")) {
        m_dialogs.showMessage(QStringLiteral("Cannot connect to server, jobs will not update!"), 16,
                              QStringLiteral("Halvern"));
    }
    // Every state, including the error, updates all three texts, and each text reads the clock
    // separately.
    const QString prefix = QStringLiteral("Server ") + strConnect + QLatin1Char(' ');
    m_surface.setInfoPanel(prefix + nowText());
    m_surface.setSearchStatus(prefix + nowText());
    m_surface.setServerStatus(prefix + nowText());
}

} // namespace hlv

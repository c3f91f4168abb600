/*
 * Keeps the jobs as last read from a print server, keyed by name, and turns each new reading into
 * New, Modified and Deleted changes that carry job detail records. settle does the comparing, for
 * whole readings (update) and for parts limited to job ids and queues (updatePart). insert,
 * setJob, unindex and remove keep the side indexes in step with the entries: the order map from
 * sequence number to name, ids to names, per-queue followers, and the spooling and printing sets.
 * A bounded set of ended names keeps a job that came and went from being reported once its end is
 * remembered. clearJobs drops only the held jobs, so reset and restore keep that memory.
 */
#include "JobSnapshot.h"

#include <algorithm>
#include <vector>

#include "JobDetailRecord.h"

namespace hlv {

namespace {

const QString kNew = QStringLiteral("New");
const QString kModified = QStringLiteral("Modified");
const QString kDeleted = QStringLiteral("Deleted");

// A record with another status: the status is its first field, digits only.
QString withStatus(const QString& record, quint32 status)
{
    const qsizetype bar = record.indexOf(QLatin1Char('|'));
    // Example: with status 4, "12|doc|x" becomes "4|doc|x"; a record with no bar becomes just "4".
    return QString::number(status) + (bar < 0 ? QString() : record.mid(bar));
}

// The record of a job as it is now, under the name it was last seen by.
QString recordAs(PrintJobInfo job, const QString& name)
{
    // The job is taken by value, so renaming leaves the caller's copy alone; a moved job is
    // reported under the name the snapshot held it by, with its new fields.
    job.Name = name;
    return buildJobDetailRecord(job);
}

} // namespace

void JobSnapshot::clear()
{
    clearJobs();
    m_ended.clear();
    m_endedOrder.clear();
    // Unlike clearJobs, this also forgets the ended names and the highest id.
    m_highestId = 0;
}

void JobSnapshot::clearJobs()
{
    m_order.clear();
    m_entries.clear();
    m_byId.clear();
    m_followers.clear();
    m_spooling.clear();
    m_printing.clear();
}

void JobSnapshot::insert(const QString& name, QString record, const PrintJobInfo& job)
{
    Entry& entry = m_entries[name];
    entry.record = std::move(record);
    entry.seq = m_nextSeq++;
    // The queue is fixed here for as long as the name is held; setJob and unindex file the name
    // under it in m_followers.
    entry.queue = job.queueName();
    // Each insert takes the next sequence number, the largest yet, so hinting at the end of
    // m_order places it in one step.
    m_order.emplace_hint(m_order.end(), entry.seq, name);
    // An id of -1 makes setJob see a changed id and so add the name to m_byId.
    entry.job.JobId = -1; // not indexed yet
    setJob(entry, name, job);
}

void JobSnapshot::remove(const QString& name)
{
    const auto entry = m_entries.find(name);
    if (entry == m_entries.end()) {
        return;
    }
    // Unindexing reads the entry's job and queue, so it must come before the entry is erased.
    unindex(*entry, name);
    m_order.erase(entry->seq);
    m_byId.remove(entry->job.JobId, name);
    m_entries.erase(entry);
}

void JobSnapshot::unindex(const Entry& entry, const QString& name)
{
    if (entry.job.ownStatus) {
        const auto followers = m_followers.find(entry.queue);
        if (followers != m_followers.end()) {
            followers->remove(name);
            // An empty set is erased so that followsPrinter answers false once no job on the queue
            // has its own status.
            if (followers->isEmpty()) {
                m_followers.erase(followers);
            }
        }
    }
    m_spooling.remove(name);
    m_printing.remove(name);
}

void JobSnapshot::setJob(Entry& entry, const QString& name, const PrintJobInfo& job)
{
    // Taking the old state out of every index first leaves the sets holding only the new job's
    // state.
    unindex(entry, name);
    if (entry.job.JobId != job.JobId) {
        m_byId.remove(entry.job.JobId, name);
        m_byId.insert(job.JobId, name);
    }
    entry.job = job;
    if (job.ownStatus) {
        m_followers[entry.queue].insert(name);
        if (*job.ownStatus == JobStatus::Printing) {
            m_printing.insert(name);
        }
    }
    // Only a mask that is exactly Spooling counts, not one with other bits set as well.
    if (job.StatusMask == JobStatus::Spooling) {
        m_spooling.insert(name);
    }
    m_highestId = std::max(m_highestId, job.JobId);
}

QStringList JobSnapshot::inOrder(const QSet<QString>& names) const
{
    std::vector<std::pair<qint64, QString>> placed;
    placed.reserve(static_cast<size_t>(names.size()));
    for (const QString& name : names) {
        const auto entry = m_entries.constFind(name);
        if (entry != m_entries.cend()) {
            placed.emplace_back(entry->seq, name);
        }
    }
    // Pairs sort by sequence number, giving snapshot order; names not held were left out above.
    std::sort(placed.begin(), placed.end());
    QStringList out;
    out.reserve(static_cast<qsizetype>(placed.size()));
    for (auto& [seq, name] : placed) {
        out.append(std::move(name));
    }
    return out;
}

QList<qint64> JobSnapshot::idsOf(const QSet<QString>& names) const
{
    QList<qint64> out;
    for (const QString& name : inOrder(names)) {
        out.append(m_entries.value(name).job.JobId);
    }
    return out;
}

void JobSnapshot::rememberEnded(const QStringList& names)
{
    for (const QString& name : names) {
        // Empty names are skipped.
        if (!name.isEmpty()) {
            rememberEnd(name);
        }
    }
}

void JobSnapshot::rememberEnd(const QString& name)
{
    if (m_ended.contains(name)) {
        return;
    }
    // Forgotten half at a time, so that remembering costs no more than a constant per end.
    if (m_endedOrder.size() >= kMostEndsKept) {
        // When the limit is reached the older half is forgotten at once, so each end costs a
        // constant on average rather than a shift per insert.
        const qsizetype drop = m_endedOrder.size() / 2;
        for (qsizetype i = 0; i < drop; ++i) {
            m_ended.remove(m_endedOrder.at(i));
        }
        m_endedOrder.remove(0, drop);
    }
    m_ended.insert(name);
    m_endedOrder.append(name);
    // "queue, id"
    const qsizetype comma = name.lastIndexOf(QLatin1Char(','));
    if (comma >= 0) {
        // Example: "Queue, 42" raises the highest id to at least 42; a tail that isn't a number
        // reads as 0 and changes nothing.
        m_highestId = std::max(m_highestId, QStringView(name).mid(comma + 1).trimmed().toLongLong());
    }
}

void JobSnapshot::reset(const QList<PrintJobInfo>& jobs)
{
    clearJobs();
    // The changes update returns are dropped: the jobs are taken as they stand, with no events,
    // and remembered ends survive.
    update(jobs);
}

void JobSnapshot::restore(const QStringList& records)
{
    clearJobs();
    for (const QString& record : records) {
        const QStringList fields = readJobDetailRecord(record);
        // Field 11 is the name, 10 the id and 0 the status mask; a record with no name, or a name
        // already restored, is skipped.
        const QString& name = fields.at(11);
        if (name.isEmpty() || m_entries.contains(name)) {
            continue;
        }
        // Only what a record tells: enough to settle the job by its name and id.
        PrintJobInfo job;
        job.Name = name;
        job.JobId = fields.at(10).toLongLong();
        job.StatusMask = fields.at(0).toUInt();
        // The record is kept as given, so a later reading whose rebuilt record differs reports the
        // job as Modified.
        insert(name, record, job);
    }
}

QStringList JobSnapshot::records() const
{
    QStringList out;
    out.reserve(m_order.size());
    for (const auto& [seq, name] : m_order) {
        out.append(m_entries.value(name).record);
    }
    return out;
}

QList<JobChange> JobSnapshot::update(const QList<PrintJobInfo>& jobs, const QList<PrintJobInfo>& ended,
                                     const QList<PrintJobInfo>& told)
{
    return settle(jobs, true, {}, {}, ended, told);
}

QList<JobChange> JobSnapshot::updatePart(const QList<PrintJobInfo>& jobs, const QList<qint64>& ids,
                                         const QStringList& queues, const QList<PrintJobInfo>& ended,
                                         const QList<PrintJobInfo>& told)
{
    // Ids and queues become sets so that settle can test each held job against the part quickly.
    return settle(jobs, false, QSet<qint64>(ids.cbegin(), ids.cend()), QSet<QString>(queues.cbegin(), queues.cend()),
                  ended, told);
}

bool JobSnapshot::followsPrinter(const QString& queue) const
{
    return m_followers.contains(queue);
}

QList<PrintJobInfo> JobSnapshot::jobs() const
{
    QList<PrintJobInfo> out;
    out.reserve(m_order.size());
    for (const auto& [seq, name] : m_order) {
        const auto entry = m_entries.constFind(name);
        if (entry != m_entries.cend()) {
            out.append(entry->job);
        }
    }
    return out;
}

QList<qint64> JobSnapshot::missing(const QList<PrintJobInfo>& jobs) const
{
    QSet<QString> names;
    QSet<qint64> ids;
    for (const PrintJobInfo& job : jobs) {
        names.insert(job.Name);
        ids.insert(job.JobId);
    }
    QList<qint64> out;
    for (const auto& [seq, name] : m_order) {
        const qint64 id = m_entries.value(name).job.JobId;
        // A job counts as missing only when the list has neither its name nor its id, so a moved
        // job (same id, new name) is not.
        if (!names.contains(name) && !ids.contains(id)) {
            out.append(id);
        }
    }
    return out;
}

void JobSnapshot::modify(Entry& entry, const QString& name, const PrintJobInfo& job, QString record,
                         QList<JobChange>& changes)
{
    // A null record means none was supplied and is built from the job; Modified is raised only
    // when the text differs.
    if (record.isNull()) {
        record = buildJobDetailRecord(job);
    }
    setJob(entry, name, job);
    if (entry.record != record) {
        entry.record = record;
        changes.append({kModified, std::move(record)});
    }
}

QList<JobChange> JobSnapshot::settle(const QList<PrintJobInfo>& jobs, bool whole, const QSet<qint64>& ids,
                                     const QSet<QString>& queues, const QList<PrintJobInfo>& ended,
                                     const QList<PrintJobInfo>& told)
{
    QList<JobChange> changes;
    QSet<QString> read;
    QHash<qint64, const PrintJobInfo*> listedById;
    QStringList order;
    if (whole) {
        order.reserve(jobs.size());
    }
    for (const PrintJobInfo& job : jobs) {
        // A server never lists one job twice; should it, the first entry stands.
        if (read.contains(job.Name)) {
            continue;
        }
        read.insert(job.Name);
        // Listed ids let the removal step tell a moved job from one that ended.
        listedById.insert(job.JobId, &job);
        if (whole) {
            order.append(job.Name);
        }
        QString record = buildJobDetailRecord(job);
        const auto previous = m_entries.find(job.Name);
        if (previous == m_entries.end()) {
            insert(job.Name, record, job);
            changes.append({kNew, std::move(record)});
        } else {
            modify(*previous, job.Name, job, std::move(record), changes);
        }
    }

    QHash<qint64, const PrintJobInfo*> endedById;
    for (const PrintJobInfo& job : ended) {
        endedById.insert(job.JobId, &job);
    }
    QHash<qint64, const PrintJobInfo*> toldById;
    for (const PrintJobInfo& job : told) {
        toldById.insert(job.JobId, &job);
    }

    // Jobs of the part that the reading no longer lists: of the whole server, every job;
    // of a part, the jobs named by id (a job moved keeps its id) and those of the queues.
    QStringList candidates;
    // With queues named every held job is a candidate and the test below keeps those in the part;
    // with ids alone m_byId narrows them.
    if (whole || !queues.isEmpty()) {
        for (const auto& [seq, name] : m_order) {
            candidates.append(name);
        }
    } else {
        QSet<QString> named;
        for (const qint64 id : ids) {
            for (auto it = m_byId.constFind(id); it != m_byId.cend() && it.key() == id; ++it) {
                named.insert(it.value());
            }
        }
        candidates = inOrder(named);
    }
    QSet<qint64> settled;
    QStringList gone;
    for (const QString& name : std::as_const(candidates)) {
        if (read.contains(name)) {
            continue;
        }
        const Entry& entry = m_entries[name];
        const qint64 id = entry.job.JobId;
        if (!whole && !ids.contains(id) && !queues.contains(entry.queue)) {
            continue;
        }
        gone.append(name);
        settled.insert(id);
        QString record;
        // A listed job with the same id was moved; otherwise the history's ended record is
        // preferred, then the notice's status, then the last record held.
        if (const PrintJobInfo* moved = listedById.value(id)) {
            record = recordAs(*moved, name);
        } else if (const PrintJobInfo* over = endedById.value(id)) {
            record = recordAs(*over, name);
        } else if (const PrintJobInfo* notice = toldById.value(id)) {
            record = withStatus(entry.record, notice->StatusMask);
        } else {
            record = entry.record;
        }
        changes.append({kDeleted, std::move(record)});
        // A moved job lives on under its new name, so only the others are remembered as ended.
        if (!listedById.contains(id)) {
            rememberEnd(name);
        }
    }
    // Entries are dropped only after every Deleted record has been built from them.
    for (const QString& name : std::as_const(gone)) {
        remove(name);
    }
    if (whole) {
        // The server's order: every job still held was listed now.
        m_order.clear();
        for (const QString& name : std::as_const(order)) {
            Entry& entry = m_entries[name];
            entry.seq = m_nextSeq++;
            m_order.emplace_hint(m_order.end(), entry.seq, name);
        }
    }

    // Jobs that came and ended between two readings: what the history keeps of them, else
    // what the notices told.
    const auto cameAndWent = [&](const PrintJobInfo& job) {
        // Only ended jobs never seen by this snapshot and not already reported as ended raise a
        // New and Deleted pair.
        if (!job.ended || settled.contains(job.JobId) || listedById.contains(job.JobId) ||
            m_entries.contains(job.Name) || job.Name.isEmpty() || m_ended.contains(job.Name)) {
            return;
        }
        m_highestId = std::max(m_highestId, job.JobId);
        settled.insert(job.JobId);
        rememberEnd(job.Name);
        const QString record = buildJobDetailRecord(job);
        changes.append({kNew, record});
        changes.append({kDeleted, record});
    };
    // ended goes first, so where the history and the notices both know a job, the history's record
    // is reported.
    for (const PrintJobInfo& job : ended) {
        cameAndWent(job);
    }
    for (const PrintJobInfo& job : told) {
        cameAndWent(job);
    }
    return changes;
}

} // namespace hlv

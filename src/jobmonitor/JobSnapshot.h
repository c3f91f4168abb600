#pragma once

#include <map>

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include "platform/PrintSystem.h"

namespace hlv {

// One change between two readings of a server's jobs.
struct JobChange
{
    QString action; // "New", "Modified" or "Deleted"
    QString record; // the job detail record; for "Deleted" the job as it is now (see below)

    bool operator==(const JobChange&) const = default;
};

// The jobs of a server as last read, keyed by job name ("queue, id"), each with its job
// detail record. Readings are turned into events by their difference: a job that appears
// is new, a job whose record text changed is modified, a job that is gone is deleted. A
// reading covers either the whole server (update) or only some jobs and queues that the
// server said had changed (updatePart).
//
// A job that left the list is reported with its state now wherever that is known, not as
// it was last seen: a job moved to another queue (the same id listed under a new name)
// leaves its old name with the state it has on the new queue; a job that ended leaves with
// its end ("Printed", "Deleted", "Error") as the server's history (`ended`) or its notices
// (`told`) give it. Only a job of which nothing more is known leaves as it was last seen.
// A job that came and ended between two readings, of which the history or the notices
// tell, is reported "New" and then "Deleted".
//
// A job whose end was reported is remembered by name, so that its end is reported once
// however its notices are split or repeated, and whatever a reading of the history finds
// of it later.
//
// The jobs are indexed by id, and those whose status follows their printer by queue, so that
// a reading of a few jobs or of one printer costs the same however many jobs are held.
class JobSnapshot
{
public:
    // Takes the jobs as they stand without reporting any of them (the state at subscription).
    void reset(const QList<PrintJobInfo>& jobs);
    // Takes jobs known from their job detail records (as an earlier monitor reported them)
    // as the last reading. Records without a job name are left out.
    void restore(const QStringList& records);
    // The records of the jobs as last read, in that order.
    QStringList records() const;
    // Takes the new reading of the whole server and returns what changed since the last
    // one: new and modified jobs in the server's order, then deleted jobs in the order they
    // were last seen, then jobs that came and went.
    QList<JobChange> update(const QList<PrintJobInfo>& jobs, const QList<PrintJobInfo>& ended = {},
                            const QList<PrintJobInfo>& told = {});
    // Takes a reading of part of the server: the jobs with the given ids and every job of
    // the given queues, as far as the server still lists them (`jobs`). A job last seen in
    // that part and missing from `jobs` is deleted; jobs outside it stay as they were.
    QList<JobChange> updatePart(const QList<PrintJobInfo>& jobs, const QList<qint64>& ids, const QStringList& queues,
                                const QList<PrintJobInfo>& ended = {}, const QList<PrintJobInfo>& told = {});
    // A queue's printer now has the status bits `printerStatus`: every job of the queue
    // whose status reads its printer's trouble takes it on, through derive(ownStatus,
    // printerStatus); the jobs whose status changed are returned as "Modified".
    template <typename Derive>
    QList<JobChange> updateQueueStatus(const QString& queue, quint32 printerStatus, Derive derive);
    // Whether any job of the queue reads its printer's trouble (updateQueueStatus would
    // change anything there).
    bool followsPrinter(const QString& queue) const;
    // The jobs as last read, in that order.
    QList<PrintJobInfo> jobs() const;
    // The ids of the jobs whose document is still coming (status Spooling), and of those
    // printing (own status Printing), in the order last read.
    QList<qint64> spoolingIds() const { return idsOf(m_spooling); }
    QList<qint64> printingIds() const { return idsOf(m_printing); }
    // The highest job id read or remembered (0: none); a server numbers its jobs upwards.
    qint64 highestId() const { return m_highestId; }
    // The ids of the jobs that a whole reading `jobs` would report deleted without knowing
    // their state now (not listed under any name).
    QList<qint64> missing(const QList<PrintJobInfo>& jobs) const;

    qsizetype size() const { return m_entries.size(); }
    bool contains(const QString& name) const { return m_entries.contains(name); }
    // Whether the end of the job of that name was reported (by this snapshot, or by an
    // earlier monitor as given to rememberEnded).
    bool hasEnded(const QString& name) const { return m_ended.contains(name); }
    void rememberEnded(const QStringList& names);
    // Forgets the jobs and the ends reported.
    void clear();

    // Ends remembered at most: far more jobs than end between two readings, or between a
    // monitor's end and its successor's first reading.
    static constexpr qsizetype kMostEndsKept = 20000;

private:
    struct Entry
    {
        QString record; // the job detail record
        PrintJobInfo job;
        qint64 seq = 0; // its place in the order last read
        QString queue;  // job.queueName()
    };
    using Order = std::map<qint64, QString>; // place -> job name
    QList<JobChange> settle(const QList<PrintJobInfo>& jobs, bool whole, const QSet<qint64>& ids,
                            const QSet<QString>& queues, const QList<PrintJobInfo>& ended,
                            const QList<PrintJobInfo>& told);
    void modify(Entry& entry, const QString& name, const PrintJobInfo& job, QString record, QList<JobChange>& changes);
    void rememberEnd(const QString& name);
    // Adds a job at the end of the order; its indexes follow.
    void insert(const QString& name, QString record, const PrintJobInfo& job);
    void remove(const QString& name);
    // Takes the job's new reading into its entry and the indexes.
    void setJob(Entry& entry, const QString& name, const PrintJobInfo& job);
    void unindex(const Entry& entry, const QString& name);
    void clearJobs();
    QList<qint64> idsOf(const QSet<QString>& names) const;
    // The names among `names` in the order last read.
    QStringList inOrder(const QSet<QString>& names) const;

    Order m_order; // job names in the order last read
    qint64 m_nextSeq = 0;
    QHash<QString, Entry> m_entries; // job name -> what was read of it
    QMultiHash<qint64, QString> m_byId;
    QHash<QString, QSet<QString>> m_followers; // queue -> jobs whose status follows its printer
    QSet<QString> m_spooling;
    QSet<QString> m_printing;
    qint64 m_highestId = 0;
    QSet<QString> m_ended;    // names of the jobs whose end was reported
    QStringList m_endedOrder; // the same, oldest first: the first forgotten
};

template <typename Derive>
QList<JobChange> JobSnapshot::updateQueueStatus(const QString& queue, quint32 printerStatus, Derive derive)
{
    QList<JobChange> changes;
    const auto followers = m_followers.constFind(queue);
    if (followers == m_followers.cend()) {
        return changes;
    }
    const QStringList names = inOrder(*followers);
    for (const QString& name : names) {
        Entry& entry = m_entries[name];
        if (!entry.job.ownStatus) {
            continue;
        }
        PrintJobInfo job = entry.job;
        job.StatusMask = derive(*job.ownStatus, printerStatus);
        if (job.StatusMask != entry.job.StatusMask) {
            modify(entry, name, job, QString(), changes);
        }
    }
    return changes;
}

} // namespace hlv

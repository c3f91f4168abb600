/*
 * Keeps the watch program's job log database. Job rows and single fields written through LogNewJob
 * and LogJobField go into a writer that queues them and flushes at once, while IsJobLogged and
 * SetJobField use a connection held in m_db. Before any open or queued write, prepareLog turns the
 * path the callback gives into a usable file: an empty file is removed, a missing one is copied
 * from the template, and an older log is brought up to date. IsJobLogged opens, reads and closes
 * in one call; SetJobField needs OpenLogDatabase to have succeeded first.
 */
#include "watch/WatchJobLog.h"

#include <QDebug>
#include <QFileInfo>

#include "platform/Database.h"
#include "store/JobLogSchema.h"
#include "store/JobLogTable.h"
#include "store/JobLogWriter.h"
#include "store/TextConversion.h"

namespace hlv {

// The writer calls prepareLog back, so the log path comes anew from the database callback for each
// flush and follows the menu as it changes.
WatchJobLog::WatchJobLog(std::function<QString()> databasePath, QString templatePath)
    : m_databasePath(std::move(databasePath))
    , m_templatePath(std::move(templatePath))
    , m_writer(std::make_unique<JobLogWriter>(QStringLiteral("HlvWatch"),
                                              [this](QString* error) { return prepareLog(error); }))
{}

WatchJobLog::~WatchJobLog() = default;

void WatchJobLog::setBusyTimeoutMs(int ms)
{
    m_writer->setBusyTimeoutMs(ms);
}

void WatchJobLog::setWriteNotice(std::function<void(const QString&)> notice)
{
    m_writer->setNotice(std::move(notice));
}

bool WatchJobLog::waitingForDisk() const
{
    return m_writer->waitingForDisk();
}

int WatchJobLog::pendingWrites() const
{
    return m_writer->pendingCount();
}

QString WatchJobLog::prepareLog(QString* error) const
{
    // A null callback counts the same as an empty path: no database chosen.
    const QString path = m_databasePath ? m_databasePath() : QString();
    if (path.isEmpty()) {
        // Nothing to wait for: the writes are dropped (no error given).
        return QString();
    }
    // The empty-file removal goes before the existence check, so a zero-length file at the path is
    // replaced by a copy of the template.
    joblog::removeEmptyLog(path);
    if (!QFileInfo::exists(path) && !joblog::copyTemplate(m_templatePath, path, error)) {
        // A failed copy leaves the reason in *error; the empty path tells callers that nothing is
        // written.
        return QString();
    }
    // A log an older program made gets what this one reads and writes.
    joblog::bringUpToDate(path, m_templatePath, m_writer->waitDeadline());
    return path;
}

bool WatchJobLog::OpenLogDatabase()
{
    // The old connection is dropped and queued writes get their wait and flush before the read, so
    // a check that follows can see rows just queued.
    m_db.reset();
    m_writer->startWait();
    m_writer->flush();
    QString error;
    const QString path = prepareLog(&error);
    if (path.isEmpty()) {
        qWarning().noquote() << "HlvWatch: job log:"
                             << (error.isEmpty() ? QStringLiteral("no database chosen") : error);
        return false;
    }
    std::unique_ptr<Database> db = joblog::openLog(path, m_writer->waitDeadline(), &error);
    if (!db) {
        qWarning().noquote() << "HlvWatch: job log: cannot open" << path << ":" << error;
        return false;
    }
    m_db = std::move(db);
    return true;
}

void WatchJobLog::CloseLogDatabase()
{
    m_db.reset();
}

bool WatchJobLog::queue(const QString& transactionId, const QList<std::pair<QString, QVariant>>& fields, bool onlyIfNew)
{
    JobLogWriter::Fields texts;
    for (const auto& [field, value] : fields) {
        const QString name = joblog::canonicalField(field);
        const std::optional<QString> text = vbText(value);
        // One unusable field refuses the whole row and nothing is queued; TransactionID is refused
        // because the key is passed on its own.
        if (name.isEmpty() || name == QLatin1String("TransactionID") || !text) {
            qWarning().noquote() << "HlvWatch: job log: field" << field << "of" << transactionId << "not written";
            return false;
        }
        texts.append({name, *text});
    }
    const quint64 ticket = m_writer->queueJob(transactionId, std::move(texts), onlyIfNew);
    m_writer->startWait();
    m_writer->flush();
    // The ticket names this row alone, so the answer is about this write even when other rows are
    // queued with it.
    return m_writer->stored(ticket);
}

bool WatchJobLog::LogJobField(const QString& transactionId, const QString& field, const QVariant& value)
{
    return queue(transactionId, {{field, value}}, false);
}

bool WatchJobLog::LogNewJob(const joblog::JobEntry& job)
{
    // true asks the writer to add the row only for a key not logged yet.
    return queue(job.key, job.fields, true);
}

bool WatchJobLog::SetJobField(const QString& transactionId, const QString& field, const QVariant& value)
{
    // Goes straight to the open connection, bypassing the queue, so it fails while OpenLogDatabase
    // has not succeeded.
    if (!m_db) {
        return false;
    }
    const QString name = joblog::canonicalField(field);
    const std::optional<QString> text = vbText(value);
    if (name.isEmpty() || !text) {
        qWarning().noquote() << "HlvWatch: job log: field" << field << "of" << transactionId << "not written";
        return false;
    }
    QString error;
    if (!joblog::writeField(*m_db, transactionId, name, *text, &error)) {
        qWarning().noquote() << "HlvWatch: job log: write of" << name << "failed:" << error;
        return false;
    }
    return true;
}

bool WatchJobLog::IsJobLogged(const QString& transactionId, bool* failed)
{
    bool logged = false;
    // Starts as failed, so a database that cannot be opened reports a failed read rather than "not
    // logged".
    bool readFailed = true;
    if (OpenLogDatabase()) {
        const std::optional<bool> found = joblog::isLogged(*m_db, transactionId);
        logged = found.value_or(false);
        readFailed = !found;
        if (readFailed && joblog::lockedOut(*m_db)) {
            // A read refused by a lock is passed on to the writer.
            m_writer->lockSeen();
        }
        CloseLogDatabase();
    }
    if (failed) {
        *failed = readFailed;
    }
    // false covers both "not logged" and "could not tell"; only *failed tells them apart.
    return logged && !readFailed;
}

} // namespace hlv

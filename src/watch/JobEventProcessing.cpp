#include "watch/JobEventProcessing.h"

#include <cerrno>
#include <cstring>

#include <QDebug>
#include <QFile>
#include <QUtf8StringView>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "jobmonitor/JobDetailRecord.h"
#include "platform/print/StatusText.h"
#include "store/JobLogTable.h"
#include "watch/PopupMessages.h"
#include "watch/WatchJobLog.h"

namespace hlv {

namespace {

const QLatin1String kCrLf("\r\n");

// A CSV cell: the value between double quotes, its own double quotes doubled so that a
// document title holding one cannot break the file's columns.
QString csvCell(const QString& value)
{
    QString escaped = value;
    escaped.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + escaped + QLatin1Char('"');
}

} // namespace

JobEventFields JobEventFields::parse(const QString& record)
{
    JobEventFields f;
    f.d = readJobDetailRecord(record);
    return f;
}

bool isAlertStatus(const QString& statusText)
{
    static const QStringList alerting = {QStringLiteral("Error"), QStringLiteral("Offline"), QStringLiteral("Paperout"),
                                         QStringLiteral("Blocked Dev Queue"),
                                         QStringLiteral("User Intervention Required")};
    return alerting.contains(statusText);
}

QString translatedJobText(const JobEventFields& f, const QString& statusText)
{
    const QStringList& d = f.d;
    QString text;
    text += QStringLiteral("Log ID: ") + f.transactionId() + kCrLf;
    text += QStringLiteral("Status: ") + statusText + kCrLf;
    text += QStringLiteral("Description: ") + d.at(1) + kCrLf;
    text += QStringLiteral("Computer: ") + d.at(2) + kCrLf;
    text += QStringLiteral("User: ") + d.at(3) + kCrLf;
    text += QStringLiteral("Queue: ") + d.at(4) + kCrLf;
    text += QStringLiteral("Pages: ") + d.at(5) + kCrLf;
    text += QStringLiteral("Pages Printed: ") + d.at(6) + kCrLf;
    text += QStringLiteral("Priority: ") + d.at(7) + kCrLf;
    text += QStringLiteral("Size: ") + d.at(8) + kCrLf;
    text += QStringLiteral("Time Submitted: ") + d.at(9) + kCrLf;
    text += QStringLiteral("ID: ") + d.at(10) + kCrLf;
    text += QStringLiteral("Name: ") + d.at(11) + kCrLf;
    return text;
}

QString jobWarningText(const JobEventFields& f, const QString& statusText, const QString& server)
{
    const QStringList& d = f.d;
    return QStringLiteral("Warning: Job ") + d.at(10) + QStringLiteral(" titled ") + d.at(1) + QStringLiteral(" in ") +
           d.at(4) + QStringLiteral(" on ") + server + kCrLf + QStringLiteral("for ") + d.at(3) +
           QStringLiteral(" on ") + d.at(2) + QStringLiteral(" is reporting a status of ") + statusText;
}

QString jobCsvHeaderLine()
{
    return QStringLiteral("\"Job Action\",\"Server\",\"Status\",\"Description\",\"Computer\",\"User\",\"Queue\","
                          "\"Pages\",\"Printed Pages\",\"Priority\",\"Size\",\"Time Submitted\",\"ID\",\"Name\"");
}

QString jobCsvDataLine(const QString& action, const QString& server, const QString& statusText, const JobEventFields& f)
{
    QString line = csvCell(action) + QLatin1Char(',') + csvCell(server) + QLatin1Char(',') + csvCell(statusText) +
                   QLatin1Char(',');
    for (int i = 1; i <= 11; ++i) {
        line += csvCell(f.d.at(i)) + QLatin1Char(',');
    }
    return line;
}

namespace {

// The most lines kept waiting for the disk; more drop the oldest.
constexpr std::size_t kMaxCsvQueued = 20000;
// How often waiting lines are tried again while the disk is full or failing.
constexpr int kCsvRetryMs = 2000;

QString systemReason(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// Why the open file is not a CSV file of job events (nothing when it may be one): a job
// log or another program's binary file chosen by mistake is never written into.
QString notOurCsv(int fd, qint64 size)
{
    if (size == 0) {
        return QString();
    }
    char head[4096];
    const ssize_t got = ::pread(fd, head, sizeof head, 0);
    if (got < 0) {
        return systemReason(errno);
    }
    const QByteArrayView bytes(head, got);
    if (bytes.startsWith(QByteArrayView("SQLite format 3\0", 16))) {
        return QStringLiteral("it is a database (a job log?), not a CSV file; nothing was written into it");
    }
    // Text cut at the end of the block may end inside a character: only whole ones count.
    const QByteArrayView whole = got == qint64(sizeof head) ? bytes.first(got - 4) : bytes;
    if (whole.contains('\0') || !QUtf8StringView(whole).isValidUtf8()) {
        return QStringLiteral("it holds binary data, not CSV text; nothing was written into it");
    }
    return QString();
}

} // namespace

CsvWrite appendJobCsvLine(const QString& path, const QString& dataLine, QString* error)
{
    const auto fail = [&](CsvWrite outcome, const QString& why) {
        if (error) {
            *error = QStringLiteral("%1: %2").arg(path, why);
        }
        return outcome;
    };
    const auto failed = [&](int code) {
        const bool disk = code == ENOSPC || code == EIO || code == EDQUOT;
        return fail(disk ? CsvWrite::DiskFailed : CsvWrite::Failed, systemReason(code));
    };
    const QByteArray native = QFile::encodeName(path);
    struct stat info
    {};
    if (::stat(native.constData(), &info) == 0 && !S_ISREG(info.st_mode)) {
        return fail(CsvWrite::Refused, S_ISDIR(info.st_mode) ? QStringLiteral("it is a folder, not a CSV file")
                                                             : QStringLiteral("it is not a plain file"));
    }
    // A new file gets the header with its first line.
    bool created = true;
    int fd = ::open(native.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno == EEXIST) {
        created = false;
        fd = ::open(native.constData(), O_RDWR | O_CLOEXEC);
    }
    if (fd < 0) {
        return failed(errno);
    }
    const auto done = [fd](CsvWrite outcome) {
        ::close(fd);
        return outcome;
    };
    if (::fstat(fd, &info) != 0) {
        const int code = errno;
        return done(failed(code));
    }
    const qint64 start = info.st_size;
    const QString foreign = S_ISREG(info.st_mode) ? notOurCsv(fd, start) : QStringLiteral("it is not a plain file");
    if (!foreign.isEmpty()) {
        return done(fail(CsvWrite::Refused, foreign));
    }
    QByteArray bytes;
    if (created) {
        bytes = (jobCsvHeaderLine() + kCrLf).toUtf8();
    } else if (start > 0) {
        // A last line without its line end (as editors leave it) keeps its text: the new
        // line begins on a line of its own.
        char last = '\n';
        if (::pread(fd, &last, 1, start - 1) != 1) {
            const int code = errno;
            return done(failed(code));
        }
        if (last != '\n') {
            bytes = QByteArray(kCrLf.data(), kCrLf.size());
        }
    }
    bytes += (dataLine + kCrLf).toUtf8();
    // Written at the end as it was; only what this write added is taken back when the disk
    // refuses part of it, and a file made for it is removed, so the next line makes it again
    // with its header.
    qint64 at = 0;
    while (at < bytes.size()) {
        const ssize_t wrote = ::pwrite(fd, bytes.constData() + at, std::size_t(bytes.size() - at), start + at);
        if (wrote < 0 && errno == EINTR) {
            continue;
        }
        if (wrote <= 0) {
            const int code = wrote < 0 ? errno : ENOSPC;
            if (created) {
                ::unlink(native.constData());
            } else {
                [[maybe_unused]] const int cut = ::ftruncate(fd, start);
            }
            return done(failed(code));
        }
        at += wrote;
    }
    return done(CsvWrite::Written);
}

JobEventProcessor::JobEventProcessor(WatchJobLog& log, PopupMessages& popups, MailAlert& mail,
                                     std::function<void()> showMailer)
    : m_log(log)
    , m_popups(popups)
    , m_mail(mail)
    , m_showMailer(std::move(showMailer))
{
    m_csvRetry.setInterval(kCsvRetryMs);
    QObject::connect(&m_csvRetry, &QTimer::timeout, [this] { writeCsvLines(); });
}

JobEventProcessor::~JobEventProcessor()
{
    m_csvRetry.stop();
    m_csvNotice = nullptr; // the window that showed the trouble is going
    // The program is ending: the lines that waited for space get one last try.
    if (!m_csvQueue.empty()) {
        writeCsvLines();
    }
    if (!m_csvQueue.empty()) {
        qWarning().noquote() << QStringLiteral("HlvWatch: %1 CSV lines not written at exit: %2")
                                    .arg(m_csvQueue.size())
                                    .arg(m_csvTrouble);
    }
}

void JobEventProcessor::csvWritten(bool written, const QString& error)
{
    // Told once when the file begins to fail, and once when it takes lines again.
    if (written == m_csvFailing) {
        m_csvFailing = !written;
        const QString text = written ? QString() : QStringLiteral("CSV file cannot be written: ") + error;
        qWarning().noquote() << "HlvWatch:" << (written ? QStringLiteral("CSV file written again") : text);
        if (m_csvNotice) {
            m_csvNotice(text);
        }
    }
}

void JobEventProcessor::queueCsvLine(const QString& path, const QString& line)
{
    m_csvQueue.push_back({path, line});
    if (m_csvQueue.size() > kMaxCsvQueued) {
        m_csvQueue.pop_front();
        qWarning().noquote()
            << QStringLiteral("HlvWatch: a CSV line dropped: more than %1 waited to be written").arg(kMaxCsvQueued);
    }
    // While the disk refuses lines only the retry timer tries: the new line waits behind
    // the others, in order.
    if (!m_csvRetry.isActive()) {
        writeCsvLines();
    }
}

void JobEventProcessor::writeCsvLines()
{
    while (!m_csvQueue.empty()) {
        const PendingCsvLine& next = m_csvQueue.front();
        QString error;
        const CsvWrite outcome = appendJobCsvLine(next.path, next.line, &error);
        if (outcome == CsvWrite::DiskFailed) {
            m_csvTrouble = error;
            csvWritten(false, error + QStringLiteral(" (the lines wait and are written when it can be)"));
            m_csvRetry.start();
            return;
        }
        csvWritten(outcome == CsvWrite::Written, error);
        m_csvQueue.pop_front();
    }
    m_csvRetry.stop();
}

void JobEventProcessor::recordJob(const JobEventFields& f, const QString& statusText, const QString& server)
{
    // The look-up is part of the write: a job already logged is left alone, and a log that
    // cannot be read gets no write either.
    m_log.LogNewJob(
        joblog::newJobEntry(f.transactionId(), server, f.d,
                            statusText != QLatin1String("Printing") && statusText != QLatin1String("Printed")));
}

QString JobEventProcessor::ProcessJobEvent(const QString& strAction, const QString& strDetail,
                                           const WatchOutputs& outputs)
{
    const JobEventFields f = JobEventFields::parse(strDetail);
    const QString statusText = GetJobStatusText(QVariant(f.d.at(0)));
    const bool inError = isAlertStatus(statusText);
    const QString translated = translatedJobText(f, statusText);

    if (outputs.csvOn) {
        queueCsvLine(outputs.csvPath, jobCsvDataLine(strAction, outputs.server, statusText, f));
    }
    if (outputs.databaseOn) {
        recordJob(f, statusText, outputs.server);
    }

    const QString warning = jobWarningText(f, statusText, outputs.server);
    if (outputs.popupOn && inError) {
        m_popups.netSend(outputs.popupComputer, warning);
        m_popups.msgAllSessions(outputs.popupComputer, warning);
    }
    if (outputs.emailOn && inError) {
        m_mail.MailAlertMode = true;
        m_mail.MailAlertSubject = QStringLiteral("HLV: Job Error on ") + outputs.server;
        m_mail.MailAlertBody = warning;
        if (m_showMailer) {
            m_showMailer();
        }
    }
    return translated;
}

} // namespace hlv

/*
 * Builds the printer, server and favourites report pages from one batched reading per print
 * server. reach() posts a single PrintWorker call that collects a server's printers, jobs and
 * computer name into m_readings, and later tables of the same report reuse that reading;
 * readPrinters and readJobs only hand it out. PrinterReportTable and JobReportTable turn the
 * reading into HTML tables, and the job table resolves each job's host to a computer name through
 * askComputerNames. Each report method brackets its work with beginReport and endReport, assembles
 * the page from ReportFrame pieces and gives it to the ReportWriter, unless the worker closed
 * meanwhile.
 */
#include "console/reports/WMIReports.h"

#include <algorithm>
#include <memory>

#include "console/access/PrintWorker.h"
#include "console/reports/ReportWindow.h"
#include "platform/GeneralDate.h"
#include "platform/PrintSystem.h"
#include "platform/print/StatusText.h"

namespace hlv {

namespace {

using ReportFrame::cell;

const QString kProduct = QStringLiteral("Halvern");

QString styledCell(const QString& style, const QString& value)
{
    // style goes into the attribute unescaped and must bring its own quotes, as the results of the
    // colour functions do; only the value is escaped.
    return QStringLiteral("<td style=") + style + QLatin1Char('>') + htmlText(value) + QStringLiteral("</td>");
}

QString field(const QStringList& fields, int index)
{
    // A missing field gives an empty string, so a short favourite caption simply compares as not
    // matching.
    return index < fields.size() ? fields.at(index) : QString();
}

const QStringList& printerHeaders()
{
    // Ten names, matching the colspan of 10 in PrinterReportTable's title row and the ten cells
    // printerRow produces.
    static const QStringList headers = {
        QStringLiteral("Status"),      QStringLiteral("Server"), QStringLiteral("Printer"),
        QStringLiteral("Description"), QStringLiteral("Shared"), QStringLiteral("Path"),
        QStringLiteral("Location"),    QStringLiteral("Model"),  QStringLiteral("AutoQueue"),
        QStringLiteral("AutoRelease"),
    };
    return headers;
}

const QStringList& jobHeaders()
{
    // Ten names, matching the ten cells of jobRow and the colspan of 10 in the job table's title
    // row.
    static const QStringList headers = {
        QStringLiteral("Status"),   QStringLiteral("Computer"), QStringLiteral("User"),
        QStringLiteral("Document"), QStringLiteral("Pages"),    QStringLiteral("Printed Pages"),
        QStringLiteral("Priority"), QStringLiteral("Size"),     QStringLiteral("Time Submitted"),
        QStringLiteral("ID"),
    };
    return headers;
}

} // namespace

QString printerStatusColour(int extendedPrinterStatus)
{
    // Each listed value selects a background colour. Any other value gives the empty style '', so
    // the cell keeps the table's default colour.
    switch (extendedPrinterStatus) {
    case 2:
    case 3:
    case 4:
        return QStringLiteral("'background-color: #00FF00'");
    case 7:
    case 9:
        return QStringLiteral("'background-color: #FF0000'");
    case 8:
    case 10:
    case 12:
    case 13:
        return QStringLiteral("'background-color: #FF9900'");
    default:
        return QStringLiteral("''");
    }
}

QString jobStatusColour(quint32 statusMask)
{
    // Only exact values match a case, so a mask with two bits set, such as 2 | 16 = 18, falls to
    // the default colour.
    switch (statusMask) {
    case 2:
    case 32:
    case 64:
    case 1024:
        return QStringLiteral("'background-color: #FF0000'");
    case 1:
    case 4:
    case 8:
        return QStringLiteral("'background-color: #FF9900'");
    default: // 16 (printing), 0 and every combination of bits
        return QStringLiteral("'background-color: #00FF00'");
    }
}

WMIReports::WMIReports(PrintWorker& worker, ConnectionSurface& surface, Shell& shell, ReportWindow& window)
    : m_worker(worker)
    , m_window(window)
    , m_writer(surface, shell, &window)
    , m_sectionId([] { return RandomBetween(1, 1000000000); })
{}

WMIReports::~WMIReports() = default;

QString WMIReports::printerRow(const PrinterInfo& printer, const QString& Server, const QString& Printer,
                               bool FavouriteMode, const QStringList& FavouriteParts) const
{
    QString row = styledCell(printerStatusColour(printer.ExtendedPrinterStatus),
                             GetExtendedPrinterStatusText(qint64(printer.ExtendedPrinterStatus)));
    row += cell(Server) + cell(Printer) + cell(printer.Comment);
    row += printer.Shared ? QStringLiteral("<td>True</td>") : QStringLiteral("<td>False</td>");
    // A shared printer's path is built as a UNC name, so server "PS1" with share "Lab" gives
    // \\PS1\Lab. An unshared printer shows its port name instead.
    row += cell(printer.Shared ? QStringLiteral("\\\\") + Server + QLatin1Char('\\') + printer.ShareName
                               : printer.PortName);
    row += cell(printer.Location) + cell(printer.Model());

    // In favourite mode the last two cells come from the caption fields: field 2 equal to "AQ On"
    // fills AutoQueue with Enabled. When field 3 is "AR On", fields 4 and 5 are joined by " at ",
    // with a star added when field 6 is "AA". For example, fields "Print" and "18:00" followed by
    // "AA" give "Print at 18:00*".
    if (FavouriteMode) {
        row += cell(field(FavouriteParts, 2) == QStringLiteral("AQ On") ? QStringLiteral("Enabled")
                                                                        : QStringLiteral("Disabled"));
        if (field(FavouriteParts, 3) == QStringLiteral("AR On")) {
            QString release = field(FavouriteParts, 4) + QStringLiteral(" at ") + field(FavouriteParts, 5);
            if (field(FavouriteParts, 6) == QStringLiteral("AA")) {
                release += QLatin1Char('*');
            }
            row += cell(release);
        } else {
            row += cell(QStringLiteral("Disabled"));
        }
        return row;
    }

    // Only the queue the main window shows has automation settings to tell. The queue box
    // names a queue by its share name, or by its own name when it has none.
    const ShownQueue shown = m_window.shownQueue();
    // Server is compared exactly as the caller passed it, with its case unchanged.
    if (shown.server == Server && shown.queue == printer.queueName()) {
        row += cell(shown.autoQueue ? QStringLiteral("Enabled") : QStringLiteral("Disabled"));
        if (shown.timedRelease) {
            row += cell((shown.printJobs ? QStringLiteral("Print at ") : QStringLiteral("Delete at ")) +
                        shown.releaseTime);
        } else {
            row += cell(QStringLiteral("Disabled"));
        }
    } else {
        // Two empty cells keep the row at ten columns when no automation settings are shown.
        row += QStringLiteral("<td></td><td></td>");
    }
    return row;
}

Task<QString> WMIReports::PrinterReportTable(QString Server, QString Printer, bool FavouriteMode,
                                             QStringList FavouriteParts)
{
    // A server that cannot be bound lists nothing: the connection still bound belongs to
    // another server, whose printer of the same name is not the one asked for.
    const bool reached = co_await reach(Server.toUpper());
    // An empty name would match every printer whose ShareName is empty, so it lists nothing even
    // when the server answered.
    if (!reached || Printer.isEmpty()) {
        co_return QString();
    }
    QList<PrinterInfo> printers;
    if (!readPrinters(printers)) {
        co_return QString();
    }
    QString text;
    for (const PrinterInfo& printer : printers) {
        // Compared as plain text, whatever characters the name holds.
        if (printer.Name != Printer && printer.ShareName != Printer) {
            continue;
        }
        // These names are kept for the JobReportTable call that follows. When more than one
        // printer matches, each adds its own table and the last one's names remain.
        m_FoundPrinterName = printer.Name;
        m_foundQueueName = printer.queueName();
        text += ReportFrame::tableOpening(true) +
                ReportFrame::titleRow(10, ReportFrame::kPrinterTitleColour, QStringLiteral("Printer"));
        // The header row's end opens the data row.
        text += ReportFrame::headerRow(printerHeaders()) + QStringLiteral("<tr>");
        text += printerRow(printer, Server, Printer, FavouriteMode, FavouriteParts);
        text += QStringLiteral("</tr></table>");
    }
    co_return text;
}

void WMIReports::beginReport()
{
    // Busy flags go on, the host-name cache is emptied and the reading is dropped, so the first
    // reach() of a report always posts a call.
    m_writer.begin();
    m_hostNames.clear();
    m_readings = Readings();
    m_inReport = true;
}

void WMIReports::endReport()
{
    m_inReport = false;
    // Because the reading is dropped here, and reach() never reuses a reading outside a report, a
    // table requested later reads its server again.
    m_readings = Readings();
}

Task<bool> WMIReports::reach(QString server)
{
    // Within a report a server is read once, whatever case its name is given in.
    if (m_inReport && m_readings.reached && m_readServer.compare(server, Qt::CaseInsensitive) == 0) {
        co_return true;
    }
    m_readServer = server;
    // The old reading is cleared before posting, so if this call fails, readPrinters and readJobs
    // report false instead of returning another server's data.
    m_readings = Readings();
    if (m_worker.closed()) {
        co_return false;
    }
    // Everything the tables need of the server comes in one call; nothing of it is read
    // unless the call answered (a dropped call's lane may still be filling it).
    auto reading = std::make_shared<Readings>();
    // The lambda fills only the Readings it captures. Jobs are read only after the printers were
    // read, and the computer name is kept only when the printers were read and the name call
    // succeeded.
    PrintWorker::Call read = [reading](PrintServer* service, const QString&) {
        if (!service) {
            return;
        }
        reading->reached = true;
        reading->printersRead = bool(service->printers(reading->printers));
        reading->jobsRead = reading->printersRead && bool(service->jobs(reading->jobs));
        QString name;
        if (reading->printersRead && service->computerName(name)) {
            reading->computerName = name;
        }
    };
    const quint64 id = m_worker.postTo(server, std::move(read));
    const bool answered = co_await m_worker.answerOf(id);
    if (!answered) {
        co_return false;
    }
    m_readings = *reading;
    // reached stays false when the call was answered but ran without a service object.
    co_return m_readings.reached;
}

bool WMIReports::abandoned() const
{
    return m_worker.closed();
}

bool WMIReports::readPrinters(QList<PrinterInfo>& out) const
{
    out = m_readings.printers; // shared, not copied
    // Both flags must hold, so a server that answered but whose printer listing failed yields
    // false.
    return m_readings.reached && m_readings.printersRead;
}

bool WMIReports::readJobs(QList<PrintJobInfo>& out) const
{
    out = m_readings.jobs;
    return m_readings.reached && m_readings.jobsRead;
}

Task<QHash<QString, QString>> WMIReports::askComputerNames(QStringList hosts)
{
    QHash<QString, QString> names;
    QStringList asking;
    for (const QString& host : std::as_const(hosts)) {
        // Each host is handled in one of four ways: taken from this report's cache; taken from the
        // current reading when the text after its first two characters equals m_readServer (for
        // "\\PS1", mid(2) gives "PS1"); mapped to an empty name when it is shorter than two
        // characters; or queued once for asking.
        if (const auto known = m_hostNames.constFind(host); known != m_hostNames.constEnd()) {
            names.insert(host, known.value());
        } else if (host.size() >= 2 && host.mid(2) == m_readServer) {
            // The server read answered for itself in its reading.
            names.insert(host, m_readings.computerName.isEmpty() ? host : m_readings.computerName);
        } else if (host.size() < 2) {
            names.insert(host, QString()); // names no computer
        } else if (!asking.contains(host)) {
            asking.append(host);
        }
    }
    // Every other computer is asked on a lane of its own, all of them at once (a few at a
    // time): a computer that keeps the others waiting costs its time-out once, not once per
    // computer, and holds the report, never the window.
    constexpr qsizetype kAtOnce = 16;
    // Hosts go in batches of 16, each batch posted in full before any answer is awaited, so its
    // calls run side by side. For example, 40 hosts make batches of 16, 16 and 8.
    for (qsizetype first = 0; first < asking.size(); first += kAtOnce) {
        const qsizetype end = std::min<qsizetype>(first + kAtOnce, asking.size());
        QList<std::pair<quint64, std::shared_ptr<QString>>> asked;
        for (qsizetype i = first; i < end; ++i) {
            const QString host = asking.at(i);
            auto answer = std::make_shared<QString>();
            PrintWorker::Call ask = [answer, host](PrintServer* service, const QString&) {
                QString name;
                if (service && service->computerName(name)) {
                    *answer = name.isEmpty() ? host : name;
                }
            };
            // Nobody is asked for a password for a computer's name: one that wants one is
            // named as its jobs name it.
            asked.append({m_worker.postTo(host.mid(2), std::move(ask), {}, false), answer});
        }
        for (qsizetype i = first; i < end; ++i) {
            // Answers are awaited in posting order. A host whose call went unanswered, or answered
            // without a name, gets an empty string, which jobRow replaces with the host text.
            const auto& [id, answer] = asked.at(i - first);
            const bool answered = co_await m_worker.answerOf(id);
            names.insert(asking.at(i), answered ? *answer : QString());
        }
        if (abandoned()) {
            co_return names; // the program ends: the computers left are not asked
        }
    }
    // Names are cached only inside a report, and beginReport empties the cache, so each new report
    // asks again.
    if (m_inReport) {
        m_hostNames.insert(names);
    }
    co_return names;
}

QString WMIReports::jobRow(const PrintJobInfo& job, const QHash<QString, QString>& names) const
{
    // A host with no resolved name is shown as its HostPrintQueue text.
    QString computer = names.value(job.HostPrintQueue);
    if (computer.isEmpty()) {
        computer = job.HostPrintQueue;
    }
    QString row =
        QStringLiteral("<tr>") + styledCell(jobStatusColour(job.StatusMask), GetJobStatusText(qint64(job.StatusMask)));
    row += cell(computer) + cell(job.Owner) + cell(job.Document);
    row += cell(job.TotalPages ? QString::number(*job.TotalPages) : QString());
    row += cell(QString::number(job.PagesPrinted)) + cell(QString::number(job.Priority));
    // The size is divided by 1024 and "KB" is appended; an unknown size leaves just "KB" in the
    // cell.
    row += cell((job.Size ? QString::number(*job.Size / 1024) : QString()) + QStringLiteral("KB"));
    row += cell(job.TimeSubmitted.isValid() ? generalDateText(job.TimeSubmitted) : QString());
    row += cell(QString::number(job.JobId)) + QStringLiteral("</tr>");
    return row;
}

Task<QString> WMIReports::JobReportTable(QString Server, QString Printer, bool Collapsible)
{
    // Even without jobs "</p>" is returned, closing the paragraph that tableOpening(true) opened
    // in the printer table.
    const QString noJobs = QStringLiteral("</p>");
    const bool reached = co_await reach(Server.toUpper());
    if (!reached) {
        co_return noJobs;
    }
    QList<PrintJobInfo> jobs;
    if (!readJobs(jobs) || jobs.isEmpty()) {
        co_return noJobs;
    }

    // The id is padded with a space on each side and used unchanged both in the showhide argument
    // and as the div id, so the link and the section always match.
    const QString id = QLatin1Char(' ') + QString::number(m_sectionId()) + QLatin1Char(' ');
    QString text;
    if (Collapsible) {
        // Printer is escaped in the anchor name; the id needs no escaping because it holds only
        // digits and spaces.
        text += QStringLiteral("<a href='#' name='") + htmlText(Printer) +
                QStringLiteral("' onclick='javascript:showhide(\"") + id +
                QStringLiteral("\");'>Show/Hide Jobs</a><div id='") + id + QStringLiteral("' style='display:none;'>");
    } else {
        text += QStringLiteral("<div id='") + id + QStringLiteral("'>");
    }
    text += ReportFrame::tableOpening(false) +
            ReportFrame::titleRow(10, ReportFrame::kJobsTitleColour, QStringLiteral("Jobs")) +
            ReportFrame::headerRow(jobHeaders());

    // A job belongs to the printer whose name and a comma begin the job's name, so the
    // jobs of "P2" never show under "P".
    // Jobs carry the name the queue is listed under, which for a shared printer may be its
    // share name.
    const QString prefix = Printer + QLatin1Char(',');
    // The queue name is accepted only when this table follows the lookup of the same printer. For
    // example, for Printer "P" with queue name "Lab", jobs named "P,12" and "Lab,12" both match.
    const QString queuePrefix =
        (Printer == m_FoundPrinterName && !m_foundQueueName.isEmpty() ? m_foundQueueName : Printer) + QLatin1Char(',');
    QList<PrintJobInfo> listed;
    QStringList hosts;
    for (const PrintJobInfo& job : std::as_const(jobs)) {
        if (job.Name.startsWith(prefix) || job.Name.startsWith(queuePrefix)) {
            listed.append(job);
            hosts.append(job.HostPrintQueue);
        }
    }
    // Every listed job's host is passed, duplicates included, and askComputerNames asks each
    // distinct host only once.
    const QHash<QString, QString> names = co_await askComputerNames(hosts);
    for (const PrintJobInfo& job : std::as_const(listed)) {
        text += jobRow(job, names);
    }
    text += QStringLiteral("</table></div></p>");
    co_return text;
}

Task<bool> WMIReports::PrinterReport(QString Server, QString Printer, bool Quiet, bool Collapsible)
{
    // The settings and target path are read before the first co_await, so a settings change made
    // during the report does not move the page.
    const ReportSettings settings = m_window.reportSettings();
    const QString path = reportFilePath(settings, QLatin1String(kPrinterReportFile));
    beginReport();
    QString page = ReportFrame::pageHead(kProduct + QStringLiteral(" - ") + Printer + QStringLiteral(" on ") + Server,
                                         Collapsible, settings,
                                         QStringLiteral("<h2><u>Printer Report:</u> ") + htmlText(Printer) +
                                             QStringLiteral(" on ") + htmlText(Server) + QStringLiteral("</h2>"));
    // FavouriteMode is false here, so the automation cells come from the queue the main window
    // shows.
    const QString table = co_await PrinterReportTable(Server, Printer, false);
    if (!table.isEmpty()) {
        // m_FoundPrinterName is used rather than Printer, so a printer found by its share name
        // lists jobs under its own name.
        const QString jobs = co_await JobReportTable(Server, m_FoundPrinterName, Collapsible);
        page += table + jobs;
        m_lastMissing = Missing::Nothing;
    } else {
        // A printer that was looked for on a server that listed nothing: the server is missing.
        m_lastMissing = !Printer.isEmpty() && !m_readings.printersRead ? Missing::Server : Missing::Queue;
    }
    page += ReportFrame::pageTail();
    endReport();
    if (abandoned()) {
        m_lastWritten = false;
        co_return false; // the program ends: no page is written or opened after its close
    }
    m_lastWritten = m_writer.finish(path, page, !Quiet);
    // True only when the page was written and a printer was found; a page showing that nothing was
    // found is still written and may be opened.
    co_return m_lastWritten && !table.isEmpty();
}

Task<bool> WMIReports::ServerReport(QString Server, bool Quiet, bool Collapsible)
{
    const ReportSettings settings = m_window.reportSettings();
    const QString path = reportFilePath(settings, QLatin1String(kServerReportFile));
    beginReport();
    QString page = ReportFrame::pageHead(kProduct + QStringLiteral(" - ") + Server, Collapsible, settings,
                                         QStringLiteral("<h2><u>Server Report:</u> ") + htmlText(Server) +
                                             QStringLiteral("</h2>"));
    QList<PrinterInfo> printers;
    // Server is not upper-cased here, but reach() compares case-insensitively, so the table calls
    // below reuse this reading.
    const bool reachedServer = co_await reach(Server);
    const bool reached = reachedServer && readPrinters(printers);
    if (reached) {
        for (const PrinterInfo& printer : printers) {
            // Only printers that are both local and shared get a table, and each table call reuses
            // this report's reading.
            if (!printer.Local || !printer.Shared) {
                continue;
            }
            const QString table = co_await PrinterReportTable(Server, printer.Name, false);
            if (!table.isEmpty()) {
                const QString jobs = co_await JobReportTable(Server, m_FoundPrinterName, Collapsible);
                page += table;
                page += jobs;
            }
        }
    }
    page += ReportFrame::pageTail();
    endReport();
    if (abandoned()) {
        m_lastWritten = false;
        co_return false; // the program ends: no page is written or opened after its close
    }
    m_lastMissing = reached ? Missing::Nothing : Missing::Server;
    m_lastWritten = m_writer.finish(path, page, !Quiet);
    // A server that could not be listed still gets a page holding just the head and tail, but the
    // result is false.
    co_return m_lastWritten&& reached;
}

Task<bool> WMIReports::FavouritesReport(bool Quiet)
{
    const ReportSettings settings = m_window.reportSettings();
    const QString path = reportFilePath(settings, QLatin1String(kFavouritesReportFile));
    beginReport();
    QString page = ReportFrame::pageHead(kProduct + QStringLiteral(" - Favourites"), false, settings,
                                         QStringLiteral("<h2><u>Favourites Report</u></h2>"));
    // Each non-empty caption is split on " | ": field 0 is the server, field 1 the printer, and
    // the whole list feeds printerRow's favourite cells.
    for (const QString& caption : m_window.favouriteCaptions()) {
        if (caption.isEmpty()) {
            continue;
        }
        const QStringList fields = caption.split(QStringLiteral(" | "));
        const QString table = co_await PrinterReportTable(field(fields, 0), field(fields, 1), true, fields);
        if (!table.isEmpty()) {
            // Favourite job tables are never collapsible, which matches a page head built without
            // the script.
            const QString jobs = co_await JobReportTable(field(fields, 0), m_FoundPrinterName, false);
            page += table + jobs;
        }
    }
    page += ReportFrame::pageTail();
    endReport();
    if (abandoned()) {
        m_lastWritten = false;
        co_return false; // the program ends: no page is written or opened after its close
    }
    // Missing is Nothing in every case here; a favourite that lists nothing only leaves its table
    // out.
    m_lastMissing = Missing::Nothing;
    m_lastWritten = m_writer.finish(path, page, !Quiet);
    co_return m_lastWritten;
}

} // namespace hlv

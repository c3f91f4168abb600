#pragma once

#include <functional>

#include <QHash>
#include <QString>
#include <QStringList>

#include "console/access/Task.h"
#include "console/reports/ReportFrame.h"
#include "platform/PrintSystem.h"

namespace hlv {

class ConnectionSurface;
class PrintWorker;
class ReportWindow;
class Shell;
struct PrinterInfo;
struct PrintJobInfo;

// The live reports of print servers: the printer report (one queue and its jobs), the
// server report (every local shared printer of a server and its jobs) and the favourites
// report (the queue of each favourite, with the automation the favourite holds).
//
// The reports read every server on lanes of the print worker of their own (PrintWorker::postTo),
// so a report on another server never changes which server the main window's job lists read,
// and the window's thread never waits: a report is a step that goes on when the answers come.
// The submitting computers' names are asked on lanes of their own too, all at once, so that a
// computer that does not answer holds the report, never the window; a close of the worker
// ends every wait and the report without a page.
class WMIReports
{
public:
    static constexpr const char* kPrinterReportFile = "/HLV_PrinterReport.html";
    static constexpr const char* kServerReportFile = "/HLV_ServerReport.html";
    static constexpr const char* kFavouritesReportFile = "/HLV_FavReport.html";

    WMIReports(PrintWorker& worker, ConnectionSurface& surface, Shell& shell, ReportWindow& window);
    ~WMIReports();
    WMIReports(const WMIReports&) = delete;
    WMIReports& operator=(const WMIReports&) = delete;

    // Quiet writes the page without opening it; Collapsible folds each jobs table behind a
    // "Show/Hide Jobs" link (and puts the script in the head). True when the page was
    // written with what it reports on: the printer found, the server reached.
    // A report goes on when its server has answered.
    Task<bool> PrinterReport(QString Server, QString Printer, bool Quiet, bool Collapsible);
    Task<bool> ServerReport(QString Server, bool Quiet, bool Collapsible);
    Task<bool> FavouritesReport(bool Quiet);

    // What the last report could not find, when it was written without what it reports on.
    enum class Missing { Nothing, Server, Queue };
    Missing lastMissing() const { return m_lastMissing; }
    // Whether the last report's page was written.
    bool lastWritten() const { return m_lastWritten; }

    // The tables of the printers of Server whose name or share name is Printer; empty
    // when none is. In favourite mode the automation cells come from the favourite's
    // caption fields, otherwise from the main window when it shows that queue.
    Task<QString> PrinterReportTable(QString Server, QString Printer, bool FavouriteMode,
                                     QStringList FavouriteParts = {});
    // The jobs table of the printer named Printer, or "</p>" when the server has no job.
    Task<QString> JobReportTable(QString Server, QString Printer, bool Collapsible);

    // The name of the last printer a printer table listed.
    QString FoundPrinterName() const { return m_FoundPrinterName; }

    // True while a report reads its servers.
    bool running() const { return m_inReport; }

    // Where the numbers of the section ids come from (default: RandomBetween(1, 1000000000)).
    void setSectionIdSource(std::function<int()> source) { m_sectionId = std::move(source); }

private:
    QString printerRow(const PrinterInfo& printer, const QString& Server, const QString& Printer, bool FavouriteMode,
                       const QStringList& FavouriteParts) const;
    QString jobRow(const PrintJobInfo& job, const QHash<QString, QString>& names) const;
    // The names of the computers that submitted jobs, each asked once per report (the server
    // read answers for itself); a computer that could not be asked is named by an empty text.
    Task<QHash<QString, QString>> askComputerNames(QStringList hosts);
    void beginReport();
    void endReport();
    // The printers and jobs of the server read last (once per server and report); false
    // when the reading failed.
    bool readPrinters(QList<PrinterInfo>& out) const;
    bool readJobs(QList<PrintJobInfo>& out) const;
    // Reads server for the tables that follow; false when it cannot be reached.
    Task<bool> reach(QString server);
    // The report cannot go on: its worker was closed.
    bool abandoned() const;

    // One reading of a server, made in one call on the worker.
    struct Readings
    {
        bool reached = false;
        bool printersRead = false;
        QList<PrinterInfo> printers;
        bool jobsRead = false;
        QList<PrintJobInfo> jobs;
        QString computerName; // the name the server's computer gives itself
    };

    PrintWorker& m_worker;
    QString m_readServer; // the server the last reading was of
    ReportWindow& m_window;
    ReportWriter m_writer;
    QString m_FoundPrinterName;
    QString m_foundQueueName; // the name that printer is listed under
    std::function<int()> m_sectionId;
    // The submitting computers' names, asked once per host and report.
    QHash<QString, QString> m_hostNames;
    Readings m_readings;
    bool m_inReport = false;
    Missing m_lastMissing = Missing::Nothing;
    bool m_lastWritten = false;
};

// The cell style of a printer's status and of a job's status ("'background-color: ...'",
// or "''" for none), by the value as a whole: a job mask of several bits is not split.
QString printerStatusColour(int extendedPrinterStatus);
QString jobStatusColour(quint32 statusMask);

} // namespace hlv

/*
 * Checks the live job view against doubles: a SurfaceDouble keeps each text, lamp colour and row
 * the view writes, its two ListDouble lists stand for the all-jobs (search) list and the one-queue
 * list, and a JobsServer returns whatever job list the test sets. LiveViewTest builds a
 * JobLogStore in a temporary directory with a fake clock, environment and host, and reads the log
 * database straight from its file to see what the view wrote. Tests drive the view in two ways:
 * RefreshJobList for a full listing, or OnJobEvent calls that only queue events until
 * applyJobEvents applies them. LiveViewWidgetsTest swaps the lists for real JobListWidgets to time
 * bulk removal.
 */
#include "console/access/WMILiveView.h"

#include <limits>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLocale>
#include <QTemporaryDir>
#include <QtEndian>
#include <gtest/gtest.h>
#include <time.h>

#include "console/ui/JobListWidget.h"
#include "platform/Database.h"
#include "platform/GeneralDate.h"
#include "platform/PrintSystem.h"
#include "store/JobLogStore.h"
#include "support/FakeClock.h"
#include "support/FakeEnvironment.h"
#include "support/FakeStoreHost.h"
#include "support/ScriptedDialogs.h"
#include "support/WaitFor.h"

namespace hlv::test {
namespace {

// Rows live in a plain QList so tests can read them in order; row() goes through QList::value, so
// an index past the end gives a default JobRow instead of failing.
class ListDouble : public JobRowList
{
public:
    QList<JobRow> rows;
    int rowCount() const override { return static_cast<int>(rows.size()); }
    JobRow row(int index) const override { return rows.value(index); }
    void addRow(const JobRow& row) override { rows.append(row); }
    void setRow(int index, const JobRow& row) override { rows[index] = row; }
    void removeRow(int index) override { rows.removeAt(index); }
    void clear() override { rows.clear(); }
};

// Each setter keeps only the last text it was given, while setSearchProgress appends every colour;
// server and bound both read "PS1", the name JobsServer reports.
class SurfaceDouble : public LiveViewSurface
{
public:
    ListDouble search;
    ListDouble queue;
    QString server = QStringLiteral("PS1");
    QString bound = QStringLiteral("PS1");
    QString queueBox;
    QString searchStatus, serverStatus, infoPanel;
    // Every lamp colour in the order set; a refresh starts with 0xFF0000 and ends with 0x00FF00,
    // so tests read front() and back().
    QList<quint32> lampColours;
    int yields = 0;

    JobRowList& searchList() override { return search; }
    JobRowList& jobList() override { return queue; }
    QString serverBoxText() const override { return server; }
    QString boundServerName() const override { return bound; }
    QString queueBoxText() const override { return queueBox; }
    void setSearchStatus(const QString& text) override { searchStatus = text; }
    void setServerStatus(const QString& text) override { serverStatus = text; }
    void setInfoPanel(const QString& text) override { infoPanel = text; }
    void setSearchProgress(quint32 bgr) override { lampColours.append(bgr); }
    void setBusyPointer(bool) override {}
    void yieldToEvents() override { ++yields; }
};

// A print server whose job list is set by the test.
class JobsServer : public PrintServer
{
public:
    // The whole listing jobs() hands back, copied into the caller's list on each call.
    QList<PrintJobInfo> list;
    // When set, jobs() reports failure "gone" and leaves the caller's list untouched.
    bool fail = false;
    QString serverName() const override { return QStringLiteral("PS1"); }
    PrintResult printers(QList<PrinterInfo>&) override { return PrintResult::success(); }
    PrintResult jobs(QList<PrintJobInfo>& out) override
    {
        if (fail) {
            return PrintResult::failure(QStringLiteral("gone"));
        }
        out = list;
        return PrintResult::success();
    }
    PrintResult queueJobs(const QString&, QList<PrintJobInfo>&) override { return PrintResult::success(); }
    PrintResult computerName(QString& out) override
    {
        out = QStringLiteral("PS1");
        return PrintResult::success();
    }
    // No watch is offered; these tests feed events by calling OnJobEvent themselves.
    std::unique_ptr<JobWatch> watchJobs() override { return nullptr; }
    PrintResult printer(const QString& name, PrinterInfo& out, bool& found) override
    {
        return printerFromList(*this, name, out, found);
    }
    bool keepsEndedJobs() const override { return false; }
    PrintResult endedJobs(const QDateTime&, QList<PrintJobInfo>& out) override { return noEndedJobs(out); }
    PrintResult job(qint64 jobId, PrintJobInfo& out, bool& found) override
    {
        return jobFromList(*this, jobId, out, found);
    }
    PrintResult pauseQueue(const QString&) override { return PrintResult::success(); }
    PrintResult resumeQueue(const QString&) override { return PrintResult::success(); }
    PrintResult holdQueue(const QString&) override { return PrintResult::success(); }
    PrintResult purgeQueue(const QString&) override { return PrintResult::success(); }
    PrintResult pauseJob(const QString&, qint64) override { return PrintResult::success(); }
    PrintResult resumeJob(const QString&, qint64) override { return PrintResult::success(); }
    PrintResult removeJob(const QString&, qint64) override { return PrintResult::success(); }
    PrintResult setJobPriority(const QString&, qint64, qint64) override { return PrintResult::success(); }
    int printTestPage(const QString&) override { return 0; }
    QString printerWebPage(const QString&) const override { return {}; }
};

// Builds a listed job. Name is "queue, id", the text the lists compare through row.name(), and the
// fixed submit time together with the id forms the log key, e.g. id 7 gives "7-3/14/2026 9:15:30
// AM". Size is in bytes (2048 shows as "2KB"), and pages may be nullopt for an unknown count.
PrintJobInfo job(qint64 id, const QString& queue, quint32 status, std::optional<qint64> pages, qint64 size)
{
    PrintJobInfo j;
    j.JobId = id;
    j.Name = queue + QStringLiteral(", ") + QString::number(id);
    j.Document = QStringLiteral("Doc%1.pdf").arg(id);
    j.HostPrintQueue = QStringLiteral("\\\\PC7");
    j.Owner = QStringLiteral("alice");
    j.TotalPages = pages;
    j.PagesPrinted = 0;
    j.Priority = 1;
    j.Size = size;
    j.TimeSubmitted = QDateTime(QDate(2026, 3, 14), QTime(9, 15, 30));
    j.StatusMask = status;
    return j;
}

// A job detail record as the job monitor sends it.
QString record(quint32 status, const QString& queue, qint64 id, const QString& document = QStringLiteral("Doc"),
               const QString& pages = QStringLiteral("3"))
{
    // Twelve "|"-joined fields: status, document, host, owner, queue, pages, pages printed,
    // priority, size text, submit time, id and name, in the order of the all-jobs list's columns.
    // The owner is bob here, not alice as in job(), and a document with its own "|" yields more
    // than twelve fields.
    return QStringList{QString::number(status),
                       document,
                       QStringLiteral("\\\\PC7"),
                       QStringLiteral("bob"),
                       queue,
                       pages,
                       QStringLiteral("0"),
                       QStringLiteral("1"),
                       QStringLiteral("2KB"),
                       QStringLiteral("3/14/2026 9:15:30 AM"),
                       QString::number(id),
                       queue + QStringLiteral(", ") + QString::number(id)}
        .join(QLatin1Char('|'));
}

class LiveViewTest : public ::testing::Test
{
protected:
    // The view built here writes to surface; LiveViewWidgetsTest builds a second one over its
    // widgets after this runs.
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // The default locale is fixed to C for each test and the caller's one is restored in
        // TearDown, so the tests don't depend on the machine's locale.
        saved = QLocale();
        QLocale::setDefault(QLocale::c());
        env.appDataPath = dir.path();
        env.tempPath = dir.path();
        host.logFolder = dir.path();
        store = std::make_unique<JobLogStore>(env, clock, host, QStringLiteral(HLV_BIN_DIR "/hlv.mdb"));
        view = std::make_unique<WMILiveView>(surface, *store, clock, dialogs);
    }
    void TearDown() override { QLocale::setDefault(saved); }

    // Opens the log afresh for each call and returns the row with this TransactionID as column
    // name to value; if the file does not open or no row matches, the map is empty, so
    // value().toString() gives an empty string.
    QVariantMap logRow(const QString& key)
    {
        QVariantMap out;
        auto db = Database::open(store->logFilePath());
        if (!db) {
            return out;
        }
        Query q(*db, QStringLiteral("SELECT * FROM HLV_Log WHERE TransactionID = ?1"));
        q.bind(1, key);
        if (q.next()) {
            for (int c = 0; c < q.columnCount(); ++c) {
                out.insert(q.columnName(c), q.value(c));
            }
        }
        return out;
    }
    // Reads zero when the log can't be opened or the count query yields nothing.
    int logCount()
    {
        auto db = Database::open(store->logFilePath());
        return db ? db->scalar(QStringLiteral("SELECT COUNT(*) FROM HLV_Log")).value_or(0).toInt() : 0;
    }

    QTemporaryDir dir;
    QLocale saved;
    FakeEnvironment env;
    FakeClock clock;
    FakeStoreHost host;
    ScriptedDialogs dialogs;
    SurfaceDouble surface;
    JobsServer server;
    std::unique_ptr<JobLogStore> store;
    std::unique_ptr<WMILiveView> view;
};

// The match is exact: lower-case "ok" and an empty text both fall to image 3, the same as "Error".
TEST(JobRowRules, StatusIcon_EachStatusText_PicksItsImage)
{
    const QList<std::pair<QString, int>> cases = {{QStringLiteral("OK"), 1},       {QStringLiteral("Spooling"), 4},
                                                  {QStringLiteral("Printing"), 2}, {QStringLiteral("Printed"), 2},
                                                  {QStringLiteral("Paused"), 5},   {QStringLiteral("Error"), 3},
                                                  {QStringLiteral("ok"), 3},       {QString(), 3}};
    for (const auto& [text, icon] : cases) {
        EXPECT_EQ(jobStatusIcon(text), icon) << text.toStdString();
    }
}

// Whole kilobytes with the remainder dropped: 1023 bytes give 0KB and 2047 give 1KB; an unknown
// size keeps the unit with no number.
TEST(JobRowRules, SizeText_Boundaries_WholeKilobytesRemainderDropped)
{
    EXPECT_EQ(jobSizeText(0), QStringLiteral("0KB"));
    EXPECT_EQ(jobSizeText(1023), QStringLiteral("0KB"));
    EXPECT_EQ(jobSizeText(1024), QStringLiteral("1KB"));
    EXPECT_EQ(jobSizeText(2047), QStringLiteral("1KB"));
    EXPECT_EQ(jobSizeText(2048), QStringLiteral("2KB"));
    EXPECT_EQ(jobSizeText(std::nullopt), QStringLiteral("KB")) << "an unknown size";
}

// Status 0x10 reads "Printing" with image 2. The all-jobs row has eleven columns including the
// queue "Sales"; the queue row has ten, the same without the queue. The status line ends with the
// fake clock's time, 9:30:00 AM.
TEST_F(LiveViewTest, RefreshJobList_Jobs_RowsHoldEveryColumnInOrder)
{
    server.list = {job(7, QStringLiteral("Sales"), 0x10, 3, 2048)};
    view->RefreshJobList(&server, QStringLiteral("PS1"), QStringLiteral("Sales"));

    ASSERT_EQ(surface.search.rowCount(), 1);
    const JobRow s = surface.search.row(0);
    EXPECT_EQ(s.text, QStringLiteral("Printing"));
    EXPECT_EQ(s.icon, 2);
    EXPECT_EQ(s.subItems,
              (QStringList{QStringLiteral("Doc7.pdf"), QStringLiteral("\\\\PC7"), QStringLiteral("alice"),
                           QStringLiteral("Sales"), QStringLiteral("3"), QStringLiteral("0"), QStringLiteral("1"),
                           QStringLiteral("2KB"), QStringLiteral("3/14/2026 9:15:30 AM"), QStringLiteral("7"),
                           QStringLiteral("Sales, 7")}));
    ASSERT_EQ(surface.queue.rowCount(), 1);
    const JobRow q = surface.queue.row(0);
    EXPECT_EQ(q.subItems,
              (QStringList{QStringLiteral("Doc7.pdf"), QStringLiteral("\\\\PC7"), QStringLiteral("alice"),
                           QStringLiteral("3"), QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("2KB"),
                           QStringLiteral("3/14/2026 9:15:30 AM"), QStringLiteral("7"), QStringLiteral("Sales, 7")}));
    EXPECT_EQ(surface.searchStatus, QStringLiteral("Retrieved Jobs (0 seconds) 3/14/2026 9:30:00 AM"));
    EXPECT_EQ(surface.lampColours.front(), 0xFF0000u);
    EXPECT_EQ(surface.lampColours.back(), 0x00FF00u);
}

// The queue name must match in case: "sales" does not select jobs of "Sales", though all of them
// still reach the all-jobs list.
TEST_F(LiveViewTest, RefreshJobList_QueueDiffersInCase_PutsNoJobInQueueList)
{
    server.list = {job(1, QStringLiteral("Sales"), 0, 1, 10)};
    view->RefreshJobList(&server, QStringLiteral("PS1"), QStringLiteral("sales"));
    EXPECT_EQ(surface.search.rowCount(), 1);
    EXPECT_EQ(surface.queue.rowCount(), 0);
}

// With no queue given, the queue box text "Admin" picks the queue-list jobs; job 2 has status 1
// and shows image 5, the Paused one.
TEST_F(LiveViewTest, RefreshJobList_EmptyQueueWithQueueBox_FiltersByQueueBox)
{
    surface.queueBox = QStringLiteral("Admin");
    server.list = {job(1, QStringLiteral("Sales"), 0, 1, 10), job(2, QStringLiteral("Admin"), 1, 1, 10),
                   job(3, QStringLiteral("Admin"), 0, 1, 10)};
    view->RefreshJobList(&server, QStringLiteral("PS1"), QString());
    EXPECT_EQ(surface.search.rowCount(), 3);
    ASSERT_EQ(surface.queue.rowCount(), 2);
    EXPECT_EQ(surface.queue.row(0).name(), QStringLiteral("Admin, 2"));
    EXPECT_EQ(surface.queue.row(0).icon, 5);
    EXPECT_EQ(surface.queue.row(1).name(), QStringLiteral("Admin, 3"));
}

// Rows from before are cleared even though the query failed, the lamp still ends green, and the
// info panel still gets its "Retrieved Jobs" text.
TEST_F(LiveViewTest, RefreshJobList_FailedQuery_ListsNothingAndEndsGreen)
{
    surface.search.addRow(JobRow{QStringLiteral("OK"), 1, {QStringLiteral("old")}});
    server.fail = true;
    view->RefreshJobList(&server, QStringLiteral("PS1"), QStringLiteral("Sales"));
    EXPECT_EQ(surface.search.rowCount(), 0);
    EXPECT_EQ(surface.lampColours.back(), 0x00FF00u);
    EXPECT_TRUE(surface.infoPanel.startsWith(QStringLiteral("Retrieved Jobs (")));
}

// Two refreshes of the same two jobs leave two log rows. Job 1 is waiting, so its 4 pages are kept
// and 5000 bytes log as "4KB" (5000 / 1024 = 4, remainder dropped); job 2 has status 0x10, so its
// pages and size are left empty. The Name column holds the id, not the list's "Sales, 1".
TEST_F(LiveViewTest, RefreshJobList_NewAndPrintingJobs_LoggedOnceAndPagesOnlyWhenNotPrinting)
{
    server.list = {job(1, QStringLiteral("Sales"), 0, 4, 5000), job(2, QStringLiteral("Sales"), 0x10, 9, 4096)};
    view->RefreshJobList(&server, QStringLiteral("PS1"), QStringLiteral("Sales"));
    view->RefreshJobList(&server, QStringLiteral("PS1"), QStringLiteral("Sales"));

    EXPECT_EQ(logCount(), 2);
    const QVariantMap waiting = logRow(QStringLiteral("1-3/14/2026 9:15:30 AM"));
    EXPECT_EQ(waiting.value(QStringLiteral("Server")).toString(), QStringLiteral("PS1"));
    EXPECT_EQ(waiting.value(QStringLiteral("Queue")).toString(), QStringLiteral("Sales"));
    EXPECT_EQ(waiting.value(QStringLiteral("Name")).toString(), QStringLiteral("1"));
    EXPECT_EQ(waiting.value(QStringLiteral("Pages")).toString(), QStringLiteral("4"));
    EXPECT_EQ(waiting.value(QStringLiteral("Size")).toString(), QStringLiteral("4KB"));
    const QVariantMap printing = logRow(QStringLiteral("2-3/14/2026 9:15:30 AM"));
    EXPECT_EQ(printing.value(QStringLiteral("Description")).toString(), QStringLiteral("Doc2.pdf"));
    EXPECT_TRUE(printing.value(QStringLiteral("Pages")).toString().isEmpty());
    EXPECT_TRUE(printing.value(QStringLiteral("Size")).toString().isEmpty());
}

// Filtering again from the all-jobs rows keeps their order, 3 before 2, and puts the name at index
// 9, the last of the queue list's columns.
TEST_F(LiveViewTest, FilterQueueJobs_KeepsAllJobsOrderAndDropsPrinterColumn)
{
    server.list = {job(3, QStringLiteral("A"), 0, 1, 1), job(1, QStringLiteral("B"), 0, 1, 1),
                   job(2, QStringLiteral("A"), 0, 1, 1)};
    view->RefreshJobList(&server, QStringLiteral("PS1"), QString());
    view->FilterQueueJobs(QStringLiteral("A"));
    ASSERT_EQ(surface.queue.rowCount(), 2);
    EXPECT_EQ(surface.queue.row(0).subItems.at(9), QStringLiteral("A, 3"));
    EXPECT_EQ(surface.queue.row(1).subItems.at(9), QStringLiteral("A, 2"));
    EXPECT_EQ(surface.queue.row(0).subItems.size(), kJobListSubItems);
}

// Job 10 is listed first, so any lookup that stopped at the first name beginning "Sales, 1" would
// change the wrong row; names are matched whole. A modify shows "Updated Job" in the info panel
// and a delete shows "Deleted Job" in the search status.
TEST_F(LiveViewTest, OnJobEvent_ModifiedJob1_ChangesJob1NotJob10AboveIt)
{
    surface.queueBox = QStringLiteral("Sales");
    view->OnJobEvent(QStringLiteral("New"), record(0, QStringLiteral("Sales"), 10, QStringLiteral("Ten")));
    view->OnJobEvent(QStringLiteral("New"), record(0, QStringLiteral("Sales"), 1, QStringLiteral("One")));

    view->OnJobEvent(QStringLiteral("Modified"), record(0x10, QStringLiteral("Sales"), 1, QStringLiteral("One")));
    view->applyJobEvents();

    for (ListDouble* list : {&surface.search, &surface.queue}) {
        ASSERT_EQ(list->rowCount(), 2);
        EXPECT_EQ(list->row(0).text, QStringLiteral("OK"));
        EXPECT_EQ(list->row(0).name(), QStringLiteral("Sales, 10"));
        EXPECT_EQ(list->row(1).text, QStringLiteral("Printing"));
        EXPECT_EQ(list->row(1).name(), QStringLiteral("Sales, 1"));
    }
    EXPECT_EQ(surface.infoPanel, QStringLiteral("Updated Job 3/14/2026 9:30:00 AM"));

    view->OnJobEvent(QStringLiteral("Deleted"), record(0x10, QStringLiteral("Sales"), 1, QStringLiteral("One")));
    view->applyJobEvents();
    for (ListDouble* list : {&surface.search, &surface.queue}) {
        ASSERT_EQ(list->rowCount(), 1);
        EXPECT_EQ(list->row(0).name(), QStringLiteral("Sales, 10"));
    }
    EXPECT_EQ(surface.searchStatus, QStringLiteral("Deleted Job 3/14/2026 9:30:00 AM"));
}

// A new job of another queue than the queue box reaches only the all-jobs list, and the search
// status says "New Job".
TEST_F(LiveViewTest, OnJobEvent_NewOfOtherQueue_AddsToAllJobsListOnly)
{
    surface.queueBox = QStringLiteral("Sales");
    view->OnJobEvent(QStringLiteral("New"), record(0, QStringLiteral("Admin"), 4));
    view->applyJobEvents();
    EXPECT_EQ(surface.search.rowCount(), 1);
    EXPECT_EQ(surface.queue.rowCount(), 0);
    EXPECT_EQ(surface.searchStatus, QStringLiteral("New Job 3/14/2026 9:30:00 AM"));
}

// A modify for a job with no row adds one to each list it belongs in.
TEST_F(LiveViewTest, OnJobEvent_ModifiedUnknownJob_AddsRow)
{
    surface.queueBox = QStringLiteral("Sales");
    view->OnJobEvent(QStringLiteral("Modified"), record(0, QStringLiteral("Sales"), 5));
    view->applyJobEvents();
    EXPECT_EQ(surface.search.rowCount(), 1);
    EXPECT_EQ(surface.queue.rowCount(), 1);
}

// The existing row's eleventh column reads "Sales, 11", which does not match job 1, so it stays;
// the deleted job is still logged with pages 3 and size "2KB" taken from its record.
TEST_F(LiveViewTest, OnJobEvent_DeletedUnknownJob_LogsItAndRemovesNothing)
{
    surface.search.addRow(JobRow{QStringLiteral("OK"), 1, QStringList(10, QString()) << QStringLiteral("Sales, 11")});
    view->OnJobEvent(QStringLiteral("Deleted"), record(0, QStringLiteral("Sales"), 1));
    view->applyJobEvents();
    EXPECT_EQ(surface.search.rowCount(), 1);
    const QVariantMap row = logRow(QStringLiteral("1-3/14/2026 9:15:30 AM"));
    EXPECT_EQ(row.value(QStringLiteral("Queue")).toString(), QStringLiteral("Sales"));
    EXPECT_EQ(row.value(QStringLiteral("Pages")).toString(), QStringLiteral("3"));
    EXPECT_EQ(row.value(QStringLiteral("Size")).toString(), QStringLiteral("2KB"));
}

// A job first seen already printing is logged once, without pages, and a later modify of the same
// job neither adds a row nor changes its Description from "Doc" to "Changed".
TEST_F(LiveViewTest, OnJobEvent_PrintingAtFirstSight_LoggedWithoutPagesAndSizeOnce)
{
    view->OnJobEvent(QStringLiteral("New"), record(0x10, QStringLiteral("Sales"), 2));
    view->OnJobEvent(QStringLiteral("Modified"), record(0, QStringLiteral("Sales"), 2, QStringLiteral("Changed")));
    view->applyJobEvents();
    EXPECT_EQ(logCount(), 1);
    const QVariantMap row = logRow(QStringLiteral("2-3/14/2026 9:15:30 AM"));
    EXPECT_EQ(row.value(QStringLiteral("Description")).toString(), QStringLiteral("Doc"));
    EXPECT_TRUE(row.value(QStringLiteral("Pages")).toString().isEmpty());
}

// A "|" in the document leaves every other field in place: the job reaches both lists
// and the job log under its own key, queue, pages and size, and later events find its row.
TEST_F(LiveViewTest, OnJobEvent_BarInDocument_ListedAndLoggedInPlace)
{
    surface.queueBox = QStringLiteral("Sales");
    // The document carries bars and a "1KB" that would land in other columns if the record were
    // split at every bar; status 2 shows as "Error".
    const QString document = QStringLiteral("a|b|1KB|x");
    view->OnJobEvent(QStringLiteral("New"), record(0, QStringLiteral("Sales"), 6, document));
    view->OnJobEvent(QStringLiteral("Modified"), record(2, QStringLiteral("Sales"), 6, document));
    view->applyJobEvents();
    ASSERT_EQ(surface.search.rowCount(), 1);
    ASSERT_EQ(surface.queue.rowCount(), 1);
    const JobRow s = surface.search.row(0);
    EXPECT_EQ(s.text, QStringLiteral("Error"));
    EXPECT_EQ(s.subItems,
              (QStringList{document, QStringLiteral("\\\\PC7"), QStringLiteral("bob"), QStringLiteral("Sales"),
                           QStringLiteral("3"), QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("2KB"),
                           QStringLiteral("3/14/2026 9:15:30 AM"), QStringLiteral("6"), QStringLiteral("Sales, 6")}));
    EXPECT_EQ(surface.queue.row(0).name(), QStringLiteral("Sales, 6"));
    const QVariantMap row = logRow(QStringLiteral("6-3/14/2026 9:15:30 AM"));
    EXPECT_EQ(row.value(QStringLiteral("Description")).toString(), document);
    EXPECT_EQ(row.value(QStringLiteral("Queue")).toString(), QStringLiteral("Sales"));
    EXPECT_EQ(row.value(QStringLiteral("Pages")).toString(), QStringLiteral("3"));
    EXPECT_EQ(row.value(QStringLiteral("Size")).toString(), QStringLiteral("2KB"));
    view->OnJobEvent(QStringLiteral("Deleted"), record(0, QStringLiteral("Sales"), 6, document));
    view->applyJobEvents();
    EXPECT_EQ(surface.search.rowCount(), 0);
    EXPECT_EQ(surface.queue.rowCount(), 0);
}

TEST_F(LiveViewTest, OnJobEvent_ShortRecordOrOtherWord_ListsUnchanged)
{
    // Five fields, short of the twelve a record holds, change nothing.
    view->OnJobEvent(QStringLiteral("New"), QStringLiteral("0|Doc|PC|bob|Sales"));
    view->applyJobEvents();
    EXPECT_EQ(surface.search.rowCount(), 0);
    view->OnJobEvent(QStringLiteral("Moved"), record(0, QStringLiteral("Sales"), 3));
    view->applyJobEvents();
    EXPECT_EQ(surface.search.rowCount(), 0);
    EXPECT_EQ(logCount(), 1); // any word logs the job
}

// A burst of events while another program holds the job log: the jobs the console listed
// are known without the log, the new ones wait for the lock without holding the window,
// and then go to the log in one transaction.
TEST_F(LiveViewTest, OnJobEvent_BurstWhileLogLocked_KnownJobsSkipLogNewOnesWrittenTogether)
{
    surface.queueBox = QStringLiteral("Sales");
    server.list = {job(1, QStringLiteral("Sales"), 0, 1, 10), job(2, QStringLiteral("Sales"), 0, 1, 10),
                   job(3, QStringLiteral("Sales"), 0, 1, 10)};
    view->RefreshJobList(&server, QStringLiteral("PS1"), QString());
    ASSERT_EQ(logCount(), 3);
    // Reads the 4-byte big-endian counter at offset 24 of the SQLite file header, which goes up on
    // each committed change, so the difference before and after counts commits; it reads 0 if the
    // file cannot be opened or sought.
    const auto commits = [this] {
        QFile file(store->logFilePath());
        return file.open(QIODevice::ReadOnly) && file.seek(24) ? qFromBigEndian<quint32>(file.read(4).constData()) : 0u;
    };
    const quint32 before = commits();
    // This second connection holds an exclusive lock, so the store cannot write the log until
    // COMMIT below.
    auto holder = Database::open(store->logFilePath());
    ASSERT_TRUE(holder && holder->exec(QStringLiteral("BEGIN EXCLUSIVE")));

    QElapsedTimer clock;
    clock.start();
    // Jobs 1 to 3 came from the listing above, so their modify and delete events need no log
    // write; jobs 4 to 6 are new and must wait for the lock.
    for (const int id : {1, 2, 3}) {
        view->OnJobEvent(QStringLiteral("Modified"), record(0x10, QStringLiteral("Sales"), id));
        view->OnJobEvent(QStringLiteral("Deleted"), record(0x10, QStringLiteral("Sales"), id));
    }
    for (const int id : {4, 5, 6}) {
        view->OnJobEvent(QStringLiteral("New"), record(0, QStringLiteral("Sales"), id));
    }
    view->applyJobEvents();
    // Applying the burst must return within the stall limit even though the log is locked.
    EXPECT_LT(clock.elapsed(), kWindowStallLimitMs);

    const QStringList expected = {QStringLiteral("Sales, 4"), QStringLiteral("Sales, 5"), QStringLiteral("Sales, 6")};
    for (ListDouble* list : {&surface.search, &surface.queue}) {
        QStringList names;
        for (const JobRow& row : std::as_const(list->rows)) {
            names << row.name();
        }
        EXPECT_EQ(names, expected);
    }
    EXPECT_EQ(store->pendingWrites(), 3) << "only the new jobs wait for the log";

    ASSERT_TRUE(holder->exec(QStringLiteral("COMMIT")));
    holder.reset();
    // After the lock goes, the store writes its pending rows on its own; this waits until none are
    // left.
    ASSERT_TRUE(waitFor([this] { return store->pendingWrites() == 0; }));
    EXPECT_EQ(logCount(), 6);
    // The three waiting jobs reach the log in a single commit.
    EXPECT_EQ(commits() - before, 1u);
}

// The live view over the window's own list widgets, shown.
class LiveViewWidgetsTest : public LiveViewTest
{
protected:
    // Real list widgets with a "Status" header plus one numbered header per column, e.g.
    // headers(3) gives Status, 1, 2, 3.
    class WidgetSurface : public SurfaceDouble
    {
    public:
        JobListWidget searchWidget{headers(kSearchListSubItems)};
        JobListWidget queueWidget{headers(kJobListSubItems)};
        JobRowList& searchList() override { return searchWidget; }
        JobRowList& jobList() override { return queueWidget; }
        static QStringList headers(int subItems)
        {
            QStringList names = {QStringLiteral("Status")};
            for (int i = 1; i <= subItems; ++i) {
                names << QString::number(i);
            }
            return names;
        }
    };
    // The view from the base SetUp is replaced by one over the widgets; they are sized and shown
    // so that removals pay the layout cost a shown window does.
    void SetUp() override
    {
        LiveViewTest::SetUp();
        view = std::make_unique<WMILiveView>(widgets, *store, clock, dialogs);
        for (JobListWidget* list : {&widgets.searchWidget, &widgets.queueWidget}) {
            list->resize(800, 400);
            list->show();
        }
    }
    WidgetSurface widgets;
};

// A run of "Deleted" events takes its rows out of the lists in one step: one by one, each
// removal of the selected row selected the next and laid the whole list out again, a
// hundred times the cost with a row selected at this size, and the more the longer the list.
TEST_F(LiveViewWidgetsTest, DeletedEvents_FiveThousandRowsWithARowSelected_CostAboutWhatTheyDoWithout)
{
    widgets.queueBox = QStringLiteral("Sales");
    for (int id = 1; id <= 10000; ++id) {
        server.list.append(job(id, QStringLiteral("Sales"), 0, 1, 10));
    }
    // CPU time of this thread only, so load elsewhere on the machine does not enter the measure.
    const auto threadNanoseconds = [] {
        timespec now{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        return static_cast<qint64>(now.tv_sec) * 1000000000 + now.tv_nsec;
    };
    // The top 5,000 of 10,000 jobs leave, with the top row of both lists selected or none.
    const auto removal = [&](bool withSelection) {
        // Each round lists all 10,000 jobs again before the deletes, so both timings start from
        // the same rows.
        view->RefreshJobList(&server, QStringLiteral("PS1"), QString());
        QCoreApplication::processEvents();
        for (JobListWidget* list : {&widgets.searchWidget, &widgets.queueWidget}) {
            if (withSelection) {
                list->selectRow(0);
            } else {
                list->setCurrentItem(nullptr);
            }
        }
        QCoreApplication::processEvents();
        // The deletes are only queued here; the timed part is applyJobEvents and the layout work
        // that follows it.
        for (int id = 1; id <= 5000; ++id) {
            view->OnJobEvent(QStringLiteral("Deleted"), record(0, QStringLiteral("Sales"), id));
        }
        const qint64 start = threadNanoseconds();
        view->applyJobEvents();
        QCoreApplication::processEvents();
        const qint64 took = threadNanoseconds() - start;
        for (JobListWidget* list : {&widgets.searchWidget, &widgets.queueWidget}) {
            EXPECT_EQ(list->rowCount(), 5000);
            // Jobs 1 to 5000 are gone and 5001 now heads each list.
            EXPECT_EQ(list->findByName(QStringLiteral("Sales, 5000")), -1);
            EXPECT_EQ(list->findByName(QStringLiteral("Sales, 5001")), 0);
            // The selection goes on to the next job that stays.
            EXPECT_EQ(list->selectedRow(), withSelection ? 0 : -1);
        }
        return took;
    };
    double without = std::numeric_limits<double>::max();
    double with = std::numeric_limits<double>::max();
    // Two rounds of each kind, keeping the faster time of each, so one slow run or the first
    // warm-up does not decide the result.
    for (int round = 0; round < 2; ++round) {
        without = std::min(without, static_cast<double>(removal(false)));
        with = std::min(with, static_cast<double>(removal(true)));
    }
    // Records the ratio as a percent, e.g. 12 ms with a selection against 10 ms without gives 120.
    RecordProperty("selected_to_none_percent", static_cast<int>(100 * with / without));
    EXPECT_LT(with, 2 * without) << with / 1e6 << " ms with a row selected, " << without / 1e6 << " ms without";
}

// A connection error shows one message box with style 16 and the title "Halvern", and puts the
// same timestamped text in all three status places.
TEST_F(LiveViewTest, OnConnectEvent_ConnectionError_ShowsBoxAndStateTexts)
{
    view->OnConnectEvent(QStringLiteral("WMI Connection Error"));
    ASSERT_EQ(dialogs.messages().size(), 1);
    EXPECT_EQ(dialogs.messages().at(0).text, QStringLiteral("Cannot connect to server, jobs will not update!"));
    EXPECT_EQ(dialogs.messages().at(0).style, 16);
    EXPECT_EQ(dialogs.messages().at(0).title, QStringLiteral("Halvern"));
    // A monitor event never waits for the operator.
    EXPECT_FALSE(dialogs.messages().at(0).waited);
    const QString expected = QStringLiteral("Server WMI Connection Error 3/14/2026 9:30:00 AM");
    EXPECT_EQ(surface.infoPanel, expected);
    EXPECT_EQ(surface.searchStatus, expected);
    EXPECT_EQ(surface.serverStatus, expected);

    // A query error opens no further box, yet the server status still takes the new text.
    view->OnConnectEvent(QStringLiteral("WMI Query Error"));
    EXPECT_EQ(dialogs.messages().size(), 1);
    EXPECT_EQ(surface.serverStatus, QStringLiteral("Server WMI Query Error 3/14/2026 9:30:00 AM"));
}

} // namespace
} // namespace hlv::test

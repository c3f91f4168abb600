/*
 * Checks the log database's template and what its report views, CSV export and statistics read
 * back from it. Each fixture test writes jobs or audit records through the fixture's store, then
 * compares the views, ExportLogToCsv and ComputeLogStats with values the test works out itself.
 * Several tests change QLocale's default between writing and reading, so the same stored submit
 * texts are read under a locale other than the one that wrote them. Others drop, recreate or
 * overwrite the side tables HLV_SubmitDays and HLV_DateForms, or build the log from an older
 * template's SQL, and expect every row and its day to survive.
 */
#include <QMap>

#include "StoreFixture.h"
#include "platform/GeneralDate.h"
#include "store/JobLogTable.h"
#include "store/SubmitDates.h"

using namespace hlv;
using namespace hlv::test;

namespace {

QStringList columnsOf(Database& db, const QString& name)
{
    QStringList columns;
    Query query(db, QStringLiteral("SELECT name FROM pragma_table_info(?1)"));
    query.bind(1, name);
    while (query.next()) {
        columns << query.value(0).toString();
    }
    return columns;
}

// Rows as one readable text: fields joined by "|", rows by "; ".
std::string joined(const QList<QStringList>& rows)
{
    QStringList out;
    for (const QStringList& row : rows) {
        out << row.join(QLatin1Char('|'));
    }
    return out.join(QStringLiteral("; ")).toStdString();
}

// Splits a list separated by exactly ", ", so names with spaces such as "Time Submitted" stay
// whole.
QStringList split(const char* names)
{
    return QString::fromUtf8(names).split(QStringLiteral(", "));
}

// Adds nothing to StoreFixture; it only gives the view tests their own suite name.
class TemplateViewsTest : public StoreFixture
{};

} // namespace

TEST(TemplateTest, BuiltTemplate_HoldsTheTablesAndViewsWithTheirColumns)
{
    // Opened read only, so none of the checks below can change the built template.
    auto db = Database::open(builtTemplatePath(), Database::Mode::ReadOnly);
    ASSERT_TRUE(db);

    QStringList tables;
    QStringList views;
    Query objects(*db,
                  QStringLiteral("SELECT type, name FROM sqlite_master WHERE type IN ('table', 'view') ORDER BY name"));
    // Each sqlite_master entry goes into tables or views by its type. ORDER BY name keeps both
    // lists alphabetical, which the exact comparison of tables depends on.
    while (objects.next()) {
        (objects.value(0).toString() == QLatin1String("table") ? tables : views) << objects.value(1).toString();
    }
    EXPECT_EQ(tables, (QStringList{QStringLiteral("HLV_Audit"), QStringLiteral("HLV_DateForms"),
                                   QStringLiteral("HLV_Log"), QStringLiteral("HLV_SubmitDays")}));
    EXPECT_EQ(views.size(), 8);

    // Expected columns, in order, per object. The first entry must stay HLV_Log, because its list
    // is also compared with JobLogStore::jobFields below.
    const std::pair<const char*, const char*> expected[] = {
        {"HLV_Log", "TransactionID, Server, Queue, Description, Computer, User, Name, Priority, Time Submitted, Pages, "
                    "Size, Deleted, Deleted Pages, Resumed, Printed Pages, HLV User, HLV Computer, Comments"},
        {"HLV_Audit", "Time, Action, Description, HLV User, HLV Computer"},
        {"HLV_DateForms", "Form, Order"},
        {"HLV_SubmitDays", "TransactionID, Day"},
        {"LogUserReport", "User, Jobs, Pages, Deleted, Printed"},
        {"LogPrinterReport", "Server, Queue, Jobs, Pages, Deleted, Printed"},
        {"LogAuditTodayReport", "Time, HLV Computer, HLV User, Action, Description"},
        {"LogAuditActionsReport", "Action, Description, HLV User, HLV Computer, Count"},
        {"LogTodayReport", "Time Submitted, Server, Queue, Description, Computer, User, Name, Priority, Pages, Size, "
                           "Deleted, Deleted Pages, Resumed, Printed Pages, HLV User, HLV Computer, Comments"},
        {"LogDailyJobsReport", "Year, Month, Day, Jobs, Pages, Deleted, Printed"},
        {"LogMonthlyJobsReport", "Year, Month, Jobs, Pages, Deleted, Printed"},
        {"LogQueueManagersReport", "HLV Computer, HLV User, Jobs, Pages, Deleted, Printed"},
    };
    for (const auto& [name, columns] : expected) {
        EXPECT_EQ(columnsOf(*db, QString::fromUtf8(name)), split(columns)) << name;
        // The expected list holds eight Log names and views must number eight, so together these
        // checks prove the view set is exactly these names.
        if (QString::fromUtf8(name).startsWith(QLatin1String("Log"))) {
            EXPECT_TRUE(views.contains(QString::fromUtf8(name))) << name;
        }
    }
    // The store's job fields must match HLV_Log's columns one for one and in the same order.
    EXPECT_EQ(JobLogStore::jobFields(), split(expected[0].second));
    // The template ships empty.
    EXPECT_EQ(db->scalar(QStringLiteral("SELECT (SELECT COUNT(*) FROM HLV_Log) + (SELECT COUNT(*) FROM HLV_Audit)"))
                  ->toLongLong(),
              0);
}

TEST_F(TemplateViewsTest, Views_SummariseWhatTheStoreWrote)
{
    host.audit = false;
    // A submit time today at 10:15, so LogTodayReport has exactly one job to find.
    const QString today = generalDateText(QDateTime(QDate::currentDate(), QTime(10, 15, 0)));
    struct Job
    {
        const char* key;
        QString submitted;
        const char* user;
        const char* pages;
        const char* deleted;
        const char* printed;
    };
    // Jobs 1 and 2 fall on 3/5/2024, one at 9:05 AM and one at 11 PM. Job 3 is a date alone and
    // job 4 is today. A null pointer means that field is never written for the job.
    const Job jobs[] = {
        {"1", QStringLiteral("3/5/2024 9:05:00 AM"), "bob", "10", "10", nullptr},
        {"2", QStringLiteral("3/5/2024 11:00:00 PM"), "Bob", "4", nullptr, "4"},
        {"3", QStringLiteral("3/28/2024"), "al", "2", "2", "2"},
        {"4", today, "al", "1", nullptr, nullptr},
    };
    for (const Job& job : jobs) {
        const QString key = QString::fromUtf8(job.key);
        // Each field is its own LogJobField call under the same key, so a job's row is built up
        // one field at a time.
        ASSERT_TRUE(store->LogJobField(key, QStringLiteral("User"), QString::fromUtf8(job.user)));
        ASSERT_TRUE(store->LogJobField(key, QStringLiteral("Time Submitted"), job.submitted));
        ASSERT_TRUE(store->LogJobField(key, QStringLiteral("Pages"), QString::fromUtf8(job.pages)));
        if (job.deleted) {
            ASSERT_TRUE(store->LogJobField(key, QStringLiteral("Deleted Pages"), QString::fromUtf8(job.deleted)));
        }
        if (job.printed) {
            ASSERT_TRUE(store->LogJobField(key, QStringLiteral("Printed Pages"), QString::fromUtf8(job.printed)));
        }
    }
    // "Bob" and "bob" come out as one user, bob, with jobs 1 and 2 and 10+4=14 pages. al has jobs
    // 3 and 4 and 2+1=3 pages.
    EXPECT_EQ(rows(QStringLiteral("SELECT * FROM LogUserReport")),
              (QList<QStringList>{{QStringLiteral("al"), QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("2"),
                                   QStringLiteral("0")},
                                  {QStringLiteral("bob"), QStringLiteral("2"), QStringLiteral("14"),
                                   QStringLiteral("10"), QStringLiteral("4")}}));
    // Three days: 3/5/2024, 3/28/2024 and today. The 11 PM job still counts on day 5, giving 2
    // jobs and 14 pages there.
    const QList<QStringList> daily = rows(QStringLiteral("SELECT * FROM LogDailyJobsReport"));
    ASSERT_EQ(daily.size(), 3);
    EXPECT_EQ(daily[0],
              (QStringList{QStringLiteral("2024"), QStringLiteral("3"), QStringLiteral("5"), QStringLiteral("2"),
                           QStringLiteral("14"), QStringLiteral("10"), QStringLiteral("4")}));
    // Only Year, Month, Day and Jobs of the second day are checked.
    EXPECT_EQ(daily[1].mid(0, 4),
              (QStringList{QStringLiteral("2024"), QStringLiteral("3"), QStringLiteral("28"), QStringLiteral("1")}));
    // Only the first month is checked: March 2024, holding jobs 1, 2 and 3.
    EXPECT_EQ(rows(QStringLiteral("SELECT Year, Month, Jobs FROM LogMonthlyJobsReport")).first(),
              (QStringList{QStringLiteral("2024"), QStringLiteral("3"), QStringLiteral("3")}));
    // Only job 4 was submitted today, and its text reads back exactly as written.
    const QList<QStringList> todayRows = rows(QStringLiteral("SELECT \"Time Submitted\", User FROM LogTodayReport"));
    EXPECT_EQ(todayRows, (QList<QStringList>{{today, QStringLiteral("al")}}));
}

TEST_F(TemplateViewsTest, AuditViews_TodayAndCounts)
{
    // The fixture clock is pinned to now, so the first two audit records fall on today.
    clock.current = QDateTime::currentDateTime();
    ASSERT_TRUE(store->WriteAudit(QStringLiteral("Job"), QStringLiteral("Pause Job")));
    ASSERT_TRUE(store->WriteAudit(QStringLiteral("Job"), QStringLiteral("Pause Job")));
    // Two days back, so the Remove Job record counts in LogAuditActionsReport but not in today's
    // report.
    clock.current = clock.current.addDays(-2);
    ASSERT_TRUE(store->WriteAudit(QStringLiteral("Job"), QStringLiteral("Remove Job")));
    // The outer query reads Description through the alias Detail, so the view's column must be
    // selectable by name from a subquery.
    const QList<QStringList> today = rows(QStringLiteral("SELECT Action, Detail FROM (SELECT Action, Description AS "
                                                         "Detail FROM LogAuditTodayReport)"));
    EXPECT_EQ(today.size(), 4); // the two creation records and the two pauses
    EXPECT_EQ(today.last(), (QStringList{QStringLiteral("Job"), QStringLiteral("Pause Job")}));
    // Counts group by description within the Job action: the two pauses become one row with a
    // count of 2.
    const QList<QStringList> counts =
        rows(QStringLiteral("SELECT Description, Count FROM LogAuditActionsReport WHERE Action = 'Job'"));
    EXPECT_EQ(counts, (QList<QStringList>{{QStringLiteral("Pause Job"), QStringLiteral("2")},
                                          {QStringLiteral("Remove Job"), QStringLiteral("1")}}));
}

// Every reading of a stored submit time gives the day the job was submitted: the day views
// (in any SQLite client), the CSV export's Year, Month and Day and the statistics' first and
// last day, for logs written under one locale (or by programs under several) and read under
// another, also when no day of the log is above 12 and the writers write the same forms in
// opposite orders (English (US), English (Australia), and a program started without a
// locale). The month is named in its own form ("март", not "марта").
TEST_F(TemplateViewsTest, SubmitDays_WrittenUnderOneLocaleReadUnderAnother_EveryReadingAgrees)
{
    host.audit = false;
    const QDate today = QDate::currentDate();
    // A midnight text is the date alone. With both fields above 9 ("12/10/2026") it cannot
    // be told in a log that two "/" locales of either order write.
    const struct
    {
        QDateTime moment;
        // When false, the moment is kept out of every log written by more than one locale.
        bool inMixedLogs;
    } anyDays[] = {
        {QDateTime(today, QTime(10, 0)), true},
        {QDateTime(today, QTime(23, 59, 59)), true},
        {QDateTime(QDate(2026, 1, 5), QTime(9, 0)), true},
        {QDateTime(QDate(2026, 1, 13), QTime(14, 30)), true},
        {QDateTime(QDate(2026, 2, 3), QTime(0, 0)), true},
        {QDateTime(QDate(2026, 10, 12), QTime(0, 0)), false},
        {QDateTime(QDate(2026, 12, 9), QTime(16, 22, 44)), true},
        {QDateTime(QDate(2026, 12, 9), QTime(4, 5, 6)), true},
        {QDateTime(QDate(2026, 12, 10), QTime(11, 0)), true},
        {QDateTime(QDate(2027, 3, 31), QTime(12, 0)), true},
    };
    // Every day 12 or less: nothing in the log shows its order but the writers' record.
    QList<QDateTime> lowDays = {
        QDateTime(QDate(2025, 10, 7), QTime(20, 15)), QDateTime(QDate(2026, 1, 5), QTime(9, 0)),
        QDateTime(QDate(2026, 2, 3), QTime(0, 0)),    QDateTime(QDate(2026, 3, 12), QTime(16, 22, 44)),
        QDateTime(QDate(2026, 11, 2), QTime(11, 0)),  QDateTime(QDate(2026, 12, 9), QTime(4, 5, 6)),
    };
    // Today's moments join the low set only when today's day number is 12 or less, so every day in
    // the set stays ambiguous.
    if (today.day() <= 12) {
        lowDays << QDateTime(today, QTime(8, 0)) << QDateTime(today, QTime(17, 45, 10));
    }
    const struct
    {
        const char* writers; // one locale, or two programs' locales joined by "+"
        const char* reader;
    } cases[] = {
        {"en_US", "en_GB"},       {"en_GB", "en_US"},       {"en_AU", "en_US"},         {"en_NZ", "ja_JP"},
        {"de_DE", "en_US"},       {"ja_JP", "de_DE"},       {"nl_NL", "en_AU"},         {"fr_FR", "zh_CN"},
        {"zh_CN", "en_US"},       {"ar_EG", "en_GB"},       {"en_US+en_GB", "de_DE"},   {"de_DE+en_US", "en_AU"},
        {"en_AU+ja_JP", "en_US"}, {"zh_CN+fr_FR", "ar_EG"}, {"en_US+en_AU+C", "en_GB"}, {"en_AU+C", "ru_RU"},
        {"en_US", "pl_PL"},
    };
    for (const auto& c : cases) {
        // "en_US+en_AU+C" becomes three writer locales, and each writes the whole moment list in
        // turn.
        const QStringList writers = QString::fromLatin1(c.writers).split(QLatin1Char('+'));
        // Each case runs twice: first with anyDays, then with lowDays alone.
        for (const bool low : {false, true}) {
            const std::string label = std::string(c.writers) + " read under " + c.reader + (low ? ", days <= 12" : "");
            QList<QDateTime> moments;
            for (const auto& [moment, inMixedLogs] : anyDays) {
                // In the first pass, a moment marked false is used only when a single locale
                // writes the log.
                if (!low && (inMixedLogs || writers.size() == 1)) {
                    moments << moment;
                }
            }
            if (low) {
                moments = lowDays;
            }
            // Each pass starts from a new log file, so rows from the previous pass cannot mix in.
            QFile::remove(logPath());
            QList<QDate> written;
            for (const QString& writer : writers) {
                QLocale::setDefault(QLocale(writer));
                QList<joblog::JobEntry> jobs;
                for (const QDateTime& moment : moments) {
                    // Keys run 1, 2, 3 and onward across all writers, and written receives each
                    // date in the same order. With two writers and 9 moments, keys run 1 to 18,
                    // and CSV row r must hold written[r].
                    jobs.append({QString::number(written.size() + 1),
                                 {{QStringLiteral("Time Submitted"), generalDateText(moment)}}});
                    written << moment.date();
                }
                // Each writer's jobs go in one LogNewJobs call, made while that writer's locale is
                // the default.
                store->LogNewJobs(jobs);
            }
            // Every write must have landed before anything is read back.
            ASSERT_EQ(store->pendingWrites(), 0) << label;

            const QLocale reader{QString::fromLatin1(c.reader)};
            // From here on, every reading runs under the reader's default locale.
            QLocale::setDefault(reader);
            // The CSV's days, row by row: right, or left out where no reader can tell.
            ASSERT_TRUE(store->ExportLogToCsv()) << label;
            const QList<QByteArray> lines = fileBytes(store->csvFilePath()).split('\n');
            // The first line is skipped as the header, and the job rows follow it. The total must
            // be exactly written.size() + 3.
            ASSERT_EQ(lines.size(), written.size() + 3) << label;
            QList<QDate> read;
            for (qsizetype row = 0; row < written.size(); ++row) {
                const QStringList cells = QString::fromUtf8(lines.at(row + 1).trimmed()).split(QLatin1Char(','));
                // Each row has 20 fields. Fields 9, 10 and 11 are taken as year, month name and
                // day, and field 8 is printed on a mismatch as the text that was read.
                ASSERT_EQ(cells.size(), 20) << label;
                int month = 0;
                // The month is found by comparing with the reader's standalone names, such as
                // "März" under de_DE. An unmatched name leaves month 0, so the QDate built next is
                // invalid.
                for (int m = 1; m <= 12; ++m) {
                    month = reader.standaloneMonthName(m) == cells.at(10) ? m : month;
                }
                const QDate date(cells.at(9).toInt(), month, cells.at(11).toInt());
                EXPECT_EQ(date, written.at(row))
                    << label << ": " << cells.at(8).toStdString() << " read as " << cells.at(9).toStdString() << "|"
                    << cells.at(10).toStdString() << "|" << cells.at(11).toStdString();
                // Every written date is valid, so an invalid reading here also fails the read ==
                // written check at the end.
                read << (date.isValid() ? date : QDate());
            }
            // The statistics span the same days, from before the pass's moment to after it.
            ASSERT_TRUE(store->ComputeLogStats()) << label;
            // The expected span starts and ends at clock.current and only widens to the midnight
            // of each valid day read.
            QDateTime first = clock.current;
            QDateTime last = clock.current;
            for (const QDate& day : read) {
                if (day.isValid()) {
                    first = std::min(first, QDateTime(day, QTime(0, 0)));
                    last = std::max(last, QDateTime(day, QTime(0, 0)));
                }
            }
            EXPECT_EQ(store->stats().LogStarted, first) << label;
            EXPECT_EQ(store->stats().LogFinished, last) << label;
            // The views group the same days.
            QMap<QDate, int> perDay;
            // QMap keeps its keys sorted, so daily and monthly come out in date order for the
            // joined comparison with the views' rows.
            QMap<QPair<int, int>, int> perMonth;
            for (const QDate& day : read) {
                if (day.isValid()) {
                    ++perDay[day];
                    ++perMonth[{day.year(), day.month()}];
                }
            }
            QList<QStringList> daily;
            for (auto it = perDay.cbegin(); it != perDay.cend(); ++it) {
                daily << QStringList{QString::number(it.key().year()), QString::number(it.key().month()),
                                     QString::number(it.key().day()), QString::number(it.value())};
            }
            QList<QStringList> monthly;
            for (auto it = perMonth.cbegin(); it != perMonth.cend(); ++it) {
                monthly << QStringList{QString::number(it.key().first), QString::number(it.key().second),
                                       QString::number(it.value())};
            }
            // View rows with a NULL Year are excluded, just as invalid days were skipped when
            // counting above.
            EXPECT_EQ(joined(rows(QStringLiteral("SELECT Year, Month, Day, Jobs FROM LogDailyJobsReport WHERE Year "
                                                 "IS NOT NULL"))),
                      joined(daily))
                << label;
            EXPECT_EQ(joined(rows(QStringLiteral("SELECT Year, Month, Jobs FROM LogMonthlyJobsReport WHERE Year IS "
                                                 "NOT NULL"))),
                      joined(monthly))
                << label;
            // LogTodayReport must list as many rows as jobs read as today. perDay.value gives 0
            // when no job falls on today.
            EXPECT_EQ(rows(QStringLiteral("SELECT * FROM LogTodayReport")).size(), perDay.value(today)) << label;
            // Read in the same row order as written, every day must match, with none left invalid.
            EXPECT_EQ(read, written) << label;
        }
    }
}

namespace {

// Garbage over the first page of a table, as a failing disk or another program may leave it;
// with cellsOnly, under the header of a page of three rows, so that the table still counts
// its rows.
void spoilRootPage(const QString& path, const QString& table, bool cellsOnly)
{
    // The root page and page size are read over a connection that closes at the end of this block,
    // before the file is written directly.
    qint64 root = 0;
    qint64 pageSize = 0;
    {
        auto db = Database::open(path);
        ASSERT_TRUE(db);
        root = db->scalar(QStringLiteral("SELECT rootpage FROM sqlite_master WHERE name = ?1"), {table})
                   .value_or(0)
                   .toLongLong();
        pageSize = db->scalar(QStringLiteral("PRAGMA page_size")).value_or(0).toLongLong();
    }
    // A table that is not found yields 0 and fails here. Page 1 holds the file header and schema,
    // so they are never overwritten.
    ASSERT_GT(root, 1);
    QFile file(path);
    // SQLite numbers pages from 1, so page root starts at (root - 1) * pageSize. For example, root
    // 3 with 4096-byte pages starts at byte 8192.
    ASSERT_TRUE(file.open(QIODevice::ReadWrite) && file.seek((root - 1) * pageSize));
    // The whole page is filled with 0xa5 bytes; with cellsOnly, the page header bytes are then
    // written over its start.
    QByteArray page(pageSize, char(0xa5));
    if (cellsOnly) {
        // A leaf page of an index (as the rows of a WITHOUT ROWID table are kept), three
        // cells, their content from 0x100, pointing at garbage.
        page.replace(0, 14, QByteArray("\x0a\x00\x00\x00\x03\x01\x00\x00\x02\x00\x03\x00\x04\x00", 14));
    }
    // The whole page must be written. QFile closes the file when it leaves scope.
    ASSERT_EQ(file.write(page), pageSize);
}

} // namespace

// A log made before the programs recorded their date forms and days, or whose side tables
// were dropped, made again with other columns or damaged, keeps every row written into it
// and the rules it was read by: the passes over it still run, and give the days its texts
// give, never no days at all.
TEST_F(TemplateViewsTest, SideTablesMissingOrOtherColumnsOrDamaged_RowsStoredDaysReadByTheTexts)
{
    host.audit = false;
    // The two garbage entries are markers that spoil compares by pointer; they are never run as
    // SQL.
    const char* const kGarbage = "garbage over the root page of HLV_SubmitDays";
    const char* const kGarbageCells = "garbage rows on the root page of HLV_SubmitDays";
    // Each entry is SQL run against the closed log, or one of the two markers.
    const char* damages[] = {
        "DROP VIEW LogTodayReport; DROP VIEW LogDailyJobsReport; DROP VIEW LogMonthlyJobsReport; "
        "DROP TABLE HLV_DateForms; DROP TABLE HLV_SubmitDays",
        "DROP TABLE HLV_SubmitDays",
        "DROP TABLE HLV_SubmitDays; CREATE TABLE HLV_SubmitDays (Job TEXT, Submitted TEXT)",
        "DROP TABLE HLV_SubmitDays; CREATE TABLE HLV_SubmitDays (TransactionID TEXT PRIMARY KEY, Day TEXT, "
        "Writer TEXT NOT NULL)",
        "DROP TABLE HLV_DateForms; CREATE TABLE HLV_DateForms (Pattern TEXT)",
        kGarbage,
        kGarbageCells,
    };
    for (const char* damage : damages) {
        // Each damage is applied once before the jobs are written and once after them.
        for (const bool before : {true, false}) {
            const std::string label = std::string(damage) + (before ? " before the writes" : " after the writes");
            QFile::remove(logPath());
            // Opening and then closing the store right after the file is removed gives the damage
            // a log file to work on.
            ASSERT_TRUE(store->OpenLogDatabase());
            store->CloseLogDatabase();
            const auto spoil = [&] {
                // Pointer equality works because damage walks the same array that holds these
                // markers.
                if (damage == kGarbage || damage == kGarbageCells) {
                    spoilRootPage(logPath(), QStringLiteral("HLV_SubmitDays"), damage == kGarbageCells);
                    return;
                }
                auto db = peek();
                ASSERT_TRUE(db && db->exec(QString::fromLatin1(damage))) << label;
            };
            if (before) {
                spoil();
            }
            // Both texts are written month first under en_US, and day 15 shows that order.
            QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
            ASSERT_TRUE(store->LogJobField(QStringLiteral("1"), QStringLiteral("Time Submitted"),
                                           QStringLiteral("3/5/2024 9:05:00 AM")))
                << label;
            ASSERT_TRUE(store->LogJobField(QStringLiteral("2"), QStringLiteral("Time Submitted"),
                                           QStringLiteral("3/15/2024 9:05:00 AM")))
                << label;
            // The one write on a log the caller holds open (the console's job actions).
            ASSERT_TRUE(store->OpenLogDatabase());
            EXPECT_TRUE(store->SetJobField(QStringLiteral("2"), QStringLiteral("Time Submitted"),
                                           QStringLiteral("3/15/2024 9:05:00 AM")))
                << label;
            store->CloseLogDatabase();
            // No write may be lost, whatever the damage and whenever it was made.
            EXPECT_EQ(store->lostWrites(), 0) << label;
            if (!before) {
                spoil();
            }
            // Reading under German, the month must show as März and the days 5 and 15 must
            // survive.
            QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
            ASSERT_TRUE(store->ExportLogToCsv()) << label;
            const QList<QByteArray> lines = fileBytes(store->csvFilePath()).split('\n');
            // A header, two job rows and two more lines.
            ASSERT_EQ(lines.size(), 5) << label;
            EXPECT_TRUE(lines[1].contains(",2024,März,5,")) << label << lines[1].toStdString();
            EXPECT_TRUE(lines[2].contains(",2024,März,15,")) << label << lines[2].toStdString();
            ASSERT_TRUE(store->ComputeLogStats()) << label;
            EXPECT_EQ(store->stats().LogJobsManaged, 2) << label;
            // The earliest day, March 5, begins the statistics at midnight.
            EXPECT_EQ(store->stats().LogStarted, QDateTime(QDate(2024, 3, 5), QTime(0, 0))) << label;
            auto db = peek();
            ASSERT_TRUE(db);
            // An empty result skips the view check. The first damage drops LogDailyJobsReport
            // altogether.
            const QString daily = joblog::readableViewSql(*db, QStringLiteral("LogDailyJobsReport"));
            if (!daily.isEmpty()) {
                // The view's SQL is wrapped as a subquery, so it can be filtered to 2024.
                Query query(*db, QStringLiteral("SELECT Month, Day, Jobs FROM (%1) WHERE Year = 2024").arg(daily));
                QStringList days;
                while (query.next()) {
                    days << query.value(0).toString() + QLatin1Char('/') + query.value(1).toString() +
                                QLatin1Char('x') + query.value(2).toString();
                }
                // "3/5x1" means March 5 with one job.
                EXPECT_EQ(days.join(QLatin1Char(' ')), QStringLiteral("3/5x1 3/15x1")) << label;
            }
        }
    }
}

// In a log no writer recorded, the first rows' order may be shown only by a later row: the
// passes still give those rows the days the views give them.
TEST_F(TemplateViewsTest, FormShownDayFirstOnlyByALaterRow_EarlierRowsReadDayFirst)
{
    host.audit = false;
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    // 5/3 and 7/3 fit either order. Only 15/3, written last, shows that the day comes first.
    const char* texts[] = {"5/3/2024 9:05:00 AM", "7/3/2024 9:05:00 AM", "15/3/2024 9:05:00 AM"};
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(store->LogJobField(QString::number(i + 1), QStringLiteral("Time Submitted"),
                                       QString::fromLatin1(texts[i])));
    }
    {
        auto db = peek();
        // Both side tables are emptied, so nothing records the order the rows were written in.
        ASSERT_TRUE(db && db->exec(QStringLiteral("DELETE FROM HLV_SubmitDays; DELETE FROM HLV_DateForms")));
    }
    // All three rows are read day first, so "5/3" is March 5.
    EXPECT_EQ(joined(rows(QStringLiteral("SELECT Year, Month, Day, Jobs FROM LogDailyJobsReport WHERE Year IS NOT "
                                         "NULL"))),
              "2024|3|5|1; 2024|3|7|1; 2024|3|15|1");
    ASSERT_TRUE(store->ExportLogToCsv());
    const QList<QByteArray> lines = fileBytes(store->csvFilePath()).split('\n');
    // A header, three job rows and two more lines.
    ASSERT_EQ(lines.size(), 6);
    // Under en_US the month name is March, and the days match the views.
    EXPECT_TRUE(lines[1].contains(",2024,March,5,")) << lines[1].toStdString();
    EXPECT_TRUE(lines[2].contains(",2024,March,7,")) << lines[2].toStdString();
    EXPECT_TRUE(lines[3].contains(",2024,March,15,")) << lines[3].toStdString();
    ASSERT_TRUE(store->ComputeLogStats());
    EXPECT_EQ(store->stats().LogStarted, QDateTime(QDate(2024, 3, 5), QTime(0, 0)));
}

// A log made by an older template (without the side table of days, or of date forms too)
// and written by an older program is brought up to date by the first program of today that
// opens it, under any locale: every table and row stays, the rows written from then on carry
// their day and read as that day everywhere, and the older program's writes and readings
// still work on it.
TEST_F(TemplateViewsTest, LogOfAnOlderTemplate_BroughtUpToDateWhenOpened_RowsKeptAndDaysRecorded)
{
    // What an older program writes for a job: the row and, where its log has the table,
    // the order of its date form.
    const auto olderProgramWrites = [this](const char* key, const char* submitted) {
        // Writes straight into the log over the fixture's peek connection, without going through
        // the store.
        auto db = peek();
        ASSERT_TRUE(db);
        ASSERT_TRUE(db->exec(QStringLiteral("INSERT INTO HLV_Log (TransactionID, Server, \"Time Submitted\") VALUES "
                                            "(?1, 'PS1', ?2)"),
                             {QString::fromLatin1(key), QString::fromLatin1(submitted)}));
        // The result is not checked, so the call also goes through on a log that has no
        // HLV_DateForms table.
        db->exec(QStringLiteral("INSERT OR IGNORE INTO HLV_DateForms (\"Form\", \"Order\") VALUES (?1, 'mdy')"),
                 {joblog::dateForm(QString::fromLatin1(submitted))});
    };
    const struct
    {
        const char* sqlFile;
        QLocale locale;
        const char* december;
    } cases[] = {
        {"template_before_days.sql", QLocale(QLocale::English, QLocale::Australia), "December"},
        {"template_before_days.sql", QLocale(QLocale::German, QLocale::Germany), "Dezember"},
        {"template_before_forms.sql", QLocale(QLocale::English, QLocale::Australia), "December"},
        {"template_before_forms.sql", QLocale(QLocale::German, QLocale::Germany), "Dezember"},
    };
    for (const auto& c : cases) {
        const std::string label = std::string(c.sqlFile) + ", " + c.locale.name().toStdString();
        // HLV_SOURCE_DIR must be defined by the build for the older SQL files to be found.
        QFile older(QStringLiteral(HLV_SOURCE_DIR "/tests/store/data/") + QLatin1String(c.sqlFile));
        ASSERT_TRUE(older.open(QIODevice::ReadOnly)) << label;
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        QFile::remove(logPath());
        {
            auto db = Database::open(logPath(), Database::Mode::Create);
            // The older template's whole SQL script runs in one exec on a new file.
            ASSERT_TRUE(db && db->exec(QString::fromUtf8(older.readAll()))) << label;
            // One audit row that must survive the upgrade unchanged.
            ASSERT_TRUE(db->exec(QStringLiteral("INSERT INTO HLV_Audit VALUES ('2026-03-15 09:05:00', 'Log', "
                                                "'New log file created.', 'carol', 'PC7')")));
        }
        // old-1 and old-2 are written before the store has ever opened this log.
        olderProgramWrites("old-1", "3/15/2026 9:05:00 AM");
        olderProgramWrites("old-2", "3/16/2026 9:05:00 AM");

        QLocale::setDefault(c.locale);
        // The store's first write on the older log is made under the case's locale.
        ASSERT_TRUE(store->LogJobField(QStringLiteral("new-1"), QStringLiteral("Time Submitted"),
                                       generalDateText(QDateTime(QDate(2026, 12, 11), QTime(9, 15, 30)))))
            << label;
        // old-3 is written after the store has opened the log, showing the older program's writes
        // still work.
        olderProgramWrites("old-3", "3/17/2026 9:05:00 AM");

        EXPECT_EQ(joined(rows(QStringLiteral("SELECT TransactionID, \"Time Submitted\" FROM HLV_Log WHERE "
                                             "TransactionID LIKE 'old-%' ORDER BY rowid"))),
                  "old-1|3/15/2026 9:05:00 AM; old-2|3/16/2026 9:05:00 AM; old-3|3/17/2026 9:05:00 AM")
            << label;
        EXPECT_EQ(rows(QStringLiteral("SELECT * FROM HLV_Audit")).size(), 1) << label;
        // Only the store's own write has a recorded day, kept as year-month-day. The older
        // program's rows have none.
        EXPECT_EQ(joined(rows(QStringLiteral("SELECT TransactionID, Day FROM HLV_SubmitDays"))), "new-1|2026-12-11")
            << label;
        // Old rows are read by their month-first texts, and new-1 by its recorded day.
        EXPECT_EQ(joined(rows(QStringLiteral("SELECT Year, Month, Day, Jobs FROM LogDailyJobsReport WHERE Year IS "
                                             "NOT NULL"))),
                  "2026|3|15|1; 2026|3|16|1; 2026|3|17|1; 2026|12|11|1")
            << label;
        ASSERT_TRUE(store->ExportLogToCsv()) << label;
        const QList<QByteArray> lines = fileBytes(store->csvFilePath()).split('\n');
        // A header, four job rows and two more lines.
        ASSERT_EQ(lines.size(), 7) << label;
        // lines[3] is new-1, the third row written after old-1 and old-2; its month name follows
        // the case's locale.
        EXPECT_TRUE(lines[3].contains(QByteArray(",2026,") + c.december + ",11,")) << label << lines[3].toStdString();
        ASSERT_TRUE(store->ComputeLogStats()) << label;
        // All four jobs count: the three older rows and the store's own.
        EXPECT_EQ(store->stats().LogJobsManaged, 4) << label;
        // LogFinished falls on December 11, the latest of the four days.
        EXPECT_EQ(store->stats().LogFinished.date(), QDate(2026, 12, 11)) << label;
    }
}

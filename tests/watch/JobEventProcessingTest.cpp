/*
 * Drives JobEventProcessor with pipe-separated job records and checks every output it can produce:
 * the thirteen-line text it returns, the CSV file it appends to, the job log row written through
 * WatchJobLog, the two popups and the mail alert. Each test turns on in WatchOutputs only the
 * outputs it checks, then calls ProcessJobEvent with an action and a record. It reads the results
 * back through fileBytes, logRow and logCount, the popups kept by RecordingPopupMessages, and a
 * counter of mailer calls. The first field of a record is the status mask, so kRecord leaves it as
 * a placeholder that each case fills.
 */
#include "watch/JobEventProcessing.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "WatchDoubles.h"
#include "WatchTestSupport.h"
#include "watch/WatchJobLog.h"

namespace hlv::test {
namespace {

// After the mask the fields run: description, computer, user, queue, pages, pages printed,
// priority, size, time submitted, ID and name, the order the translated text lists them in.
const QString kRecord =
    QStringLiteral("%1|Budget.xlsx|\\\\PC7|carol|Sales|4|1|1|12KB|3/14/2026 9:15:30 AM|17|Sales, 17");
// The job's ID and time submitted joined by a dash; it is the Log ID in the text and the key
// logRow looks the row up by.
const QString kKey = QStringLiteral("17-3/14/2026 9:15:30 AM");

class JobEventProcessingTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        // WatchJobLog is built with this template path, so a missing template stops each test here
        // instead of failing partway through a database check.
        ASSERT_TRUE(QFile::exists(templateDb())) << "build the template first";
        csvPath = m_dir.filePath(QStringLiteral("jobs.csv"));
        dbPath = m_dir.filePath(QStringLiteral("watch.mdb"));
        // The server name shows in the CSV, the warning and the mail subject; the popup computer
        // is where every popup is addressed.
        outputs.server = QStringLiteral("PS1");
        outputs.popupComputer = QStringLiteral("COMPUTER");
    }

    QString process(const QString& action, const QString& record)
    {
        return processor.ProcessJobEvent(action, record, outputs);
    }
    // Fills the mask placeholder, so record("2") is the Budget.xlsx job with status mask 2.
    static QString record(const QString& mask) { return kRecord.arg(mask); }

    QTemporaryDir m_dir;
    QString csvPath;
    QString dbPath;
    WatchOutputs outputs;
    // The lambda returns dbPath as it stands when called, so a test that changes dbPath after
    // construction still redirects the log.
    WatchJobLog log{[this] { return dbPath; }, templateDb()};
    RecordingPopupMessages popups;
    MailAlert mail;
    int mailerShown = 0;
    // This callback is counted in place of showing the mailer, which lets tests check that mail
    // goes out once, and after the popups.
    JobEventProcessor processor{log, popups, mail, [this] {
                                    ++mailerShown;
                                }};
};

// Each single bit gives one status. A mix of bits (34 is 2 plus 32), a bit above 2048, an empty
// mask or a non-number all read as OK. Only the five trouble states send two popups and call the
// mailer once.
TEST_F(JobEventProcessingTest, StatusMasks_GiveTextAndAlertOnlyForTroubleStates)
{
    outputs.popupOn = true;
    outputs.emailOn = true;
    const struct
    {
        QString mask;
        QString text;
        bool alerts;
    } cases[] = {
        {QStringLiteral("1"), QStringLiteral("Paused"), false},
        {QStringLiteral("2"), QStringLiteral("Error"), true},
        {QStringLiteral("4"), QStringLiteral("Deleting"), false},
        {QStringLiteral("8"), QStringLiteral("Spooling"), false},
        {QStringLiteral("16"), QStringLiteral("Printing"), false},
        {QStringLiteral("32"), QStringLiteral("Offline"), true},
        {QStringLiteral("64"), QStringLiteral("Paperout"), true},
        {QStringLiteral("128"), QStringLiteral("Printed"), false},
        {QStringLiteral("256"), QStringLiteral("Deleted"), false},
        {QStringLiteral("512"), QStringLiteral("Blocked Dev Queue"), true},
        {QStringLiteral("1024"), QStringLiteral("User Intervention Required"), true},
        {QStringLiteral("2048"), QStringLiteral("Restart"), false},
        {QStringLiteral("0"), QStringLiteral("OK"), false},
        {QStringLiteral("34"), QStringLiteral("OK"), false},
        {QStringLiteral("4096"), QStringLiteral("OK"), false},
        {QString(), QStringLiteral("OK"), false},
        {QStringLiteral("x2"), QStringLiteral("OK"), false},
    };
    for (const auto& c : cases) {
        // The fixture lives across loop passes, so popups and the mailer count are cleared for
        // each case.
        popups.sent.clear();
        mailerShown = 0;
        const QString text = process(QStringLiteral("Modified"), record(c.mask));
        EXPECT_TRUE(text.contains(QStringLiteral("\r\nStatus: ") + c.text + QStringLiteral("\r\n")))
            << c.mask.toStdString();
        EXPECT_EQ(popups.sent.size(), c.alerts ? 2 : 0) << c.mask.toStdString();
        EXPECT_EQ(mailerShown, c.alerts ? 1 : 0) << c.mask.toStdString();
    }
}

TEST_F(JobEventProcessingTest, TranslatedText_ThirteenLinesInOrder)
{
    // Every line ends in CR LF, the last one too. The Log ID line comes first and is built from
    // the ID and the time submitted, not read from one field.
    EXPECT_EQ(process(QStringLiteral("New"), record(QStringLiteral("8"))),
              QStringLiteral("Log ID: 17-3/14/2026 9:15:30 AM\r\nStatus: Spooling\r\nDescription: Budget.xlsx\r\n"
                             "Computer: \\\\PC7\r\nUser: carol\r\nQueue: Sales\r\nPages: 4\r\nPages Printed: 1\r\n"
                             "Priority: 1\r\nSize: 12KB\r\nTime Submitted: 3/14/2026 9:15:30 AM\r\nID: 17\r\n"
                             "Name: Sales, 17\r\n"));
}

TEST_F(JobEventProcessingTest, ErrorWithEveryOutputOn_RecordsFirstThenPopupsThenMail)
{
    outputs.csvOn = true;
    outputs.csvPath = csvPath;
    outputs.databaseOn = true;
    outputs.popupOn = true;
    outputs.emailOn = true;
    bool recordedBeforePopup = false;
    // Runs as each popup is sent. It notes whether the CSV file exists, the log row is written and
    // the mailer has not yet been called, which fixes the order as records, popups, mail.
    popups.onSend = [&] {
        recordedBeforePopup = QFile::exists(csvPath) && !logRow(dbPath, kKey).isEmpty() && mailerShown == 0;
    };

    process(QStringLiteral("Modified"), record(QStringLiteral("2")));

    EXPECT_TRUE(recordedBeforePopup);
    // The warning gives job ID, description, queue and server, then after CR LF the user, computer
    // and status text; popups and mail body share it.
    const QString warning = QStringLiteral("Warning: Job 17 titled Budget.xlsx in Sales on PS1\r\nfor carol on "
                                           "\\\\PC7 is reporting a status of Error");
    ASSERT_EQ(popups.sent.size(), 2);
    // Two popups go to the same computer: the net send one first, the msg one second.
    EXPECT_EQ(popups.sent.at(0).kind, QStringLiteral("net send"));
    EXPECT_EQ(popups.sent.at(1).kind, QStringLiteral("msg"));
    for (const auto& popup : popups.sent) {
        EXPECT_EQ(popup.computer, QStringLiteral("COMPUTER"));
        EXPECT_EQ(popup.text, warning);
    }
    EXPECT_EQ(mailerShown, 1);
    EXPECT_TRUE(mail.MailAlertMode);
    EXPECT_EQ(mail.MailAlertSubject, QStringLiteral("HLV: Job Error on PS1"));
    EXPECT_EQ(mail.MailAlertBody, warning);
}

TEST_F(JobEventProcessingTest, AlertsOff_ErrorRaisesNothing)
{
    // With the outputs as SetUp left them, an Error record yields only the returned text: no
    // popup, mail, CSV or log file.
    process(QStringLiteral("Modified"), record(QStringLiteral("2")));
    EXPECT_TRUE(popups.sent.isEmpty());
    EXPECT_EQ(mailerShown, 0);
    EXPECT_FALSE(mail.MailAlertMode);
    EXPECT_FALSE(QFile::exists(csvPath));
    EXPECT_FALSE(QFile::exists(dbPath));
}

TEST_F(JobEventProcessingTest, NewCsvFile_HeaderWithoutTrailingCommaThenLinesWithOne)
{
    outputs.csvOn = true;
    outputs.csvPath = csvPath;
    process(QStringLiteral("New"), record(QStringLiteral("8")));
    // The second record swaps the description for one holding quotes, so the expected line shows
    // each inner quote doubled inside its quoted field.
    process(QStringLiteral("Deleted"),
            kRecord.arg(QStringLiteral("2")).replace(QStringLiteral("Budget.xlsx"), QStringLiteral("Say \"hi\"")));
    // A new file opens with a header line whose last field has no comma after it, while each data
    // line keeps a comma before CR LF.
    EXPECT_EQ(fileBytes(csvPath),
              QByteArray("\"Job Action\",\"Server\",\"Status\",\"Description\",\"Computer\",\"User\",\"Queue\","
                         "\"Pages\",\"Printed Pages\",\"Priority\",\"Size\",\"Time Submitted\",\"ID\",\"Name\"\r\n"
                         "\"New\",\"PS1\",\"Spooling\",\"Budget.xlsx\",\"\\\\PC7\",\"carol\",\"Sales\",\"4\",\"1\","
                         "\"1\",\"12KB\",\"3/14/2026 9:15:30 AM\",\"17\",\"Sales, 17\",\r\n"
                         "\"Deleted\",\"PS1\",\"Error\",\"Say \"\"hi\"\"\",\"\\\\PC7\",\"carol\",\"Sales\",\"4\","
                         "\"1\",\"1\",\"12KB\",\"3/14/2026 9:15:30 AM\",\"17\",\"Sales, 17\",\r\n"));
}

// The file chosen for the CSV is only ever appended to: what it held stays byte for byte, a
// last line without its line end keeps its text, and a file that is no CSV of job events is
// refused untouched, with the reason.
TEST_F(JobEventProcessingTest, ExistingCsvPath_AppendedToNeverRewrittenOrRefused)
{
    // The template database's bytes make a file that is not a CSV at all.
    const QByteArray jobLog = fileBytes(templateDb());
    // An empty existing file gets only the data line, no header. A last line lacking its end gets
    // CR LF before the new line. The length 16 keeps the zero bytes in the binary data.
    const struct
    {
        const char* name;
        QByteArray held; // the file's bytes before
        bool folder;
        const char* refusal; // in the notice; nullptr: the line is appended
        QByteArray joint;    // what goes between the old bytes and the new line
    } cases[] = {
        {"empty file", QByteArray(), false, nullptr, QByteArray()},
        {"last line without its line end", "\"Job Action\",\"Server\"\r\n\"New\",\"PS0\",\"Old\"", false, nullptr,
         "\r\n"},
        {"last line with its line end", "\"New\",\"PS0\",\"Old\"\r\n", false, nullptr, QByteArray()},
        {"a job log", jobLog, false, "not a CSV file", QByteArray()},
        {"binary data", QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16), false, "binary data", QByteArray()},
        {"a folder", QByteArray(), true, "a folder", QByteArray()},
    };
    outputs.csvOn = true;
    QStringList notices;
    processor.setCsvNotice([&notices](const QString& text) { notices << text; });
    int n = 0;
    for (const auto& c : cases) {
        notices.clear();
        // Each case gets its own file name so no case sees another's file.
        outputs.csvPath = m_dir.filePath(QStringLiteral("case%1.csv").arg(n++));
        if (c.folder) {
            ASSERT_TRUE(QDir().mkpath(outputs.csvPath));
        } else {
            QFile file(outputs.csvPath);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write(c.held) == c.held.size()) << c.name;
        }
        process(QStringLiteral("New"), record(QStringLiteral("8")));
        // jobCsvDataLine builds the expected line from the parsed record without a line end, so CR
        // LF is added here.
        const QByteArray line = jobCsvDataLine(QStringLiteral("New"), QStringLiteral("PS1"), QStringLiteral("Spooling"),
                                               JobEventFields::parse(record(QStringLiteral("8"))))
                                    .toUtf8() +
                                "\r\n";
        if (c.refusal) {
            EXPECT_EQ(QFileInfo(outputs.csvPath).isDir(), c.folder) << c.name;
            EXPECT_EQ(fileBytes(outputs.csvPath), c.held) << c.name;
            ASSERT_EQ(notices.size(), 1) << c.name;
            EXPECT_TRUE(notices.first().contains(outputs.csvPath) && notices.first().contains(QLatin1String(c.refusal)))
                << c.name << ": " << notices.first().toStdString();
            // A second event on the same refused path must not add a notice; the trouble is told
            // once until it ends.
            process(QStringLiteral("New"), record(QStringLiteral("8")));
            EXPECT_EQ(notices.size(), 1) << c.name << ": told once";
            // A good file again ends the trouble before the next case.
            outputs.csvPath = m_dir.filePath(QStringLiteral("mended%1.csv").arg(n));
            // A fresh, good path clears the trouble, so the next refused case raises its own
            // notice.
            process(QStringLiteral("New"), record(QStringLiteral("8")));
        } else {
            // The old bytes must come back unchanged, followed only by the joint and the one new
            // line.
            EXPECT_EQ(fileBytes(outputs.csvPath), c.held + c.joint + line) << c.name;
            EXPECT_TRUE(notices.isEmpty()) << c.name;
        }
    }
}

TEST_F(JobEventProcessingTest, FirstEventOfAJob_WritesItsRowOnceAndPagesOnlyWhenNotPrinting)
{
    outputs.databaseOn = true;
    const struct
    {
        QString mask;
        bool pagesWritten;
    } cases[] = {{QStringLiteral("16"), false}, {QStringLiteral("128"), false}, {QStringLiteral("8"), true}};
    int n = 0;
    for (const auto& c : cases) {
        const QString id = QString::number(100 + n++);
        // Each case swaps in its own ID (100, 101, 102), so each first event makes its own row.
        const QString rec = record(c.mask).replace(QStringLiteral("|17|"), QLatin1Char('|') + id + QLatin1Char('|'));
        process(QStringLiteral("New"), rec);
        const QVariantMap row = logRow(dbPath, id + QStringLiteral("-3/14/2026 9:15:30 AM"));
        ASSERT_FALSE(row.isEmpty()) << c.mask.toStdString();
        EXPECT_EQ(row.value(QStringLiteral("Server")).toString(), QStringLiteral("PS1"));
        EXPECT_EQ(row.value(QStringLiteral("Queue")).toString(), QStringLiteral("Sales"));
        EXPECT_EQ(row.value(QStringLiteral("Description")).toString(), QStringLiteral("Budget.xlsx"));
        EXPECT_EQ(row.value(QStringLiteral("Computer")).toString(), QStringLiteral("\\\\PC7"));
        EXPECT_EQ(row.value(QStringLiteral("User")).toString(), QStringLiteral("carol"));
        // The Name column holds the job ID, not the record's "Sales, 17" name field.
        EXPECT_EQ(row.value(QStringLiteral("Name")).toString(), id);
        EXPECT_EQ(row.value(QStringLiteral("Time Submitted")).toString(), QStringLiteral("3/14/2026 9:15:30 AM"));
        EXPECT_EQ(row.value(QStringLiteral("Priority")).toString(), QStringLiteral("1"));
        EXPECT_EQ(row.value(QStringLiteral("Pages")).isNull(), !c.pagesWritten) << c.mask.toStdString();
        EXPECT_EQ(row.value(QStringLiteral("Size")).isNull(), !c.pagesWritten) << c.mask.toStdString();
        EXPECT_TRUE(row.value(QStringLiteral("Deleted")).isNull());
    }

    // A later event of a logged job changes nothing.
    process(QStringLiteral("Modified"), record(QStringLiteral("8"))
                                            .replace(QStringLiteral("|17|"), QStringLiteral("|100|"))
                                            .replace(QStringLiteral("carol"), QStringLiteral("mallory")));
    // The Modified event for job 100 with another user leaves that row as it was, and adds none:
    // three cases, three rows.
    EXPECT_EQ(logRow(dbPath, QStringLiteral("100-3/14/2026 9:15:30 AM")).value(QStringLiteral("User")).toString(),
              QStringLiteral("carol"));
    EXPECT_EQ(logCount(dbPath), 3);
}

TEST_F(JobEventProcessingTest, DamagedInputs_AreHandledAndProcessingGoesOn)
{
    outputs.csvOn = true;
    // Both paths sit in folders that do not exist, and the checks below expect neither file, nor
    // its folder, to be made.
    outputs.csvPath = m_dir.filePath(QStringLiteral("missing/folder/jobs.csv"));
    outputs.databaseOn = true;
    // Set after the log was built; the log's lambda picks the new path up.
    dbPath = m_dir.filePath(QStringLiteral("missing/folder/watch.mdb"));
    outputs.popupOn = true;

    // A short record is filled up with empty fields.
    const QString text = process(QStringLiteral("New"), QStringLiteral("2|Doc"));
    // With ID and time empty, the Log ID is only the dash; each missing field prints as an empty
    // value and the text goes on to the end.
    EXPECT_TRUE(text.startsWith(QStringLiteral("Log ID: -\r\nStatus: Error\r\nDescription: Doc\r\nComputer: \r\n")));
    EXPECT_TRUE(text.endsWith(QStringLiteral("ID: \r\nName: \r\n")));
    // The Error mask still sends both popups even though the CSV and log writes could not happen.
    ASSERT_EQ(popups.sent.size(), 2);
    EXPECT_FALSE(QFile::exists(outputs.csvPath));
    EXPECT_FALSE(QFile::exists(dbPath));
}

// A "|" escaped in the document, the computer or the owner comes out as it is, every field in place.
TEST_F(JobEventProcessingTest, BarInNames_EveryFieldInPlace_InTextCsvAndLog)
{
    outputs.csvOn = true;
    outputs.csvPath = csvPath;
    outputs.databaseOn = true;
    outputs.emailOn = true;
    // Each "\|" is a bar inside a field, not a separator; a wrong split would push text such as
    // 1KB into later columns, which the checks below would catch.
    const QString text =
        process(QStringLiteral("New"),
                QStringLiteral("2|A\\|B\\|1KB|\\\\P\\|C7|ca\\|rol|Sales|4|1|1|12KB|3/14/2026 9:15:30 AM|17|Sales, 17"));
    EXPECT_TRUE(text.contains(QStringLiteral("Status: Error\r\nDescription: A|B|1KB\r\nComputer: \\\\P|C7\r\n"
                                             "User: ca|rol\r\nQueue: Sales\r\nPages: 4\r\n")));
    EXPECT_TRUE(text.endsWith(QStringLiteral("ID: 17\r\nName: Sales, 17\r\n")));
    EXPECT_TRUE(
        fileBytes(csvPath).contains("\"New\",\"PS1\",\"Error\",\"A|B|1KB\",\"\\\\P|C7\",\"ca|rol\",\"Sales\","
                                    "\"4\",\"1\",\"1\",\"12KB\",\"3/14/2026 9:15:30 AM\",\"17\",\"Sales, 17\","));
    const QVariantMap row = logRow(dbPath, QStringLiteral("17-3/14/2026 9:15:30 AM"));
    ASSERT_FALSE(row.isEmpty());
    EXPECT_EQ(row.value(QStringLiteral("Description")).toString(), QStringLiteral("A|B|1KB"));
    EXPECT_EQ(row.value(QStringLiteral("Computer")).toString(), QStringLiteral("\\\\P|C7"));
    EXPECT_EQ(row.value(QStringLiteral("User")).toString(), QStringLiteral("ca|rol"));
    EXPECT_EQ(row.value(QStringLiteral("Queue")).toString(), QStringLiteral("Sales"));
    EXPECT_EQ(row.value(QStringLiteral("Pages")).toString(), QStringLiteral("4"));
    EXPECT_EQ(row.value(QStringLiteral("Size")).toString(), QStringLiteral("12KB"));
    EXPECT_TRUE(mail.MailAlertBody.startsWith(QStringLiteral("Warning: Job 17 titled A|B|1KB in Sales on PS1")));
    EXPECT_TRUE(mail.MailAlertBody.contains(QStringLiteral("for ca|rol on \\\\P|C7 is")));
}

TEST_F(JobEventProcessingTest, UnreadableLog_GetsNoWrites)
{
    // A file that is no database: the look-up fails, and no write is attempted on it.
    QFile junk(dbPath);
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("not a database at all, just text that fills the first page of the file");
    junk.close();
    const QByteArray before = fileBytes(dbPath);
    outputs.databaseOn = true;
    process(QStringLiteral("New"), record(QStringLiteral("8")));
    // Comparing every byte also shows the file was not replaced by a fresh copy of the template.
    EXPECT_EQ(fileBytes(dbPath), before);
}

} // namespace
} // namespace hlv::test

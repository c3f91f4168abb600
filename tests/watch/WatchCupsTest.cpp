/*
 * Drives the watch window against a real CUPS server through the lpadmin, lp and cupsenable tools,
 * with a loopback SmtpTestServer that collects every mail sent. SetUp adds a queue for this test
 * process on the private server, and TearDown removes it. configure points the job monitor at
 * CUPS, and startWatchingWithMail writes the settings, builds the window, loads it and starts
 * watching. Each test first sets processControl to realProcesses, then submits jobs with lp and
 * waits until the CSV file or a mail shows them. The second test runs its own cupsd, which it
 * takes down and brings back up.
 */
#include <algorithm>

#include <QProcessEnvironment>
#include <QScopeGuard>
#include <QTemporaryDir>

#include "SmtpTestServer.h"
#include "WatchFixture.h"
#include "jobmonitor/client/JobMonitorClient.h"
#include "jobmonitor/client/MonitorBinding.h"
#include "platform/ProcessControl.h"
#include "support/ToolProcess.h"

namespace hlv::test {
namespace {

// The watch window with its real job monitor server on the private CUPS server, a queue
// whose backend cannot reach its device (error policy stop-printer) and a loopback mail
// server.
class WatchCupsTest : public WatchFixture
{
protected:
    // The base SetUp runs first. When it skips, the body never runs, but TearDown still does, so
    // cupsServer is left empty to mark that there is no queue to remove.
    void SetUp() override
    {
        WatchFixture::SetUp();
        cupsServer = privateCupsServer();
        if (cupsServer.isEmpty()) {
            GTEST_SKIP() << "no private CUPS server: run through ctest (fixture private_cupsd)";
        }
        // Other tests share the server, so the queue name carries this process's id to keep
        // concurrent runs from using one queue.
        queue = QStringLiteral("hlvwatch_%1").arg(QCoreApplication::applicationPid());
        // The serial device does not exist, so the backend fails. With the stop-printer policy,
        // CUPS then stops the queue, which is the Error state the first test waits for.
        runToolChecked(QStringLiteral("lpadmin"),
                       {QStringLiteral("-h"), cupsServer, QStringLiteral("-p"), queue, QStringLiteral("-E"),
                        QStringLiteral("-v"), QStringLiteral("serial:/dev/hlv-no-such-port"), QStringLiteral("-o"),
                        QStringLiteral("printer-error-policy=stop-printer")});
    }
    void TearDown() override
    {
        // The base TearDown runs before the queue is deleted.
        WatchFixture::TearDown();
        if (!cupsServer.isEmpty()) {
            runToolChecked(QStringLiteral("lpadmin"), {QStringLiteral("-h"), cupsServer, QStringLiteral("-x"), queue});
        }
    }
    // The monitor gets the full system environment plus HLV_PRINT_SYSTEM=cups, and it is started
    // from the build's bin folder.
    void configure(WatchContext& ctx) override
    {
        ctx.programDir = QStringLiteral(HLV_BIN_DIR);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HLV_PRINT_SYSTEM"), QStringLiteral("cups"));
        ctx.monitorEnvironment = environment;
    }

    // Starts watching the private server with mail alerts to smtp, extraIni added to the
    // settings, and waits for the monitor's "Connected".
    frmWatch& startWatchingWithMail(const SmtpTestServer& smtp, const QString& extraIni = {})
    {
        // The mail server is the loopback address; its port comes from smtp, set on context after
        // build().
        writeIni(QStringLiteral("[Halvern]\nServer=%1\nWatchJobs=True\nMailServer=127.0.0.1\n"
                                "MailFrom=<watch@example.org>\nMailTo=<ops@example.org>\nJobsEmailError=True\n")
                     .arg(cupsServer) +
                 extraIni);
        build();
        context->smtpPort = smtp.port();
        frmWatch& w = *window;
        w.Form_Load();
        w.cmdStart_Click();
        // This is EXPECT rather than ASSERT because the helper returns a reference; callers check
        // HasFailure() straight after.
        EXPECT_TRUE(waitFor([&] { return w.lblStatus->text() == QStringLiteral("Connected"); }, 30000))
            << w.lblStatus->text().toStdString();
        return w;
    }

    // Tests point processControl here so the job monitor runs as a real child process.
    LinuxProcessControl realProcesses;
    QString cupsServer;
    QString queue;
};

TEST_F(WatchCupsTest, JobOnQueueStoppedByBackend_AlertsByCsvAndMail)
{
    processControl = &realProcesses;
    SmtpTestServer smtp;
    ASSERT_TRUE(smtp.isListening());
    const QString csv = path(QStringLiteral("jobs.csv"));
    frmWatch& w = startWatchingWithMail(smtp, QStringLiteral("JobsCSVfile=%1\n").arg(csv));
    ASSERT_FALSE(HasFailure());

    // The -t title and the -U user name both contain "|", which the CSV checks below rely on.
    const QString out =
        runToolChecked(QStringLiteral("lp"), {QStringLiteral("-h"), cupsServer, QStringLiteral("-d"), queue,
                                              QStringLiteral("-t"), QStringLiteral("Stuck|A4"), QStringLiteral("-U"),
                                              QStringLiteral("we|ird"), QStringLiteral("/etc/hostname")});
    // The id is the last dash-separated part of lp's fourth word. For example, "request id is
    // hlvwatch_42-7 (1 file(s))" gives "hlvwatch_42-7", and then "7".
    const QString id = out.section(QLatin1Char(' '), 3, 3).section(QLatin1Char('-'), -1);
    ASSERT_FALSE(id.isEmpty()) << out.toStdString();

    // The monitor reports the job with the Error bit once the backend has stopped the queue.
    const QString line = QStringLiteral("\"Error\",\"Stuck|A4\",");
    ASSERT_TRUE(waitFor([&] { return QString::fromUtf8(fileBytes(csv)).contains(line); }, 30000))
        << QString::fromUtf8(fileBytes(csv)).toStdString();
    const QString csvText = QString::fromUtf8(fileBytes(csv));
    // A "|" in the owner's name, chosen freely by the submitting client, shifts no column.
    EXPECT_TRUE(csvText.contains(QStringLiteral("\",\"we|ird\",\"") + queue + QStringLiteral("\",")))
        << csvText.toStdString();
    // The job's line ends with its id column followed by a "queue, id" column.
    EXPECT_TRUE(csvText.contains(QStringLiteral("\"") + id + QStringLiteral("\",\"") + queue + QStringLiteral(", ") +
                                 id + QStringLiteral("\",\r\n")));
    // Other tests share the server: only the mail about this job counts.
    const QByteArray warning =
        "Warning: Job " + id.toUtf8() + " titled Stuck|A4 in " + queue.toUtf8() + " on " + cupsServer.toUtf8() + "\r\n";
    // Every received message is scanned, not only the first, because other tests' jobs can also
    // produce mail.
    const auto ourMail = [&]() -> QByteArray {
        for (const QByteArray& m : std::as_const(smtp.messages)) {
            if (m.contains(warning) && m.contains("is reporting a status of Error")) {
                return m;
            }
        }
        return {};
    };
    ASSERT_TRUE(waitFor([&] { return !ourMail().isEmpty(); }, 30000));
    EXPECT_TRUE(ourMail().contains("Subject:HLV: Job Error on " + cupsServer.toUtf8() + "\r\n"));
    w.cmdStop_Click();
}

// A watch started before its print server (at login, say): the trouble is mailed once and
// shown in the tip; once the server answers, the recovery is shown and jobs are recorded.
TEST_F(WatchCupsTest, ServerUpAfterTheWatch_TroubleMailedOnceThenJobsRecorded)
{
    processControl = &realProcesses;
    SmtpTestServer smtp;
    ASSERT_TRUE(smtp.isListening());
    // The temporary directory holds the private cupsd's state, and the scope guard stops that
    // cupsd even when an assertion returns early.
    QTemporaryDir state;
    const QString script = QStringLiteral(HLV_SOURCE_DIR "/scripts/private-cupsd");
    runToolChecked(script, {QStringLiteral("start"), state.path(), QStringLiteral("late")});
    const auto stop = qScopeGuard([&] { runToolChecked(script, {QStringLiteral("stop"), state.path()}); });
    // The server address is read from the file the script writes into the state folder.
    const QString server = QString::fromUtf8(fileBytes(state.filePath(QStringLiteral("server")))).trimmed();
    ASSERT_FALSE(server.isEmpty());
    // The server is taken down before the watch starts, so the first connection attempt fails.
    runToolChecked(script, {QStringLiteral("down"), state.path()});

    const QString csv = path(QStringLiteral("jobs.csv"));
    writeIni(QStringLiteral("[Halvern]\nServer=%1\nWatchJobs=True\nMailServer=127.0.0.1\n"
                            "MailFrom=<watch@example.org>\nMailTo=<ops@example.org>\nJobsEmailError=True\n"
                            "JobsCSVfile=%2\n")
                 .arg(server, csv));
    build();
    context->smtpPort = smtp.port();
    frmWatch& w = *window;
    w.Form_Load();
    w.cmdStart_Click();
    // While the server is down, the status label reads "WMI Connection Error".
    ASSERT_TRUE(waitFor([&] { return w.lblStatus->text() == QStringLiteral("WMI Connection Error"); }, 30000))
        << w.lblStatus->text().toStdString();
    EXPECT_TRUE(tray.tip.contains(QStringLiteral("Print server not answering since "))) << tray.tip.toStdString();
    // Only the first message is checked for the trouble subject. The count check after recovery
    // shows that no second mail followed.
    ASSERT_TRUE(waitFor([&] { return !smtp.messages.isEmpty(); }, 30000));
    EXPECT_TRUE(smtp.messages.first().contains("Subject:HLV: Print server not answering: " + server.toUtf8() + "\r\n"));

    runToolChecked(script, {QStringLiteral("up"), state.path()});
    ASSERT_TRUE(waitFor([&] { return w.lblStatus->text() == QStringLiteral("Connected"); }, 30000))
        << w.lblStatus->text().toStdString();
    EXPECT_FALSE(tray.tip.contains(QStringLiteral("not answering"))) << tray.tip.toStdString();
    EXPECT_TRUE(w.lblDetailsTranslated->toPlainText().contains(QStringLiteral("The print server answered at ")));
    EXPECT_EQ(smtp.messages.size(), 1) << "the trouble is mailed once";

    // -H hold keeps the job in the queue, so it is still there when the monitor reads the queue.
    runToolChecked(QStringLiteral("lp"), {QStringLiteral("-h"), server, QStringLiteral("-d"), QStringLiteral("late"),
                                          QStringLiteral("-H"), QStringLiteral("hold"), QStringLiteral("-t"),
                                          QStringLiteral("after the start"), QStringLiteral("/etc/hostname")});
    EXPECT_TRUE(waitFor([&] { return fileBytes(csv).contains("after the start"); }, 30000));
    w.cmdStop_Click();
}

// A class of two printers, one out of paper in the middle of the job it prints: the class's
// job is held up by that member, and the watch program alerts for it as for any job.
TEST_F(WatchCupsTest, ClassJobOnMemberOutOfPaper_AlertsByMail)
{
    processControl = &realProcesses;
    SmtpTestServer smtp;
    ASSERT_TRUE(smtp.isListening());
    const QString paper = queue + QStringLiteral("_paper");
    const QString busy = queue + QStringLiteral("_busy");
    const QString cls = queue + QStringLiteral("_class");
    // The lambda prefixes each call with the server, and runToolChecked treats a failing lpadmin
    // as a test failure.
    const auto lpadmin = [&](const QStringList& args) {
        runToolChecked(QStringLiteral("lpadmin"), QStringList{QStringLiteral("-h"), cupsServer} + args);
    };
    // Cleanup uses the unchecked runTool, so one failing step does not stop the rest. It cancels
    // the class's jobs first, then deletes the class and both printers.
    const auto removeAll = qScopeGuard([&] {
        runTool(QStringLiteral("cancel"), {QStringLiteral("-h"), cupsServer, QStringLiteral("-a"), cls});
        for (const QString& name : {cls, paper, busy}) {
            runTool(QStringLiteral("lpadmin"), {QStringLiteral("-h"), cupsServer, QStringLiteral("-x"), name});
        }
    });
    // Both printers use the hlvstate backend, each with its own options in the device URI.
    lpadmin({QStringLiteral("-p"), paper, QStringLiteral("-E"), QStringLiteral("-v"),
             QStringLiteral("hlvstate:/slow=1+paperout=60")});
    lpadmin(
        {QStringLiteral("-p"), busy, QStringLiteral("-E"), QStringLiteral("-v"), QStringLiteral("hlvstate:/slow=60")});
    // Naming an existing printer together with -c makes it a member of the class.
    lpadmin({QStringLiteral("-p"), paper, QStringLiteral("-c"), cls});
    lpadmin({QStringLiteral("-p"), busy, QStringLiteral("-c"), cls});
    // The class is enabled and set to accept jobs before any job is sent to it.
    runToolChecked(QStringLiteral("cupsenable"), {QStringLiteral("-h"), cupsServer, cls});
    runToolChecked(QStringLiteral("cupsaccept"), {QStringLiteral("-h"), cupsServer, cls});
    frmWatch& w = startWatchingWithMail(smtp);
    ASSERT_FALSE(HasFailure());

    // One job for each member.
    for (int i = 0; i < 2; ++i) {
        runToolChecked(QStringLiteral("lp"),
                       {QStringLiteral("-h"), cupsServer, QStringLiteral("-d"), cls, QStringLiteral("-t"),
                        QStringLiteral("On the class"), QStringLiteral("/etc/hostname")});
    }
    // The mail must name the class, not the member printer, as the job's queue.
    const QByteArray where = " in " + cls.toUtf8() + " on " + cupsServer.toUtf8() + "\r\n";
    EXPECT_TRUE(waitFor(
        [&] {
            return std::any_of(smtp.messages.cbegin(), smtp.messages.cend(), [&](const QByteArray& m) {
                return m.contains(where) && m.contains("is reporting a status of Paperout");
            });
        },
        30000));
    // Watching is stopped before the cleanup guard deletes the printers.
    w.cmdStop_Click();
}

} // namespace
} // namespace hlv::test

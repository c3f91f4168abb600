/*
 * These tests drive the frmWatch main window through the WatchFixture harness and check widgets,
 * the settings file, and the recorders for dialogs, popups, tray and shell. Each test builds the
 * window with start(), or with build() then Form_Load() when context values such as the SMTP port
 * or restart timings must be set before loading. Handlers are called directly or through their
 * menu actions. Monitor tests put a shell script named HlvWatch_Job in a program directory, and
 * mail tests point the window at a local SmtpTestServer. Outcomes that arrive later, through
 * timers, child processes or sockets, are polled with waitFor rather than expected at once.
 */
#include <QApplication>
#include <QDirIterator>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QTcpServer>
#include <QTimer>

#include "SmtpTestServer.h"
#include "WatchFixture.h"
#include "desktop/QtDialogs.h"
#include "jobmonitor/MonitorBuilds.h"
#include "jobmonitor/client/MonitorBinding.h"
#include "support/FullFilesystem.h"
#include "watch/JobEventProcessing.h"
#include "watch/MailTrouble.h"
#include "watch/frmMailer.h"

namespace hlv::test {
namespace {

// A job record in the monitor's pipe-separated form. The tests below show it becoming job 17 for
// Budget.xlsx in Sales with status Error, with a log ID made from the 17 and the timestamp field.
// The full-disk test rewrites its trailing "|17|Sales, 17" so that each event gets an ID of its
// own.
const QString kErrorRecord =
    QStringLiteral("2|Budget.xlsx|\\\\PC7|carol|Sales|4|0|1|12KB|3/14/2026 9:15:30 AM|17|Sales, 17");

class FrmWatchTest : public WatchFixture
{
protected:
    // Idle means Start and its menu item are enabled, Stop and its item are disabled, and the
    // server box can be edited. Watching is the exact mirror, so one flag checks all five
    // controls.
    static void expectIdle(const frmWatch& w, bool idle)
    {
        EXPECT_EQ(w.cmdStart->isEnabled(), idle);
        EXPECT_EQ(w.mnuStartStop[0]->isEnabled(), idle);
        EXPECT_EQ(w.cmdStop->isEnabled(), !idle);
        EXPECT_EQ(w.mnuStartStop[1]->isEnabled(), !idle);
        EXPECT_EQ(w.txtComputer->isEnabled(), idle);
    }
};

TEST_F(FrmWatchTest, FirstStart_NoSettingsFile_UnsetMenusAndStartAsksForSomethingToWatch)
{
    frmWatch& w = start();
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Halvern Watch"));
    // With no settings file the server box holds WS01, and that is the value saved to Server=
    // below.
    EXPECT_EQ(w.txtComputer->text(), QStringLiteral("WS01"));
    // Each value menu paired with the caption it shows while no value is set. Every one must start
    // unchecked.
    const struct
    {
        QAction* menu;
        QString caption;
    } menus[] = {{w.mnuMailServer, QStringLiteral("SMTP")},
                 {w.mnuMailFrom, QStringLiteral("FROM")},
                 {w.mnuMailTo, QStringLiteral("TO")},
                 {w.mnuComputer, QStringLiteral("COMPUTER")},
                 {w.mnuHlvDatabase, QStringLiteral("HLV DATABASE")},
                 {w.mnuJobsCSVfile, QStringLiteral("CSV")}};
    for (const auto& m : menus) {
        EXPECT_EQ(m.menu->text(), m.caption);
        EXPECT_FALSE(m.menu->isChecked()) << m.caption.toStdString();
    }
    EXPECT_FALSE(w.mnuWatchJobs->isChecked());
    // Record Jobs starts enabled even though Watch Jobs is unchecked. Only toggling Watch Jobs
    // off, as in the menu test, disables it.
    EXPECT_TRUE(w.mnuRecordJobs->menuAction()->isEnabled());
    expectIdle(w, true);

    // Starting with nothing chosen to watch shows exactly one box, with style 48 and the program's
    // title, and leaves the controls idle.
    w.cmdStart_Click();
    ASSERT_EQ(dialogs.messages().size(), 1);
    EXPECT_EQ(dialogs.messages().first().text, QStringLiteral("You have not selected any items to watch"));
    EXPECT_EQ(dialogs.messages().first().style, 48);
    EXPECT_EQ(dialogs.messages().first().title, QStringLiteral("Halvern Watch"));
    expectIdle(w, true);
    // The settings were saved before the refusal.
    EXPECT_TRUE(iniText().contains(QStringLiteral("WatchJobs=False")));
    // The server name from the box is written even though the start was refused.
    EXPECT_TRUE(iniText().contains(QStringLiteral("Server=WS01")));
}

TEST_F(FrmWatchTest, StartWithEmptyServer_RefusesBeforeLookingAtWatchJobs)
{
    frmWatch& w = start();
    // An empty server box is refused with a server message, not the "items to watch" one, even
    // though Watch Jobs is also off here.
    w.txtComputer->clear();
    w.cmdStart_Click();
    ASSERT_EQ(dialogs.messages().size(), 1);
    EXPECT_EQ(dialogs.messages().first().text, QStringLiteral("You have not specified a server or IP to watch"));
    EXPECT_EQ(dialogs.messages().first().style, 48);
    expectIdle(w, true);
}

// A job monitor program that cannot be started (here one that ends at once without a word,
// noting the time of each start): watching goes on, the trouble is reported once through
// the chosen alert, and the monitor is tried again after waits that double up to their
// longest. Stop ends the trying.
TEST_F(FrmWatchTest, MonitorThatCannotStart_TriedAgainWithGrowingWaitsAndReportedOnce)
{
    const QString programs = path(QStringLiteral("programs"));
    const QString starts = path(QStringLiteral("starts"));
    ASSERT_TRUE(QDir().mkpath(programs));
    {
        QFile script(programs + QStringLiteral("/HlvWatch_Job"));
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        // Each launch appends the current epoch time in nanoseconds to the starts file and then
        // exits with status 1 without writing anything, so every start of the monitor fails.
        script.write(QStringLiteral("#!/bin/sh\ndate +%s%N >> '%1'\nexit 1\n").arg(starts).toUtf8());
        script.close();
        // Owner read, write and execute, so the binding can run the script directly.
        ASSERT_TRUE(script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    }
    SmtpTestServer mail;
    ASSERT_TRUE(mail.isListening());
    // Watch jobs on PS1, alerting both by popup to DESK9 and by mail through the local test
    // server.
    writeIni(QStringLiteral("[Halvern]\nWatchJobs=True\nServer=PS1\nJobsPopupError=True\nMessageComputer=DESK9\n"
                            "JobsEmailError=True\nMailServer=127.0.0.1\nMailFrom=<watch@example.org>\n"
                            "MailTo=<ops@example.org>\n"));
    // build() without Form_Load, so the port and restart timings below are in place before the
    // window loads its settings.
    build();
    context->smtpPort = mail.port();
    // The first restart waits 100 ms and the waits double until they reach the 400 ms limit.
    context->monitorRestartFirstMs = 100;
    context->monitorRestartLimitMs = 400;
    frmWatch& w = *window;
    // The binding looks for HlvWatch_Job in this directory, which makes it run the failing script.
    w.monitorBinding()->setProgramDir(programs);
    w.Form_Load();

    // Index 0 is Start. Watching stays on even though the monitor is down at once.
    w.mnuStartStop_Click(0);
    expectIdle(w, false);
    EXPECT_TRUE(w.isWatching());
    EXPECT_TRUE(w.monitorDown());
    EXPECT_EQ(w.lblStatus->text(), QStringLiteral("Disconnected"));
    // The tip carries the outage with its time after the program name.
    EXPECT_TRUE(tray.tip.startsWith(QStringLiteral("HLV Watch\nJob monitor stopped at "))) << tray.tip.toStdString();

    // Converts each recorded nanosecond stamp to milliseconds by dividing by 1,000,000. Empty
    // lines, such as the one after the final newline, are skipped.
    const auto startTimes = [&] {
        QList<qint64> ms;
        for (const QByteArray& line : fileBytes(starts).split('\n')) {
            if (!line.isEmpty()) {
                ms.append(line.toLongLong() / 1000000);
            }
        }
        return ms;
    };
    // Seven starts give the six gaps checked below.
    ASSERT_TRUE(waitFor([&] { return startTimes().size() >= 7; })) << startTimes().size();
    const QList<qint64> at = startTimes();
    // Doubling from 100 ms gives 100 and 200, then the 400 ms limit holds for every later wait.
    const qint64 waits[] = {100, 200, 400, 400, 400, 400};
    for (int i = 0; i < 6; ++i) {
        // A timer may fire a little early; never much.
        EXPECT_GE(at.at(i + 1) - at.at(i), waits[i] * 9 / 10) << "wait " << i;
    }
    // After the limit is reached, the pending delay stays at 400 ms rather than growing.
    EXPECT_EQ(w.monitorRestartDelayMs(), 400);
    // Two popups are one report: one message to the computer and one to its sessions. Later
    // failures add none.
    EXPECT_EQ(popups.sent.size(), 2);
    ASSERT_TRUE(waitFor([&] { return !mail.messages.isEmpty(); }));
    // Only one mail for the whole outage, with the server named in its subject.
    EXPECT_EQ(mail.messages.size(), 1);
    EXPECT_TRUE(mail.messages.first().contains("Subject:HLV: Job Monitor stopped on PS1\r\n"));
    for (const auto& popup : popups.sent) {
        EXPECT_TRUE(popup.text.startsWith(QStringLiteral("Warning: The job monitor watching PS1 stopped at ")));
        EXPECT_EQ(popup.computer, QStringLiteral("DESK9"));
    }
    // The alerts go through popups and mail only, never through a dialog box.
    EXPECT_TRUE(dialogs.shown.isEmpty());

    // An index other than 0 or 1 changes nothing; watching carries on.
    w.mnuStartStop_Click(7);
    expectIdle(w, false);
    w.mnuStartStop_Click(1);
    expectIdle(w, true);
    EXPECT_FALSE(w.isWatching());
    // Stopping cancels the pending restart, so the delay reads 0 and the tip returns to the bare
    // program name.
    EXPECT_EQ(w.monitorRestartDelayMs(), 0);
    EXPECT_EQ(tray.tip, QStringLiteral("HLV Watch"));
}

// A monitor that announces itself and dies at once, again and again, is one outage: one
// report in a minute of it, and restarts that wait longer each time, as "Connected" does not
// end the outage until a monitor stays up. Stop then leaves no word of a restart.
TEST_F(FrmWatchTest, CrashLoopingMonitor_OneReportPerMinuteAndStopClearsTheRestart)
{
    const QString programs = path(QStringLiteral("programs"));
    const QString starts = path(QStringLiteral("starts"));
    ASSERT_TRUE(QDir().mkpath(programs));
    {
        QFile script(programs + QStringLiteral("/HlvWatch_Job"));
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        // Each launch counts itself with a line, announces itself with HELLO and the watch-job
        // class ID, reports Connected, then dies after a tenth of a second.
        script.write(QStringLiteral("#!/bin/sh\necho x >> '%1'\nprintf 'HELLO\\t%2\\t1\\nConnectEvent\\tConnected\\n'\n"
                                    "sleep 0.1\nexit 1\n")
                         .arg(starts, QString::fromLatin1(kWatchJobBuild.classId))
                         .toUtf8());
        script.close();
        ASSERT_TRUE(script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    }
    writeIni(QStringLiteral("[Halvern]\nWatchJobs=True\nServer=PS1\nJobsPopupError=True\nMessageComputer=DESK9\n"));
    build();
    // Short waits with a 200 ms limit, so twelve restarts happen quickly.
    context->monitorRestartFirstMs = 50;
    context->monitorRestartLimitMs = 200;
    // Each start moves the clock on by five seconds: twelve starts are a minute.
    context->monitorClock = [starts] {
        return fileBytes(starts).count('\n') * qint64(5000);
    };
    frmWatch& w = *window;
    w.monitorBinding()->setProgramDir(programs);
    w.Form_Load();
    w.mnuStartStop_Click(0);
    // Wait for a full minute of fake clock, and for a restart to be pending, before checking the
    // report count.
    ASSERT_TRUE(waitFor([&] { return fileBytes(starts).count('\n') >= 12 && w.monitorRestartDelayMs() > 0; }));
    EXPECT_EQ(popups.sent.size(), 2) << "one report: a message to the computer and one to its sessions";
    // The wait has still grown to the limit, because each Connected is followed by a crash and so
    // never ends the outage.
    EXPECT_EQ(w.monitorRestartDelayMs(), 200);

    w.mnuStartStop_Click(1);
    // Stopping while a restart is pending must not leave a note that the monitor was started
    // again.
    EXPECT_FALSE(w.lblDetailsTranslated->toPlainText().contains(QStringLiteral("started again")))
        << w.lblDetailsTranslated->toPlainText().toStdString();
    EXPECT_EQ(w.monitorRestartDelayMs(), 0);
}

TEST_F(FrmWatchTest, ConnectEvents_ShowTheRealStateAndNeverConnectedWhileNothingIsWatched)
{
    // Watch Jobs on with server PS1, so the start succeeds and connection events count.
    writeIni(QStringLiteral("[Halvern]\nWatchJobs=True\nServer=PS1\n"));
    frmWatch& w = start();
    w.cmdStart_Click();
    ASSERT_TRUE(w.isWatching());
    // Seeded values that every connection event must clear.
    w.lblAction->setText(QStringLiteral("New"));
    w.lblDetails->setPlainText(QStringLiteral("raw"));
    // This sentence is appended to a Connected text only while Watch Jobs is checked.
    const QString watchingSentence = QStringLiteral(
        "You are now watching jobs. If the status of a print job changes or a job is added or removed the "
        "job details will display here. ");
    // A lost server and its recovery, as the monitor reports them.
    const struct
    {
        QString state;
        bool watchJobs;
        QString text;
    } cases[] = {
        {QStringLiteral("Connected"), true,
         QStringLiteral("A connection event has occurred - Connected. ") + watchingSentence},
        {QStringLiteral("WMI Query Error"), true,
         QStringLiteral("A connection event has occurred - WMI Query Error. ")},
        {QStringLiteral("Connected"), true,
         QStringLiteral("A connection event has occurred - Connected. ") + watchingSentence},
        {QStringLiteral("Connected"), false, QStringLiteral("A connection event has occurred - Connected. ")},
        {QStringLiteral("WMI Connection Error"), true,
         QStringLiteral("A connection event has occurred - WMI Connection Error. ")},
        {QStringLiteral("Connected"), true,
         QStringLiteral("A connection event has occurred - Connected. ") + watchingSentence},
    };
    // Mirror of the window's own rule: only "WMI Connection Error" marks the server as not
    // answering, and the next Connected clears it. "WMI Query Error" leaves the state alone.
    bool unreachable = false;
    for (const auto& c : cases) {
        w.mnuWatchJobs->setChecked(c.watchJobs);
        w.mwcmnMonitor_ConnectEvent(c.state);
        EXPECT_EQ(w.lblStatus->text(), c.state);
        EXPECT_TRUE(w.lblAction->text().isEmpty());
        EXPECT_TRUE(w.lblDetails->toPlainText().isEmpty());
        // The server not reached is trouble until it answers: in the tip, then its recovery.
        const bool recovered = unreachable && c.state == QStringLiteral("Connected");
        // Trace of the cases: Connected (false), Query Error (false), Connected (false), Connected
        // (false), Connection Error (true), then Connected, which recovers it to false.
        unreachable = c.state == QStringLiteral("WMI Connection Error") || (unreachable && !recovered);
        EXPECT_EQ(tray.tip.contains(QStringLiteral("\nPrint server not answering since ")), unreachable)
            << tray.tip.toStdString();
        const QString shown = w.lblDetailsTranslated->toPlainText();
        if (recovered) {
            // A recovery adds a line with the time the server answered after the usual text. Every
            // other state shows its text exactly.
            EXPECT_TRUE(shown.startsWith(c.text + QStringLiteral("\nThe print server answered at ")))
                << shown.toStdString();
        } else {
            EXPECT_EQ(shown, c.text);
        }
    }

    // Stopping a monitor that sends no "Disconnected" (here none runs) still says so, and a
    // state that arrives afterwards is not taken for the watching's.
    w.cmdStop_Click();
    // Stop itself writes Disconnected to the status and to the translated details.
    EXPECT_EQ(w.lblStatus->text(), QStringLiteral("Disconnected"));
    EXPECT_EQ(w.lblDetailsTranslated->toPlainText(),
              QStringLiteral("A connection event has occurred - Disconnected. "));
    // A Connected that arrives after Stop does not change the status.
    w.mwcmnMonitor_ConnectEvent(QStringLiteral("Connected"));
    EXPECT_EQ(w.lblStatus->text(), QStringLiteral("Disconnected"));
}

TEST_F(FrmWatchTest, ValueMenus_AskClearAndWrapAddresses)
{
    frmWatch& w = start();
    // Each value menu with its handler, a non-empty answer, the prompt it asks with, the caption
    // that answer gives, the unset caption, and the message for an empty answer. Mail addresses
    // are wrapped in angle brackets around whatever was typed, even when brackets were already
    // typed.
    const struct
    {
        QAction* menu;
        void (frmWatch::*click)();
        QString answer;
        QString prompt;
        QString caption; // after a non-empty answer
        QString unset;
        QString emptyMessage;
    } cases[] = {
        {w.mnuMailServer, &frmWatch::mnuMailServer_Click, QStringLiteral("mail.example.org"),
         QStringLiteral("Enter the mail server or IP:"), QStringLiteral("mail.example.org"), QStringLiteral("SMTP"),
         QStringLiteral("No mail server specified.")},
        {w.mnuMailFrom, &frmWatch::mnuMailFrom_Click, QStringLiteral("watch@example.org"),
         QStringLiteral("Enter the From email address:"), QStringLiteral("<watch@example.org>"), QStringLiteral("FROM"),
         QStringLiteral("No from address specified.")},
        {w.mnuMailTo, &frmWatch::mnuMailTo_Click, QStringLiteral("<ops@example.org>"),
         QStringLiteral("Enter the To email address:"), QStringLiteral("<<ops@example.org>>"), QStringLiteral("TO"),
         QStringLiteral("No to address specified.")},
        {w.mnuComputer, &frmWatch::mnuComputer_Click, QStringLiteral("DESK9"), QStringLiteral("Enter computer name:"),
         QStringLiteral("DESK9"), QStringLiteral("COMPUTER"), QStringLiteral("No computer specified.")},
    };
    for (const auto& c : cases) {
        // An empty answer changes nothing and says so.
        dialogs.shown.clear();
        (w.*c.click)();
        // With no queued answer, the input box returns empty. It is followed by a style 16
        // message, and the menu keeps its unset caption.
        ASSERT_EQ(dialogs.shown.size(), 2);
        EXPECT_EQ(dialogs.shown.at(0).kind, QStringLiteral("input"));
        EXPECT_EQ(dialogs.shown.at(0).text, c.prompt);
        EXPECT_EQ(dialogs.shown.at(0).title, QStringLiteral("Halvern Watch"));
        EXPECT_EQ(dialogs.shown.at(1).text, c.emptyMessage);
        EXPECT_EQ(dialogs.shown.at(1).style, 16);
        EXPECT_EQ(c.menu->text(), c.unset);
        EXPECT_FALSE(c.menu->isChecked());

        // This queued answer is taken by the next input box.
        dialogs.textAnswers.push_back(c.answer);
        (w.*c.click)();
        EXPECT_EQ(c.menu->text(), c.caption);
        EXPECT_TRUE(c.menu->isChecked());

        // A set value is cleared at once, without asking; an empty answer then keeps it cleared.
        dialogs.shown.clear();
        (w.*c.click)();
        // Clicking a set value shows no input box at all.
        EXPECT_TRUE(dialogs.shown.isEmpty());
        EXPECT_EQ(c.menu->text(), c.unset);
        EXPECT_FALSE(c.menu->isChecked());
    }

    // Triggering the menu item works the same as calling its handler.
    dialogs.textAnswers.push_back(QStringLiteral("relay"));
    // Goes through the action's signal rather than the handler, so this checks the connection
    // between them.
    w.mnuMailServer->trigger();
    EXPECT_EQ(w.mnuMailServer->text(), QStringLiteral("relay"));
    EXPECT_TRUE(w.mnuMailServer->isChecked());
}

TEST_F(FrmWatchTest, FileMenus_TakeTheChosenPathOrFallBackToUnset)
{
    frmWatch& w = start();
    // The queued answer serves as the path chosen in the file dialog.
    dialogs.textAnswers.push_back(path(QStringLiteral("jobs.csv")));
    w.mnuJobsCSVfile_Click();
    // Both files are only appended to: the dialog asks nothing about an existing file.
    ASSERT_EQ(dialogs.shown.size(), 1);
    EXPECT_EQ(dialogs.shown.first().kind, QStringLiteral("append"));
    // The filter is given in the pipe-separated "description|pattern" form.
    EXPECT_EQ(dialogs.shown.first().text, QStringLiteral("CSV Files (*.csv)|*.csv|All Files (*.*)|*.*"));
    EXPECT_EQ(w.mnuJobsCSVfile->text(), path(QStringLiteral("jobs.csv")));
    EXPECT_TRUE(w.mnuJobsCSVfile->isChecked());
    // Choosing the file does not create it; it is created only when a line is written.
    EXPECT_FALSE(QFile::exists(path(QStringLiteral("jobs.csv"))));

    dialogs.shown.clear();
    // With nothing queued the choice is empty, so the database menu keeps its unset caption and
    // stays unchecked.
    w.mnuHlvDatabase_Click();
    EXPECT_EQ(dialogs.shown.first().kind, QStringLiteral("append"));
    EXPECT_EQ(dialogs.shown.first().text, QStringLiteral("MDB Files (*.mdb)|*.mdb|All Files (*.*)|*.*"));
    EXPECT_EQ(w.mnuHlvDatabase->text(), QStringLiteral("HLV DATABASE"));
    EXPECT_FALSE(w.mnuHlvDatabase->isChecked());

    // A chosen CSV file is cleared at once by the next click, without asking, just as the value
    // menus are.
    w.mnuJobsCSVfile_Click();
    EXPECT_EQ(w.mnuJobsCSVfile->text(), QStringLiteral("CSV"));
    EXPECT_FALSE(w.mnuJobsCSVfile->isChecked());
}

TEST_F(FrmWatchTest, JobEvent_ShownRecordedAndAlerted)
{
    // CSV file, job database and popup alert all set, so one event exercises every output.
    writeIni(QStringLiteral("[Halvern]\nServer=PS1\nWatchJobs=True\nJobsCSVfile=%1\nHLVDatabase=%2\nJobDatabase=True\n"
                            "JobsPopupError=True\nMessageComputer=DESK9\n")
                 .arg(path(QStringLiteral("jobs.csv")), path(QStringLiteral("watch.mdb"))));
    frmWatch& w = start();
    w.mwcmnMonitor_JobEvent(QStringLiteral("Modified"), kErrorRecord);

    // A job event selects the first watch option and clears the second.
    EXPECT_TRUE(w.optWatch[0]->isChecked());
    EXPECT_FALSE(w.optWatch[1]->isChecked());
    EXPECT_EQ(w.lblAction->text(), QStringLiteral("Modified"));
    EXPECT_EQ(w.lblDetails->toPlainText(), kErrorRecord);
    EXPECT_TRUE(w.lblDetailsTranslated->toPlainText().startsWith(
        QStringLiteral("Log ID: 17-3/14/2026 9:15:30 AM\nStatus: Error\nDescription: Budget.xlsx\n")));
    EXPECT_TRUE(fileBytes(path(QStringLiteral("jobs.csv"))).contains("\"Modified\",\"PS1\",\"Error\",\"Budget.xlsx\""));
    // The database row is looked up by its log ID and carries the server from the settings.
    EXPECT_EQ(logRow(path(QStringLiteral("watch.mdb")), QStringLiteral("17-3/14/2026 9:15:30 AM"))
                  .value(QStringLiteral("Server"))
                  .toString(),
              QStringLiteral("PS1"));
    ASSERT_EQ(popups.sent.size(), 2);
    EXPECT_EQ(popups.sent.first().computer, QStringLiteral("DESK9"));
}

TEST_F(FrmWatchTest, FullDisk_JobEventsWaitForSpace_EveryRowStoredCsvLinesWholeAndAllThereToldOnce)
{
    // GIVEN the job log and the CSV file on a small file system of their own
    const QString mountPoint = path(QStringLiteral("disk"));
    ASSERT_TRUE(QDir().mkpath(mountPoint));
    FullFilesystem disk;
    QString why;
    // Tests that cannot mount a small file system, for example without the needed rights, are
    // skipped with the reason given.
    if (!disk.mount(mountPoint, "2m", &why)) {
        GTEST_SKIP() << why.toStdString();
    }
    const QString csv = mountPoint + QStringLiteral("/jobs.csv");
    const QString mdb = mountPoint + QStringLiteral("/watch.mdb");
    writeIni(QStringLiteral("[Halvern]\nServer=PS1\nWatchJobs=True\nJobsCSVfile=%1\nHLVDatabase=%2\nJobDatabase=True\n")
                 .arg(csv, mdb));
    frmWatch& w = start();
    const auto event = [&w](int id) {
        QString record = kErrorRecord;
        record.replace(QStringLiteral("|17|Sales, 17"), QStringLiteral("|%1|Sales, %1").arg(id));
        w.mwcmnMonitor_JobEvent(QStringLiteral("New"), record);
    };
    // One event before the disk fills, so the database holds a row and the CSV file already
    // exists.
    event(1);
    ASSERT_EQ(logCount(mdb), 1);
    // The CSV file is padded so that the next line begins a few bytes before the end of a
    // page of the file system: a full disk takes the line's first bytes and refuses the rest.
    {
        QFile file(csv);
        ASSERT_TRUE(file.open(QIODevice::Append));
        // The pad line is room - 10 bytes long: 7 bytes before the p run, room - 20 p's, and 3
        // after. For a 300-byte file, room is 7892 and the file grows to 8182, which is 10 bytes
        // short of two 4096-byte pages. A file already ending on a page boundary gets a room of
        // 8192.
        const qint64 room = 4096 - file.size() % 4096 + 4096;
        file.write("\"Pad\",\"" + QByteArray(room - 20, 'p') + "\"\r\n");
    }
    const QByteArray before = fileBytes(csv);
    ASSERT_TRUE(before.endsWith("\r\n"));
    // From here on, writes to the small file system fail for lack of space.
    ASSERT_TRUE(disk.fill());

    // WHEN job events come while the disk is full
    for (int id = 2; id <= 40; ++id) {
        event(id);
    }

    // THEN the CSV file keeps what it held and nothing more, the rows and lines wait, and
    // the operator sees both troubles in the tray's tip, with the system's reason
    EXPECT_EQ(fileBytes(csv), before);
    EXPECT_EQ(logCount(mdb), 1);
    // The window holds the job-log trouble text while rows wait.
    EXPECT_EQ(w.jobLogTrouble().isEmpty(), false);
    EXPECT_TRUE(tray.tip.contains(QStringLiteral("Job log cannot be written"))) << tray.tip.toStdString();
    // The CSV trouble names the file and carries the system's own error text.
    EXPECT_TRUE(tray.tip.contains(QStringLiteral("CSV file cannot be written: ") + csv +
                                  QStringLiteral(": No space left on device")))
        << tray.tip.toStdString();

    // AND once space is back every row is stored and every CSV line is there once, in
    // order, after what the file held
    ASSERT_TRUE(disk.release());
    // A further event after space returns. Everything waiting must be written along with it.
    event(41);
    EXPECT_TRUE(waitFor([&] { return logCount(mdb) == 41; })) << logCount(mdb);
    // The lines that follow the given prefix, or an empty list if the file no longer starts with
    // it. Splitting on '\n' leaves an empty last element after the final CRLF, so 40 lines give a
    // size of 41.
    const auto linesAfter = [&](const QByteArray& held) {
        const QByteArray bytes = fileBytes(csv);
        return bytes.startsWith(held) ? bytes.mid(held.size()).split('\n') : QList<QByteArray>();
    };
    EXPECT_TRUE(waitFor([&] { return linesAfter(before).size() == 41; })) << linesAfter(before).size();
    const QList<QByteArray> added = linesAfter(before);
    ASSERT_EQ(added.size(), 41);
    for (int id = 2; id <= 41; ++id) {
        EXPECT_TRUE(added.at(id - 2).startsWith("\"New\",\"PS1\",\"Error\",\"Budget.xlsx\"")) << id;
        // Each line ends with its own ID fields, a trailing comma, and the '\r' left over from
        // CRLF. This proves no line was cut or written twice.
        EXPECT_TRUE(added.at(id - 2).endsWith(QStringLiteral("\"%1\",\"Sales, %1\",\r").arg(id).toUtf8()))
            << id << ": " << added.at(id - 2).toStdString();
    }
    // Once every row and line is written, both troubles leave the tip.
    EXPECT_TRUE(waitFor([&] { return tray.tip == QStringLiteral("HLV Watch"); })) << tray.tip.toStdString();

    // A CSV file first made while the disk is full gets its header with its first line.
    ASSERT_TRUE(QFile::remove(csv));
    // The file is removed first, so its first write, including the header, comes while the disk is
    // full.
    ASSERT_TRUE(disk.fill());
    event(42);
    ASSERT_TRUE(disk.release());
    event(43);
    EXPECT_TRUE(waitFor([&] { return linesAfter(QByteArray()).size() == 4; })) << linesAfter(QByteArray()).size();
    const QList<QByteArray> lines = linesAfter(QByteArray());
    ASSERT_EQ(lines.size(), 4);
    EXPECT_EQ(lines.at(0), (jobCsvHeaderLine() + QStringLiteral("\r")).toUtf8());
    EXPECT_TRUE(lines.at(1).contains("\"42\",\"Sales, 42\""));
    EXPECT_TRUE(lines.at(2).contains("\"43\",\"Sales, 43\""));
    EXPECT_TRUE(waitFor([&] { return logCount(mdb) == 43; })) << logCount(mdb);
}

TEST_F(FrmWatchTest, DatabaseRecordingWithoutADatabaseChosen_TouchesNoFile)
{
    // Database recording is on, but no database file is chosen.
    writeIni(QStringLiteral("[Halvern]\nServer=PS1\nJobDatabase=True\n"));
    frmWatch& w = start();
    w.mwcmnMonitor_JobEvent(QStringLiteral("New"), kErrorRecord);
    // The unset caption is not taken for a file name.
    EXPECT_FALSE(QFile::exists(QStringLiteral("HLV DATABASE")));
    QDirIterator it(env.appDataPath, QDir::Files);
    QStringList files;
    while (it.hasNext()) {
        files.append(QFileInfo(it.next()).fileName());
    }
    // The app-data directory must hold nothing but the settings file afterwards.
    EXPECT_EQ(files, QStringList({QStringLiteral("hlvw.ini")}));
}

TEST_F(FrmWatchTest, EmailAlert_ReachesTheMailServerFromTheHiddenMailWindow)
{
    SmtpTestServer server;
    ASSERT_TRUE(server.isListening());
    writeIni(QStringLiteral("[Halvern]\nServer=PS1\nMailServer=127.0.0.1\nMailFrom=<watch@example.org>\n"
                            "MailTo=<ops@example.org>\nJobsEmailError=True\n"));
    // Built before loading, so the alert goes to the test server's port.
    build();
    context->smtpPort = server.port();
    frmWatch& w = *window;
    w.Form_Load();

    w.mwcmnMonitor_JobEvent(QStringLiteral("Modified"), kErrorRecord);
    // The job event creates the mail window at once, and it stays hidden.
    ASSERT_NE(w.mailer(), nullptr);
    EXPECT_FALSE(w.mailer()->isVisible());
    // The window goes away by itself once the mail is sent, and no box appears.
    ASSERT_TRUE(waitFor([&] { return w.mailer() == nullptr; }));
    EXPECT_TRUE(dialogs.shown.isEmpty());
    ASSERT_EQ(server.messages.size(), 1);
    // Headers in order, then the subject with the server, then a body built from the record's job
    // number, document, queue, user and client.
    EXPECT_TRUE(server.messages.first().contains("To: <ops@example.org>\r\nFrom: <watch@example.org>\r\n"
                                                 "Subject:HLV: Job Error on PS1\r\n\r\n"
                                                 "Warning: Job 17 titled Budget.xlsx in Sales on PS1\r\n"
                                                 "for carol on \\\\PC7 is reporting a status of Error\r\n"));
    // The SMTP session opens by greeting with the name "watch".
    EXPECT_EQ(server.commands.first(), QStringLiteral("HELO watch"));

    // Test Email shows the window for a send by hand, without sending.
    w.mnuTestEmail_Click();
    ASSERT_NE(w.mailer(), nullptr);
    EXPECT_TRUE(w.mailer()->isVisible());
    // A window opened by hand is not in alert mode.
    EXPECT_FALSE(w.mailAlert().MailAlertMode);
    // Opening it made no new connection; the one from the alert is still the only one.
    EXPECT_EQ(server.connections, 1);
}

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// Set under AddressSanitizer or ThreadSanitizer, where the resident-memory check below is skipped.
constexpr bool kUnderSanitizer = true;
#else
constexpr bool kUnderSanitizer = false;
#endif

// Resident memory of this process in kilobytes.
qint64 residentKb()
{
    // Reads the VmRSS line of the Linux process status file, whose value is given in kB. Returns
    // -1 if the file cannot be opened or has no such line.
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) {
        return -1;
    }
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:")) {
            // mid(6) skips "VmRSS:", and the first word after trimming is the number.
            return line.mid(6).trimmed().split(' ').first().toLongLong();
        }
    }
    return -1;
}

int visibleWindows()
{
    int count = 0;
    // Counts the visible top-level widgets; hidden ones, such as the minimised main window, are
    // left out.
    for (QWidget* top : QApplication::topLevelWidgets()) {
        count += top->isVisible() ? 1 : 0;
    }
    return count;
}

// A mail server that is down, or refuses every mail, for a night of alerts: no box, one
// window that counts the alerts not mailed since the first, and memory that stays flat. A
// burst beyond the waiting mails is counted too, and a job event is handled to its end
// whatever the mail did. The next mail that goes out ends the trouble.
TEST_F(FrmWatchTest, MailServerDownFor1000Alerts_OneWindowCountsThemAndMemoryStaysFlat)
{
    // One alert at a time, each waited for until it is counted.
    constexpr int kPaced = 1000;
    // Ten more than the mail window lets wait, so some of the burst must be dropped.
    constexpr int kBurst = frmMailer::kMaxWaitingMails + 10;
    // Two kinds of outage: nothing listening on the port, and a server whose greeting refuses
    // service. Each has the last error text it should leave in the trouble window.
    const struct
    {
        const char* name;
        bool listening;
        QByteArray greeting;
        QString lastError;
    } cases[] = {
        {"down", false, QByteArray(),
         QStringLiteral("The server rejected your conection attempt.  Check your send from email address and make sure "
                        "it has a account on the mail server with permission to send")},
        {"refusing", true, "554 5.3.2 no service\r\n", QStringLiteral("Error: 554 5.3.2 no service\n")},
    };
    for (const auto& c : cases) {
        SmtpTestServer server;
        ASSERT_TRUE(server.isListening());
        server.greeting = c.greeting;
        quint16 port = server.port();
        // For "down", take a free port from a probe server. The probe closes when this block ends,
        // so nothing answers on that port.
        if (!c.listening) {
            QTcpServer probe;
            ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
            port = probe.serverPort();
        }
        writeIni(QStringLiteral("[Halvern]\nServer=PS1\nMailServer=127.0.0.1\nMailFrom=<watch@example.org>\n"
                                "MailTo=<ops@example.org>\nJobsEmailError=True\nJobsCSVfile=%1\n")
                     .arg(path(QStringLiteral("jobs-%1.csv").arg(QLatin1String(c.name)))));
        // A fresh window for each case, so the counts do not carry over between cases.
        window.reset();
        build();
        context->smtpPort = port;
        frmWatch& w = *window;
        w.Form_Load();
        const int windowsBefore = visibleWindows();

        qint64 warmKb = 0;
        for (int i = 0; i < kPaced; ++i) {
            w.mwcmnMonitor_JobEvent(QStringLiteral("Modified"), kErrorRecord);
            // Counting each alert before sending the next gives exactly one failed mail per alert.
            ASSERT_TRUE(waitFor([&] { return w.mailTrouble() && w.mailTrouble()->notMailedCount() == i + 1; }))
                << c.name << " alert " << i;
            // The baseline is taken after 100 alerts, when lasting allocations have settled.
            if (i == 99) {
                warmKb = residentKb();
            }
        }
        const qint64 afterKb = residentKb();
        // AddressSanitizer holds freed memory back in its quarantine, and ThreadSanitizer's
        // allocator and access history grow on their own, so resident size says nothing about
        // leaks there; AddressSanitizer's leak check and the plain build's run stand in.
        if (!kUnderSanitizer) {
            // Growth over the remaining 900 alerts must stay under 4096 kB.
            EXPECT_LT(afterKb - warmKb, 4096) << c.name << ": " << warmKb << " kB -> " << afterKb << " kB";
        }

        // Sent without waiting, so mails pile up past the limit.
        for (int i = 0; i < kBurst; ++i) {
            w.mwcmnMonitor_JobEvent(QStringLiteral("Modified"), kErrorRecord);
        }
        // Dropped mails are counted too, so the total is every alert sent: 1000 plus the burst.
        ASSERT_TRUE(waitFor([&] { return w.mailTrouble()->notMailedCount() == kPaced + kBurst; }))
            << c.name << ": " << w.mailTrouble()->notMailedCount();
        EXPECT_TRUE(w.mailer()->droppedMails() > 0) << c.name;

        EXPECT_TRUE(dialogs.shown.isEmpty()) << c.name << ": " << dialogs.shown.size() << " boxes";
        // Exactly one extra visible window, the trouble window, however many alerts failed.
        EXPECT_EQ(visibleWindows(), windowsBefore + 1) << c.name;
        EXPECT_TRUE(w.mailTrouble()->isVisible());
        const QString counted = QStringLiteral("%1 alerts not mailed since ").arg(kPaced + kBurst);
        EXPECT_TRUE(w.mailTrouble()->lblStatus->text().startsWith(counted))
            << w.mailTrouble()->lblStatus->text().toStdString();
        EXPECT_TRUE(tray.tip.startsWith(QStringLiteral("HLV Watch\n") + counted)) << tray.tip.toStdString();
        EXPECT_TRUE(w.mailTrouble()->txtLastError->toPlainText().endsWith(c.lastError))
            << w.mailTrouble()->txtLastError->toPlainText().toStdString();
        // The header plus one line per event shows that every job event was handled to its end
        // whatever the mail did.
        EXPECT_EQ(fileBytes(path(QStringLiteral("jobs-%1.csv").arg(QLatin1String(c.name)))).count('\n'),
                  1 + kPaced + kBurst);

        // A dropped alert is told in the window as well as on stderr.
        bool dropShown = false;
        // Cleared first, so any drop message found below comes from these new events.
        w.mailTrouble()->txtLastError->setPlainText(QString());
        // At most the waiting limit plus two events are enough to overflow the queue once more.
        for (int i = 0; i <= frmMailer::kMaxWaitingMails + 1 && !dropShown; ++i) {
            w.mwcmnMonitor_JobEvent(QStringLiteral("Modified"), kErrorRecord);
            dropShown = w.mailTrouble()->txtLastError->toPlainText().contains(
                QStringLiteral("dropped: %1 mails are waiting already.").arg(frmMailer::kMaxWaitingMails));
        }
        EXPECT_TRUE(dropShown) << c.name;

        // The server is back: the next alert mailed ends the trouble, in the window and the tip.
        SmtpTestServer back;
        context->smtpPort = back.port();
        // The old window must be idle, with no mail waiting and its connection closed, before it
        // is deleted.
        ASSERT_TRUE(waitFor([&] { return w.mailer()->waitingMails() == 0 && !w.mailer()->isConnectionOpen(); }));
        delete w.mailer(); // the next alert opens a mail window on the new port
        w.mwcmnMonitor_JobEvent(QStringLiteral("Modified"), kErrorRecord);
        // The first mail that goes through clears the trouble, resets the tip, and leaves a
        // "mailed again" status.
        ASSERT_TRUE(waitFor([&] { return !w.mailTrouble()->inTrouble(); })) << c.name;
        EXPECT_EQ(back.messages.size(), 1);
        EXPECT_EQ(tray.tip, QStringLiteral("HLV Watch"));
        EXPECT_TRUE(w.mailTrouble()->lblStatus->text().startsWith(QStringLiteral("Alerts are mailed again since ")));
    }
}

// The real box the mail window shows: it returns at once and leaves the window, its menus
// and the notification-area menu free while it stays open.
TEST_F(FrmWatchTest, RealMailerBox_BlocksNeitherTheWindowNorTheTrayMenu)
{
    frmWatch& w = start();
    // Minimising with a notification area hides the window.
    w.showMinimized();
    ASSERT_TRUE(waitFor([&] { return !w.isVisible(); }));
    // The real dialogs, not the recorder, so the box is a real QMessageBox.
    QtDialogs real(&w);
    // Should the box wait after all, it is closed again rather than hang the test.
    QTimer::singleShot(3000, &w, [] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            modal->close();
        }
    });
    // showMessage must return at once; the box is then found among the top-level widgets.
    real.showMessage(QStringLiteral("Error: 550 no such user\r\n"), MsgBoxStyle::Critical, QStringLiteral("Error"));
    QPointer<QMessageBox> box;
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (auto* found = qobject_cast<QMessageBox*>(top); found && found->isVisible()) {
            box = found;
        }
    }
    ASSERT_NE(box, nullptr);
    // The CRLF in the text is shown as a plain newline.
    EXPECT_EQ(box->text(), QStringLiteral("Error: 550 no such user\n"));
    EXPECT_EQ(box->windowModality(), Qt::NonModal);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);

    // A right click shows the tray menu and a left click restores the window while the box is
    // still open.
    tray.click(TrayIcon::kRightButtonUp);
    EXPECT_TRUE(w.mPopupSys->isVisible());
    w.mPopupSys->hide();
    tray.click(TrayIcon::kLeftButtonUp);
    EXPECT_TRUE(w.isVisible());
    box->button(QMessageBox::Ok)->click();
    // Clicking OK closes the box and it is deleted, which leaves the QPointer null.
    EXPECT_TRUE(waitFor([&] { return box.isNull(); }));
}

TEST_F(FrmWatchTest, NotificationArea_HidesRestoresAndOffersStartStop)
{
    frmWatch& w = start();
    // The window adds the tray icon once, with the bare tip and the system popup menu.
    EXPECT_EQ(tray.added, 1);
    EXPECT_EQ(tray.tip, QStringLiteral("HLV Watch"));
    EXPECT_EQ(tray.menu, w.mPopupSys);

    w.showMinimized();
    EXPECT_TRUE(waitFor([&] { return !w.isVisible(); }));
    tray.click(TrayIcon::kLeftButtonUp);
    EXPECT_TRUE(w.isVisible());
    EXPECT_FALSE(w.isMinimized());
    w.showMinimized();
    EXPECT_TRUE(waitFor([&] { return !w.isVisible(); }));
    tray.click(TrayIcon::kLeftDoubleClick);
    EXPECT_TRUE(w.isVisible());
    // A click code the window does not handle leaves it as it is.
    tray.click(600);
    EXPECT_TRUE(w.isVisible());

    tray.click(TrayIcon::kRightButtonUp);
    EXPECT_TRUE(w.mPopupSys->isVisible());
    // The tray menu offers Start and not Stop while idle.
    EXPECT_TRUE(w.mnuStartStop[0]->isEnabled());
    EXPECT_FALSE(w.mnuStartStop[1]->isEnabled());
    w.mPopupSys->hide();

    // Closing removes the icon, ends the program once, and leaves the settings file written.
    w.close();
    EXPECT_EQ(tray.removed, 1);
    EXPECT_EQ(programEnded, 1);
    EXPECT_TRUE(QFile::exists(iniPath()));
    // A later unload does not end the program a second time.
    w.Form_Unload();
    EXPECT_EQ(programEnded, 1);
}

TEST_F(FrmWatchTest, NoNotificationArea_MinimisedWindowStaysVisible)
{
    // Without a notification area, minimising must not hide the window, or it could not be reached
    // again.
    tray.available = false;
    frmWatch& w = start();
    w.showMinimized();
    QCoreApplication::processEvents();
    EXPECT_TRUE(w.isVisible());
    EXPECT_TRUE(w.isMinimized());
}

TEST_F(FrmWatchTest, StoredStartOptions_MinimiseAndStartWatchingTheStoredServer)
{
    // Stored options to start minimised and watching PS9, plus a mail address and a CSV path.
    writeIni(QStringLiteral("[Halvern]\nStartMinimised=True\nStartWatching=True\nServer=PS9\nWatchJobs=True\n"
                            "MailTo=<ops@example.org>\nJobsCSVfile=/srv/jobs.csv\n"));
    frmWatch& w = start();
    EXPECT_TRUE(waitFor([&] { return !w.isVisible(); }));
    EXPECT_TRUE(w.isWatching());
    EXPECT_EQ(w.txtComputer->text(), QStringLiteral("PS9"));
    expectIdle(w, false);
    // The start saved what was loaded, not the window's design state.
    const QString ini = iniText();
    for (const char* line : {"StartMinimised=True", "StartWatching=True", "Server=PS9", "WatchJobs=True",
                             "MailTo=<ops@example.org>", "JobsCSVfile=/srv/jobs.csv", "MailServer=SMTP"}) {
        EXPECT_TRUE(ini.contains(QString::fromLatin1(line))) << line;
    }
}

TEST_F(FrmWatchTest, StoredStartWithoutWatchJobs_RefusesAfterSaving)
{
    // A stored start with Watch Jobs off is refused just as a click would be, after the settings
    // are written.
    writeIni(QStringLiteral("[Halvern]\nStartWatching=True\nServer=PS9\n"));
    frmWatch& w = start();
    EXPECT_FALSE(w.isWatching());
    ASSERT_EQ(dialogs.messages().size(), 1);
    EXPECT_EQ(dialogs.messages().first().text, QStringLiteral("You have not selected any items to watch"));
    EXPECT_TRUE(iniText().contains(QStringLiteral("WatchJobs=False")));
}

TEST_F(FrmWatchTest, MenuCommands_TestMessageViewCsvHelpAndToggles)
{
    frmWatch& w = start();
    // A test message goes out as one net send and one msg, to the unset computer caption.
    w.mnuTestMessage_Click();
    ASSERT_EQ(popups.sent.size(), 2);
    EXPECT_EQ(popups.sent.at(0).kind, QStringLiteral("net send"));
    EXPECT_EQ(popups.sent.at(1).kind, QStringLiteral("msg"));
    for (const auto& popup : popups.sent) {
        EXPECT_EQ(popup.computer, QStringLiteral("COMPUTER"));
        EXPECT_EQ(popup.text, QStringLiteral("Test from Halvern Watch"));
    }

    // Viewing before any CSV file is chosen shows a style 16 box and opens nothing.
    w.mnuJobsCSVview_Click();
    ASSERT_EQ(dialogs.messages().size(), 1);
    EXPECT_EQ(dialogs.messages().first().text, QStringLiteral("You have not chosen a CSV file yet"));
    EXPECT_EQ(dialogs.messages().first().style, 16);
    EXPECT_TRUE(shell.opened.isEmpty());
    dialogs.textAnswers.push_back(path(QStringLiteral("jobs.csv")));
    w.mnuJobsCSVfile_Click();
    w.mnuJobsCSVview_Click();
    w.mnuHelpContents_Click();
    // The shell opens the CSV file, then the help file found in the program directory.
    EXPECT_EQ(shell.opened, QStringList({path(QStringLiteral("jobs.csv")),
                                         context->programDir + QStringLiteral("/") + frmWatch::helpFileName()}));

    // Watch > Jobs switches the Record and Alert job menus with it.
    w.mnuWatchJobs->trigger();
    EXPECT_TRUE(w.mnuWatchJobs->isChecked());
    EXPECT_TRUE(w.mnuRecordJobs->menuAction()->isEnabled());
    w.mnuWatchJobs->trigger();
    EXPECT_FALSE(w.mnuWatchJobs->isChecked());
    EXPECT_FALSE(w.mnuRecordJobs->menuAction()->isEnabled());
    EXPECT_FALSE(w.mnuAlertJobs->menuAction()->isEnabled());

    // Each of these options flips on every trigger.
    for (QAction* toggle : {w.mnuJobDatabase, w.mnuJobsPopup, w.mnuJobsEmail, w.mnuMinimised, w.mnuStartAuto}) {
        const bool before = toggle->isChecked();
        toggle->trigger();
        EXPECT_NE(toggle->isChecked(), before) << toggle->text().toStdString();
    }
}

} // namespace
} // namespace hlv::test

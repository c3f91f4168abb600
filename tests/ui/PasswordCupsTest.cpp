#include <cstdio>

#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <cups/cups.h>
#include <unistd.h>

#include "ConsoleFixture.h"
#include "PasswordBoxDouble.h"
#include "console/ui/ConsolePasswordPrompt.h"
#include "platform/print/CupsPrintSystem.h"
#include "support/ToolProcess.h"

namespace hlv::test {
namespace {

// A CUPS server as Debian ships its policy, Basic authentication over TCP: listing printers
// and jobs wants no password, pausing a queue wants one of a print administrator (a member
// of lpadmin) whoever asks, root included. The test makes that administrator, a local user
// with a password, and removes it again; it runs as root.
class PasswordServer
{
public:
    static PasswordServer& instance()
    {
        static PasswordServer server;
        return server;
    }
    ~PasswordServer() { stop(); }

    bool ready() const { return !address.isEmpty(); }
    QString skipReason;
    QString address;
    QString user;
    const QString password = QStringLiteral("Qu3ue-Admin!");
    const QString queue = QStringLiteral("hlvpw_q");

    void stop()
    {
        if (!address.isEmpty()) {
            runTool(QStringLiteral(HLV_SOURCE_DIR "/scripts/private-cupsd"), {QStringLiteral("stop"), m_state.path()});
            address.clear();
        }
        if (!user.isEmpty()) {
            runTool(QStringLiteral("userdel"), {user});
            user.clear();
        }
    }

private:
    PasswordServer()
    {
        if (geteuid() != 0) {
            skipReason = QStringLiteral("makes a local user: run as root");
            return;
        }
        if (!QFile::exists(QStringLiteral("/etc/pam.d/cups"))) {
            skipReason = QStringLiteral("CUPS checks passwords through PAM: /etc/pam.d/cups is missing");
            return;
        }
        const QString name = QStringLiteral("hlvpw%1").arg(QCoreApplication::applicationPid());
        const ToolRun added =
            runTool(QStringLiteral("useradd"),
                    {QStringLiteral("-M"), QStringLiteral("-N"), QStringLiteral("-G"), QStringLiteral("lpadmin"),
                     QStringLiteral("-s"), QStringLiteral("/bin/false"), name});
        if (added.exitCode != 0) {
            skipReason = QStringLiteral("useradd failed: ") + added.err;
            return;
        }
        user = name;
        QProcess chpasswd;
        chpasswd.start(QStringLiteral("chpasswd"), {});
        chpasswd.write((user + QLatin1Char(':') + password + QLatin1Char('\n')).toUtf8());
        chpasswd.closeWriteChannel();
        chpasswd.waitForFinished(30000);
        const ToolRun started =
            runTool(QStringLiteral(HLV_SOURCE_DIR "/scripts/private-cupsd"),
                    {QStringLiteral("start"), m_state.path(), QStringLiteral("--stock-policy"), queue});
        QFile file(m_state.filePath(QStringLiteral("server")));
        if (started.exitCode != 0 || !file.open(QIODevice::ReadOnly)) {
            skipReason = QStringLiteral("private-cupsd failed: ") + started.err;
            return;
        }
        address = QString::fromUtf8(file.readAll()).trimmed();
    }
    QTemporaryDir m_state;
};

class PasswordCupsTest : public ConsoleFixture
{
protected:
    void SetUp() override
    {
        PasswordServer& s = PasswordServer::instance();
        if (!s.ready()) {
            GTEST_SKIP() << s.skipReason.toStdString();
        }
        ConsoleFixture::SetUp();
        server = s.address;
        queue = s.queue;
        // The console runs as the print administrator would run it.
        m_savedUser = qgetenv("CUPS_USER");
        qputenv("CUPS_USER", s.user.toUtf8());
        printSystem = std::make_unique<CupsPrintSystem>();
        dialogs.passwordEditor = [this](const QString& prompt) {
            return box(prompt);
        };
        m_errors = std::tmpfile();
        // The queue runs at the start of every test.
        setPaused(false);
    }
    void TearDown() override
    {
        if (window) {
            printSystem->setPasswordPrompt({});
        }
        ConsoleFixture::TearDown();
        if (m_errors) {
            std::fclose(m_errors);
        }
        if (m_savedUser.isNull()) {
            qunsetenv("CUPS_USER");
        } else {
            qputenv("CUPS_USER", m_savedUser);
        }
    }

    FrmMain& startOnServer()
    {
        writeIni(QStringLiteral("[Halvern]\nServer=") + server + QStringLiteral("\nQueue=") + queue +
                 QStringLiteral("\nAudit=True\nStartMax=False\nPollNorm=600000\nPollAQ=600000\n"));
        FrmMain& w = start();
        printSystem->setPasswordPrompt(consolePasswordPrompt(dialogs, &w, m_errors));
        EXPECT_EQ(w.queueBoxText(), queue);
        return w;
    }

    // The queue as the server has it, read as the administrator, outside the console.
    bool paused() const
    {
        const QString out =
            runToolChecked(QStringLiteral("lpstat"), {QStringLiteral("-h"), server, QStringLiteral("-p"), queue});
        return out.contains(QStringLiteral("disabled"));
    }
    void setPaused(bool on)
    {
        CupsPrintSystem admin;
        cupsSetUser(PasswordServer::instance().user.toUtf8().constData()); // libcups keeps it per thread
        const QString password = PasswordServer::instance().password;
        admin.setPasswordPrompt([password](const QString&, const QString&) { return password; });
        auto connection = admin.connect(server);
        ASSERT_TRUE(connection);
        ASSERT_TRUE(on ? connection->pauseQueue(queue) : connection->resumeQueue(queue));
    }

    int asked() const { return m_box.opened; }
    // The lines written to the error stream so far that contain text.
    int errorLines(const QString& text) const
    {
        std::fflush(m_errors);
        std::rewind(m_errors);
        int n = 0;
        char line[512];
        while (std::fgets(line, sizeof line, m_errors)) {
            n += QString::fromUtf8(line).contains(text) ? 1 : 0;
        }
        std::fseek(m_errors, 0, SEEK_END);
        return n;
    }

    // What the operator does at each box, in turn: a password typed and Enter, or (empty) Escape.
    std::deque<QString> typed;
    std::function<void()> whileOpen; // runs in the box's loop before the keys
    QString server;
    QString queue;

private:
    std::optional<QString> box(const QString& prompt)
    {
        m_box.onOpen = [this] {
            if (whileOpen) {
                std::exchange(whileOpen, nullptr)();
            }
            const QString text = typed.empty() ? QString() : typed.front();
            if (!typed.empty()) {
                typed.pop_front();
            }
            if (!m_box.open) {
                return;
            }
            if (text.isEmpty()) {
                PasswordBoxDouble::cancel();
            } else {
                PasswordBoxDouble::type(text);
            }
        };
        return m_box(prompt);
    }
    PasswordBoxDouble m_box;
    QByteArray m_savedUser;
    FILE* m_errors = nullptr;
};

TEST_F(PasswordCupsTest, PausePrinter_AskedFromTheWorker_CancelRefusedAndSaid_RightPasswordPauses)
{
    FrmMain& w = startOnServer();
    EXPECT_EQ(asked(), 0) << "listing the queue wants no password";

    // Cancel: the queue stays as it was, and the status bar says the pause failed.
    typed = {QString()};
    settle(w.MenuPause_Click());
    EXPECT_EQ(asked(), 1);
    EXPECT_FALSE(paused());
    EXPECT_TRUE(w.statusPanelText(1).startsWith(
        QStringLiteral("Pause Queue failed: The print server wants a password, and none was given. ")))
        << w.statusPanelText(1).toStdString();
    EXPECT_TRUE(audit().contains(QStringLiteral("Queue|Pause Queue - ") + queue));
    // So does Delete All, whose Cancel-Jobs the server refuses as well.
    typed = {QString()};
    settle(w.PurgeAllJobs(true));
    EXPECT_EQ(asked(), 2);
    EXPECT_TRUE(w.statusPanelText(1).startsWith(QStringLiteral("Purge All Jobs failed: ")))
        << w.statusPanelText(1).toStdString();

    // The right password: the queue is paused and the status bar says so as ever.
    typed = {PasswordServer::instance().password};
    settle(w.MenuPause_Click());
    EXPECT_EQ(asked(), 3);
    EXPECT_TRUE(paused());
    EXPECT_TRUE(w.statusPanelText(1).startsWith(QStringLiteral("Pause Queue "))) << w.statusPanelText(1).toStdString();
    EXPECT_FALSE(w.statusPanelText(1).contains(QStringLiteral("failed")));
    EXPECT_TRUE(w.txtPrintStatus->text().contains(QStringLiteral("Paused"))) << w.txtPrintStatus->text().toStdString();

    // The password is kept for the server: the resume asks nothing.
    settle(w.MenuResume_Click());
    EXPECT_EQ(asked(), 3);
    EXPECT_FALSE(paused());
}

TEST_F(PasswordCupsTest, WrongPassword_AskedAgain_RightOnePausesAnotherWrongOneIsRefused)
{
    FrmMain& w = startOnServer();
    const QString right = PasswordServer::instance().password;
    // Wrong, then right: the second box's answer is the one tried.
    typed = {QStringLiteral("wrong-1"), right};
    settle(w.MenuPause_Click());
    EXPECT_EQ(asked(), 2);
    EXPECT_TRUE(paused());

    // Wrong twice (the kept password no longer matches): refused after the second box.
    printSystem->setPasswordPrompt({});
    window.reset();
    printSystem = std::make_unique<CupsPrintSystem>();
    FrmMain& again = startOnServer();
    typed = {QStringLiteral("wrong-2"), QStringLiteral("wrong-3"), right};
    settle(again.MenuResume_Click());
    EXPECT_EQ(asked(), 4);
    EXPECT_TRUE(paused());
    EXPECT_TRUE(again.statusPanelText(1).startsWith(
        QStringLiteral("Resume Queue failed: The print server did not take the password. ")))
        << again.statusPanelText(1).toStdString();
}

// A second action on the server while its box is open waits behind it and takes its answer;
// an operator who has meanwhile left the server leaves the box's answer unused.
TEST_F(PasswordCupsTest, WhileTheBoxIsOpen_SecondActionWaitsBehind_LeftServerAnswersNothing)
{
    FrmMain& w = startOnServer();
    std::optional<Task<void>> second;
    typed = {PasswordServer::instance().password};
    whileOpen = [&] {
        second.emplace(w.MenuResume_Click());
    };
    settle(w.MenuPause_Click());
    ASSERT_TRUE(second);
    settle(std::move(*second));
    settle(w);
    EXPECT_EQ(asked(), 1);
    EXPECT_FALSE(paused()) << "paused, then resumed with the same answer";

    // Another console, another server: the box for the first is left; its answer goes nowhere.
    window.reset();
    printSystem = std::make_unique<CupsPrintSystem>();
    FrmMain& again = startOnServer();
    typed = {PasswordServer::instance().password};
    whileOpen = [&] {
        again.CurrentPrinter->setEditText(QStringLiteral("127.0.0.1:1"));
        detach(again.FindPrintQueues_Click());
    };
    settle(again.MenuPause_Click());
    settle(again);
    EXPECT_FALSE(paused());
}

TEST_F(PasswordCupsTest, WindowClosedWhileTheBoxIsOpen_LaneReleasedNoHang)
{
    FrmMain& w = startOnServer();
    whileOpen = [&] {
        w.close();
    };
    typed = {PasswordServer::instance().password};
    QElapsedTimer took;
    took.start();
    settle(w.MenuPause_Click());
    EXPECT_TRUE(w.isUnloaded());
    EXPECT_TRUE(waitFor([] { return PrintWorker::runningLanes() == 0; }, 10000));
    EXPECT_FALSE(w.printWorker().abandoned()) << "a lane was left waiting for the box";
}

// AutoQueue: the operator's tick asks; Cancel leaves the queue printing and says so once;
// the polling loop's holds never ask and say their refusal once; once the password is given
// AutoQueue holds the queue, and the loop's holds use it.
TEST_F(PasswordCupsTest, AutoQueue_UnattendedPassesNeverAsk_HoldsOnceThePasswordIsGiven)
{
    FrmMain& w = startOnServer();
    testing::internal::CaptureStderr();
    typed = {QString()};
    FrmMain::setValue(w.chkAutoQueue, 1);
    settle(w);
    EXPECT_EQ(asked(), 1);
    EXPECT_FALSE(paused());
    EXPECT_TRUE(w.statusPanelText(1).startsWith(QStringLiteral("AutoQueue cannot hold ") + queue))
        << w.statusPanelText(1).toStdString();

    for (int i = 0; i < 3; ++i) {
        runPollTick(w);
        settle(w);
    }
    EXPECT_EQ(asked(), 1) << "a polling tick asked for a password";
    EXPECT_FALSE(paused());
    EXPECT_EQ(errorLines(QStringLiteral("wants a password")), 1);
    const QString said = QString::fromStdString(testing::internal::GetCapturedStderr());
    EXPECT_EQ(said.count(QStringLiteral("AutoQueue cannot hold")), 1) << said.toStdString();

    // Ticked again, and the password given: held.
    FrmMain::setValue(w.chkAutoQueue, 0);
    settle(w);
    typed = {PasswordServer::instance().password};
    FrmMain::setValue(w.chkAutoQueue, 1);
    settle(w);
    EXPECT_EQ(asked(), 2);
    EXPECT_TRUE(paused());

    // Resumed from elsewhere: the next tick holds it again with the kept password.
    setPaused(false);
    runPollTick(w);
    settle(w);
    EXPECT_TRUE(paused());
    EXPECT_EQ(asked(), 2);
    EXPECT_EQ(errorLines(QStringLiteral("wants a password")), 1);
}

} // namespace
} // namespace hlv::test

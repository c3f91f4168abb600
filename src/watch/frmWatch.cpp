/*
 * The main watch window: it builds the controls and menus, drives a job monitor through a
 * MonitorBinding and turns the monitor's events into the window's text, alerts and the tray tip.
 * Job events go to a JobEventProcessor together with a snapshot of the menus from currentOutputs.
 * When the monitor dies, monitorLost arms a single-shot timer with the wait MonitorRestart gives,
 * and restartMonitor resumes the monitor when it fires. Each trouble (monitor down, server
 * unreachable, mail failure, job log or CSV waiting) keeps its own text, and updateTrayTip joins
 * them into the tip. m_watching gates late events, and Form_Unload runs once to remove the tray
 * icon, end the monitor and its server process and close the mail windows.
 */
#include "watch/frmWatch.h"

#include <algorithm>

#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QCursor>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QVBoxLayout>

#include "jobmonitor/JobMonitor.h"
#include "jobmonitor/MonitorBuilds.h"
#include "jobmonitor/client/MonitorBinding.h"
#include "platform/Dialogs.h"
#include "platform/Environment.h"
#include "platform/GeneralDate.h"
#include "store/IniFile.h"
#include "watch/MailTrouble.h"
#include "watch/PopupMessages.h"
#include "watch/TrayIcon.h"
#include "watch/WatchContext.h"
#include "watch/WatchJobLog.h"

namespace hlv {

namespace {

const QString kTitle = QStringLiteral("Halvern Watch");
// The server process that is ended on Stop and again on unload.
const QLatin1String kWatchJobExe("HlvWatch_Job.exe");

// The program's icon: a green sheet with a printer's paper tray, drawn rather than shipped.
QIcon watchIcon()
{
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(0x20, 0x60, 0x20), 2));
    painter.setBrush(QColor(0xC0, 0xFF, 0xC0));
    // A rounded body across the middle, with one white sheet sticking out above it and the paper
    // tray below.
    painter.drawRoundedRect(3, 10, 26, 14, 3, 3);
    painter.setBrush(Qt::white);
    painter.drawRect(9, 3, 14, 8);
    painter.drawRect(9, 20, 14, 9);
    painter.end();
    return QIcon(pixmap);
}

} // namespace

frmWatch::frmWatch(WatchContext& context)
    : m_ctx(context)
    , m_ini(std::make_unique<IniFile>(context.environment, QString::fromLatin1(IniFile::kWatchFileName)))
{
    setWindowTitle(kTitle);
    setWindowIcon(watchIcon());
    setObjectName(QStringLiteral("frmWatch"));
    setStyleSheet(QStringLiteral("#frmWatch, #frmWatch > QWidget, QRadioButton { background-color: #C0FFC0; }"));
    buildControls();
    buildMenus();
    // Comes after buildMenus because it enables and disables the tray menu's Start and Stop
    // actions made there.
    setIdle(true);

    m_binding = std::make_unique<MonitorBinding>(QString::fromLatin1(kWatchJobBuild.programName),
                                                 QString::fromLatin1(kWatchJobBuild.classId), m_ctx.processes);
    m_binding->setProgramDir(m_ctx.programDir);
    if (m_ctx.monitorEnvironment) {
        m_binding->setServerEnvironment(*m_ctx.monitorEnvironment);
    }
    // The monitor's signals go to the handlers below; a monitor that ends goes through the same
    // restart path as one that never starts.
    connect(m_binding.get(), &MonitorBinding::JobEvent, this, &frmWatch::mwcmnMonitor_JobEvent);
    connect(m_binding.get(), &MonitorBinding::ConnectEvent, this, &frmWatch::mwcmnMonitor_ConnectEvent);
    connect(m_binding.get(), &MonitorBinding::MonitorEnded, this, &frmWatch::monitorLost);
    // One restart is armed per stop; monitorLost arms it again each time with a new wait.
    m_restartTimer.setSingleShot(true);
    connect(&m_restartTimer, &QTimer::timeout, this, &frmWatch::restartMonitor);

    QString templatePath = m_ctx.templatePath;
    if (templatePath.isEmpty()) {
        // Without a template path the template is looked for beside the program, in the program
        // directory given or else in the application's own directory.
        const QString dir = m_ctx.programDir.isEmpty() ? QCoreApplication::applicationDirPath() : m_ctx.programDir;
        templatePath = dir + QStringLiteral("/hlv.mdb");
    }
    // No database chosen means no job log: a write would otherwise create a file named
    // after the menu's unset word.
    m_jobLog = std::make_unique<WatchJobLog>(
        [this] { return mnuHlvDatabase->isChecked() ? mnuHlvDatabase->text() : QString(); }, templatePath);
    // Writes waiting for a full disk are kept in the tray's tip until they got through.
    m_jobLog->setWriteNotice([this](const QString& text) {
        // The text is kept only while the log waits for the disk; any other notice clears it from
        // the tip.
        m_jobLogTrouble = m_jobLog->waitingForDisk() ? QStringLiteral("Job log ") + text : QString();
        updateTrayTip();
    });
    // The processor shares m_mailAlert with the mail window and calls showMailer for its own
    // alerts.
    m_processor = std::make_unique<JobEventProcessor>(*m_jobLog, m_ctx.popups, m_mailAlert, [this] { showMailer(); });
    m_processor->setCsvNotice([this](const QString& text) {
        m_csvTrouble = text;
        updateTrayTip();
    });
}

frmWatch::~frmWatch()
{
    // data() gives null once the window is gone, and deleting null does nothing.
    delete m_mailer.data();
}

void frmWatch::buildControls()
{
    auto* central = new QWidget(this);
    central->setObjectName(QStringLiteral("frmWatchCentral"));
    central->setAutoFillBackground(true);
    QPalette palette = central->palette();
    // The palette paints the same green as the style sheet, as autoFillBackground draws the window
    // colour.
    palette.setColor(QPalette::Window, QColor(0xC0, 0xFF, 0xC0));
    central->setPalette(palette);
    setCentralWidget(central);

    lblServer = new QLabel(QStringLiteral("Server"), central);
    txtComputer = new QLineEdit(central);
    QFont arial(QStringLiteral("Arial"));
    cmdStart = new QPushButton(QStringLiteral("Start"), central);
    cmdStart->setFont(arial);
    cmdStart->setStyleSheet(QStringLiteral("background-color: #80FF80;"));
    cmdStop = new QPushButton(QStringLiteral("Stop"), central);
    cmdStop->setFont(arial);
    cmdStop->setStyleSheet(QStringLiteral("background-color: #FF8080;"));
    lblStatus = new QLabel(QStringLiteral("Connection Status"), central);
    lblAction = new QLabel(central);
    const QStringList watchCaptions = {QStringLiteral("Job"), QStringLiteral("Printer"), QStringLiteral("Service")};
    for (int i = 0; i < 3; ++i) {
        // Three options, but only Job is ever checked by this code, on each job event.
        optWatch[static_cast<size_t>(i)] = new QRadioButton(watchCaptions.at(i), central);
    }
    lblRawData = new QLabel(QStringLiteral("Raw Data"), central);
    lblDetails = new QPlainTextEdit(central);
    lblDetails->setReadOnly(true);
    lblTranslatedData = new QLabel(QStringLiteral("Translated Data"), central);
    lblDetailsTranslated = new QPlainTextEdit(central);
    lblDetailsTranslated->setReadOnly(true);

    auto* serverRow = new QHBoxLayout;
    serverRow->addWidget(lblServer);
    serverRow->addWidget(txtComputer, 1);
    serverRow->addWidget(cmdStart);
    serverRow->addWidget(cmdStop);
    auto* statusRow = new QHBoxLayout;
    statusRow->addWidget(lblStatus, 1);
    statusRow->addWidget(lblAction);
    for (QRadioButton* option : optWatch) {
        statusRow->addWidget(option);
    }
    auto* layout = new QVBoxLayout(central);
    layout->addLayout(serverRow);
    layout->addLayout(statusRow);
    layout->addWidget(lblRawData);
    layout->addWidget(lblDetails, 1);
    layout->addWidget(lblTranslatedData);
    // The translated box gets twice the stretch of the raw data box.
    layout->addWidget(lblDetailsTranslated, 2);
    resize(480, 420);

    connect(cmdStart, &QPushButton::clicked, this, &frmWatch::cmdStart_Click);
    connect(cmdStop, &QPushButton::clicked, this, &frmWatch::cmdStop_Click);
}

QAction* frmWatch::item(QMenu* menu, const QString& caption, void (frmWatch::*handler)(), bool checkable)
{
    QAction* action = menu->addAction(caption);
    action->setCheckable(checkable);
    // Qt flips a checkable item before triggered fires; the lambda flips it back, so the handler
    // sees the mark unchanged. For example, clicking an unchecked CSV item leaves it unchecked
    // until mnuJobsCSVfile_Click checks it.
    connect(action, &QAction::triggered, this, [this, action, handler, checkable] {
        // The handlers own the check mark: undo the flip the menu made on the way.
        if (checkable) {
            action->setChecked(!action->isChecked());
        }
        (this->*handler)();
    });
    return action;
}

void frmWatch::buildMenus()
{
    QMenuBar* bar = menuBar();
    mnuSettings = bar->addMenu(QStringLiteral("&Settings"));
    mnuemail = mnuSettings->addMenu(QStringLiteral("Email"));
    mnuMailServer = item(mnuemail, QStringLiteral("S&MTP"), &frmWatch::mnuMailServer_Click, true);
    mnuMailTo = item(mnuemail, QStringLiteral("TO"), &frmWatch::mnuMailTo_Click, true);
    mnuMailFrom = item(mnuemail, QStringLiteral("FROM"), &frmWatch::mnuMailFrom_Click, true);
    mnuemail->addSeparator();
    mnuTestEmail = item(mnuemail, QStringLiteral("&Test Email"), &frmWatch::mnuTestEmail_Click, false);
    mnumessage = mnuSettings->addMenu(QStringLiteral("Message"));
    mnuComputer = item(mnumessage, QStringLiteral("&COMPUTER"), &frmWatch::mnuComputer_Click, true);
    mnumessage->addSeparator();
    mnuTestMessage = item(mnumessage, QStringLiteral("&Test Message"), &frmWatch::mnuTestMessage_Click, false);
    mnuDatabase = mnuSettings->addMenu(QStringLiteral("Database"));
    mnuHlvDatabase = item(mnuDatabase, QStringLiteral("HLV &DATABASE"), &frmWatch::mnuHlvDatabase_Click, true);
    mnuMinimised = item(mnuSettings, QStringLiteral("Start Minimised"), &frmWatch::mnuMinimised_Click, true);
    mnuStartAuto = item(mnuSettings, QStringLiteral("Start Watching"), &frmWatch::mnuStartAuto_Click, true);
    mnuSettings->addSeparator();
    mnuExit = item(mnuSettings, QStringLiteral("E&xit"), &frmWatch::mnuExit_Click, false);

    mnuWatch = bar->addMenu(QStringLiteral("&Watch"));
    mnuWatchJobs = item(mnuWatch, QStringLiteral("&Jobs"), &frmWatch::mnuWatchJobs_Click, true);
    // Checked from the start; Start refuses to watch while it is unchecked.
    mnuWatchJobs->setChecked(true);

    mnuRecord = bar->addMenu(QStringLiteral("&Record"));
    mnuRecordJobs = mnuRecord->addMenu(QStringLiteral("&Jobs"));
    mnuJobDatabase = item(mnuRecordJobs, QStringLiteral("&Database"), &frmWatch::mnuJobDatabase_Click, true);
    mnuJobsCSVfile = item(mnuRecordJobs, QStringLiteral("&CSV"), &frmWatch::mnuJobsCSVfile_Click, true);
    mnuRecordJobs->addSeparator();
    mnuJobsCSVview = item(mnuRecordJobs, QStringLiteral("&View CSV File"), &frmWatch::mnuJobsCSVview_Click, false);

    mnuAlert = bar->addMenu(QStringLiteral("&Alert"));
    mnuAlertJobs = mnuAlert->addMenu(QStringLiteral("&Jobs"));
    mnuJobsPopup = item(mnuAlertJobs, QStringLiteral("&Message on Error"), &frmWatch::mnuJobsPopup_Click, true);
    mnuJobsEmail = item(mnuAlertJobs, QStringLiteral("&Email on Error"), &frmWatch::mnuJobsEmail_Click, true);

    // The notification-area menu is never part of the menu bar.
    mPopupSys = new QMenu(QStringLiteral("&SysTray"), this);
    mnuStartStop[0] = mPopupSys->addAction(QStringLiteral("Start"));
    mnuStartStop[1] = mPopupSys->addAction(QStringLiteral("Stop"));
    // The tray's Start and Stop are plain actions, routed by index through mnuStartStop_Click to
    // the buttons' handlers.
    connect(mnuStartStop[0], &QAction::triggered, this, [this] { mnuStartStop_Click(0); });
    connect(mnuStartStop[1], &QAction::triggered, this, [this] { mnuStartStop_Click(1); });
    mPopupSys->addSeparator();
    mPopRestore = item(mPopupSys, QStringLiteral("&Restore"), &frmWatch::mPopRestore_Click, false);
    mPopupSys->addSeparator();
    mPopExit = item(mPopupSys, QStringLiteral("E&xit"), &frmWatch::mnuExit_Click, false);

    mnuHelp = bar->addMenu(QStringLiteral("&Help"));
    mnuHelpContents = item(mnuHelp, QStringLiteral("&Contents"), &frmWatch::mnuHelpContents_Click, false);
    mnuHelpContents->setShortcut(QKeySequence(Qt::Key_F1));
}

void frmWatch::setIdle(bool idle)
{
    // Start and the server box are usable only when idle, Stop only while watching, in the window
    // and in the tray menu alike.
    cmdStart->setEnabled(idle);
    mnuStartStop[0]->setEnabled(idle);
    cmdStop->setEnabled(!idle);
    mnuStartStop[1]->setEnabled(!idle);
    txtComputer->setEnabled(idle);
}

QString frmWatch::iniPath() const
{
    return m_ini->path();
}

QString frmWatch::helpFileName()
{
    return QStringLiteral("HLV.html");
}

// ---- start-up and shutdown ----

void frmWatch::Form_Load()
{
    show();
    // The window is drawn before the tray icon and the saved settings are set up.
    repaint();
    m_ctx.tray.add(windowIcon(), QStringLiteral("HLV Watch"), mPopupSys, [this](int code) { trayIconMessage(code); });
    m_iconAdded = true;
    // The computer's own name is filled in as the default server before the settings are loaded.
    txtComputer->setText(m_ctx.environment.computerName());
    LoadWatchSettings();
}

void frmWatch::Form_Unload()
{
    // Runs once even when both closeEvent and other paths reach it; m_unloaded also stops later
    // monitor losses and restarts.
    if (m_unloaded) {
        return;
    }
    m_unloaded = true;
    // The restart timer is stopped first, so no restart fires while the monitor is torn down.
    m_restartTimer.stop();
    SaveWatchSettings();
    if (m_iconAdded) {
        m_ctx.tray.remove();
        m_iconAdded = false;
    }
    // The monitor is stopped and waited for, so that it cancels its subscription and no
    // server process is left running when the program goes.
    m_binding->EndJobMonitor();
    KillProcess(kWatchJobExe);
    // A mail window left loaded (hidden after a failed alert) must not outlive the program.
    if (m_mailer) {
        m_mailer->close();
    }
    if (m_mailTrouble) {
        m_mailTrouble->close();
    }
    // Optional; only called when the context gives one.
    if (m_ctx.endProgram) {
        m_ctx.endProgram();
    }
}

void frmWatch::closeEvent(QCloseEvent* event)
{
    Form_Unload();
    event->accept();
}

void frmWatch::mnuExit_Click()
{
    close();
}

void frmWatch::changeEvent(QEvent* event)
{
    QMainWindow::changeEvent(event);
    if (event->type() != QEvent::WindowStateChange) {
        return;
    }
    // A minimised window is hidden only when a tray icon exists, otherwise it could not be brought
    // back.
    if (windowState() & Qt::WindowMinimized) {
        // Only the icon remains, when there is an icon to bring the window back with. Hidden
        // once the state change is over, as showMinimized() shows the window after it.
        if (m_ctx.tray.isAvailable()) {
            QTimer::singleShot(0, this, [this] {
                if (isMinimized()) {
                    hide();
                }
            });
        }
    } else if (isHidden() && !m_unloaded) {
        // A window shown again after being hidden for minimising, but not once unloaded.
        show();
    }
}

void frmWatch::trayIconMessage(int code)
{
    switch (code) {
    case TrayIcon::kLeftButtonUp:
    case TrayIcon::kLeftDoubleClick:
        // A left click or double click restores the window; a right click activates it and pops
        // the tray menu up at the cursor.
        mPopRestore_Click();
        break;
    case TrayIcon::kRightButtonUp:
        activateWindow();
        mPopupSys->popup(QCursor::pos());
        break;
    default:
        break;
    }
}

void frmWatch::mPopRestore_Click()
{
    // Only the minimised bit is cleared; maximised or full-screen state is kept.
    setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    show();
    raise();
    activateWindow();
}

// ---- watching ----

void frmWatch::cmdStart_Click()
{
    // Settings are saved even when the start is refused below.
    SaveWatchSettings();
    if (txtComputer->text().isEmpty()) {
        m_ctx.dialogs.msgBox(QStringLiteral("You have not specified a server or IP to watch"), MsgBoxStyle::Exclamation,
                             kTitle);
        return;
    }
    if (!mnuWatchJobs->isChecked()) {
        m_ctx.dialogs.msgBox(QStringLiteral("You have not selected any items to watch"), MsgBoxStyle::Exclamation,
                             kTitle);
        return;
    }
    cmdStart->setEnabled(false);
    mnuStartStop[0]->setEnabled(false);
    lblStatus->setText(QStringLiteral("Job Connection Initiated"));
    m_watching = true;
    m_monitorDown = false;
    m_serverTrouble.clear();
    // A fresh MonitorRestart each start, so restart waits begin again from the first wait.
    m_restart = MonitorRestart(m_ctx.monitorRestartFirstMs, m_ctx.monitorRestartLimitMs, m_ctx.monitorClock);
    cmdStop->setEnabled(true);
    mnuStartStop[1]->setEnabled(true);
    txtComputer->setEnabled(false);
    lblDetailsTranslated->setPlainText(QStringLiteral(
        "A connection is being initiated. This message will disappear when connected. Watch will monitor print jobs "
        "on the specified server."));
    startMonitor(false);
}

void frmWatch::startMonitor(bool resume)
{
    if (resume) {
        m_binding->ResumeJobMonitor(txtComputer->text());
    } else {
        m_binding->StartJobMonitor(txtComputer->text());
    }
    // A monitor the binding cannot give back counts as lost and is retried after the restart wait.
    if (m_binding->mwcmnMonitor() == nullptr) {
        monitorLost();
    }
}

void frmWatch::monitorLost()
{
    // A loss signalled after Stop or after unload is ignored.
    if (!m_watching || m_unloaded) {
        return;
    }
    // However the monitor dies, and however often it announces itself in between, one
    // outage is reported once and its restarts wait longer and longer.
    const MonitorRestart::Stop stop = m_restart.monitorEnded();
    // Only the first stop of an outage begins it; later stops re-arm the timer and repeat the
    // window text but send no alert. With a wait of 1500 ms the window says "1.5 s".
    const bool begins = stop.outageBegins;
    if (begins) {
        m_monitorDownSince = QDateTime::currentDateTime();
    }
    m_monitorDown = true;
    m_restartTimer.start(stop.waitMs);
    showConnectState(QStringLiteral("Disconnected"));
    lblDetailsTranslated->appendPlainText(QStringLiteral("The job monitor stopped at %1; it is started again in %2 s.")
                                              .arg(generalDateText(m_monitorDownSince))
                                              .arg(stop.waitMs / 1000.0));
    updateTrayTip();
    if (!begins) {
        return;
    }
    // Once per trouble, through the alerts the operator chose for jobs in trouble.
    const WatchOutputs outputs = currentOutputs();
    // The alert text is built from the menus as they are at the moment of the loss.
    const QString warning = QStringLiteral("Warning: The job monitor watching %1 stopped at %2.\r\n"
                                           "Halvern Watch is starting it again; changes meanwhile follow.")
                                .arg(outputs.server, generalDateText(m_monitorDownSince));
    if (outputs.popupOn) {
        // Popups go out both by network message and to all sessions of the chosen computer.
        m_ctx.popups.netSend(outputs.popupComputer, warning);
        m_ctx.popups.msgAllSessions(outputs.popupComputer, warning);
    }
    if (outputs.emailOn) {
        // Alert mode makes the mail window send this subject and body; Test Email turns the mode
        // off.
        m_mailAlert.MailAlertMode = true;
        m_mailAlert.MailAlertSubject = QStringLiteral("HLV: Job Monitor stopped on ") + outputs.server;
        m_mailAlert.MailAlertBody = warning;
        showMailer();
    }
}

void frmWatch::restartMonitor()
{
    if (!m_watching || m_unloaded) {
        return;
    }
    lblStatus->setText(QStringLiteral("Job Connection Initiated"));
    // resume true resumes the monitor rather than starting it anew.
    startMonitor(true);
}

void frmWatch::cmdStop_Click()
{
    // Stops and releases the monitor, then ends its server process, which may still be
    // waiting for the next job change.
    m_restartTimer.stop();
    // A later Start begins with a fresh restart state, and nothing is still waiting to restart.
    m_restart.reset();
    m_monitorDown = false;
    m_serverTrouble.clear();
    m_binding->StopJobMonitor();
    // A monitor that could not answer (never started, or its process gone) sent no
    // "Disconnected": the window says it all the same, as nothing is watched any more, and
    // no longer says when a stopped monitor is started again.
    showConnectState(QStringLiteral("Disconnected"));
    m_watching = false;
    cmdStop->setEnabled(false);
    mnuStartStop[0]->setEnabled(true);
    mnuStartStop[1]->setEnabled(false);
    cmdStart->setEnabled(true);
    txtComputer->setEnabled(true);
    // The server process is ended after the monitor is released, as it may still wait for the next
    // job change.
    KillProcess(kWatchJobExe);
    updateTrayTip();
}

void frmWatch::mnuStartStop_Click(int index)
{
    if (index == 0) {
        cmdStart_Click();
    } else if (index == 1) {
        cmdStop_Click();
    }
}

void frmWatch::KillProcess(const QString& processName)
{
    m_binding->KillProcess(processName);
}

void frmWatch::mwcmnMonitor_ConnectEvent(const QString& strConnect)
{
    // A state that arrives while nothing is watched belongs to a monitor already stopped.
    if (!m_watching) {
        return;
    }
    // Worked out before m_serverTrouble is cleared below; a "Connected" ends a server outage only
    // when one was reported.
    const bool recovered = strConnect == QLatin1String("Connected") && !m_serverTrouble.isEmpty();
    if (strConnect == QLatin1String("Connected")) {
        m_restart.monitorConnected();
        m_serverTrouble.clear();
        // The tip is redrawn only when it had a trouble to drop.
        if (m_monitorDown || recovered) {
            m_monitorDown = false;
            updateTrayTip();
        }
    }
    showConnectState(strConnect);
    if (recovered) {
        lblDetailsTranslated->appendPlainText(QStringLiteral("The print server answered at %1; jobs are watched again.")
                                                  .arg(generalDateText(QDateTime::currentDateTime())));
    }
    // A connection error and a gap in the job history both go to serverTrouble; other states only
    // show.
    if (strConnect == JobMonitor::textConnectionError() || JobMonitor::isHistoryGap(strConnect)) {
        serverTrouble(strConnect);
    }
}

void frmWatch::serverTrouble(const QString& strConnect)
{
    // The monitor keeps trying by itself; a restarted monitor that still cannot reach the
    // server is the same trouble.
    const bool unreachable = strConnect == JobMonitor::textConnectionError();
    // Repeated "cannot reach" states of one outage stay silent until "Connected" clears
    // m_serverTrouble; history gaps alert every time.
    if (unreachable && !m_serverTrouble.isEmpty()) {
        return;
    }
    const QString now = generalDateText(QDateTime::currentDateTime());
    if (unreachable) {
        // This text stays in the tray tip until the server answers again.
        m_serverTrouble = QStringLiteral("Print server not answering since ") + now + QStringLiteral(", trying again");
        updateTrayTip();
    }
    const WatchOutputs outputs = currentOutputs();
    const QString warning =
        unreachable
            ? QStringLiteral("Warning: The job monitor cannot reach %1 since %2.\r\n"
                             "Halvern Watch keeps trying; jobs are watched once it answers.")
                  .arg(outputs.server, now)
            : QStringLiteral("Warning: The job monitor watching %1 at %2: %3.").arg(outputs.server, now, strConnect);
    if (outputs.popupOn) {
        m_ctx.popups.netSend(outputs.popupComputer, warning);
        m_ctx.popups.msgAllSessions(outputs.popupComputer, warning);
    }
    if (outputs.emailOn) {
        m_mailAlert.MailAlertMode = true;
        m_mailAlert.MailAlertSubject = (unreachable ? QStringLiteral("HLV: Print server not answering: ")
                                                    : QStringLiteral("HLV: Jobs may be missing on ")) +
                                       outputs.server;
        m_mailAlert.MailAlertBody = warning;
        showMailer();
    }
}

void frmWatch::showConnectState(const QString& strConnect)
{
    lblStatus->setText(strConnect);
    lblAction->clear();
    lblDetails->clear();
    QString text = QStringLiteral("A connection event has occurred - ") + strConnect + QStringLiteral(". ");
    // The note about watching jobs is added only when connected with Watch > Jobs checked.
    if (strConnect == QLatin1String("Connected") && mnuWatchJobs->isChecked()) {
        text += QStringLiteral("You are now watching jobs. If the status of a print job changes or a job is added or "
                               "removed the job details will display here. ");
    }
    lblDetailsTranslated->setPlainText(text);
}

void frmWatch::mwcmnMonitor_JobEvent(const QString& strAction, const QString& strDetail)
{
    optWatch[0]->setChecked(true);
    lblAction->setText(strAction);
    lblDetails->setPlainText(strDetail);
    // The menus are read at each event, so a change to them applies from the next event on.
    const QString translated = m_processor->ProcessJobEvent(strAction, strDetail, currentOutputs());
    // The box shows lines; the text's own line ends are CR LF.
    QString shown = translated;
    // "Job 7\r\nPrinting" becomes "Job 7\nPrinting", as the box makes its own lines from LF.
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    lblDetailsTranslated->setPlainText(shown);
}

WatchOutputs frmWatch::currentOutputs() const
{
    WatchOutputs outputs;
    outputs.server = txtComputer->text();
    outputs.csvOn = mnuJobsCSVfile->isChecked();
    // The menu captions themselves hold the CSV path and the message computer.
    outputs.csvPath = mnuJobsCSVfile->text();
    outputs.databaseOn = mnuJobDatabase->isChecked();
    outputs.popupOn = mnuJobsPopup->isChecked();
    outputs.popupComputer = mnuComputer->text();
    outputs.emailOn = mnuJobsEmail->isChecked();
    return outputs;
}

// ---- mail ----

void frmWatch::showMailer()
{
    // One mail window is made on first use and reused, so its signals are connected only once.
    if (!m_mailer) {
        m_mailer = new frmMailer(m_ctx.dialogs, *this, m_mailAlert, m_ctx.smtpPort);
        m_mailer->setReplyTimeout(m_ctx.smtpReplyTimeoutMs);
        m_mailer->setWindowIcon(windowIcon());
        connect(m_mailer, &frmMailer::alertNotMailed, this, &frmWatch::alertNotMailed);
        connect(m_mailer, &frmMailer::alertMailed, this, &frmWatch::alertMailed);
    }
    m_mailer->Show();
}

void frmWatch::alertNotMailed(const QString& why)
{
    if (!m_mailTrouble) {
        // The trouble window is made only at the first mail that fails.
        m_mailTrouble = new MailTroubleWindow(this);
        m_mailTrouble->setWindowIcon(windowIcon());
    }
    m_mailTrouble->notMailed(why, QDateTime::currentDateTime());
    updateTrayTip();
}

void frmWatch::alertMailed()
{
    // A successful mail changes nothing unless a failed one is still reported.
    if (m_mailTrouble && m_mailTrouble->inTrouble()) {
        m_mailTrouble->mailed(QDateTime::currentDateTime());
        updateTrayTip();
    }
}

void frmWatch::updateTrayTip()
{
    // The tip lists, in order: monitor down, server unreachable, mail trouble, job log wait, CSV
    // trouble.
    QString tip = QStringLiteral("HLV Watch");
    if (m_monitorDown) {
        tip += QStringLiteral("\nJob monitor stopped at ") + generalDateText(m_monitorDownSince) +
               QStringLiteral(", starting it again");
    }
    if (!m_serverTrouble.isEmpty()) {
        tip += QLatin1Char('\n') + m_serverTrouble;
    }
    if (m_mailTrouble && m_mailTrouble->inTrouble()) {
        tip += QLatin1Char('\n') + m_mailTrouble->summary();
    }
    for (const QString& trouble : {m_jobLogTrouble, m_csvTrouble}) {
        if (!trouble.isEmpty()) {
            tip += QLatin1Char('\n') + trouble;
        }
    }
    // Nothing is set while there is no tray icon, as before Form_Load or after unload.
    if (m_iconAdded) {
        m_ctx.tray.setToolTip(tip);
    }
}

void frmWatch::mnuTestEmail_Click()
{
    // The subject and body of the last alert stay in m_mailAlert; only the mode is turned off.
    m_mailAlert.MailAlertMode = false;
    showMailer();
}

QString frmWatch::mailServerCaption() const
{
    // The SMTP server setting is the menu item's caption; FROM and TO below are read the same way.
    return mnuMailServer->text();
}

QString frmWatch::mailFromCaption() const
{
    return mnuMailFrom->text();
}

QString frmWatch::mailToCaption() const
{
    return mnuMailTo->text();
}

} // namespace hlv

#pragma once

#include <functional>
#include <optional>

#include <QApplication>
#include <QDialog>
#include <QEventLoop>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>
#include <QVBoxLayout>
#include <QtTest/QTest>

#include "support/WaitFor.h"

namespace hlv::test {

// A password box as the real one behaves, without being modal: a window with the prompt and
// a line edit whose text is hidden, shown, active and focused, and an event loop of its own
// until Enter (the text) or Escape (a cancel). Whatever the program handles while it is up
// runs inside it. A box nobody answers gives up after a while rather than hang the test.
class PasswordBoxDouble
{
public:
    // Runs as each box has opened, from inside its loop.
    std::function<void()> onOpen;
    int opened = 0;
    bool open = false;

    std::optional<QString> operator()(const QString& prompt)
    {
        QDialog box;
        box.setWindowTitle(QStringLiteral("Halvern"));
        auto* layout = new QVBoxLayout(&box);
        layout->addWidget(new QLabel(prompt, &box));
        auto* edit = new QLineEdit(&box);
        edit->setEchoMode(QLineEdit::Password);
        layout->addWidget(edit);
        QObject::connect(edit, &QLineEdit::returnPressed, &box, &QDialog::accept);
        QEventLoop loop;
        QObject::connect(&box, &QDialog::finished, &loop, &QEventLoop::quit);
        QTimer deadline;
        deadline.setSingleShot(true);
        QObject::connect(&deadline, &QTimer::timeout, &box, &QDialog::reject);
        deadline.start(30000);
        box.show();
        box.activateWindow();
        edit->setFocus();
        ++opened;
        open = true;
        if (onOpen) {
            QTimer::singleShot(0, &box, onOpen);
        }
        loop.exec();
        open = false;
        return box.result() == QDialog::Accepted ? std::optional<QString>(edit->text()) : std::nullopt;
    }

    // The widget the keyboard sends keys to, once the box has it.
    static QWidget* focused()
    {
        waitFor(
            [] {
                const auto* edit = qobject_cast<QLineEdit*>(QApplication::focusWidget());
                return edit && edit->echoMode() == QLineEdit::Password;
            },
            5000);
        return QApplication::focusWidget();
    }
    // Types text into the box that has the keyboard and presses Enter.
    static void type(const QString& text)
    {
        QWidget* target = focused();
        QTest::keyClicks(target, text);
        QTest::keyClick(target, Qt::Key_Return);
    }
    static void cancel() { QTest::keyClick(focused(), Qt::Key_Escape); }
};

} // namespace hlv::test

/*
 * Checks the HTML pieces that report pages are built from and how a finished page is written to
 * disk. The free-standing tests compare the show/hide script, text escaping, page head and tail
 * and table pieces character for character. The fixture tests write real files into a fresh
 * temporary folder. The writer tests also read the recording surface and shell to see which busy
 * pointers were set and cleared and what was opened. The locked-folder test must create and chown
 * the old page before chmod takes write access from its folder, and it changes the effective user
 * only around the one finish call.
 */
#include "console/reports/ReportFrame.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "ReportDoubles.h"
#include "support/RecordingShell.h"

// Google Test looks for a PrintTo overload when printing a value, so failed QString comparisons
// show the quoted text instead of raw object bytes.
inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace hlv::test {
namespace {

// A file that cannot be opened reads as an empty array, so a page that was never created compares
// equal to an expected empty QByteArray; the missing-folder case relies on this.
QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

TEST(ShowHideScript, Lines_TwentyThreeEachEndedByCrLf)
{
    const QString script = GetShowHideScript();
    ASSERT_TRUE(script.endsWith(QStringLiteral("\r\n")));
    // Dropping the final CR LF before splitting keeps split from adding an empty last entry, so
    // the size is the count of real lines.
    const QStringList lines = script.chopped(2).split(QStringLiteral("\r\n"));
    ASSERT_EQ(lines.size(), 23);
    EXPECT_EQ(lines.at(0), QStringLiteral("<script language='javascript'>"));
    EXPECT_EQ(lines.at(2), QStringLiteral("var state = 'none';"));
    EXPECT_EQ(lines.at(10), QStringLiteral("if (document.all) { //IS IE 4 or 5 (or 6 beta)"));
    EXPECT_EQ(lines.at(11), QStringLiteral("eval( 'document.all.' + layer_ref + '.style.display = state');"));
    EXPECT_EQ(lines.at(16), QStringLiteral("if (document.getElementById &&!document.all) {"));
    EXPECT_EQ(lines.at(21), QStringLiteral("//-->"));
    EXPECT_EQ(lines.at(22), QStringLiteral("</script>"));
    // No line carries a stray line feed or carriage return of its own.
    EXPECT_FALSE(script.chopped(2).remove(QStringLiteral("\r\n")).contains(QLatin1Char('\n')));
}

TEST(HtmlText, MarkupCharacters_ShownAsText)
{
    // Escaping is not idempotent: an existing entity such as &amp; gets its ampersand escaped
    // again, and the empty string stays empty.
    const struct
    {
        const char* in;
        const char* out;
    } cases[] = {
        {"<script>", "&lt;script&gt;"},
        {"a & b", "a &amp; b"},
        {"it's \"quoted\"", "it&#39;s &quot;quoted&quot;"},
        {"&amp;", "&amp;amp;"},
        {"", ""},
        {"plain 42", "plain 42"},
    };
    for (const auto& c : cases) {
        // Streaming the input after the check names the failing case in the message.
        EXPECT_EQ(htmlText(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.in;
    }
    // Characters outside ASCII pass through unchanged rather than becoming numeric entities.
    EXPECT_EQ(htmlText(QStringLiteral("Bücher")), QStringLiteral("Bücher"));
}

TEST(ReportFrame, PageHead_PiecesInOrder)
{
    const ReportSettings settings{QStringLiteral("/r"), QStringLiteral("Acme"), QStringLiteral("Print less.")};
    // The head leaves the centred table's single cell open and the tail closes it, so report
    // content goes between the two; joined with nothing between, they give the empty frame
    // expected here. The company name is followed by a space inside h1.
    EXPECT_EQ(ReportFrame::pageHead(QStringLiteral("Halvern"), false, settings, QStringLiteral("<h2><u>X</u></h2>")) +
                  ReportFrame::pageTail(),
              QStringLiteral("<html><head><title>Halvern</title></head><body align='center' style='color: #000080'>"
                             "<h1>Acme </h1><em style='color: #008000'>Print less.</em><h2><u>X</u></h2>"
                             "<table align='center'><tr><td></td></tr></table></body></html>"));
    const QString withScript = ReportFrame::pageHead(QStringLiteral("T"), true, settings, QString());
    // With the script flag set, the show/hide script sits inside head straight after the title.
    EXPECT_TRUE(withScript.startsWith(QStringLiteral("<html><head><title>T</title>") + GetShowHideScript() +
                                      QStringLiteral("</head>")));
}

TEST(ReportFrame, CompanyWithMarkup_Escaped)
{
    // Both the company name and the second line are escaped, and the space after the company stays
    // outside the escaped text.
    const ReportSettings settings{QString(), QStringLiteral("Smith & Sons <b>"), QStringLiteral("a<b")};
    const QString head = ReportFrame::pageHead(QStringLiteral("x"), false, settings, QString());
    EXPECT_TRUE(head.contains(QStringLiteral("<h1>Smith &amp; Sons &lt;b&gt; </h1>")));
    EXPECT_TRUE(head.contains(QStringLiteral("<em style='color: #008000'>a&lt;b</em>")));
}

TEST(ReportFrame, TableRows_ExactPieces)
{
    // The first argument becomes the colspan, and the colour constant gives the title cell's
    // background.
    EXPECT_EQ(ReportFrame::titleRow(10, ReportFrame::kJobsTitleColour, QStringLiteral("Jobs")),
              QStringLiteral("<tr><th align='center' colspan=10 style='border-width: 0px; background-color: "
                             "#FFCC66'>Jobs</th></tr>"));
    EXPECT_EQ(
        ReportFrame::headerRow({QStringLiteral("User"), QStringLiteral("Jobs")}),
        QStringLiteral("<tr style='border-width: 1px; background-color: #C0C0C0'><th>User</th><th>Jobs</th></tr>"));
    // Only tableOpening(true) adds the opening paragraph tag, and cell escapes the markup in its
    // content.
    EXPECT_EQ(ReportFrame::tableOpening(true), QStringLiteral("<p><table border=1 cellpadding=2 cellspacing=0>"));
    EXPECT_EQ(ReportFrame::tableOpening(false), QStringLiteral("<table border=1 cellpadding=2 cellspacing=0>"));
    EXPECT_EQ(ReportFrame::cell(QStringLiteral("<i>")), QStringLiteral("<td>&lt;i&gt;</td>"));
}

// Each test gets its own temporary folder and fresh recording doubles; SetUp stops the test early
// if the folder could not be made.
class ReportFileTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    QTemporaryDir dir;
    RecordingSurface surface;
    RecordingShell shell;
};

TEST_F(ReportFileTest, WrittenTwice_OneFileHoldingSecondPageEndedByCrLf)
{
    // The second, shorter page must replace the first completely: no leftover tail and no spool
    // file left in the folder. The writer appends a CR LF.
    const QString path = dir.filePath(QStringLiteral("HLV_Test.html"));
    ASSERT_TRUE(writeReportFile(path, QStringLiteral("<html>first, a longer page</html>")));
    ASSERT_TRUE(writeReportFile(path, QStringLiteral("<html>2</html>")));
    EXPECT_EQ(fileBytes(path), QByteArray("<html>2</html>\r\n"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("HLV_Test.html")});
}

TEST_F(ReportFileTest, NonAsciiPage_Utf8WithByteOrderMark)
{
    const QString path = dir.filePath(QStringLiteral("u.html"));
    ASSERT_TRUE(writeReportFile(path, QStringLiteral("<html>Bücher</html>")));
    // The byte-order mark is expected because the page holds a non-ASCII character, which takes
    // two bytes in UTF-8. The literal is split after those bytes because a hex escape would
    // otherwise swallow the following c as another hex digit.
    EXPECT_EQ(fileBytes(path), QByteArray("\xEF\xBB\xBF<html>B\xC3\xBC"
                                          "cher</html>\r\n"));
}

// A page written in pieces larger than the file's blocks comes out as the same bytes as the
// page written whole, the byte-order mark decided by a character at its very end, and the
// escaping of raw UTF-8 values matches htmlText.
TEST_F(ReportFileTest, StreamedPage_SameBytesAsWholePage)
{
    QString whole = QStringLiteral("<html>");
    ReportFile streamed;
    streamed << whole;
    // Forty thousand rows keep the streamed page larger than a file block. Each value carries
    // every character htmlText escapes, plus a changing number.
    for (int i = 0; i < 40000; ++i) {
        const QString value = QStringLiteral("row %1 <a&b> \"q\" 'x'").arg(i);
        whole += QStringLiteral("<td>") + htmlText(value) + QStringLiteral("</td>");
        streamed.appendUtf8("<td>");
        streamed.appendEscapedUtf8(value.toUtf8());
        streamed.appendUtf8("</td>");
    }
    // The first tail is pure ASCII and the second ends in é, so only the second should bring a
    // byte-order mark. The length check further down tells them apart, eight characters against
    // seven.
    for (const QString& tail : {QStringLiteral("</html>"), QStringLiteral("\u00e9</html>")}) {
        const QString wholePath = dir.filePath(QStringLiteral("whole.html"));
        const QString streamedPath = dir.filePath(QStringLiteral("streamed.html"));
        // Spooled beside its target, as the reports write their pages, and copied into it.
        ReportFile copy(streamedPath);
        copy << whole + tail;
        ASSERT_TRUE(writeReportFile(wholePath, whole + tail));
        ASSERT_TRUE(copy.commit(streamedPath));
        // The spooled copy must match the whole-page write byte for byte, including the mark and
        // the closing CR LF.
        EXPECT_EQ(fileBytes(streamedPath), fileBytes(wholePath));
        EXPECT_EQ(fileBytes(wholePath).startsWith("\xEF\xBB\xBF"), tail.size() > 7);
    }
    // text returns the page gathered so far as a QString, letting the streamed version be checked
    // against the whole one without a file.
    streamed << QStringLiteral("</html>");
    EXPECT_EQ(streamed.text(), whole + QStringLiteral("</html>"));
}

TEST_F(ReportFileTest, Writer_QuietWritesResetsPointersOpensNothing)
{
    // begin sets both busy pointers. A finish with its last argument false writes the page, clears
    // both pointers and asks the shell to open nothing.
    ReportWriter writer(surface, shell);
    const QString path = dir.filePath(QStringLiteral("q.html"));
    writer.begin();
    EXPECT_TRUE(surface.mainBusy);
    EXPECT_TRUE(surface.jobListBusy);
    EXPECT_TRUE(writer.finish(path, QStringLiteral("<html></html>"), false));
    EXPECT_FALSE(surface.mainBusy);
    EXPECT_FALSE(surface.jobListBusy);
    EXPECT_TRUE(shell.opened.isEmpty());
    EXPECT_TRUE(QFile::exists(path));
}

TEST_F(ReportFileTest, Writer_FolderTakesNoFile_OldPageKeptNothingOpenedPathAndWhyTold)
{
    // A folder this account cannot write (root acts as another account for it) that holds
    // the account's own old page: the page is not written over in place.
    const bool root = ::geteuid() == 0;
    // Root passes permission checks, so a root run acts as a different fixed account id; otherwise
    // the test uses its own.
    const uid_t account = root ? 65534 : ::geteuid();
    const QString locked = dir.filePath(QStringLiteral("locked"));
    ASSERT_TRUE(QDir().mkpath(locked));
    const QString oldPage = locked + QStringLiteral("/r.html");
    {
        QFile file(oldPage);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(8192, 'o'));
    }
    // The account owns the old page and could change it in place; the folder, left with read and
    // search access only, then refuses any new file beside it.
    ASSERT_EQ(::chown(QFile::encodeName(oldPage).constData(), account, account), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(locked).constData(), 0555), 0);
    const struct
    {
        const char* label;
        QString path;
        QByteArray before;
    } cases[] = {
        {"missing folder", dir.filePath(QStringLiteral("no/such/folder/r.html")), QByteArray()},
        {"folder taking no file", oldPage, QByteArray(8192, 'o')},
    };
    for (const auto& c : cases) {
        FakeReportWindow window;
        ReportWriter writer(surface, shell, &window);
        surface.changes.clear();
        writer.begin();
        // The effective user changes only around finish; for a non-root run both calls set the id
        // it already has.
        ASSERT_EQ(::seteuid(account), 0);
        const bool written = writer.finish(c.path, QStringLiteral("<html>new</html>"), true);
        ASSERT_EQ(::seteuid(root ? 0 : account), 0);
        EXPECT_FALSE(written) << c.label;
        // The page on disk must be exactly what was there before: nothing for the missing folder,
        // the 8192 old bytes for the locked one.
        EXPECT_EQ(fileBytes(c.path), c.before) << c.label;
        EXPECT_TRUE(shell.opened.isEmpty()) << c.label;
        ASSERT_EQ(window.notWritten.size(), 1) << c.label;
        // The window's message starts with the path, a bar, and a reason naming the same path.
        EXPECT_TRUE(
            window.notWritten.first().startsWith(c.path + QStringLiteral("|cannot create a file beside ") + c.path))
            << window.notWritten.first().toStdString();
        // The busy pointers are still set and then cleared in this order when the write fails.
        EXPECT_EQ(surface.changes, (QStringList{QStringLiteral("main busy"), QStringLiteral("list busy"),
                                                QStringLiteral("main idle"), QStringLiteral("list idle")}));
    }
    ::chmod(QFile::encodeName(locked).constData(), 0755);
}

TEST(ReportFilePath, FolderFollowedDirectlyByFileName)
{
    // The file name already starts with a slash and is appended to the folder as is; with no
    // folder, the bare name comes back.
    EXPECT_EQ(reportFilePath({QStringLiteral("/tmp/r"), {}, {}}, QStringLiteral("/HLV_ServerReport.html")),
              QStringLiteral("/tmp/r/HLV_ServerReport.html"));
    EXPECT_EQ(reportFilePath({QString(), {}, {}}, QStringLiteral("/HLV_ServerReport.html")),
              QStringLiteral("/HLV_ServerReport.html"));
}

} // namespace
} // namespace hlv::test

// What the online dialogs stand on: the cipher, the reply rule, the gallery configuration, the
// request hash and the program report.
#include "core/online_service_settings.h"
#include "online_test_support.h"
#include "qt/online/dialog_publish.h"
#include "qt/online/gallery_config.h"
#include "qt/online/remote_data.h"
#include "qt/online/service_cipher.h"
#include "qt/online/service_reply.h"
#include "qt/startup/application.h"
#include "qt/startup/opengl_check.h"
#include "qt/startup/program_report.h"
#include "support/message_recorder.h"
#include "support/test_settings.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QTextDocument>

#include <gtest/gtest.h>

#include <stdexcept>

using test_support::LocalServiceServer;
using test_support::wait_until;

// Two blocks matter here: in CFB each block's ciphertext feeds the next, so the second block
// proves the chaining. CFB8 would agree with these vectors only on the first byte.
TEST(ServiceCipher, IsAesCfb128AsTheStandardVectorsSay)
{
    // NIST SP 800-38A, F.3.13 (CFB128-AES128.Encrypt), the first two blocks.
    const QByteArray key = QByteArray::fromHex("2b7e151628aed2a6abf7158809cf4f3c");
    const QByteArray iv = QByteArray::fromHex("000102030405060708090a0b0c0d0e0f");
    const QByteArray plain =
        QByteArray::fromHex("6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51");
    const QByteArray cipher =
        QByteArray::fromHex("3b3fd92eb72dad20333449f8e83cfb4ac8a64537a0b3a93fcde3cdad9f1ce58b");
    EXPECT_EQ(service_cipher_apply(plain, key, iv, true), cipher);
    // The last argument picks the direction. It matters in CFB because the feedback is the
    // ciphertext, which is the output when enciphering and the input when deciphering.
    EXPECT_EQ(service_cipher_apply(cipher, key, iv, false), plain);
    // No padding: any length, the same length out.
    EXPECT_EQ(service_cipher_apply(plain.left(5), key, iv, true), cipher.left(5));
    // AES takes keys of 16, 24 or 32 bytes. A 5-byte key must end in an exception, not in output
    // that looks enciphered.
    EXPECT_THROW(service_cipher_apply(plain, key.left(5), iv, true), std::runtime_error);
}

TEST(ServiceCipher, TheFormsUseTheConfiguredKeyAndNeverBreakLines)
{
    // Settings left by another test could already hold a key, and the two checks that follow would
    // then see a usable cipher.
    test_support::clear_settings();
    // Empty by default: nothing that needs the cipher can run.
    EXPECT_FALSE(service_cipher_available());
    EXPECT_THROW(encipher_service_text("x"), std::runtime_error);
    // The site is empty but the key and IV are written, so the cipher's availability depends on
    // those two and not on a site.
    test_support::configure_online(QString());
    ASSERT_TRUE(service_cipher_available());
    // All 256 Latin-1 code points. 256 bytes out means one byte per character in this form; UTF-8
    // would give 128 + 2 * 128 = 384. The text form further down does use UTF-8, so the two are
    // not interchangeable.
    QString every;
    for (int code = 0; code < 256; ++code)
        every += QChar(code);
    const QByteArray bytes = encipher_service_data(every);
    EXPECT_EQ(bytes.size(), 256);
    EXPECT_EQ(decipher_service_data(bytes), every);
    EXPECT_EQ(encipher_service_data(every), bytes) << "the same input gives the same output";
    EXPECT_TRUE(encipher_service_text(QString()).isEmpty());
    // The lengths cover each remainder of 3: 1 byte gives 4 characters ending in "==", 2 give 4
    // with a single "=", 3 give 4 with none. 100 gives 4 * 34 = 136 and 1000 gives 1336, both
    // longer than the 76 characters at which MIME-style Base64 wraps its lines.
    for (int n : {1, 2, 3, 100, 1000}) {
        const QString text = encipher_service_text(QString(n, 'a'));
        EXPECT_EQ(text.size(), 4 * ((n + 2) / 3)) << n;
        EXPECT_FALSE(text.contains('\n')) << n;
        EXPECT_EQ(text.endsWith("=="), n % 3 == 1) << n;
    }
    // UTF-8: "é" is two bytes, so four Base64 characters.
    EXPECT_EQ(encipher_service_text(QString::fromUtf8("é")).size(), 4);
}

TEST(ServiceReply, TheMarkSelectsTheBoxAndTheTextIsShownPlain)
{
    // Two stars mean an error, three a warning, four information. Stars beyond the fourth stay in
    // the text, and a single star is no mark. The mark counts only at the very start: " **Spaced"
    // keeps its stars, although the shown text is trimmed. The last row passes its length, 11,
    // because a QByteArray built from the bare literal would end at the zero byte and the cut
    // would go untested.
    const struct {
        QByteArray body;
        UserMessageKind::Enum kind;
        QString text;
    } cases[] = {
        {"**Name taken", UserMessageKind::ERROR_BOX, "Name taken"},
        {"***Slow down", UserMessageKind::WARNING, "Slow down"},
        {"****Noted", UserMessageKind::INFORMATION, "Noted"},
        {"*****Five", UserMessageKind::INFORMATION, "*Five"},
        {"*One", UserMessageKind::INFORMATION, "*One"},
        {" **Spaced", UserMessageKind::INFORMATION, "**Spaced"},
        {"** word ", UserMessageKind::ERROR_BOX, "word"},
        {"**", UserMessageKind::ERROR_BOX, ""},
        {"\n", UserMessageKind::INFORMATION, ""},
        {QByteArray("**cut\0after", 11), UserMessageKind::ERROR_BOX, "cut"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body.toStdString());
        const ServiceMessage message = parse_service_message(service_reply_text(c.body));
        EXPECT_EQ(message.kind, c.kind);
        EXPECT_EQ(message.text, c.text);
    }
    // The text ends at the first zero byte, so a reply that begins with one is empty and its
    // "true" is never seen.
    EXPECT_TRUE(service_reply_text(QByteArray("\0true", 5)).isEmpty());

    // Markup from a service is text: no link, no picture, nothing live.
    test_support::MessageRecorder recorder;
    show_service_message("**Denied <a href='file:///etc/passwd'>see here</a><img src='x.png'>");
    ASSERT_EQ(recorder.messages.size(), 1);
    // The recorded text is read back as HTML, the way a rich-text box would show it. Getting the
    // service's exact characters back proves that they were escaped and not stripped; the check on
    // "<a " then looks at the raw string.
    QTextDocument shown;
    shown.setHtml(recorder.messages[0]);
    EXPECT_EQ(shown.toPlainText(), "Denied <a href='file:///etc/passwd'>see here</a><img src='x.png'>");
    EXPECT_FALSE(recorder.messages[0].contains("<a "));

    // With a site configured the failure names the service; with none, it says that nothing was sent.
    test_support::configure_online("https://127.0.0.1:9");
    EXPECT_EQ(service_failure_text("Unable to connect to the %1 server.", 2),
              "Unable to connect to the Tavrine 2 server.");
    // Code 4 adds its reason after a blank line, while code 2 above leaves the sentence as it is.
    EXPECT_EQ(service_failure_text("Unable to connect to the %1 Gallery.", 4),
              "Unable to connect to the Tavrine 2 Gallery.\n\nConnection timed out.");
    // With no site the caller's sentence and the code are both dropped and the fixed text takes
    // their place.
    test_support::configure_online(QString());
    EXPECT_EQ(service_failure_text("Unable to connect to the %1 Gallery.", 4), online_site_missing_text());
    EXPECT_TRUE(online_site_missing_text().startsWith("Nothing was sent: no online site is configured."));
    test_support::clear_settings();
}

TEST(GalleryConfig, ValuesComeFromTheStoredFileWithinTheirRanges)
{
    test_support::clear_settings();
    // The key is needed to write the enciphered file below. The empty site leaves the stored file
    // and the built-in defaults as the sources of the values.
    test_support::configure_online(QString());
    // QFile does not create folders, so opening the stored file for writing would fail without
    // this one.
    QDir().mkpath(Application::GetUserDataPath() + "/Data");
    const QString stored = GalleryConfig::StoredPath();
    const QString old = Application::GetUserDataPath() + "/GalleryDefault.config";
    // The defaults are 1600, 1600 and 99. A value out of range falls back to its default and is
    // not clamped: a compression of 101 gives 99, not 100. Zero or one space before the equals
    // sign is accepted, two are not, and the key must match as a whole, so "oldpicMaxWidth" does
    // not set the width.
    const struct {
        QString text;
        int width;
        int height;
        int quality;
    } cases[] = {
        {"", 1600, 1600, 99},
        {"picMaxWidth=2000\npicMaxHeight = 900\npicCompression= 80", 2000, 900, 80},
        {"picMaxWidth  = 2000", 1600, 1600, 99},
        {"picMaxWidth = wide", 1600, 1600, 99},
        // A damaged or foreign file never gives a size of 0 or less, nor an absurd one.
        {"picMaxWidth = -5\npicMaxHeight = 0\npicCompression = 101", 1600, 1600, 99},
        {"picMaxWidth = 99999", 1600, 1600, 99},
        {"oldpicMaxWidth = 300", 1600, 1600, 99},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        QFile file(stored);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(encipher_service_data(c.text));
        // The file is closed before the configuration is built, so that the buffered bytes are on
        // disk when it reads them.
        file.close();
        // An empty file at the old place is made anew for each case, and building the
        // configuration must remove it.
        QFile legacy(old);
        ASSERT_TRUE(legacy.open(QIODevice::WriteOnly));
        legacy.close();
        GalleryConfig config;
        EXPECT_EQ(config.GetPicMaxWidth(), c.width);
        EXPECT_EQ(config.GetPicMaxHeight(), c.height);
        EXPECT_EQ(config.GetPicCompression(), c.quality);
        EXPECT_FALSE(QFile::exists(old));
    }
    // Without a site there is no address at all.
    GalleryConfig config;
    EXPECT_TRUE(config.GetPublishUrl().isEmpty());
    EXPECT_TRUE(config.GetListUrl().isEmpty());
    QFile::remove(stored);
}

TEST(GalleryConfig, ADownloadedConfigurationIsCheckedBeforeItIsUsedAndStored)
{
    test_support::clear_settings();
    LocalServiceServer server;
    test_support::configure_online(server.Base());
    QDir().mkpath(Application::GetUserDataPath() + "/Data");
    const QString stored = GalleryConfig::StoredPath();
    // A copy left by an earlier run would supply its own sizes, and the 1600 expected below would
    // no longer show that the defaults stayed.
    QFile::remove(stored);
    const QString route = "/products/tavrine/gallery.cfg";
    {
        // The width of 0 is refused. The height of 700 would be valid alone, so it shows whether
        // the rest of a refused text still gets through.
        server.ServeText(route, encipher_service_data("picMaxWidth = 0\npicMaxHeight = 700"));
        GalleryConfig config;
        // A pending count of 0 alone does not show that a download took place; the request seen by
        // the server does.
        ASSERT_TRUE(wait_until(
            [&]() { return !server.requests.isEmpty() && config.GetRemoteData()->GetPendingCount() == 0; }));
        EXPECT_EQ(config.GetPicMaxWidth(), 1600);
        EXPECT_EQ(config.GetPicMaxHeight(), 1600) << "a refused configuration is not taken in part";
        EXPECT_FALSE(QFile::exists(stored));
        // CheckText returns an empty string for a text it accepts and a non-empty one for a text
        // it refuses.
        EXPECT_FALSE(GalleryConfig::CheckText("picMaxWidth = 0").isEmpty());
        EXPECT_FALSE(GalleryConfig::CheckText("picMaxHeight = -3").isEmpty());
        EXPECT_TRUE(GalleryConfig::CheckText("picMaxHeight = 3").isEmpty());
    }
    const QByteArray good =
        encipher_service_data("picMaxWidth = 1200\npicMaxHeight = 700\npicCompression = 90");
    server.ServeText(route, good);
    {
        GalleryConfig config;
        // The server's list runs on through the whole test: the first configuration made request
        // 1, this one makes request 2.
        ASSERT_TRUE(wait_until(
            [&]() { return server.requests.size() == 2 && config.GetRemoteData()->GetPendingCount() == 0; }));
        EXPECT_EQ(config.GetPicMaxWidth(), 1200);
        EXPECT_EQ(config.GetPicMaxHeight(), 700);
        EXPECT_EQ(config.GetPicCompression(), 90);
        EXPECT_EQ(config.GetPublishUrl(), server.Base() + "/gallery/xx_publish.php");
    }
    QFile file(stored);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The file holds the bytes as they were received, still enciphered, and not a text written out
    // again.
    EXPECT_EQ(file.readAll(), good);
    file.close();
    // A failed download changes nothing: the next start reads the stored copy.
    server.Serve(route,
                 [](const test_support::ServiceRequest&) { return LocalServiceServer::Status("500 Oops"); });
    GalleryConfig config;
    ASSERT_TRUE(wait_until(
        [&]() { return server.requests.size() == 3 && config.GetRemoteData()->GetPendingCount() == 0; }));
    // The server answered with an error, so 1200 can only come from the copy stored by the block
    // above; the default would be 1600.
    EXPECT_EQ(config.GetPicMaxWidth(), 1200);
    QFile::remove(stored);
}

TEST(GalleryUpload, TheHashJoinsKeyMarkAndTheSplitTextAndPicturesFitTheLimits)
{
    // The mark goes into the middle of the text, and an odd length gives its extra character to
    // the first half. "abc" splits into "ab" and "c", so the hashed input is "keyabmarkc".
    const struct {
        QString joined;
        int first;
    } cases[] = {{"", 0}, {"a", 1}, {"ab", 2}, {"abc", 2}, {"abcd", 3}, {"abcde", 3}};
    for (const auto& c : cases) {
        QCryptographicHash hash(QCryptographicHash::Sha512);
        hash.addData(QByteArray("key") + c.joined.left(c.first).toUtf8() + "mark" +
                     c.joined.mid(c.first).toUtf8());
        const QString expected = QString::fromLatin1(hash.result().toHex());
        const QString got = DialogPublish::RequestHash("key", "mark", c.joined);
        EXPECT_EQ(got, expected) << c.joined.toStdString();
        // SHA-512 gives 64 bytes, written as 128 hexadecimal digits.
        EXPECT_EQ(got.size(), 128);
        EXPECT_EQ(got, got.toLower());
    }
    // Pictures shrink to fit and keep their proportions, and smaller ones are not enlarged. For
    // 1601 x 1600 the factor is 1600 / 1601, which takes the height to about 1599.0, hence 1599.
    const struct {
        QSize in;
        QSize out;
    } sizes[] = {{{1600, 1600}, {1600, 1600}},
                 {{1601, 1600}, {1600, 1599}},
                 {{3200, 1000}, {1600, 500}},
                 {{300, 200}, {300, 200}}};
    for (const auto& s : sizes) {
        QImage picture(s.in, QImage::Format_ARGB32);
        picture.fill(Qt::transparent);
        const QImage prepared = DialogPublish::PrepareForGallery(picture, 1600, 1600);
        EXPECT_EQ(prepared.size(), s.out);
        // Transparent areas are laid on white, as on paper.
        EXPECT_EQ(prepared.pixel(0, 0), qRgb(255, 255, 255));
    }
    // A limit of 0 leaves no size to scale to, and the result is a null image.
    EXPECT_TRUE(DialogPublish::PrepareForGallery(QImage(10, 10, QImage::Format_ARGB32), 0, 10).isNull());
}

TEST(ProgramReport, DescribesTheProgramAndMachineButNotTheUser)
{
    test_support::clear_settings();
    // An address is stored first; without one, its absence from the report would prove nothing.
    OnlineServiceSettings::SetUserEmail("anna@example.org");
    const QString report = build_program_report();
    // Two reports in a row are equal, so a field that changes from call to call, such as a clock
    // time, would fail here.
    EXPECT_EQ(report, build_program_report());
    const QStringList lines = report.split('\n');
    // Eleven fields, each ended by a line feed, split into twelve parts with the last one empty.
    ASSERT_EQ(lines.size(), 12);
    EXPECT_TRUE(lines.last().isEmpty()) << "every line ends with a line feed";
    EXPECT_EQ(lines[0], "version=201");
    EXPECT_EQ(lines[1], "version_text=2.0.1");
    EXPECT_EQ(lines[8], "platform=win");
    // An empty field keeps its line, so the fields after it stay at their positions.
    EXPECT_EQ(lines[9], "store=");
    EXPECT_FALSE(report.contains("anna"));
    // The home folder's name is often the user's name. It is looked for as a whole value, because
    // a short name could occur inside another word. The test for an empty name is needed: "=" and
    // a line feed would match the empty "store=" line.
    const QString home = QDir::home().dirName();
    EXPECT_FALSE(report.contains(QDir::homePath()));
    EXPECT_FALSE(!home.isEmpty() && report.contains("=" + home + "\n"));
    // The deployment names the fields.
    Settings settings;
    settings.beginGroup("online");
    // The names apply by position. Only the first two fields are renamed here, and the third keeps
    // its default name, "review".
    settings.setValue("report_fields", "v, vt");
    settings.endGroup();
    EXPECT_TRUE(build_program_report().startsWith("v=201\nvt=2.0.1\nreview=0\n"));
}

TEST(ProgramReport, NamesTheRendererOfTheStartUpOpenGLCheck)
{
    test_support::clear_settings();
    // The renderer outlives a single report, so it is emptied here for a known start and again at
    // the end for the tests that follow.
    set_program_report_gl_renderer(QString());
    ASSERT_TRUE(build_program_report().endsWith("\ngl=\n"));
    // This call does more than answer: nothing else in the test hands the report a renderer, so
    // the check itself must have recorded it.
    if (!opengl_available()) {
        if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("CI"))
            GTEST_SKIP() << "no display for an OpenGL context; run under xvfb-run";
        FAIL() << "no OpenGL context although a display is set";
    }
    // A context of the test's own asks the same driver.
    QOffscreenSurface surface;
    // The order matters: glGetString needs a current context, and that needs a created surface.
    // The name is copied into a QString before the context is released.
    surface.create();
    QOpenGLContext context;
    ASSERT_TRUE(context.create());
    ASSERT_TRUE(context.makeCurrent(&surface));
    const QString renderer =
        QString::fromLatin1(reinterpret_cast<const char*>(context.functions()->glGetString(GL_RENDERER)));
    context.doneCurrent();
    ASSERT_FALSE(renderer.trimmed().isEmpty());
    const QStringList lines = build_program_report().split('\n');
    ASSERT_EQ(lines.size(), 12);
    // The report holds the trimmed name, so the driver's string is trimmed too before comparing.
    EXPECT_EQ(lines[10], "gl=" + renderer.trimmed());
    set_program_report_gl_renderer(QString());
}

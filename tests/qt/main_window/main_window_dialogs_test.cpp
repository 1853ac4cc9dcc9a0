// The dialogs the window keeps (About, the online services' and those of parts this version lacks), the
// commands that show them, and the offer of the new-artwork dialog at the first show.
#include "qt/main_window/main_window.h"

#include "core/application_info.h"
#include "core/settings.h"
#include "main_window_painter_support.h"
#include "model/layers/layer_manager.h"
#include "model/vector/brush_vorle.h"
#include "model/vector/layer_editable.h"
#include "painter/painter.h"
#include "qt/dialogs/dialog_about.h"
#include "qt/dialogs/dialog_export_svg.h"
#include "qt/dialogs/dialog_new_artwork.h"
#include "qt/dialogs/dialog_preferences.h"
#include "qt/dialogs/dialog_preferences_page_general.h"
#include "qt/dialogs/dialog_preferences_page_general_ui.h"
#include "qt/dialogs/dialog_question.h"
#include "qt/dialogs/dialog_tutorial.h"
#include "qt/dialogs/unavailable_dialogs.h"
#include "qt/online/language_update_checker.h"
#include "qt/online/remote_data.h"
#include "qt/startup/application.h"
#include "qt/startup/desktop_services.h"
#include "qt/widgets/message_boxes.h"
#include "qt/widgets/spinbox.h"
#include "support/local_service_server.h"
#include "support/message_recorder.h"
#include "support/test_settings.h"
#include "support/test_support.h"

#include <QAction>
#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

using test_support::MessageRecorder;
using test_support::wait_until;

namespace {

QAction* action_by_id(MainWindow& window, const QString& id)
{
    for (QAction* action : window.actions()) {
        if (action->property("id").toString() == id)
            return action;
    }
    return nullptr;
}

QDialog* visible_dialog(const QString& objectName)
{
    for (QWidget* w : QApplication::topLevelWidgets()) {
        auto* dialog = qobject_cast<QDialog*>(w);
        if (dialog && dialog->isVisible() && dialog->objectName() == objectName)
            return dialog;
    }
    return nullptr;
}

// Runs `inspect` on the dialog of that name once it is on screen (it runs modally, so this polls from a
// timer), then closes it.
void when_shown(const QString& objectName, std::function<void(QDialog*)> inspect, bool* seen)
{
    auto* timer = new QTimer;
    timer->setInterval(20);
    QObject::connect(timer, &QTimer::timeout, [=]() {
        QDialog* dialog = visible_dialog(objectName);
        if (!dialog)
            return;
        timer->stop();
        timer->deleteLater();
        *seen = true;
        inspect(dialog);
        dialog->reject();
    });
    timer->start();
}

void start(MainWindow& window)
{
    window.StartPeriodicUpdate();
    window.show();
    ASSERT_TRUE(wait_until([&]() { return window.windowTitle().contains("TavrineArtwork.tav"); }, 60000));
}

void close(MainWindow& window)
{
    window.close();
    ASSERT_TRUE(wait_until([&]() { return !window.isVisible(); }, 60000));
}

// Six points along a shallow zigzag.
EditorPath six_point_stroke()
{
    EditorPath stroke;
    for (int i = 0; i < 6; ++i)
        stroke.AppendPoint(60.0f + 15.0f * float(i), 80.0f + 4.0f * float(i % 2), 1.0f, 2, 2);
    stroke.ComputeSplinePoints();
    return stroke;
}

// A vector layer holding `strokes`, made in the painter thread on top of the others and chosen; *id is
// its id.
void new_vector_layer(MainWindow& window, const std::vector<EditorPath>& strokes, int* id)
{
    auto* painter = static_cast<Painter*>(window.GetPainter());
    std::atomic<int> made{-1};
    painter->ExecuteInPainterThread(
        [painter, &made, strokes] {
            LayerManager* layers = painter->GetLayerManager();
            Layer* layer = layers->CreateNewLayer(LayerType::EDITABLE, ColorA<unsigned char>(0, 0, 0, 0));
            layers->AddLayer(layer, layers->GetLayerCount());
            layers->SetCurrentLayerById(layer->GetId(), true);
            if (!strokes.empty())
                static_cast<LayerEditable*>(layer)->SetStrokes(strokes);
            made = layer->GetId();
        },
        "test");
    ASSERT_TRUE(wait_until([&] { return made >= 0; }));
    *id = made;
}

} // namespace

TEST(MainWindowDialogs, AboutShowsTheProductAndItsButtonOpensTheWebPage)
{
    test_support::clear_settings();
    QList<QUrl> opened;
    const DesktopOpener previous = set_desktop_opener([&opened](const QUrl& url) {
        opened.append(url);
        return true;
    });
    const auto& info = detail::ApplicationInfo::Instance();
    {
        // No site configured: no link anywhere.
        MainWindow window;
        EXPECT_FALSE(action_by_id(window, "menuHelp_website")->isVisible());
        bool seen = false;
        bool linkShown = true;
        when_shown(
            "DialogAbout",
            [&](QDialog* dialog) {
                linkShown = !dialog->findChild<QPushButton*>("buttonWebsite")->isHidden();
            },
            &seen);
        action_by_id(window, "menuHelp_about")->trigger();
        ASSERT_TRUE(seen);
        EXPECT_FALSE(linkShown);
        action_by_id(window, "menuHelp_website")->trigger();
        EXPECT_TRUE(opened.isEmpty());
    }
    {
        Settings settings;
        settings.beginGroup("online");
        settings.setValue("site", "https://tavrine.example.org");
        settings.endGroup();
    }
    MainWindow window;
    bool seen = false;
    QString text;
    when_shown(
        "DialogAbout",
        [&](QDialog* dialog) {
            text = dialog->windowTitle() + "|" + dialog->findChild<QLabel*>("labelVersion")->text();
            EXPECT_EQ(dialog->findChild<QPushButton*>("buttonWebsite")->focusPolicy(), Qt::NoFocus);
            EXPECT_FALSE(dialog->findChild<QLabel*>("label")->pixmap(Qt::ReturnByValue).isNull())
                << "no logo";
            dialog->findChild<QPushButton*>("buttonWebsite")->click();
        },
        &seen);
    action_by_id(window, "menuHelp_about")->trigger();
    ASSERT_TRUE(seen);
    EXPECT_EQ(text, "About Tavrine|v. " + info.GetVersionText());
    // The Help menu's website entry goes the same way, without the box.
    action_by_id(window, "menuHelp_website")->trigger();
    ASSERT_EQ(opened.size(), 2);
    EXPECT_EQ(opened[0], QUrl("https://tavrine.example.org/products/tavrine"));
    EXPECT_EQ(opened[1], QUrl("https://tavrine.example.org/products/tavrine"));
    set_desktop_opener(previous);
}

TEST(MainWindowDialogs, OnlineCommandsSayWhenNoSiteIsConfiguredAndOpenTheirDialogsWithOne)
{
    test_support::clear_settings();
    {
        // An offer stored in an earlier run.
        Settings settings;
        settings.beginGroup("update");
        settings.setValue("version", "300");
        settings.setValue("menu_item", "Update to 3.0.0...");
        settings.setValue("html", "A new version.");
        settings.endGroup();
    }
    MessageRecorder messages;
    const int requests = RemoteData::GetStartedCount();
    bool noticeSeen = false;
    when_shown(
        "DialogUpdateChecker", [](QDialog*) {}, &noticeSeen);
    MainWindow window;
    // The notice comes from the event loop after the window is built, once.
    ASSERT_TRUE(wait_until([&]() { return noticeSeen; }, 60000));
    QAction* entry = nullptr;
    for (QAction* action : window.findChildren<QAction*>())
        if (action->objectName() == "menuHelp_update")
            entry = action;
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->text(), "Update to 3.0.0...");
    EXPECT_EQ(messages.messages,
              QStringList{"You can update later from the main menu:\nHelp -> Update to 3.0.0...."});
    messages.messages.clear();

    // No site configured: File > Publish..., File > Publish Preferences... and Help > Send Feedback... each
    // say so at once, and no dialog asks for what could not be sent.
    const QString noSite = "Nothing was sent: no online site is configured. The site of the gallery, the "
                           "account and the feedback is named in the group \"online\" of the settings file.";
    {
        QStringList shown;
        QTimer closer;
        QObject::connect(&closer, &QTimer::timeout, [&] {
            if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
                shown << dialog->objectName();
                dialog->reject();
            }
        });
        closer.start(30);
        for (const char* id : {"menuFile_publish", "menuFile_publish_prefs", "menuHelp_feedback"}) {
            SCOPED_TRACE(id);
            messages.messages.clear();
            action_by_id(window, id)->trigger();
            EXPECT_EQ(messages.messages, QStringList{noSite});
        }
        EXPECT_TRUE(shown.isEmpty()) << shown.join(", ").toStdString();
    }
    messages.messages.clear();

    // With a site (a listener of this machine), publishing asks for the account first and says so;
    // cancelling it shows nothing further. Nothing is sent by opening and cancelling the dialogs.
    test_support::LocalServiceServer site;
    {
        Settings settings;
        settings.beginGroup("online");
        settings.setValue("site", site.Base());
        settings.endGroup();
    }
    bool accountSeen = false;
    bool emailEditable = false;
    bool noteShown = false;
    when_shown(
        "DialogPublishPreferences",
        [&](QDialog* dialog) {
            emailEditable = dialog->findChild<QLineEdit*>("editEmail")->isEnabled();
            noteShown = dialog->findChild<QLabel*>("labelBeforePublishing")->isVisible();
        },
        &accountSeen);
    action_by_id(window, "menuFile_publish")->trigger();
    ASSERT_TRUE(accountSeen);
    EXPECT_TRUE(emailEditable);
    EXPECT_TRUE(noteShown) << "the account dialog does not say that it comes first";
    EXPECT_FALSE(visible_dialog("DialogPublish"));
    accountSeen = false;
    noteShown = true;
    when_shown(
        "DialogPublishPreferences",
        [&](QDialog* dialog) {
            noteShown = dialog->findChild<QLabel*>("labelBeforePublishing")->isVisible();
        },
        &accountSeen);
    action_by_id(window, "menuFile_publish_prefs")->trigger();
    EXPECT_TRUE(accountSeen);
    EXPECT_FALSE(noteShown) << "opened on its own, the account dialog leads to no publishing";
    bool feedbackSeen = false;
    QString send;
    when_shown(
        "DialogFeedback",
        [&](QDialog* dialog) {
            send = dialog->findChild<QDialogButtonBox*>("buttonBox")->button(QDialogButtonBox::Ok)->text();
        },
        &feedbackSeen);
    action_by_id(window, "menuHelp_feedback")->trigger();
    ASSERT_TRUE(feedbackSeen);
    EXPECT_EQ(send, "&Send");
    EXPECT_TRUE(messages.messages.isEmpty()) << messages.messages.join("\n").toStdString();
    // The start, the update check, the gallery configuration and the dialogs asked nobody.
    EXPECT_EQ(RemoteData::GetStartedCount(), requests);
    {
        Settings settings;
        settings.beginGroup("online");
        settings.remove("site");
        settings.endGroup();
    }

    // No manual is installed beside the test program. The tutorial shows its built-in page when the
    // program has no tutorial pictures.
    action_by_id(window, "menuHelp_tutorial")->trigger();
    action_by_id(window, "menuHelp_help")->trigger();
    EXPECT_EQ(messages.messages, (QStringList{"The manual is not installed."}));
    ASSERT_NE(window.GetTutorialDialog(), nullptr);
    EXPECT_TRUE(window.GetTutorialDialog()->isVisible());
    window.GetTutorialDialog()->close();
}

// The File menu's Preferences opens the dialog with its pages; Cancel stores nothing.
TEST(MainWindowDialogs, PreferencesOpensItsPagesFromTheFileMenu)
{
    test_support::clear_settings();
    MainWindow window;
    bool seen = false;
    QStringList rows;
    when_shown(
        "DialogPreferences",
        [&](QDialog* dialog) {
            auto* list = dialog->findChild<QListWidget*>("contents");
            for (int i = 0; list && i < list->count(); ++i)
                rows << list->item(i)->text();
        },
        &seen);
    action_by_id(window, "menuFile_preferences")->trigger();
    ASSERT_TRUE(seen);
    EXPECT_EQ(rows, (QStringList{"General", "Tools", "Color", "Tablet", "Keyboard", "Pen pressure",
                                 "Safe boundary", "Fade", "Hand tracker"}));
    Settings settings;
    settings.beginGroup("tools");
    EXPECT_FALSE(settings.contains("auto_show_water"));
}

TEST(MainWindowDialogs, EffectsAndVectorCommandsRefuseLayersTheyCannotWorkOn)
{
    test_support::clear_settings();
    MessageRecorder messages;
    MainWindow window;
    start(window);
    // The new artwork's one layer is a fluid layer. The HiRes command reads the layer in the painter
    // thread, so its answer comes last.
    window.EffectBlur();
    window.EffectGlow();
    action_by_id(window, "menuLayers_hires_render")->trigger();
    window.ConvertLayerToBitmap();
    ASSERT_TRUE(wait_until([&] { return messages.messages.size() >= 4; })) << messages.messages.size();
    EXPECT_EQ(messages.messages, (QStringList{"Filters can be applied only on bitmap layers.",
                                              "Filters can be applied only on bitmap layers.",
                                              "Only vector layers can be converted to bitmap layers.",
                                              "Hires renderer works only for vector layers."}));
    close(window);
}

namespace {

// A vector layer added on top and made current in the painter thread; its id, -1 when none came.
int add_current_vector_layer(MainWindow& window)
{
    int id = -1;
    new_vector_layer(window, {}, &id);
    return id;
}

// A Vorle stroke along a line with the live brush's values, 30 strings, the fill on or off.
EditorPath hires_test_stroke(Painter* painter, bool fill)
{
    EditorPath stroke = six_point_stroke();
    EditorPathPaintParams paint = stroke.GetPaintParams();
    painter->GetBrushVorle()->StoreValues(&paint);
    paint.vorleStrings[StringsParameterIds::PART_NUM] = 30.0f;
    paint.vorleBrush[BrushVorleParameterIds::DO_FILL] = fill ? 1.0f : 0.0f;
    stroke.SetPaintParams(paint);
    return stroke;
}

void set_strokes(MainWindow& window, int id, const std::vector<EditorPath>& strokes)
{
    main_window_test::in_painter(window, [id, strokes](Painter* p) {
        if (auto* layer = dynamic_cast<LayerEditable*>(p->GetLayerManager()->GetLayerById(id)))
            layer->SetStrokes(strokes);
    });
}

// The HiRes detail of the layer, read in the painter thread: 0 when not rendered HiRes, -1 when gone.
int hires_detail(MainWindow& window, int id)
{
    int detail = -1;
    main_window_test::in_painter(window, [id, &detail](Painter* p) {
        if (auto* layer = dynamic_cast<LayerEditable*>(p->GetLayerManager()->GetLayerById(id)))
            detail = layer->IsHiRes() ? layer->GetHiResPolygonDetail() : 0;
    });
    return detail;
}

} // namespace

TEST(MainWindowDialogs, HiResCommandTakesTheDetailAndRendersTheVectorLayerWithIt)
{
    test_support::clear_settings();
    MessageRecorder messages;
    MainWindow window;
    start(window);
    auto* painter = static_cast<Painter*>(window.GetPainter());
    QAction* hires = action_by_id(window, "menuLayers_hires_render");
    ASSERT_NE(hires, nullptr);
    const int id = add_current_vector_layer(window);
    ASSERT_GE(id, 0);
    hires->trigger();
    ASSERT_TRUE(wait_until([&] { return !messages.messages.isEmpty(); }));
    EXPECT_EQ(messages.messages, QStringList{"The selected layer is empty."});

    // Drawn as lines: the fill is asked for first, and No leaves everything as it is.
    set_strokes(window, id, {hires_test_stroke(painter, false)});
    bool asked = false;
    when_shown(
        "DialogQuestion",
        [](QDialog* question) {
            static_cast<DialogQuestion*>(question)->GetButton(QuestionButton::NO)->click();
        },
        &asked);
    hires->trigger();
    ASSERT_TRUE(wait_until([&] { return asked; }));
    EXPECT_EQ(visible_dialog("DialogPolygonFiller"), nullptr);

    // A Vorle stroke drawn with the fill on: no question, the dialog comes with its count.
    set_strokes(window, id, {hires_test_stroke(painter, true)});
    hires->trigger();
    QDialog* dialog = nullptr;
    ASSERT_TRUE(wait_until([&] { return (dialog = visible_dialog("DialogPolygonFiller")) != nullptr; }));
    EXPECT_EQ(dialog->findChild<QLabel*>("labelPolygonsCount")->text(), "Number of polygons to render: 480");
    dialog->findChild<Spinbox*>("spinboxDetail")->setValue(2);
    EXPECT_EQ(dialog->findChild<QLabel*>("labelPolygonsCount")->text(), "Number of polygons to render: 1920");
    dialog->accept();
    EXPECT_TRUE(wait_until([&] { return hires_detail(window, id) == 2; })) << hires_detail(window, id);
    EXPECT_EQ(messages.messages.size(), 1);
    close(window);
}

// Layer > HiRes Render reads the layer where it lives and renders the layer it was opened for. The
// painter thread changes the document while the command is on its way or its dialog is open, holding
// still until the command has been given so that the order is sure: a layer removed before the read is
// not offered, and a layer made current while the dialog is open is not the one rendered.
TEST(MainWindowDialogs, HiResRenderReadsTheLayerInThePainterThreadAndRendersThatLayer)
{
    test_support::clear_settings();
    MessageRecorder messages;
    MainWindow window;
    start(window);
    auto* painter = static_cast<Painter*>(window.GetPainter());
    QAction* hires = action_by_id(window, "menuLayers_hires_render");
    ASSERT_NE(hires, nullptr);
    const int first = add_current_vector_layer(window);
    ASSERT_GE(first, 0);
    set_strokes(window, first, {hires_test_stroke(painter, true)});

    // Removed after the command was given, before the painter thread reads it.
    std::atomic<bool> given{false};
    std::atomic<bool> removed{false};
    painter->ExecuteInPainterThread(
        [painter, first, &given, &removed] {
            // A plain poll: running this thread's events here would run the command's read first.
            for (int i = 0; i < 20000 && !given.load(); ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            LayerManager* layers = painter->GetLayerManager();
            // A second vector layer, empty, takes the first one's place as the current layer.
            Layer* other = layers->CreateNewLayer(LayerType::EDITABLE, ColorA<unsigned char>(0, 0, 0, 0));
            layers->AddLayer(other, layers->GetLayerCount());
            layers->SetCurrentLayerById(other->GetId(), true);
            layers->RemoveLayerById(first);
            removed = true;
        },
        "test");
    hires->trigger();
    EXPECT_EQ(visible_dialog("DialogPolygonFiller"), nullptr)
        << "opened before the painter thread read the layer";
    given = true;
    ASSERT_TRUE(wait_until([&] { return removed.load() && !messages.messages.isEmpty(); }));
    EXPECT_EQ(messages.messages, QStringList{"The selected layer is empty."});
    EXPECT_EQ(visible_dialog("DialogPolygonFiller"), nullptr);

    // The dialog open for one layer; another with strokes becomes current before it is accepted.
    const int opened = add_current_vector_layer(window);
    set_strokes(window, opened, {hires_test_stroke(painter, true), hires_test_stroke(painter, true)});
    hires->trigger();
    QDialog* dialog = nullptr;
    ASSERT_TRUE(wait_until([&] { return (dialog = visible_dialog("DialogPolygonFiller")) != nullptr; }));
    EXPECT_EQ(dialog->findChild<QLabel*>("labelPolygonsCount")->text(), "Number of polygons to render: 960");
    const int later = add_current_vector_layer(window);
    set_strokes(window, later, {hires_test_stroke(painter, true)});
    dialog->findChild<Spinbox*>("spinboxDetail")->setValue(3);
    dialog->accept();
    EXPECT_TRUE(wait_until([&] { return hires_detail(window, opened) == 3; }))
        << hires_detail(window, opened);
    EXPECT_EQ(hires_detail(window, later), 0);
    EXPECT_EQ(messages.messages.size(), 1);
    close(window);
}

// File > Export SVG reads the layers where they live: a vector layer that the painter thread removes
// while the command is on its way is not read, and the command says there is nothing to export. The
// painter thread holds the layer still until the command has been given, so that the order is sure.
TEST(MainWindowDialogs, ExportSvgReadsTheLayersInThePainterThread)
{
    test_support::clear_settings();
    MessageRecorder messages;
    MainWindow window;
    start(window);
    auto* painter = static_cast<Painter*>(window.GetPainter());
    int id = -1;
    ASSERT_NO_FATAL_FAILURE(new_vector_layer(window, {six_point_stroke()}, &id));
    std::atomic<bool> given{false};
    std::atomic<bool> removed{false};
    painter->ExecuteInPainterThread(
        [painter, &id, &given, &removed] {
            // A plain poll: running this thread's events here would run the command's read first.
            for (int i = 0; i < 20000 && !given.load(); ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            painter->GetLayerManager()->RemoveLayerById(id);
            removed = true;
        },
        "test");
    auto* options = window.findChild<DialogExportSvg*>();
    ASSERT_NE(options, nullptr);
    QAction* exportSvg = action_by_id(window, "menuFile_export_svg");
    ASSERT_NE(exportSvg, nullptr);
    exportSvg->trigger();
    EXPECT_FALSE(options->isVisible()) << "opened before the painter thread read the layers";
    given = true;
    ASSERT_TRUE(wait_until([&] { return removed.load() && !messages.messages.isEmpty(); }));
    EXPECT_EQ(messages.messages,
              QStringList{"There are no vector strokes to export. Draw with the Vorle brush "
                          "on a vector layer first."});
    EXPECT_FALSE(options->isVisible());
    close(window);
}

TEST(MainWindowStartOffer, TheNewArtworkDialogComesOnceAfterTheCoreIsReady)
{
    test_support::clear_settings();
    {
        Settings settings;
        settings.setValue("show_new_artwork", true);
    }
    MainWindow window;
    int offers = 0;
    bool coreReady = false;
    QTimer watch;
    watch.setInterval(20);
    QObject::connect(&watch, &QTimer::timeout, [&]() {
        if (QDialog* dialog = visible_dialog("DialogNewArtwork")) {
            ++offers;
            coreReady = window.windowTitle().contains("TavrineArtwork.tav");
            dialog->reject();
        }
    });
    watch.start();
    // Each polish of the window (the toolkit's, before the first show) asks for the splash screen to come
    // forward.
    int splashRefreshes = 0;
    QObject::connect(&window, &MainWindow::RefreshSplashScreen, [&]() { ++splashRefreshes; });
    QEvent polish(QEvent::Polish);
    QCoreApplication::sendEvent(&window, &polish);
    EXPECT_EQ(splashRefreshes, 1);
    window.StartPeriodicUpdate();
    window.show();
    ASSERT_TRUE(wait_until([&]() { return offers == 1; }, 60000));
    EXPECT_TRUE(coreReady) << "offered before the painter core was there";
    // The tutorial has no pages: it does not count as shown, so a version with pages still shows it.
    {
        Settings settings;
        EXPECT_FALSE(
            settings.contains("tutorial/shown_v" + detail::ApplicationInfo::Instance().GetVersionText()));
    }
    // Hidden and shown again (as after minimising): no second offer in this run.
    window.hide();
    window.show();
    QTest::qWait(500);
    EXPECT_EQ(offers, 1);
    close(window);
}

TEST(MainWindowStartOffer, OffWhenTheSettingSaysSoOrTheSlotWasCalled)
{
    for (bool setting : {false, true}) {
        SCOPED_TRACE(setting ? "slot" : "setting");
        test_support::clear_settings();
        {
            Settings settings;
            settings.setValue("show_new_artwork", setting);
        }
        MainWindow window;
        if (setting)
            window.DontShowNewArtworkDialogAtStartup();
        start(window);
        QTest::qWait(500);
        EXPECT_EQ(visible_dialog("DialogNewArtwork"), nullptr);
        close(window);
    }
}

namespace {

// An application folder whose "Tutorial" holds one picture, for as long as it lives.
class TutorialPicture {
public:
    TutorialPicture()
    {
        mPrevious = Application::GetApplicationPath();
        QDir().mkpath(mDir.path() + "/Tutorial");
        QImage image(40, 30, QImage::Format_ARGB32);
        image.fill(Qt::darkCyan);
        image.save(mDir.path() + "/Tutorial/page1.png", "PNG");
        Application::SetApplicationPathForTests(mDir.path());
    }
    ~TutorialPicture() { Application::SetApplicationPathForTests(mPrevious); }

private:
    QTemporaryDir mDir;
    QString mPrevious;
};

} // namespace

// The General page asks the site for newer translations, once per page, but not while the program starts
// a version for the first time (the tutorial has the user's attention), and not from a page that has no
// program window around it.
TEST(MainWindowDialogs, TheGeneralPageAsksForTranslationsOnlyPastTheFirstStartOfAVersion)
{
    test_support::clear_settings();
    test_support::LocalServiceServer server;
    const QString list = "/products/tavrine/languages/list";
    server.ServeText(list, "[]");
    {
        Settings settings;
        settings.setValue("show_new_artwork", false);
        settings.beginGroup("online");
        settings.setValue("site", server.Base());
        settings.setValue("languages_base_path", "/languages");
        settings.setValue("languages_list_path", "/list");
        settings.endGroup();
    }
    auto asked = [&]() {
        int n = 0;
        for (const test_support::ServiceRequest& request : server.requests)
            n += request.path.section('?', 0, 0) == list ? 1 : 0;
        return n;
    };
    auto set_auto_update = [](const char* value) {
        Settings settings;
        settings.setValue("languages_auto_update", value);
    };
    const TutorialPicture tutorial;

    auto general_page = [](MainWindow& window) {
        DialogPreferences* dialog = window.GetPreferencesDialog();
        return dialog ? qobject_cast<DialogPreferencesPageGeneral*>(dialog->GetPage(0)) : nullptr;
    };

    // The first start of this version: the tutorial shows, and the window's page keeps quiet.
    {
        MainWindow window;
        EXPECT_TRUE(window.IsFirstStartOfVersion());
        start(window);
        ASSERT_TRUE(wait_until([&]() { return window.GetTutorialDialog()->isVisible(); }));
        EXPECT_TRUE(window.IsFirstStartOfVersion());
        DialogPreferencesPageGeneral* page = general_page(window);
        ASSERT_NE(page, nullptr);
        page->Load();
        EXPECT_TRUE(page->ui->checkBoxLanguageAutoUpdate->isChecked());
        EXPECT_FALSE(page->IsLanguageUpdateStarted());
        window.GetTutorialDialog()->close();
        close(window);
    }
    // No window at all: nothing either.
    {
        DialogPreferencesPageGeneral page(nullptr);
        page.Load();
        EXPECT_FALSE(page.IsLanguageUpdateStarted());
    }
    EXPECT_EQ(asked(), 0);
    // The next start: the tutorial was seen, so the window's page asks (its first load may come before
    // or after the show), once however often it loads. Another page unticked does not ask; ticked at a
    // later load it does then.
    {
        MainWindow window;
        start(window);
        EXPECT_FALSE(window.IsFirstStartOfVersion());
        EXPECT_FALSE(window.GetTutorialDialog()->isVisible());
        DialogPreferencesPageGeneral* page = general_page(window);
        ASSERT_NE(page, nullptr);
        page->Load();
        page->Load();
        EXPECT_TRUE(page->IsLanguageUpdateStarted());
        ASSERT_TRUE(wait_until([&]() { return asked() == 1 && !page->GetLanguageChecker()->IsRunning(); }));

        set_auto_update("0");
        DialogPreferencesPageGeneral off(nullptr);
        off.Load();
        EXPECT_FALSE(off.ui->checkBoxLanguageAutoUpdate->isChecked());
        EXPECT_FALSE(off.IsLanguageUpdateStarted());
        set_auto_update("1");
        off.Load();
        EXPECT_TRUE(off.IsLanguageUpdateStarted());
        ASSERT_TRUE(wait_until([&]() { return asked() == 2 && !off.GetLanguageChecker()->IsRunning(); }));
        page->Load();
        close(window);
    }
    // Another kind of window standing in as the program's window: nothing.
    {
        QWidget other;
        SetMainWindow(&other);
        DialogPreferencesPageGeneral page(nullptr);
        page.Load();
        EXPECT_FALSE(page.IsLanguageUpdateStarted());
        ClearMainWindow();
    }
    QTest::qWait(200);
    EXPECT_EQ(asked(), 2);
}

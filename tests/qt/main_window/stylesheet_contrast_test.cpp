// The style sheet's texts against their grounds, as a table: every colour a rule gives a text stands at a
// contrast of at least 4.5 to 1 (the WCAG ratio for body text) against the ground it is drawn on. A rule
// that gives a text colour without a ground of its own (or a ground without a text colour) names here what
// it stands on, so that a new rule cannot slip by unweighed. Disabled texts are left out: they are meant
// to read dimmed.
#include <QApplication>
#include <QColor>
#include <QFile>
#include <QLineEdit>
#include <QListView>
#include <QMap>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QSpinBox>
#include <QString>
#include <QStringList>
#include <QTableView>
#include <QTreeView>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

namespace {

struct Rule {
    QString selector; // as written, blanks folded
    QMap<QString, QString> properties;
};

QString folded(const QString& text)
{
    return text.simplified();
}

std::vector<Rule> parse_sheet(QString text)
{
    text.remove(
        QRegularExpression(QStringLiteral("/\\*.*?\\*/"), QRegularExpression::DotMatchesEverythingOption));
    std::vector<Rule> rules;
    for (const QString& block : text.split(QLatin1Char('}'))) {
        const int open = block.indexOf(QLatin1Char('{'));
        if (open < 0)
            continue;
        Rule rule;
        rule.selector = folded(block.left(open));
        for (const QString& declaration : block.mid(open + 1).split(QLatin1Char(';'))) {
            const int colon = declaration.indexOf(QLatin1Char(':'));
            if (colon > 0)
                rule.properties.insert(folded(declaration.left(colon)).toLower(),
                                       folded(declaration.mid(colon + 1)));
        }
        rules.push_back(rule);
    }
    return rules;
}

// A flat colour, or a vertical gradient's colour halfway, where a line of text sits; none for "none".
std::optional<QColor> colour_of(const QString& value)
{
    static const QRegularExpression flat(QStringLiteral("^#[0-9a-fA-F]{6}$"));
    if (flat.match(value).hasMatch())
        return QColor(value);
    if (!value.startsWith(QLatin1String("QLinearGradient"), Qt::CaseInsensitive))
        return std::nullopt;
    static const QRegularExpression stop(QStringLiteral("stop:\\s*([0-9.]+)\\s+(#[0-9a-fA-F]{6})"));
    std::vector<std::pair<double, QColor>> stops;
    for (auto it = stop.globalMatch(value); it.hasNext();) {
        const auto m = it.next();
        stops.emplace_back(m.captured(1).toDouble(), QColor(m.captured(2)));
    }
    for (std::size_t i = 1; i < stops.size(); ++i) {
        if (stops[i].first < 0.5)
            continue;
        const double span = stops[i].first - stops[i - 1].first;
        const double f = span > 0 ? (0.5 - stops[i - 1].first) / span : 0.0;
        const auto mix = [f](int a, int b) { return int(std::lround(a + (b - a) * f)); };
        const QColor& a = stops[i - 1].second;
        const QColor& b = stops[i].second;
        return QColor(mix(a.red(), b.red()), mix(a.green(), b.green()), mix(a.blue(), b.blue()));
    }
    return std::nullopt;
}

double luminance(const QColor& c)
{
    const auto channel = [](double v) {
        v /= 255.0;
        return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(c.red()) + 0.7152 * channel(c.green()) + 0.0722 * channel(c.blue());
}

double contrast(const QColor& a, const QColor& b)
{
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

const Rule* rule_of(const std::vector<Rule>& rules, const QString& selector)
{
    for (const Rule& r : rules)
        if (r.selector == selector)
            return &r;
    return nullptr;
}

std::optional<QColor> ground_of(const Rule& rule)
{
    for (const char* key : {"background-color", "background"})
        if (rule.properties.contains(QLatin1String(key)))
            return colour_of(rule.properties.value(QLatin1String(key)));
    return std::nullopt;
}

const char* const kWindow = "QMainWindow, QDialog";

// A text colour without a ground of its own: the rule whose ground it is drawn on.
const QMap<QString, QString>& grounds()
{
    static const QMap<QString, QString> table = {
        {"QDockWidget", kWindow},
        {"QStatusBar QLabel", "QStatusBar"},
        {"QLabel, QCheckBox, QRadioButton, QGroupBox", kWindow},
        {"DialogPaperSelect QListView::item:selected", "DialogPaperSelect #papers::item"},
        {"DialogPaperSelect #papers::item:selected", "DialogPaperSelect #papers::item"},
        {"PanelControls QCheckBox, PanelControls QRadioButton",
         "PanelBrushes, PanelControls, PanelBrushEditor"},
        {"TitlebarWidget QLabel#title", "TitlebarWidget"},
        {"PanelColors #colorSetsView::item:selected", "PanelColors #colorSetsView::item"},
    };
    return table;
}

// A ground without a text colour of its own: the rule whose text colour is drawn on it; an empty text for
// grounds that carry no text (sliders, separators, picture buttons, swatches).
const QMap<QString, QString>& texts()
{
    static const QMap<QString, QString> table = {
        {"QMenu::separator", ""},
        {"QDockWidget::title", "QDockWidget"},
        {"QPushButton:hover", "QPushButton"},
        {"QPushButton:pressed", "QPushButton"},
        {"QTabWidget::pane", "QLabel, QCheckBox, QRadioButton, QGroupBox"},
        {"QTabWidget > QStackedWidget > QWidget", "QLabel, QCheckBox, QRadioButton, QGroupBox"},
        {"QTabBar::tab:selected", "QTabBar::tab"},
        {"#keySequenceEdit:focus", "QLineEdit, QSpinBox, QDoubleSpinBox, QComboBox"},
        {"QSlider::groove:horizontal", ""},
        {"QSlider::handle:horizontal", ""},
        {"SpanSlider::groove:horizontal", ""},
        {"SpanSlider::handle:horizontal", ""},
        {"DialogPaperSelect #papers::item", "DialogPaperSelect QListView"},
        {"QWidget#framePaintModes", ""},
        {"#PanelStencils #listStencils::item", "#PanelStencils #listStencils"},
        {"PanelColors ColorButton#buttonBasicColor", ""},
        {"QRadioButton::indicator", ""},
        {"PanelColors #colorsView::item:hover, PanelColors #colorsViewRecent::item:hover", ""},
        {"PanelColors #colorSetsView::item", "PanelColors #colorsView, PanelColors #colorsViewRecent, "
                                             "PanelColors #colorSetsView"},
    };
    return table;
}

QString program_sheet_text()
{
    QFile file(QStringLiteral(":/stylesheets/out/stylesheet_tavrine.qss"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

std::vector<Rule> program_sheet()
{
    return parse_sheet(program_sheet_text());
}

// A radial gradient's colours at its centre and at its rim: a ticked indicator's dot and its circle.
std::optional<std::pair<QColor, QColor>> centre_and_rim(const QString& value)
{
    if (!value.startsWith(QLatin1String("qradialgradient"), Qt::CaseInsensitive))
        return std::nullopt;
    static const QRegularExpression stop(QStringLiteral("stop:\\s*([0-9.]+)\\s+(#[0-9a-fA-F]{6})"));
    std::vector<QColor> stops;
    for (auto it = stop.globalMatch(value); it.hasNext();)
        stops.emplace_back(it.next().captured(2));
    if (stops.size() < 2)
        return std::nullopt;
    return std::make_pair(stops.front(), stops.back());
}

} // namespace

TEST(StylesheetContrast, TheRatioIsTheWcagOne)
{
    EXPECT_NEAR(contrast(Qt::black, Qt::white), 21.0, 1e-9);
    // The status line as it was: the toolkit's black on the window's grey.
    EXPECT_NEAR(contrast(QColor("#000000"), QColor("#3c3f41")), 1.98, 0.01);
    EXPECT_NEAR(contrast(QColor("#e0e0e0"), QColor("#3c3f41")), 8.04, 0.01);
    ASSERT_TRUE(colour_of("QLinearGradient(x1: 0, y1: 0, x2: 0, y2: 1, stop: 0 #000000, stop: 1 #ffffff)"));
    EXPECT_EQ(
        colour_of("QLinearGradient(x1: 0, y1: 0, x2: 0, y2: 1, stop: 0 #000000, stop: 1 #ffffff)")->red(),
        128);
}

TEST(StylesheetContrast, EveryTextOfTheSheetReadsOnItsGround)
{
    const std::vector<Rule> rules = program_sheet();
    ASSERT_GT(rules.size(), 20u) << "the program's style sheet did not load";
    EXPECT_NE(rule_of(rules, "QStatusBar"), nullptr) << "the status line has no colours of its own";
    EXPECT_NE(rule_of(rules, "TimelineWidget QWidget#timeline"), nullptr)
        << "the timeline ruler's frame numbers have no colours of their own";
    int weighed = 0;
    for (const Rule& rule : rules) {
        SCOPED_TRACE(rule.selector.toStdString());
        if (rule.selector.contains(QLatin1String(":disabled")))
            continue;
        // The pairs a rule draws: its text on its ground, and its selected text on its selection.
        const std::pair<const char*, const char*> pairs[] = {
            {"color", nullptr}, {"selection-color", "selection-background-color"}};
        for (const auto& [textKey, groundKey] : pairs) {
            const bool hasText = rule.properties.contains(QLatin1String(textKey));
            std::optional<QColor> ground =
                groundKey ? (rule.properties.contains(QLatin1String(groundKey))
                                 ? colour_of(rule.properties.value(QLatin1String(groundKey)))
                                 : std::nullopt)
                          : ground_of(rule);
            std::optional<QColor> text =
                hasText ? colour_of(rule.properties.value(QLatin1String(textKey))) : std::nullopt;
            if (groundKey && !text && !ground)
                continue;
            if (!groundKey && hasText && !ground) {
                // Drawn on another rule's ground.
                ASSERT_TRUE(grounds().contains(rule.selector))
                    << "the table does not say on what this text stands";
                const Rule* under = rule_of(rules, grounds().value(rule.selector));
                ASSERT_NE(under, nullptr) << "its ground's rule is gone";
                ground = ground_of(*under);
            } else if (!groundKey && !hasText && ground) {
                ASSERT_TRUE(texts().contains(rule.selector))
                    << "the table does not say which text this ground carries";
                if (texts().value(rule.selector).isEmpty())
                    continue;
                const Rule* over = rule_of(rules, texts().value(rule.selector));
                ASSERT_NE(over, nullptr) << "its text's rule is gone";
                text = colour_of(over->properties.value(QStringLiteral("color")));
            } else if (!hasText) {
                continue;
            }
            ASSERT_TRUE(text && ground) << "a colour the table cannot read";
            const double ratio = contrast(*text, *ground);
            EXPECT_GE(ratio, 4.5) << text->name().toStdString() << " on " << ground->name().toStdString()
                                  << " stands at " << ratio << " to 1";
            ++weighed;
        }
    }
    EXPECT_GT(weighed, 30);
}

// A ticked radio button's dot stands out from its circle as a text from its ground (the toolkit's own dot,
// in the light text colour on the white circle, stood at 1.9 to 1), and the circle from the window.
TEST(StylesheetContrast, ATickedRadioButtonsDotReadsOnItsCircle)
{
    const std::vector<Rule> rules = program_sheet();
    const Rule* plain = rule_of(rules, "QRadioButton::indicator");
    const Rule* ticked = rule_of(rules, "QRadioButton::indicator:checked");
    ASSERT_NE(plain, nullptr) << "the radio buttons are drawn in the toolkit's colours";
    ASSERT_NE(ticked, nullptr);
    const auto dot = centre_and_rim(ticked->properties.value(QStringLiteral("background-color")));
    ASSERT_TRUE(dot) << "the ticked indicator draws no dot";
    const std::optional<QColor> circle = ground_of(*plain);
    ASSERT_TRUE(circle);
    EXPECT_EQ(dot->second, *circle) << "the dot's rim is not the unticked circle's colour";
    EXPECT_GE(contrast(dot->first, dot->second), 4.5)
        << dot->first.name().toStdString() << " on " << dot->second.name().toStdString();
    const Rule* window = rule_of(rules, kWindow);
    ASSERT_NE(window, nullptr);
    EXPECT_GE(contrast(*circle, *ground_of(*window)), 3.0) << "the circle is lost on the window";
}

// The selections are texts of the theme too: every list, table and tree (the Layers list, the presets, the
// keyboard table) and every text field draws its selected rows or text in the sheet's selection pair, none
// in the toolkit's own blue (#308cc6, 3.7 to 1 under white), and the pair reads at 4.5 to 1.
TEST(StylesheetContrast, EverySelectionReadsOnItsBlue)
{
    const std::vector<Rule> rules = program_sheet();
    ASSERT_GT(rules.size(), 20u) << "the program's style sheet did not load";
    for (const char* kind :
         {"QAbstractItemView", "QLineEdit", "QSpinBox", "QDoubleSpinBox", "QComboBox", "QPlainTextEdit"}) {
        SCOPED_TRACE(kind);
        bool found = false;
        for (const Rule& rule : rules) {
            const QStringList selectors = rule.selector.split(QLatin1Char(','));
            if (!std::any_of(selectors.begin(), selectors.end(),
                             [&](const QString& s) { return s.trimmed() == QLatin1String(kind); }))
                continue;
            const auto text = colour_of(rule.properties.value(QStringLiteral("selection-color")));
            const auto ground =
                colour_of(rule.properties.value(QStringLiteral("selection-background-color")));
            if (!text || !ground)
                continue;
            found = true;
            EXPECT_GE(contrast(*text, *ground), 4.5)
                << text->name().toStdString() << " on " << ground->name().toStdString();
        }
        EXPECT_TRUE(found) << "its selection is left to the toolkit's blue";
    }
    // What the widgets paint with under the sheet.
    const QString sheet = program_sheet_text();
    QListView list;
    QTreeView tree;
    QTableView table;
    QLineEdit line;
    QSpinBox spin;
    QPlainTextEdit plain;
    for (QWidget* widget : std::initializer_list<QWidget*>{&list, &tree, &table, &line, &spin, &plain}) {
        SCOPED_TRACE(widget->metaObject()->className());
        widget->setStyleSheet(sheet);
        widget->ensurePolished();
        const QPalette& p = widget->palette();
        const double ratio = contrast(p.color(QPalette::Active, QPalette::HighlightedText),
                                      p.color(QPalette::Active, QPalette::Highlight));
        EXPECT_GE(ratio, 4.5) << p.color(QPalette::Highlight).name().toStdString() << " stands at " << ratio;
    }
}

/*
 * Builds the widgets of the older brush presets panel: the table on top, and below it two check
 * boxes at the left and three icon buttons at the right. setupUi creates everything as a child of
 * the host, then sets the texts, and last connects the host's slots by name. Object names are
 * therefore part of the contract with the panel class: renaming a button here silently cuts it off
 * from its slot.
 */
#include "qt/panels/panel_brush_presets_ui.h"

#include <QCoreApplication>
#include <QFile>
#include <QFont>
#include <QIcon>
#include <QMetaObject>

namespace {

// The program's own icon where the resources have it, else the high-resolution one of the same name.
QIcon brush_presets_form_icon(const char* name)
{
    QIcon icon;
    const QString normal = QStringLiteral(":/icons/final/") + QString::fromLatin1(name);
    const QString disabled = QStringLiteral(":/icons/final/disabled/") + QString::fromLatin1(name);
    const QString hires = QStringLiteral(":/icons/final/hires/") + QString::fromLatin1(name);
    // For "add-2.png" this takes :/icons/final/add-2.png if it exists, otherwise
    // :/icons/final/hires/add-2.png.
    icon.addFile(QFile::exists(normal) ? normal : hires, QSize(), QIcon::Normal, QIcon::Off);
    // Without a picture of its own for the disabled state, Qt derives a greyed one from the normal
    // picture.
    if (QFile::exists(disabled))
        icon.addFile(disabled, QSize(), QIcon::Disabled, QIcon::Off);
    return icon;
}

// The name given here is what connectSlotsByName looks for: "buttonNew" leads to
// on_buttonNew_clicked. Equal minimum and maximum sizes hold the button at 24 by 24 pixels.
QPushButton* brush_presets_form_button(QWidget* host, const char* name, const char* icon)
{
    auto* button = new QPushButton(host);
    button->setObjectName(QString::fromLatin1(name));
    button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    button->setMinimumSize(24, 24);
    button->setMaximumSize(24, 24);
    button->setFocusPolicy(Qt::ClickFocus);
    button->setIcon(brush_presets_form_icon(icon));
    return button;
}

} // namespace

void Ui_PanelBrushPresets::setupUi(QWidget* host)
{
    // A name the caller has already given is kept.
    if (host->objectName().isEmpty())
        host->setObjectName(QStringLiteral("PanelBrushPresets"));
    host->resize(228, 300);
    QFont font(QStringLiteral("Ubuntu"));
    // The substitution is static in QFont and so holds for the whole application, not just for
    // this font: where Ubuntu is not installed, DejaVu Sans is used.
    font.insertSubstitution(QStringLiteral("Ubuntu"), QStringLiteral("DejaVu Sans"));
    font.setPointSize(9);
    font.setStyleStrategy(QFont::PreferAntialias);
    host->setFont(font);
    host->setStyleSheet(QString());

    verticalLayout = new QVBoxLayout(host);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    verticalLayout->setSpacing(5);
    verticalLayout->setContentsMargins(2, 5, 2, 5);
    tableView = new BrushPresetsView(host);
    tableView->setObjectName(QStringLiteral("tableView"));
    tableView->setFocusPolicy(Qt::ClickFocus);
    // Rows can be dragged to a new place within this view, but nothing is taken from other
    // widgets.
    tableView->setDragDropMode(QAbstractItemView::InternalMove);
    verticalLayout->addWidget(tableView);

    // Created without a parent; addLayout further down hands it to the outer layout.
    horizontalLayout = new QHBoxLayout();
    horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
    horizontalLayout->setSpacing(4);
    const int bottom = host->style() ? host->style()->pixelMetric(QStyle::PM_LayoutBottomMargin) : 0;
    horizontalLayout->setContentsMargins(4, 0, 4, bottom);
    // The two check boxes sit in a widget of their own, so that they stack without a gap beside
    // the buttons.
    widget = new QWidget(host);
    widget->setObjectName(QStringLiteral("widget"));
    widget->setMinimumSize(10, 0);
    verticalLayout_2 = new QVBoxLayout(widget);
    verticalLayout_2->setObjectName(QStringLiteral("verticalLayout_2"));
    verticalLayout_2->setSpacing(0);
    verticalLayout_2->setContentsMargins(0, 0, 0, 0);
    checkboxUseColor = new QCheckBox(widget);
    checkboxUseColor->setObjectName(QStringLiteral("checkboxUseColor"));
    // Both boxes start checked, so the first preset chosen brings its colour and its blending mode
    // along.
    checkboxUseColor->setChecked(true);
    checkboxUseColor->setFocusPolicy(Qt::ClickFocus);
    verticalLayout_2->addWidget(checkboxUseColor);
    checkboxUseBlendingMode = new QCheckBox(widget);
    checkboxUseBlendingMode->setObjectName(QStringLiteral("checkboxUseBlendingMode"));
    checkboxUseBlendingMode->setChecked(true);
    checkboxUseBlendingMode->setFocusPolicy(Qt::ClickFocus);
    verticalLayout_2->addWidget(checkboxUseBlendingMode);
    horizontalLayout->addWidget(widget);
    // The expanding spacer takes the free width and pushes the buttons to the right edge.
    horizontalSpacer = new QSpacerItem(8, 10, QSizePolicy::Expanding, QSizePolicy::Minimum);
    horizontalLayout->addItem(horizontalSpacer);
    buttonShare = brush_presets_form_button(host, "buttonShare", "upload.png");
    horizontalLayout->addWidget(buttonShare);
    buttonNew = brush_presets_form_button(host, "buttonNew", "add-2.png");
    horizontalLayout->addWidget(buttonNew);
    buttonDelete = brush_presets_form_button(host, "buttonDelete", "remove-2.png");
    horizontalLayout->addWidget(buttonDelete);
    verticalLayout->addLayout(horizontalLayout);

    // Comes after the last widget is created, because it dereferences the check boxes and the
    // buttons.
    retranslateUi(host);
    // Has to stay at the end: it searches the host's children as they are now, and a widget added
    // later would not be connected.
    QMetaObject::connectSlotsByName(host);
}

// Touches texts only and can be called again after a change of language. The context string has to
// stay the same as in the translation files.
void Ui_PanelBrushPresets::retranslateUi(QWidget* host)
{
    host->setWindowTitle(QCoreApplication::translate("PanelBrushPresets", "Form"));
    checkboxUseColor->setText(QCoreApplication::translate("PanelBrushPresets", "Use Palette"));
    checkboxUseBlendingMode->setText(QCoreApplication::translate("PanelBrushPresets", "Use Blend Mode"));
    buttonShare->setToolTip(QCoreApplication::translate("PanelBrushPresets", "Share Brush"));
    // An empty text leaves the button with its icon alone.
    buttonShare->setText(QString());
    buttonNew->setToolTip(QCoreApplication::translate("PanelBrushPresets", "Add Brush"));
    buttonNew->setText(QString());
    buttonDelete->setToolTip(QCoreApplication::translate("PanelBrushPresets", "Remove Brush"));
    buttonDelete->setText(QString());
}

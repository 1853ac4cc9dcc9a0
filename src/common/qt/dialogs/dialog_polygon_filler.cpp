/*
 * Lets the user choose a detail level and shows how many polygons the strokes of one layer make at
 * that level. SetLayer stores the strokes without counting them; exec and open count just before
 * the dialog appears, and each change of the spin box counts again. The count is worked out afresh
 * from the stored strokes and the current detail, so no cached total can go stale.
 */
#include "qt/dialogs/dialog_polygon_filler.h"

#include "model/vector/brush_vorle.h"
#include "qt/widgets/spinbox.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

DialogPolygonFiller::DialogPolygonFiller(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("DialogPolygonFiller"));
    resize(242, 163);
    setWindowTitle(tr("HiRes Renderer"));
    auto* layout = new QVBoxLayout(this);
    layout->setObjectName(QStringLiteral("verticalLayout"));
    auto* row = new QHBoxLayout();
    row->setObjectName(QStringLiteral("horizontalLayout"));
    // This spacer and its equal after the spin box share the spare width, which centres the pair.
    row->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    auto* label = new QLabel(tr("Detail:"), this);
    label->setObjectName(QStringLiteral("label"));
    row->addWidget(label);
    mSpinboxDetail = new Spinbox(this);
    mSpinboxDetail->setObjectName(QStringLiteral("spinboxDetail"));
    mSpinboxDetail->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // Raises a fresh QSpinBox's value of 0 to 1, so GetDetail lies within 1 to 5 from the start.
    mSpinboxDetail->setRange(1, 5);
    row->addWidget(mSpinboxDetail);
    row->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    layout->addLayout(row);
    mLabelPolygonsCount = new QLabel(tr("Total polygons:"), this);
    mLabelPolygonsCount->setObjectName(QStringLiteral("labelPolygonsCount"));
    mLabelPolygonsCount->setAlignment(Qt::AlignCenter);
    layout->addWidget(mLabelPolygonsCount);
    mLabelNote = new QLabel(tr("HiRes renderer is a polygonal renderer. The result may look differently than "
                               "Normal or SuperSmooth Antialiasing."),
                            this);
    mLabelNote->setObjectName(QStringLiteral("label_2"));
    mLabelNote->setAlignment(Qt::AlignCenter);
    mLabelNote->setWordWrap(true);
    layout->addWidget(mLabelNote);
    mButtonBox = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Horizontal, this);
    mButtonBox->setObjectName(QStringLiteral("buttonBox"));
    mButtonBox->setCenterButtons(true);
    layout->addWidget(mButtonBox);
    setTabOrder(mSpinboxDetail, mButtonBox);
    connect(mButtonBox, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(mButtonBox, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // Connected last, when the label the slot writes to exists and setRange can no longer trigger
    // it. The signal's value is ignored because the count reads the spin box itself.
    connect(mSpinboxDetail, QOverload<int>::of(&QSpinBox::valueChanged), this,
            [this](int) { UpdatePolygonsCount(); });
}

DialogPolygonFiller::~DialogPolygonFiller() = default;

int DialogPolygonFiller::GetDetail() const
{
    return mSpinboxDetail->value();
}

// Replaces the previous layer completely. The label is not refreshed here, so a call while the
// dialog is open shows only after the next detail change. A caller that moves its vector in avoids
// a second copy.
void DialogPolygonFiller::SetLayer(quint64 document, int layerId, std::vector<EditorPath> strokes)
{
    mDocument = document;
    mLayerId = layerId;
    mStrokes = std::move(strokes);
}

qint64 DialogPolygonFiller::CountPolygons() const
{
    if (mLayerId < 0)
        return -1;
    // Each stroke with the strings it keeps: the layer renders every one of them.
    qint64 total = 0;
    // Strokes yielding 120, 0 and 300 polygons add up to 420. A layer without strokes gives 0,
    // which is a real count and is shown, unlike -1.
    for (const EditorPath& stroke : mStrokes)
        total += BrushVorle::CountStrokePolygons(stroke, GetDetail());
    return total;
}

void DialogPolygonFiller::UpdatePolygonsCount()
{
    const qint64 total = CountPolygons();
    if (total < 0)
        return;
    mLabelPolygonsCount->setText(tr("Number of polygons to render: %1").arg(total));
}

// The count comes first because QDialog::exec returns only once the dialog is closed.
int DialogPolygonFiller::exec()
{
    UpdatePolygonsCount();
    return QDialog::exec();
}

// Needs its own recount, since QDialog::open does not pass through exec; it returns at once and
// leaves the dialog showing.
void DialogPolygonFiller::open()
{
    UpdatePolygonsCount();
    QDialog::open();
}

#pragma once

#include "qt/widgets/dock_widget.h"

// Its size follows the arrangement of the brushes panel it carries, and it holds that arrangement still
// while the user holds the title bar of the docked dock.
class DockWidgetTools : public DockWidget {
    Q_OBJECT
public:
    DockWidgetTools(const QString& name, const QString& title, QWidget* parent = nullptr,
                    Qt::WindowFlags flags = Qt::WindowFlags());
    ~DockWidgetTools() override;
    QSize DefaultSize() const override;

public slots:
    void OnTitlebarReset();

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* mFilteredTitlebar = nullptr;
};

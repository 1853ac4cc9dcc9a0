#pragma once

#include <QObject>

class PainterQtInterface;

// The painter's fader: its Toggled() re-targets the tools (to the document or to the new-brush capture)
// and redraws the whole canvas.
class Fader : public QObject {
    Q_OBJECT

public:
    explicit Fader(PainterQtInterface* painter) : mPainter(painter) {}
    ~Fader() override = default;

    PainterQtInterface* GetPainter() const { return mPainter; }
    void Toggle() { emit Toggled(); }

signals:
    void Toggled();

private:
    PainterQtInterface* mPainter;
};

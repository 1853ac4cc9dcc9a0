#pragma once

#include "qt/colors/color_selector_components.h"

#include <QColor>
#include <QFrame>
#include <QPointF>
#include <QSizePolicy>

#include <memory>

// The composed colour selector: a field, a slider or ring and optionally a swatch share the widget. Left
// presses and drags go to the component under the pointer; colours set from outside reach the
// components; what the user does is reported by the signals. A subclass gives the colour model and the
// arrangement.
class ColorSelectorInterface : public QFrame {
    Q_OBJECT
public:
    explicit ColorSelectorInterface(QWidget* parent = nullptr);
    ~ColorSelectorInterface() override;

    virtual bool IsRgb() const = 0;
    virtual bool IsHsv() const = 0;
    virtual int GetMaxValue() const = 0;
    virtual QColor GetSliderColor(int value) const = 0;
    virtual QColor GetColorAt(int x, int y) const = 0;
    virtual QColor GetRingColor(int value) const = 0;
    virtual int GetChannelValue(const QColor& color) const = 0;
    virtual QPointF GetPositionOf(const QColor& color) const = 0;
    virtual std::shared_ptr<ColorSelectorComponentInterface> CreateFieldComponent() = 0;
    virtual std::shared_ptr<ColorSelectorComponentInterface> CreateSliderComponent() = 0;
    virtual std::shared_ptr<ColorSelectorComponentInterface> CreateColorComponent() = 0;
    virtual void UpdateLayout() = 0;

    void Initialize(const QColor& color, int dpi, bool withColorComponent);
    QColor NormalizeColor(const QColor& color) const;
    QColor GetColor() const { return color; }
    void SetDpi(int value);
    int GetDpi() const { return dpi; }
    double GetMarkerSize() const;
    QPointF GetMarkerPoint() const { return GetPositionOf(color); }
    int GetMargin() const;
    void EmitColorSignals();
    // The signals of a pick, unless the colour is being pushed into the components.
    void EmitColorSignalsIfIdle();
    void EmitColorClicked() { emit ColorClicked(color); }

    // The field's point and the slider's value as they stand; setting them marks nothing and emits
    // nothing. Without the component (before Initialize) the point is (0, 0), the value 0.
    const QPointF& GetCurrentFieldPoint() const;
    void SetCurrentFieldPoint(const QPointF& point);
    int GetCurrentSliderValue() const;
    void SetCurrentSliderValue(int value);

    // The colour's channels, each limited to its range (a grey's hue -1 becomes 0).
    static void GetClampedHsv(const QColor& color, int* h, int* s, int* v);
    static void GetClampedRgb(const QColor& color, int* r, int* g, int* b);

    ColorSelectorComponentInterface* GetFieldComponent() const { return fieldComponent.get(); }
    ColorSelectorComponentInterface* GetSliderComponent() const { return sliderComponent.get(); }
    ColorSelectorComponentInterface* GetColorComponent() const { return colorComponent.get(); }
    ColorSelectorValueComponent* GetSlider() const;
    ColorSelectorPointComponent* GetField() const;

    // Field conversions (field component pixels to channel values and back).
    int XToChannel(float x, int maximum) const;
    int YToChannel(float y, int maximum) const;
    float ChannelToX(int value, int maximum) const;
    float ChannelToY(int value, int maximum) const;

    bool mixMode = false;

public slots:
    void SetColor(const QColor& c, bool updateComponents = true);

signals:
    void ColorChanged(QColor c);
    void ColorHueChanged(int value);
    void ColorSatChanged(int value);
    void ColorValChanged(int value);
    void ColorRedChanged(int value);
    void ColorGreenChanged(int value);
    void ColorBlueChanged(int value);
    void ColorClicked(QColor c);
    void MousePressed();
    void MouseReleased();
    void MovingStarted();
    void MovingFinished();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

    std::shared_ptr<ColorSelectorComponentInterface> fieldComponent;
    std::shared_ptr<ColorSelectorComponentInterface> sliderComponent;
    std::shared_ptr<ColorSelectorComponentInterface> colorComponent;
    QColor color{0, 0, 0, 0};
    int dpi = 96;
    ColorSelectorComponentInterface* activeComponent = nullptr;
    int updating = 0;
    QColor lastColor;
    int lastPickX = 0, lastPickY = 0;

private:
    void ProcessPick(const QPoint& p, QEvent::Type type);
    void MarkAfterPick();
};

// A field for two channels with a vertical slider for the third along its right edge, and a small swatch
// at the top left when asked for.
class ColorSelectorClassic : public ColorSelectorInterface {
    Q_OBJECT
public:
    using ColorSelectorInterface::ColorSelectorInterface;
    std::shared_ptr<ColorSelectorComponentInterface> CreateFieldComponent() override;
    std::shared_ptr<ColorSelectorComponentInterface> CreateSliderComponent() override;
    std::shared_ptr<ColorSelectorComponentInterface> CreateColorComponent() override;
    void UpdateLayout() override;
};

// A selector's colour model: HSV or RGB, and the channel (0, 1, 2 of hue, saturation, value or of red,
// green, blue) that the slider, the field's x and the field's y set.
struct ColorSelectorChannels {
    bool rgb;
    int slider, x, y;

    int Maximum(int channel) const { return !rgb && channel == 0 ? 359 : 255; }
    int Value(const QColor& color, int channel) const;
    QColor Compose(int sliderValue, int xValue, int yValue) const;
    QColor SliderColor(const ColorSelectorInterface& s, int value) const;
    QColor ColorAt(const ColorSelectorInterface& s, int x, int y) const;
    QColor RingColor(int value) const;
    QPointF PositionOf(const ColorSelectorInterface& s, const QColor& color) const;
};

// The colour-model half of a selector, from its channels; Arrangement lays out the components.
template <class Arrangement, bool Rgb, int Slider, int X, int Y>
class ColorSelectorModel : public Arrangement {
public:
    using Arrangement::Arrangement;
    bool IsRgb() const override { return Rgb; }
    bool IsHsv() const override { return !Rgb; }
    int GetMaxValue() const override { return kChannels.Maximum(Slider); }
    QColor GetSliderColor(int value) const override { return kChannels.SliderColor(*this, value); }
    QColor GetColorAt(int x, int y) const override { return kChannels.ColorAt(*this, x, y); }
    QColor GetRingColor(int value) const override { return kChannels.RingColor(value); }
    int GetChannelValue(const QColor& color) const override { return kChannels.Value(color, Slider); }
    QPointF GetPositionOf(const QColor& color) const override { return kChannels.PositionOf(*this, color); }

private:
    static constexpr ColorSelectorChannels kChannels{Rgb, Slider, X, Y};
};

// The classic selectors by their slider's channel.
using ColorSelectorClassicH =
    ColorSelectorModel<ColorSelectorClassic, false, 0, 1, 2>; // x saturation, y value
using ColorSelectorClassicS = ColorSelectorModel<ColorSelectorClassic, false, 1, 0, 2>; // x hue, y value
using ColorSelectorClassicV = ColorSelectorModel<ColorSelectorClassic, false, 2, 0, 1>; // x hue, y saturation
using ColorSelectorClassicR = ColorSelectorModel<ColorSelectorClassic, true, 0, 1, 2>;  // x green, y blue
using ColorSelectorClassicG = ColorSelectorModel<ColorSelectorClassic, true, 1, 0, 2>;  // x red, y blue
using ColorSelectorClassicB = ColorSelectorModel<ColorSelectorClassic, true, 2, 0, 1>;  // x red, y green

// A hue ring as large as the widget with a saturation-value square centred inside it.
class ColorSelectorSquare : public ColorSelectorInterface {
    Q_OBJECT
public:
    using ColorSelectorInterface::ColorSelectorInterface;
    std::shared_ptr<ColorSelectorComponentInterface> CreateFieldComponent() override;
    std::shared_ptr<ColorSelectorComponentInterface> CreateSliderComponent() override;
    std::shared_ptr<ColorSelectorComponentInterface> CreateColorComponent() override;
    void UpdateLayout() override;
};

// The hue on the ring, saturation and value in the square.
using ColorSelectorSquareH = ColorSelectorModel<ColorSelectorSquare, false, 0, 1, 2>;

// Builds ready selectors of one family by type number; each selector is owned by the shared pointer it
// comes in, and a Qt parent that dies first does not leave that pointer dangling.
class ColorSelectorFactoryInterface {
public:
    virtual ~ColorSelectorFactoryInterface() = default;
    virtual std::shared_ptr<ColorSelectorInterface> CreateSelector(const QColor& color, int type, int dpi,
                                                                   QWidget* parent) = 0;
    std::shared_ptr<ColorSelectorInterface> CreateSelectorNamed(int type, const QColor& color, int dpi,
                                                                bool mixMode, const QString& objectName,
                                                                const QSizePolicy& sizePolicy,
                                                                QWidget* parent);
    bool withColorComponent = false;

protected:
    static std::shared_ptr<ColorSelectorInterface> Own(ColorSelectorInterface* selector, const QColor& color,
                                                       int dpi, bool withColorComponent);
};

class ClassicColorSelectorFactory : public ColorSelectorFactoryInterface {
public:
    std::shared_ptr<ColorSelectorInterface> CreateSelector(const QColor& color, int type, int dpi,
                                                           QWidget* parent) override;
};

class SquareColorSelectorFactory : public ColorSelectorFactoryInterface {
public:
    std::shared_ptr<ColorSelectorInterface> CreateSelector(const QColor& color, int type, int dpi,
                                                           QWidget* parent) override;
};
